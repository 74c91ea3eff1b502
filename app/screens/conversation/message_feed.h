#pragma once

#include <QWidget>

namespace zuno {

class ZunoSession;

// The feed area of a conversation: the chat background, the empty view or the
// virtualised message list, and the scroll-to-bottom button. It reads the
// chat's entries from the session and follows new ones by itself; the page
// around it loads history when asked to.
class MessageFeed : public QWidget {
    Q_OBJECT
public:
    MessageFeed(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~MessageFeed() override;

    // Jumps to the end at once (after the initial history arrived).
    void jumpToEnd();
    // Brings the feed to its end after the next layout (after a send).
    void scrollDown();
    // Moves to the end and keeps there while the content still grows.
    void settleToBottom(bool animated = false);
    // Scrolls to the loaded message with this sequence number; false when
    // no loaded message has it.
    bool scrollToSeq(qint64 seq);
    // Pixels between the viewport's bottom and the end of the content.
    int distanceFromBottom() const;

Q_SIGNALS:
    // A scroll ended at the top: the page loads the next older page.
    void reachedTop();
    // The user asked to reply to or edit the message with this sequence number.
    void replyRequested(qint64 seq);
    void editRequested(qint64 seq);

private:
    ZunoSession& _session;
    qint64 _chatId;
};

} // namespace zuno
