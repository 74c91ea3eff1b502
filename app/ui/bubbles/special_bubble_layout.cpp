/*
 * Picks the view of an entry that is no ordinary bubble, lays it out, and routes taps and tooltips
 * for both sorts of block. layoutSpecialBlock() asks specialViewOf() for the view, lets the
 * matching function build the item and wraps it in a BlockLayout. The special pointer set there
 * later tells feedTapAt() and feedToolTipAt() to ask the item instead of walking the text rows.
 */
#include "ui/bubbles/special_bubble_layout.h"

#include "ui/media/pending_upload_status.h"

#include "ui/bubbles/channel_post_layout.h"
#include "ui/bubbles/location_bubble_layout.h"
#include "ui/bubbles/location_card_layout.h"
#include "ui/bubbles/poll_bubble_layout.h"
#include "ui/bubbles/special_pill_layout.h"
#include "ui/bubbles/task_list_bubble_layout.h"
#include "ui/bubbles/video_circle_layout.h"

namespace zuno {

SpecialView specialViewOf(const ChatEntry& e, v1::ChatType chatType) {
    // A posted location has nothing for a post card to show (no text, no media):
    // it gets its own card in a channel too.
    if (chatType == v1::CHAT_TYPE_CHANNEL && e.kind != v1::MESSAGE_KIND_SYSTEM &&
        !(e.kind == v1::MESSAGE_KIND_LOCATION && e.seq))
        return SpecialView::channelPost;
    switch (e.kind) {
    case v1::MESSAGE_KIND_POLL: return e.seq ? SpecialView::poll : SpecialView::bubble;
    case v1::MESSAGE_KIND_TASK_LIST: return e.seq ? SpecialView::taskList : SpecialView::bubble;
    case v1::MESSAGE_KIND_LOCATION: return e.seq ? SpecialView::location : SpecialView::bubble;
    case v1::MESSAGE_KIND_SYSTEM: return SpecialView::systemPill;
    case v1::MESSAGE_KIND_CALL: return SpecialView::callPill;
    case v1::MESSAGE_KIND_VIDEO_NOTE:
        // An attachment wins over pending media, so the circle stops being a pending one as soon
        // as the entry has its file. With neither there is nothing to draw in a circle.
        if (e.attachment)
            return SpecialView::videoCircle;
        return e.pendingMedia ? SpecialView::pendingCircle : SpecialView::bubble;
    default: return SpecialView::bubble;
    }
}

// A null result covers a block of several entries, a missing theme and an ordinary view. The
// layout functions called below can therefore count on a theme.
std::unique_ptr<BlockLayout> layoutSpecialBlock(const MessageBlock& block, const BubbleContext& ctx, int width) {
    // Special entries never join others, so their block holds them alone.
    if (block.entries.size() != 1 || !ctx.theme)
        return nullptr;
    const ChatEntry& e = block.first();
    SpecialItem item;
    switch (specialViewOf(e, ctx.chatType)) {
    case SpecialView::bubble: return nullptr;
    case SpecialView::channelPost: item = layoutChannelPost(e, ctx, width); break;
    case SpecialView::poll: item = layoutPollBubble(e, ctx, width); break;
    case SpecialView::taskList: item = layoutTaskListBubble(e, ctx, width); break;
    case SpecialView::location:
        // Reading the seq is sound because specialViewOf() answers location only for entries that
        // have one. Without a location callback the plain card is used.
        item = ctx.location ? layoutLocationBubble(e, ctx, width, ctx.location(*e.seq)) : layoutLocationCard(e, ctx, width);
        break;
    case SpecialView::systemPill: item = layoutSystemPill(e, ctx, width); break;
    case SpecialView::callPill: item = layoutCallPill(e, ctx, width); break;
    case SpecialView::videoCircle: item = layoutVideoCircle(e, ctx, width); break;
    case SpecialView::pendingCircle: item = layoutPendingCircle(e, ctx, width); break;
    }
    auto out = std::make_unique<BlockLayout>();
    out->key = entryKey(e);
    out->width = width;
    out->mine = e.mine;
    // The item's box becomes the block's bubble, the area feedTapAt() tests before it passes on a
    // tap.
    out->bubble = item.box;
    out->height = item.height;
    out->special = std::move(item.layout);
    return out;
}

std::optional<FeedTap> feedTapAt(const BlockLayout& layout, QPointF point) {
    // A tap outside the box ends here with nothing, even if the item has a part drawn there.
    // Tooltips have no such limit.
    if (layout.special)
        return layout.bubble.contains(point) ? layout.special->tapAt(point) : std::nullopt;
    // The first hit wins, in the order of the checks: "more", link card, voice, media, upload.
    for (const EntryRowLayout& row : layout.rows) {
        if (row.moreRect.contains(point))
            return textMoreTap(row);
        if (row.linkCard && row.linkCard->rect.contains(point))
            return row.linkCard->tap;
        // A point on the voice part that answers no tap does not end the search; the media and
        // upload checks still get it.
        if (row.voice && row.voice->rect().contains(point))
            if (auto tap = row.voice->tapAt(point))
                return tap;
        if (auto tap = mediaTapAt(row.media, row.mediaRect, row.seq, point))
            return tap;
        if (auto tap = pendingUploadTapAt(row, point))
            return tap;
    }
    return std::nullopt;
}

QString feedToolTipAt(const BlockLayout& layout, QPointF point) {
    if (layout.special)
        return layout.special->toolTipAt(point);
    for (const EntryRowLayout& row : layout.rows)
        if (QString text = pendingUploadToolTipAt(row, point); !text.isEmpty())
            return text;
    return {};
}

} // namespace zuno
