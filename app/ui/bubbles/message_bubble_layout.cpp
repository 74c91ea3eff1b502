/*
 * Turns a block of chat messages into one bubble of stacked rows, measuring first and painting
 * later from the stored rectangles. layoutBlock offers the block to layoutSpecialBlock; if that
 * declines, it picks the widths, has layoutRow place each message at its own origin, and stacks
 * the results. Only then is the bubble's width known, so a last pass moves every part into item
 * coordinates, which paintBlock and the hit tests rely on. The bubble colour and the text body's
 * colours are fixed during layout while paintBlock is handed a theme again, so a changed theme
 * needs a new layout as well as a repaint.
 */
#include "ui/bubbles/message_bubble_layout.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/tonal_palette.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "ui/avatars/avatar.h"
#include "ui/media/pending_upload_status.h"
#include "ui/send_status_icon.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

using kit::ColorRole;
using kit::TextStyle;

constexpr qreal kPadH = 10;
constexpr qreal kPadV = 6;
// The 32 px avatar and 8 px of space before the bubble. The column is taken off the bubble's
// greatest width, so an avatar never pushes the bubble out of the feed.
constexpr qreal kAvatarColumn = 40;
// Space between two rows of one bubble. rowAt gives half of it to each neighbour.
constexpr qreal kRowGap = 6;
// The least space between the end of the last text line and a time on that same line.
constexpr qreal kMetaLead = 8;
// layoutRow reserves this width and paintBlock draws the icon with it, together with a 4 px lead;
// both places must agree or the time runs into the icon.
constexpr qreal kStatusSize = 14;
constexpr qreal kQuoteBar = 2.5;
constexpr qreal kTileW = 220;
constexpr qreal kTileH = 56;
constexpr qreal kUploadLineMinW = 200; // room for "Uploading · 100%" and two buttons
constexpr qreal kEmojiSize = 28; // custom emoji inside message texts

// Scales only fonts sized in pixels: Qt reports a pixel size of -1 for a font set in points, and
// such a font comes back unchanged. The result is rounded and at least 1, so 13 px at 1.25 becomes
// 16.
QFont scaled(QFont f, qreal scale) {
    if (scale != 1 && f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
    return f;
}

// The fixed pixel size is set before scaling, so scaled() takes effect whichever unit the theme's
// font uses.
QFont authorFont(const kit::Theme& theme, qreal scale) {
    QFont f = theme.font(TextStyle::labelMedium);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return scaled(f, scale);
}

// Takes no scale: the time keeps its size when the chat text is enlarged.
QFont timeFont(const kit::Theme& theme) { return theme.font(TextStyle::labelSmall); }

QFont moreFont(const kit::Theme& theme, qreal scale) {
    QFont f = theme.font(TextStyle::bodyMedium);
    f.setWeight(QFont::DemiBold);
    return scaled(f, scale);
}

QFont quoteFont(const kit::Theme& theme, qreal scale) { return scaled(theme.font(TextStyle::labelMedium), scale); }

QColor textOn(const kit::Theme& theme) { return theme.color(ColorRole::onSurface); }

QColor metaColor(const kit::Theme& theme) {
    QColor c = theme.color(ColorRole::onSurfaceVariant);
    return c;
}

QString mediaIconOf(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_PHOTO: return QStringLiteral("photo");
    case v1::MESSAGE_KIND_VIDEO: return QStringLiteral("play_circle_outline");
    case v1::MESSAGE_KIND_AUDIO: return QStringLiteral("mic");
    case v1::MESSAGE_KIND_POLL: return QStringLiteral("poll");
    case v1::MESSAGE_KIND_TASK_LIST: return QStringLiteral("checklist");
    case v1::MESSAGE_KIND_LOCATION: return QStringLiteral("place");
    case v1::MESSAGE_KIND_CALL: return QStringLiteral("call");
    case v1::MESSAGE_KIND_VIDEO_NOTE: return QStringLiteral("videocam");
    default: return QStringLiteral("insert_drive_file");
    }
}

// Decides between the media branch and the plain text branch of layoutRow. Text and system entries
// never count, even with an attachment; another kind counts once it has an attachment or a pending
// upload, or when isBubbleKind does not claim it.
bool hasMedia(const ChatEntry& e) {
    if (e.kind == v1::MESSAGE_KIND_TEXT || e.kind == v1::MESSAGE_KIND_SYSTEM)
        return false;
    return e.attachment.has_value() || e.pendingMedia.has_value() || !MessageBlocks::isBubbleKind(e.kind);
}

