#pragma once

#include "ui/feed_tap.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// The view an entry gets in the feed when it is not an ordinary bubble.
enum class SpecialView {
    bubble,        // an ordinary bubble (also an unsent poll, task list or location)
    channelPost,   // every non-system entry of a channel
    poll,          // sent polls, task lists and locations: their cards
    taskList,
    location,
    systemPill,    // system lines
    callPill,      // call events
    videoCircle,   // a sent round video
    pendingCircle, // a round video still on its way up
};

// First match wins: a channel's post, then the kinds that have a card once the
// server accepted them, then the pills and the circles.
SpecialView specialViewOf(const ChatEntry& entry, v1::ChatType chatType);

// A laid-out special item in item coordinates: it paints itself and says what
// a tap at a point means.
class SpecialLayout {
public:
    virtual ~SpecialLayout() = default;
    virtual void paint(QPainter& p, const kit::Theme& theme) const = 0;
    virtual std::optional<FeedTap> tapAt(QPointF) const { return std::nullopt; }
    // What a secondary click (or a long press) at a point asks for, when a part
    // of the item has a menu of its own; none leaves it to the message's menu.
    virtual std::optional<FeedTap> secondaryTapAt(QPointF) const { return std::nullopt; }
    // The tooltip of a button drawn in the item; empty where there is none.
    virtual QString toolTipAt(QPointF) const { return {}; }
    // Its reaction chips, when it shows them.
    virtual const special::ReactionChips* reactionChips() const { return nullptr; }
    // A sent round video that plays in place: its message, circle and full-screen button.
    struct RoundVideo {
        qint64 seq = 0;
        QRectF circle;
        QRectF fullscreen;
    };
    virtual std::optional<RoundVideo> roundVideo() const { return std::nullopt; }
    // The file the item shows, for the transfer overlay the feed draws over
    // ordinary bubbles too: where it is drawn and the transfer's key.
    struct TransferArea {
        QRectF rect;
        QString transferKey;
        bool document = false; // a document tile: the compact overlay
    };
    virtual std::optional<TransferArea> transferArea() const { return std::nullopt; }
};

// One laid-out special item: its painter, the box that takes taps (the card,
// pill or circle column) and the item's whole height, its gaps included.
struct SpecialItem {
    std::shared_ptr<const SpecialLayout> layout;
    QRectF box;
    int height = 0;
};

// The item of a one-entry block that gets a special view; null for an ordinary bubble.
std::unique_ptr<BlockLayout> layoutSpecialBlock(const MessageBlock& block, const BubbleContext& context, int width);

// What a tap at a point of a laid-out item (item coordinates) asks for: a
// link or the card of a special item, or a link card under a bubble's text.
std::optional<FeedTap> feedTapAt(const BlockLayout& layout, QPointF point);
// The tooltip of a button drawn in a laid-out item at a point; empty where there is none.
QString feedToolTipAt(const BlockLayout& layout, QPointF point);

} // namespace zuno
