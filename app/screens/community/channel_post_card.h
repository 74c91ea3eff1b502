#pragma once

#include "session/chat_entry.h"

#include <QWidget>

namespace zuno {

class ZunoSession;

// A channel post as it stands above its comments: the media, the channel's
// avatar and title, the text and the reactions; its menu is the channel post
// menu. A deleted post shows its header only and has no menu.
class PostCard : public QWidget {
    Q_OBJECT
public:
    PostCard(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    ZunoSession& _session;
    ChatEntry _entry;
};

} // namespace zuno