// A photo's box: its own size, fitted into 220 × 200 and never enlarged.
QSizeF photoBox(int width, int height) {
    // An unknown size gets the plain tile's box. A known one shrinks by the tighter side: 1000 ×
    // 500 gives a scale of 0.22 and a box of 220 × 110, while 100 × 50 keeps its size.
    if (width < 1 || height < 1)
        return {kTileW, kTileH};
    const qreal s = std::min({kTileW / width, 200.0 / height, 1.0});
    return {width * s, height * s};
}

// Asks the image reader for the size alone, without decoding the picture. An empty, oversized or
// unreadable thumb gives an invalid size with negative sides, which photoBox treats as unknown.
QSize thumbSize(const std::string& thumb) {
    if (thumb.empty() || thumb.size() > 65536)
        return {};
    // Wraps the string's bytes without copying them, so `thumb` has to outlive the buffer and the
    // reader; both end with this function.
    QByteArray bytes = QByteArray::fromRawData(thumb.data(), qsizetype(thumb.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is chosen by the first byte. The cast matters where char is signed: there 0xFF
    // would read as -1 and never match.
    QImageReader reader(&buffer, static_cast<unsigned char>(thumb[0]) == 0xFF ? "jpeg" : "png");
    return reader.size();
}

// Read and failed have colours of their own; the remaining states share one, which in the light
// theme is that of the time beside the icon.
QColor statusColor(SendStatus s, const kit::Theme& theme) {
    switch (s) {
    case SendStatus::read: return theme.color(ColorRole::primary);
    case SendStatus::failed: return theme.color(ColorRole::error);
    default: return theme.isDark() ? theme.color(ColorRole::onPrimaryContainer) : metaColor(theme);
    }
}

// Lays one row out at the origin, its width as narrow as its content.
EntryRowLayout layoutRow(const ChatEntry& e, bool showMeta, const BubbleContext& ctx, const QColor& background,
                         qreal innerMax) {
    const kit::Theme& theme = *ctx.theme;
    const qreal scale = ctx.look.chatTextScale;
    EntryRowLayout row;
    row.seq = e.seq;
    row.clientMsgId = e.clientMsgId;
    row.key = rowKey(e);
    row.mine = e.mine;
    row.deleted = e.deleted;
    row.resendable = canResend(e);
    row.status = e.mine ? e.status : std::nullopt;
    row.showMeta = showMeta;
    row.time = L::messageTime(e.createdAt.toLocalTime());

    // `y` is the bottom of what has been placed so far and `width` the widest part. Each section
    // below starts at `y` and must raise both, or the next part overlaps it or the bubble is too
    // narrow.
    qreal y = 0, width = 0;
    // A reply whose original cannot be looked up is laid out without a quote.
    if (e.replyToSeq && ctx.quoted) {
        if (const ChatEntry* q = ctx.quoted(*e.replyToSeq)) {
            row.quote = quoteTextOf(*q, quoteAuthorOf(*q, ctx.chatType, ctx.discussionOfChannel, ctx.memberOf),
                                    theme.isDark());
            const QFontMetricsF fm(quoteFont(theme, scale));
            // Only the first line is measured. What follows is cut with an ellipsis when painted,
            // so a long second line does not widen the bubble.
            qreal textW = fm.horizontalAdvance(row.quote->document ? row.quote->title + QStringLiteral(" · ") +
                                                                         row.quote->sizeText
                                                                   : row.quote->text.section(u'\n', 0, 0));
            if (row.quote->author)
                textW = std::max(textW, QFontMetricsF(authorFont(theme, scale)).horizontalAdvance(*row.quote->author));
            // Two text lines are reserved even for a short quote, plus one for the author. With a
            // line height of 16 and an author the box is 3 × 16 + 8 = 56 high.
            const int lines = 2 + (row.quote->author ? 1 : 0);
            const qreal h = lines * fm.height() + 8;
            // The 16 covers the 12 px paintBlock takes off beside the bar and leaves 4 spare, so a
            // quote that fits innerMax is not cut by rounding.
            const qreal w = std::min(innerMax, std::ceil(textW) + kQuoteBar + 16);
            row.quoteRect = QRectF(0, 0, std::max<qreal>(w, 80), h);
            y = h + 4;
            width = row.quoteRect.width();
        }
    }

    // A bubble colour the user picked may be as dark or light as the text.
    const QColor fg = kit::readableTone(textOn(theme), {background}, 4.5);
    // In the dark theme the outline tone all but vanishes on a bubble: a lighter veil there.
    QColor veil = theme.color(theme.isDark() ? ColorRole::onSurfaceVariant : ColorRole::outlineVariant);
    if (theme.isDark())
        veil.setAlphaF(0.4);
    // The values follow the order of BodyStyle's fields: font, text, link, code background,
    // spoiler cover, selection. In Qt a lighter() factor below 100 darkens, so 60 gives a darker
    // selection for the dark theme and 170 a paler one for the light theme.
    BodyStyle style{scaled(theme.font(TextStyle::bodyLarge), scale), fg, linkColorOn(background),
                    theme.color(ColorRole::surfaceContainerHighest), veil,
                    theme.color(ColorRole::primary).lighter(theme.isDark() ? 60 : 170)};
    style.customEmoji = ctx.paintEmoji;
    style.emojiSize = std::round(kEmojiSize * scale);
    // Revealing goes by sequence number, so the spoilers of an entry without one stay covered.
    const bool revealed = e.seq && ctx.revealed && ctx.revealed(*e.seq);

    qreal textMax = innerMax;
    // This comes before the media branch so that a deleted photo or file shows just the notice.
    // The notice borrows mediaRect as its box, which is why paintBlock also tests `deleted` before
    // it looks at media.
    if (e.deleted) {
        row.deletedText = L::chatsDeleted();
        QFont f = theme.font(TextStyle::bodySmall);
        f.setItalic(true);
        const QFontMetricsF fm(f);
        row.bodyPos = QPointF(0, y);
        const qreal w = fm.horizontalAdvance(row.deletedText);
        row.mediaRect = QRectF(0, y, std::min(w, innerMax), fm.height()); // the text's box
        y += fm.height();
        width = std::max(width, std::min(w, innerMax));
    } else if (hasMedia(e)) {
        // A player can come with kinds other than audio. It then sits above the usual tile with 4
        // px between them, while for audio it replaces the tile.
        if (auto voice = voiceRowOf(e, ctx, innerMax)) {
            row.voice = std::move(voice);
            row.voice->moveBy(QPointF(0, y));
            y += row.voice->rect().height() + (e.kind == v1::MESSAGE_KIND_AUDIO ? 0 : 4);
            width = std::max(width, row.voice->rect().width());
        }
        QSizeF box{kTileW, kTileH};
        if (e.kind == v1::MESSAGE_KIND_PHOTO) {
            int w = e.attachment ? e.attachment->width() : (e.pendingMedia ? e.pendingMedia->width : 0);
            int h = e.attachment ? e.attachment->height() : (e.pendingMedia ? e.pendingMedia->height : 0);
            // An attachment sent without its dimensions takes them from its thumb, so the box
            // still has the picture's proportions.
            if ((w < 1 || h < 1) && e.attachment) {
                const QSize s = thumbSize(e.attachment->thumb());
                w = s.width(), h = s.height();
            }
            box = photoBox(w, h);
            // A caption wraps at the photo's width rather than the bubble's, so a long caption
            // does not make the bubble wider than the picture.
            textMax = std::min(innerMax, box.width());
        }
        if (e.kind == v1::MESSAGE_KIND_PHOTO || e.kind == v1::MESSAGE_KIND_VIDEO) {
            const QByteArray bytes = e.attachment && !e.attachment->thumb().empty()
                                         ? QByteArray::fromStdString(e.attachment->thumb())
                                         : (e.pendingMedia ? e.pendingMedia->thumb : QByteArray());
            // The same size limit as in thumbSize. Bytes that do not decode leave a null image,
            // and paintBlock then shows the icon and name instead.
            if (!bytes.isEmpty() && bytes.size() <= 65536)
                row.thumb = QImage::fromData(bytes);
            row.video = e.kind == v1::MESSAGE_KIND_VIDEO;
            // A video without a picture keeps the low 56 px tile; only one with a picture gets the
            // taller box.
            if (row.video && !row.thumb.isNull())
                box = QSizeF(kTileW, 140);
        }
        if (row.voice && e.kind == v1::MESSAGE_KIND_AUDIO)
            box = QSizeF(); // the voice bubble is the whole tile
        row.mediaRect = QRectF(QPointF(0, y), box);
        row.mediaIcon = mediaIconOf(e.kind);
        row.media = rowMediaOf(e);
        row.mediaName = e.attachment ? QString::fromStdString(e.attachment->name())
                                     : (e.pendingMedia ? e.pendingMedia->name : QString());
        y += box.height();
        width = std::max(width, box.width());
        // Only the user's own entry with a client id gets the upload line. It may be wider than
        // the picture: under a photo 100 wide it still takes 200 if innerMax allows, and widens
        // the row.
        if (e.mine && e.pendingMedia && e.clientMsgId) {
            const qreal lineW = std::min(innerMax, std::max<qreal>(box.width(), kUploadLineMinW));
            row.uploadLine = QRectF(0, y + 4, lineW, kPendingUploadLineHeight);
            y = row.uploadLine.bottom();
            width = std::max(width, lineW);
        }
        if (!e.text.trimmed().isEmpty())
            y += 4;
    }
    // A text entry gets a body even when its text is empty, so the row keeps a line's height.
    // Media gets one only for a caption that is more than white space.
    const bool textBody = !e.deleted && (!hasMedia(e) || !e.text.trimmed().isEmpty());
    const QFontMetricsF tfm(timeFont(theme));
    // Room for the icon is kept on every own message, with or without a status, so the time does
    // not shift when a status appears.
    const qreal metaW = std::ceil(tfm.horizontalAdvance(row.time) + (e.mine ? 4 + kStatusSize : 0));
    const qreal metaH = std::max(tfm.height(), e.mine ? kStatusSize : 0);
    row.linkCard = linkCardOf(e, ctx.links, theme, innerMax);
    // The time may share the last text line only where nothing follows the text. Reactions and a
    // link card are placed below it, and the time then goes under them.
    const bool inlineMeta = showMeta && !e.deleted && e.kind == v1::MESSAGE_KIND_TEXT &&
                            (!e.reactions || e.reactions->groups_size() == 0) && !row.linkCard;
    // Negative means the time has no place yet. The text section sets it when the time fits beside
    // the last line; otherwise it gets a line of its own at the end.
    qreal metaTop = -1;
    if (textBody) {
        // A long text shows a slice at a time, whatever its length.
        const int asked = ctx.shownText ? ctx.shownText(row.key) : 0;
        // The full length goes to entitiesWithin along with the cut, so entities are checked
        // against the whole text and then trimmed to the shown slice.
        const int n = int(e.text.size());
        const int end = textSliceEnd(e.text, asked > 0 ? asked : kTextSliceLength);
        row.body = std::make_unique<MessageBodyLayout>(end < n ? e.text.left(end) : e.text,
                                                       entitiesWithin(e.entities, n, end), style, revealed);
        // The body must be laid out before its last line is asked for: lastLineWidth() depends on
        // the wrapping done here.
        const QSizeF size = row.body->layout(textMax);
        row.bodyPos = QPointF(0, y);
        qreal lastLine = row.body->lastLineWidth();
        width = std::max(width, size.width());
        y += size.height();
        if (end < n) {
            row.moreFont = moreFont(theme, scale);
            const QFontMetricsF mfm(row.moreFont);
            const qreal w = std::min(textMax, std::ceil(mfm.horizontalAdvance(L::showMore())));
            row.moreRect = QRectF(0, y + 2, w, std::ceil(mfm.height()) + 4);
            row.shownEnd = end;
            y = row.moreRect.bottom();
            width = std::max(width, w);
            // The label is now the lowest line, so the time is fitted beside it and not beside the
            // text above.
            lastLine = w;
        }
        // With a last line of 150, a time 50 wide and the lead of 8, 208 is needed. If textMax
        // allows that, the row grows to at least 208 and the time is aligned to the bottom of the
        // line.
        if (inlineMeta && lastLine + kMetaLead + metaW <= textMax) {
            width = std::max(width, lastLine + kMetaLead + metaW);
            metaTop = y - metaH;
        }
    }
    if (row.linkCard) {
        row.linkCard->moveBy(QPointF(0, y));
        y = row.linkCard->rect.bottom();
        width = std::max(width, row.linkCard->rect.width());
    }
    row.chips = special::reactionChipsOf(e, ctx, innerMax);
    if (row.chips) {
        y = row.chips.placeBelow(0, y, 4);
        width = std::max(width, row.chips.rect.width());
    }
    if (showMeta && metaTop < 0) {
        y += textBody || hasMedia(e) || e.deleted ? 2 : 0;
        metaTop = y;
        y += metaH;
        width = std::max(width, metaW);
    }
    if (showMeta)
        row.metaRect = QRectF(0, metaTop, metaW, metaH); // x set once the bubble's width is known
    // Whole pixels, rounded up, so that stacking rows does not gather fractions and no part is
    // clipped.
    row.rect = QRectF(0, 0, std::ceil(width), std::ceil(y));
    return row;
}

// Runs clockwise from the top left. Qt counts arc angles counter-clockwise, hence the sweeps of
// -90. Two radii on one side must not add up to more than that side, or the outline crosses
// itself.
void roundedBubble(QPainterPath& path, const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl) {
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
}

} // namespace

// Null means the entry gets no player, and layoutRow goes on with the ordinary tile. That is so
// without an audio service, for an entry with no sequence number yet, for expired media, and where
// voiceInputsOf finds nothing to play.
std::shared_ptr<VoiceBubbleLayout> voiceRowOf(const ChatEntry& e, const BubbleContext& ctx, qreal innerMax) {
    if (!ctx.audio || !e.seq)
        return nullptr;
    if (ctx.mediaExpired && e.attachment && ctx.mediaExpired(*e.attachment))
        return nullptr;
    std::optional<VoiceBubbleInputs> in = voiceInputsOf(e, ctx.chatId);
    if (!in)
        return nullptr;
    return std::make_shared<VoiceBubbleLayout>(std::move(*in), ctx.audio, innerMax, *ctx.theme);
}

// An empty moreRect marks a row whose text is shown in full. The tap carries the row's key, since
// an unsent row has no sequence number and reports 0, and the end of the shown slice as its index,
// from which the next length can be worked out.
std::optional<FeedTap> textMoreTap(const EntryRowLayout& row) {
    if (row.moreRect.isEmpty())
        return std::nullopt;
    return FeedTap{.kind = FeedTap::Kind::special,
                   .value = QString::fromLatin1(kTextMoreTap) + row.key,
                   .seq = row.seq.value_or(0),
                   .index = row.shownEnd};
}

// The colour the user picked applies to their own bubbles only; received ones depend on the theme
// alone.
QColor bubbleColor(bool mine, const FeedLook& look, bool dark) {
    if (!mine)
        return dark ? QColor(0xFF182533u) : QColor(Qt::white);
    if (look.ownBubble)
        return *look.ownBubble;
    return dark ? QColor(0xFF2B5278u) : QColor(0xFFEFFDDEu);
}

// The avatar is hit by its bounding square grown by 2 px on each side, not by the circle. A block
// without an avatar has an empty rectangle, which is tested first because growing it would leave a
// small live spot.
bool BlockLayout::onAuthor(QPointF point) const {
    return (authorName && authorRect.contains(point)) ||
           (!avatarCircle.isEmpty() && avatarCircle.adjusted(-2, -2, 2, 2).contains(point));
}

// Counts only the text now laid out: a spoiler beyond the "Show more" cut is not in the body yet.
// Deleted rows and media without a caption have no body.
bool BlockLayout::anyHiddenSpoiler() const {
    return std::any_of(rows.begin(), rows.end(), [](const EntryRowLayout& r) {
        return r.body && r.body->hasHiddenSpoiler();
    });
}

// Each row is grown by the side padding and by half the row gap above and below, so neighbours
// meet without a dead strip. On the shared edge the upper row wins. The author line and the rest
// of the bubble give -1.
int BlockLayout::rowAt(QPointF point) const {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].rect.adjusted(-kPadH, -kRowGap / 2, kPadH, kRowGap / 2).contains(point))
            return int(i);
    return -1;
}

