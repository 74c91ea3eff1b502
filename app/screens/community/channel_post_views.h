#pragma once

#include "screens/conversation/message_context_menu.h"
#include "kit/theme.h"
#include "session/chat_entry.h"

#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <optional>
#include <vector>

namespace zuno {

class EmojiPictures;
class RichTextView;
class ZunoSession;

// A post's or comment's text drawn as the feed draws it (entities, links,
// mentions, custom emoji from `pictures`); its links open as in the chat.
RichTextView* richMessageText(ZunoSession& session, const QString& text, const std::vector<v1::Entity>& entities,
                              EmojiPictures* pictures, kit::TextStyle style = kit::TextStyle::bodyMedium);

// Comments that show an audio or document tile: kind AUDIO with a file, or a
// document whose name and type say audio.
bool hasAudio(const ChatEntry& entry);

// The reaction groups of a message, the largest first (ties keep their order).
std::vector<v1::ReactionGroup> sortedReactionGroups(const v1::MessageReactions* reactions);

// The chips of one message's reactions and an add-reaction chip after them,
// wrapping, 4 apart. A chip toggles its reaction; the add chip opens the
// picker. Reads the session's reactions at build time; failures change nothing.
class ReactionStrip : public QWidget {
    Q_OBJECT
public:
    ReactionStrip(ZunoSession& session, qint64 chatId, qint64 seq, QWidget* parent = nullptr);

    struct Chip {
        QString emoji; // empty: the add-reaction chip
        int count = 0;
        bool mine = false;
        QRect rect;
    };
    const std::vector<Chip>& chips() const { return _chips; }
    // What a click at `pos` does: toggling this emoji, or the picker for an empty one.
    void activate(const Chip& chip);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int _place(int width); // lays the chips out; gives the height
    QSize _chipSize(const Chip& chip) const;

    ZunoSession& _session;
    qint64 _chatId;
    qint64 _seq;
    std::vector<Chip> _chips;
};

// The menu options of a channel post: no reply, six quick reactions, and pin
// and "Edit" only for those who may publish in the channel.
MessageMenuOptions channelPostMenuOptions(ZunoSession& session, const ChatEntry& entry, QWidget* context);
// Opens the context menu of a channel post at `position` (a sheet without one).
void showChannelPostMenu(QWidget* context, ZunoSession& session, const ChatEntry& entry,
                         std::optional<QPoint> position, std::optional<QString> selectedText = std::nullopt);

// Pushes the post editor for a channel: a new post, a suggestion, or the edit of a post.
void openPostEditor(QWidget* context, ZunoSession& session, qint64 chatId, std::optional<qint64> editingSeq,
                    bool suggest);
// Pushes the comments of a channel post; nothing when the post has no thread.
void openChannelComments(QWidget* context, ZunoSession& session, qint64 channelChatId, qint64 postSeq);

} // namespace zuno
