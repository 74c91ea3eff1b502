#pragma once

#include "models/feed_blocks.h"
#include "ui/bubbles/link_card_layout.h"
#include "ui/bubbles/inline_keyboard_layout.h"
#include "ui/bubbles/message_body_layout.h"
#include "ui/bubbles/reaction_chips.h"
#include "ui/bubbles/reply_quote.h"
#include "ui/media/row_media.h"
#include "ui/bubbles/task_list_state.h"
#include "ui/bubbles/voice_bubble_layout.h"

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// The appearance settings the feed follows.
struct FeedLook {
    bool groupMessages = false;
    std::optional<QColor> ownBubble;
    qreal bubbleRadius = 16;
    qreal chatTextScale = 1;
};

struct LocationBubbleState;

// Everything a block's layout reads besides the block itself.
struct BubbleContext {
    const kit::Theme* theme = nullptr;
    FeedLook look;
    v1::ChatType chatType = v1::CHAT_TYPE_PRIVATE;
    bool discussionOfChannel = false;
    std::function<const ChatMemberInfo*(qint64)> memberOf;
    std::function<const ChatEntry*(qint64)> quoted; // a loaded entry by seq
    std::function<bool(qint64)> revealed;           // spoilers of this seq shown
    // How much of a long text is shown, by row key (unset or 0: the first slice).
    std::function<int(const QString& rowKey)> shownText;
    EmojiPainter paintEmoji;                         // custom emoji pictures in message texts
    // What the special items and link cards read.
    QString chatTitle;
    qint64 myAccountId = 0; // 0 without a signed-in account
    std::function<bool(const v1::Attachment&)> mediaExpired;
    LinkLookups links;
    std::function<TaskListState(qint64 seq)> taskList; // a sent task list's snapshot and busy marks
    // A poll's results by seq (null while there are none), and whether its first fetch still runs.
    std::function<const v1::PollResults*(qint64 seq)> pollResults;
    std::function<bool(qint64 seq)> pollLoading;
    // A sent location's snapshot, address and busy marks, by seq.
    std::function<LocationBubbleState(qint64 seq)> location;
    // Pictures of custom emoji for the reaction chips; unset: placeholders.
    CustomEmojiImages customEmojiImage;
    // The session's chat audio player, for the voice bubbles; unset: tiles only.
    QPointer<ChatAudioPlayer> audio;
    qint64 chatId = 0;
    // A channel post's comment thread, by seq; null when the post has none.
    std::function<const v1::ChannelPostMeta*(qint64 seq)> postMeta;
};

QColor bubbleColor(bool mine, const FeedLook& look, bool dark);

// One entry's row inside a bubble, in bubble coordinates.
struct EntryRowLayout {
    std::optional<qint64> seq;
    std::optional<QString> clientMsgId;
    QString key;
    bool mine = false;
    bool deleted = false;
    bool resendable = false;
    std::optional<SendStatus> status;
    QRectF rect;

    std::optional<QuoteText> quote;
    QRectF quoteRect;

    // A placeholder tile for media until their views come: icon and name.
    QRectF mediaRect;
    QString mediaIcon;
    QString mediaName;
    QImage thumb; // the preview of a photo or video, when it has one
    bool video = false;
    RowMedia media; // its transfer, document tile and GIF
    QRectF uploadLine; // the status line of an own attachment still uploading
    std::shared_ptr<VoiceBubbleLayout> voice; // a voice message, or above an audio file's tile

    std::unique_ptr<MessageBodyLayout> body;
    QPointF bodyPos;
    // Under a text shown in part: "Show more", and where the shown part ends.
    QRectF moreRect;
    QFont moreFont;
    int shownEnd = 0;
    QString deletedText;

    std::optional<LinkCardLayout> linkCard; // under the text
    special::ReactionChips chips;           // under everything but the time

    bool showMeta = false;
    QString time;
    QRectF metaRect;
};

class SpecialLayout;

// A laid-out list item: the bubble with its rows, and the author around it.
struct BlockLayout {
    QString key;
    int width = 0;  // the item width it was laid out for
    int height = 0; // the item's whole height, its gap below included
    bool mine = false;
    QColor color;
    qreal radius = 16;
    QRectF bubble;
    std::optional<QString> authorName;
    QColor authorColor;
    QRectF authorRect;
    QRectF avatarCircle;
    QString avatarName;
    qint64 authorId = 0;
    bool authorOpens = false; // the author has a user name: their name and avatar open the profile
    std::vector<EntryRowLayout> rows;
    // Set for an entry with a view of its own (a post, card, pill or circle):
    // it paints the item, `bubble` is its box, and there are no rows.
    std::shared_ptr<const SpecialLayout> special;
    // A bot's buttons under the bubble (attachInlineKeyboard).
    std::optional<InlineKeyboardLayout> keyboard;

    bool anyHiddenSpoiler() const;
    // The row under a point given in item coordinates; -1 outside every row.
    int rowAt(QPointF point) const;
    // The reaction chips of every message of the item (one for a special item).
    std::vector<const special::ReactionChips*> reactionChips() const;
    // Whether a point (in item coordinates) is on the author's name or avatar.
    bool onAuthor(QPointF point) const;
};

// The tap of "Show more" under a long text: `index` is where its shown part
// ends, `value` the row's key after this prefix.
inline constexpr const char* kTextMoreTap = "text.more:";
// The tap that shows more of a row's text; none when it is shown whole.
std::optional<FeedTap> textMoreTap(const EntryRowLayout& row);

// The item of a block for a list item `width` wide (its side paddings included).
std::unique_ptr<BlockLayout> layoutBlock(const MessageBlock& block, const BubbleContext& context, int width);
void paintBlock(QPainter& p, const BlockLayout& layout, const kit::Theme& theme,
                std::optional<std::pair<int, std::pair<int, int>>> selection = std::nullopt);

// The inline player of a sent voice message or audio file, at the origin; none
// for other entries, unsent or expired ones, or without the context's player.
std::shared_ptr<VoiceBubbleLayout> voiceRowOf(const ChatEntry& e, const BubbleContext& ctx, qreal innerMax);

// The gap under each list item and the list's side paddings.
inline constexpr int kFeedPadding = 12;
inline constexpr int kBlockGap = 6;

} // namespace zuno