// The pointers lead into this block, so they last only as long as the block and its rows stay
// unchanged. A special block answers with its own chips, or with an empty list.
std::vector<const special::ReactionChips*> BlockLayout::reactionChips() const {
    std::vector<const special::ReactionChips*> out;
    if (special) {
        if (const auto* chips = special->reactionChips())
            out.push_back(chips);
        return out;
    }
    for (const EntryRowLayout& row : rows)
        if (row.chips)
            out.push_back(&row.chips);
    return out;
}

// The block needs at least one entry and the context a theme, as both are used unchecked. `width`
// is that of the whole feed item, not of the bubble.
std::unique_ptr<BlockLayout> layoutBlock(const MessageBlock& block, const BubbleContext& ctx, int width) {
    if (auto special = layoutSpecialBlock(block, ctx, width))
        return special;
    const kit::Theme& theme = *ctx.theme;
    auto out = std::make_unique<BlockLayout>();
    out->key = entryKey(block.first());
    out->width = width;
    out->mine = block.isMine();
    out->color = bubbleColor(out->mine, ctx.look, theme.isDark());
    out->radius = std::round(ctx.look.bubbleRadius);

    const ChatEntry& first = block.first();
    const ChatMemberInfo* author = nullptr;
    // When the sender is not found the block is laid out without name and avatar, and no column is
    // reserved.
    if (ctx.chatType == v1::CHAT_TYPE_GROUP && !first.mine && first.kind != v1::MESSAGE_KIND_SYSTEM &&
        first.kind != v1::MESSAGE_KIND_CALL && ctx.memberOf)
        author = ctx.memberOf(first.senderId);

    const qreal content = std::max(width - 2 * kFeedPadding, 40);
    const qreal column = author ? kAvatarColumn : 0;
    // With a content width of 600 and an avatar this is min(450, 480, 560) = 450, leaving 430
    // inside the padding. At 800 the cap of 480 decides; in a very narrow feed the room beside the
    // avatar does. The lower limits of 40 and 20 keep the widths positive.
    const qreal bubbleMax = std::min({0.75 * content, 480.0, content - column});
    const qreal innerMax = std::max<qreal>(bubbleMax - 2 * kPadH, 20);

    qreal y = kPadV, inner = 0;
    if (author) {
        const QString title = messageAuthorTitle(*author);
        out->avatarName = author->displayName.isEmpty() ? author->username : author->displayName;
        out->authorId = author->accountId;
        out->authorOpens = !author->username.isEmpty();
        if (!title.isEmpty()) {
            const QFontMetricsF fm(authorFont(theme, ctx.look.chatTextScale));
            out->authorName = title;
            out->authorColor = senderColor(author->accountId, theme.isDark());
            const qreal w = std::min(innerMax, std::ceil(fm.horizontalAdvance(title)));
            // Relative to the bubble's left edge for now; it is shifted once the bubble's position
            // is known.
            out->authorRect = QRectF(kPadH, y, w, fm.height());
            y += fm.height() + 2;
            inner = w;
        }
    }
    const size_t n = block.entries.size();
    for (size_t i = 0; i < n; ++i) {
        const ChatEntry& e = block.entries[i];
        // One time stands for the whole block, on its last row. An own message still sending or
        // failed shows its meta line in the middle too, or its state could not be seen.
        const bool showMeta =
            i + 1 == n || (e.mine && (e.status == SendStatus::sending || e.status == SendStatus::failed));
        if (i > 0)
            y += kRowGap;
        EntryRowLayout row = layoutRow(e, showMeta, ctx, out->color, innerMax);
        // Moves only the row's frame. Its parts stay relative to the row's origin until the loop
        // after the bubble is sized.
        row.rect.moveTopLeft(QPointF(kPadH, y));
        inner = std::max(inner, row.rect.width());
        y += row.rect.height();
        out->rows.push_back(std::move(row));
    }
    const qreal bubbleW = std::ceil(std::min(inner + 2 * kPadH, bubbleMax));
    const qreal bubbleH = std::ceil(y + kPadV);
    // Own bubbles end at the right edge of the content, so their left edge depends on the final
    // width; the others start after the avatar column.
    const qreal x = out->mine ? kFeedPadding + content - bubbleW : kFeedPadding + column;
    out->bubble = QRectF(x, 0, bubbleW, bubbleH);
    // Rows stretch to the bubble; their parts move into item coordinates.
    for (EntryRowLayout& row : out->rows) {
        // Every part placed by layoutRow has to be shifted here exactly once. A new part left out
        // would be painted near the item's corner. The text body has no position of its own, so
        // its bodyPos moves instead.
        const QPointF origin(x + row.rect.left(), row.rect.top());
        row.rect = QRectF(origin, QSizeF(bubbleW - 2 * kPadH, row.rect.height()));
        row.quoteRect.translate(origin);
        row.mediaRect.translate(origin);
        row.uploadLine.translate(origin);
        if (row.voice)
            row.voice->moveBy(origin);
        row.bodyPos += origin;
        row.moreRect.translate(origin);
        if (row.linkCard)
            row.linkCard->moveBy(origin);
        row.chips.moveBy(origin);
        if (row.showMeta)
            row.metaRect = QRectF(row.rect.right() - row.metaRect.width(), origin.y() + row.metaRect.top(),
                                  row.metaRect.width(), row.metaRect.height());
    }
    out->authorRect.translate(x, 0);
    // Level with the bubble's bottom, so the avatar stands beside the last message of the block.
    if (author)
        out->avatarCircle = QRectF(kFeedPadding, bubbleH - 32, 32, 32);
    // bubbleH is already rounded up, so the cast loses nothing. The gap below belongs to this
    // item.
    out->height = int(bubbleH) + kBlockGap;
    return out;
}

