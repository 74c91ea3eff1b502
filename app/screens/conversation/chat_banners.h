#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kit {
class ClampedLabel;
class IconView;
} // namespace kit

class QLabel;

namespace zuno {

class ZunoSession;

namespace chat_banners {
// The line under "Pinned message": the loaded message's text, "(media)" when
// it has none, or "message #N" while it is not loaded.
QString pinnedDescription(const ZunoSession& session, qint64 chatId, qint64 pinnedSeq);
// Where the pinned message stands among the chat's entries; none while not loaded.
std::optional<int> pinnedIndex(const ZunoSession& session, qint64 chatId, qint64 pinnedSeq);
} // namespace chat_banners

// The strip over the feed that names the chat's pinned message; hidden while
// nothing is pinned. A click asks the page to show that message.
class PinnedBanner : public QWidget {
    Q_OBJECT
public:
    PinnedBanner(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);

    void refresh();
    std::optional<qint64> pinnedSeq() const { return _seq; }
    QString description() const;

Q_SIGNALS:
    void openRequested(qint64 seq);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _open();

    ZunoSession& _session;
    qint64 _chatId;
    std::optional<qint64> _seq;
    bool _stale = false; // the session's batch named this chat
    kit::IconView* _icon;
    QLabel* _heading;
    kit::ClampedLabel* _text;
};

} // namespace zuno
