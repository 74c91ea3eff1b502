#pragma once

#include "session/chat_entry.h"

#include <QWidget>

namespace zuno {

class ChatVoiceOrDocument;
class EmojiPictures;
class PostMediaView;
class RichTextView;
class ZunoSession;

// A channel post as it stands above its comments: the media, the channel's
// avatar and title, the text and the reactions; its menu is the channel post
// menu. A deleted post shows its header only and has no menu.
class PostCard : public QWidget {
    Q_OBJECT
public:
    PostCard(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent = nullptr);

    // The card's colour in the current theme.
    static QColor cardColor();
    // The post's photo or video, when it has one (not a file tile).
    PostMediaView* media() const { return _media; }
    // The post's audio or document, when it has one.
    ChatVoiceOrDocument* file() const { return _file; }
    RichTextView* text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void _showMenu(QPoint at);

    ZunoSession& _session;
    ChatEntry _entry;
    EmojiPictures* _pictures = nullptr;
    PostMediaView* _media = nullptr;
    ChatVoiceOrDocument* _file = nullptr;
    RichTextView* _text = nullptr;
};

} // namespace zuno