// `selection` is a row index with a character range in that row's body. A special block paints
// itself and takes no selection.
void paintBlock(QPainter& p, const BlockLayout& b, const kit::Theme& theme,
                std::optional<std::pair<int, std::pair<int, int>>> selection) {
    if (b.special) {
        b.special->paint(p, theme);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A one-line bubble is lower than twice a large radius: its ends become round.
    const qreal r = std::min({b.radius, b.bubble.height() / 2, b.bubble.width() / 2});
    QPainterPath path;
    // The lower corner on the sender's side is nearly square: bottom right for own bubbles, bottom
    // left for the others.
    roundedBubble(path, b.bubble, r, r, b.mine ? 4 : r, b.mine ? r : 4);
    p.fillPath(path, b.color);

    if (!b.avatarCircle.isEmpty()) {
        QFont f = theme.font(TextStyle::labelLarge);
        Vyl::paintLetterAvatar(p, b.avatarCircle, b.avatarName, std::nullopt, f);
    }
    if (b.authorName) {
        p.setFont(authorFont(theme, 1));
        p.setPen(b.authorColor);
        const QString elided = p.fontMetrics().elidedText(*b.authorName, Qt::ElideRight, int(b.authorRect.width()));
        p.drawText(b.authorRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
    for (size_t i = 0; i < b.rows.size(); ++i) {
        const EntryRowLayout& row = b.rows[i];
        if (row.quote) {
            const QRectF q = row.quoteRect;
            QColor fill = theme.color(ColorRole::onSurface);
            fill.setAlphaF(0.07);
            QPainterPath box;
            box.addRoundedRect(q, 8, 8);
            p.fillPath(box, fill);
            p.save();
            // Clipping to the rounded box makes the straight bar follow its left corners. The
            // restore below lifts the clip again, or the quote's text and the rest of the bubble
            // would be cut by it.
            p.setClipPath(box);
            p.fillRect(QRectF(q.left(), q.top(), kQuoteBar, q.height()), theme.color(ColorRole::primary));
            p.restore();
            const QFont qf = quoteFont(theme, 1);
            const QFontMetricsF fm(qf);
            qreal ty = q.top() + 4;
            const qreal tx = q.left() + kQuoteBar + 6, tw = q.width() - kQuoteBar - 12;
            if (row.quote->author) {
                p.setFont(authorFont(theme, 1));
                p.setPen(row.quote->authorColor);
                p.drawText(QRectF(tx, ty, tw, fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(*row.quote->author, Qt::ElideRight, int(tw)));
                ty += fm.height();
            }
            p.setFont(qf);
            QString line1, line2;
            if (row.quote->document) {
                line1 = row.quote->title + (row.quote->sizeText.isEmpty() ? QString() : QStringLiteral(" · ") +
                                                                                            row.quote->sizeText);
                line2 = row.quote->text.section(u'\n', 0, 0);
            } else {
                line1 = row.quote->text.section(u'\n', 0, 0);
                // Further lines are joined into one with single spaces: a text of three lines a, b
                // and c shows a above and "b c" below.
                line2 = row.quote->text.section(u'\n', 1).simplified();
                if (line2.isEmpty() && fm.horizontalAdvance(line1) > tw) {
                    // Wraps onto the second line, which is cut with an ellipsis.
                    QTextLayout wrap(line1, qf);
                    wrap.beginLayout();
                    QTextLine l = wrap.createLine();
                    l.setLineWidth(tw);
                    const int cut = l.textLength();
                    // The first visual line ends at a word where it can, and the remainder becomes
                    // the second line.
                    wrap.endLayout();
                    line2 = line1.mid(cut);
                    line1 = line1.left(cut);
                }
            }
            p.setPen(row.quote->document ? theme.color(ColorRole::onSurface) : theme.color(ColorRole::onSurface));
            p.drawText(QRectF(tx, ty, tw, fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                       fm.elidedText(line1, Qt::ElideRight, tw));
            p.setPen(row.quote->document ? theme.color(ColorRole::onSurfaceVariant) : theme.color(ColorRole::onSurface));
            p.drawText(QRectF(tx, ty + fm.height(), tw, fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                       fm.elidedText(line2, Qt::ElideRight, tw));
        }
        if (row.voice)
            row.voice->paint(p, theme);
        // These branches exclude one another and their order counts: a deleted row keeps its
        // notice in mediaRect, which would otherwise be filled as a tile. A row without media has
        // an empty mediaRect and draws none of them.
        if (row.deleted) {
            QFont f = theme.font(TextStyle::bodySmall);
            f.setItalic(true);
            p.setFont(f);
            p.setPen(theme.color(ColorRole::onSurfaceVariant));
            p.drawText(row.mediaRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, row.deletedText);
        } else if (row.media.document) {
            paintDocumentTile(p, row.mediaRect, *row.media.document, theme, b.color);
        } else if (!row.mediaRect.isEmpty()) {
            QColor fill = theme.color(ColorRole::onSurface);
            fill.setAlphaF(0.08);
            QPainterPath box;
            box.addRoundedRect(row.mediaRect, 8, 8);
            p.fillPath(box, fill);
            if (!row.thumb.isNull()) {
                // Contained for a photo, covering the box for a video.
                p.save();
                p.setClipPath(box);
                // A square thumb in a video's 220 × 140 box grows to 220 × 220, and the clip cuts
                // 40 px above and below. For a photo it is fitted inside, and the fill shows
                // through any space left over.
                const QSizeF size = row.thumb.size().scaled(row.mediaRect.size().toSize(),
                                                            row.video ? Qt::KeepAspectRatioByExpanding
                                                                      : Qt::KeepAspectRatio);
                QRectF target(QPointF(), size);
                target.moveCenter(row.mediaRect.center());
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(target, row.thumb);
                p.restore();
                if (row.video) {
                    QColor white(Qt::white);
                    white.setAlphaF(0.92);
                    const QPixmap play = kit::iconPixmap(QStringLiteral("play_circle_filled"), white, 44,
                                                         p.device() ? p.device()->devicePixelRatioF() : 1.0);
                    p.drawPixmap(QRectF(row.mediaRect.center() - QPointF(22, 22), QSizeF(44, 44)).toRect(), play);
                }
            }
            // Drawn after the picture so that the thumb does not cover the outline.
            if (row.resendable) {
                p.setPen(QPen(theme.color(ColorRole::error), 2));
                p.drawPath(box);
            }
            const QPixmap icon = kit::iconPixmap(row.mediaIcon, theme.color(ColorRole::onSurfaceVariant), 28,
                                                 p.device() ? p.device()->devicePixelRatioF() : 1.0);
            const QRectF iconRect(row.mediaRect.left() + 12, row.mediaRect.center().y() - 14, 28, 28);
            // The icon and name stand in for a missing picture. In a tile 220 wide the icon takes
            // 12 to 40 and the name 50 to 212, cut with an ellipsis if longer.
            if (row.thumb.isNull())
                p.drawPixmap(iconRect.toRect(), icon);
            if (row.thumb.isNull() && !row.mediaName.isEmpty()) {
                p.setFont(theme.font(TextStyle::bodyMedium));
                p.setPen(theme.color(ColorRole::onSurface));
                const QRectF textRect(iconRect.right() + 10, row.mediaRect.top(),
                                      row.mediaRect.right() - iconRect.right() - 18, row.mediaRect.height());
                p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(row.mediaName, Qt::ElideRight, int(textRect.width())));
            }
        }
        if (row.body) {
            p.setPen(textOn(theme));
            std::optional<std::pair<int, int>> range;
            // The range counts characters of one row's text, so it must not reach the other rows.
            if (selection && selection->first == int(i))
                range = selection->second;
            row.body->draw(p, row.bodyPos, range);
        }
        if (!row.moreRect.isEmpty()) {
            // The font kept by layoutRow, so the label is drawn at the size its box was measured
            // for.
            p.setFont(row.moreFont);
            p.setPen(linkColorOn(b.color));
            p.drawText(row.moreRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(row.moreFont).elidedText(L::showMore(), Qt::ElideRight, row.moreRect.width()));
        }
        if (row.linkCard)
            paintLinkCard(p, *row.linkCard, theme);
        special::paintChips(p, row.chips, theme);
        if (row.showMeta) {
            p.setFont(timeFont(theme));
            p.setPen(kit::readableTone(metaColor(theme), {b.color}, 3.0));
            // Takes off the same space that layoutRow added to metaRect for the icon. An own row
            // without a status leaves it blank.
            const qreal statusW = row.mine ? 4 + kStatusSize : 0;
            const QRectF timeRect(row.metaRect.left(), row.metaRect.top(), row.metaRect.width() - statusW,
                                  row.metaRect.height());
            p.drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.time);
            if (row.mine && row.status) {
                const QPixmap icon = kit::iconPixmap(sendStatusIconName(*row.status), statusColor(*row.status, theme),
                                                     int(kStatusSize),
                                                     p.device() ? p.device()->devicePixelRatioF() : 1.0);
                p.drawPixmap(QRectF(row.metaRect.right() - kStatusSize,
                                    row.metaRect.center().y() - kStatusSize / 2, kStatusSize, kStatusSize)
                                 .toRect(),
                             icon);
            }
        }
    }
    p.restore();
}

} // namespace zuno
