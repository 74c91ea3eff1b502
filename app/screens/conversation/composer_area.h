#pragma once

#include <QWidget>

namespace zuno {

class ZunoSession;

// Everything under a conversation's feed: mention suggestions, the edit and
// reply bars, the error line and the composer row with its drafts. Hidden
// as a whole in a channel the user can't post to.
class ComposerArea : public QWidget {
    Q_OBJECT
public:
    ComposerArea(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~ComposerArea() override;

    // Starts a reply to, or an edit of, the loaded message with this sequence number.
    void startReply(qint64 seq);
    void startEdit(qint64 seq);
    // Up in an empty input: edits the last own message; false when there is none.
    bool editLastOwn();
    // The one error line under the feed; an empty text clears it.
    void showError(const QString& text);
    void focusInput();

Q_SIGNALS:
    // A message went out: the feed settles at its end.
    void sent();

private:
    ZunoSession& _session;
    qint64 _chatId;
};

} // namespace zuno
