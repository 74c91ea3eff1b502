/*
 * Turns a channel's entry into a post card and answers the feed's questions about it.
 * layoutChannelPost stacks header, attachment, text, reactions and footer with a running y,
 * measured from the card's left edge, and at the end moves the parts right by the feed's padding.
 * The finished rectangles live in a PostCard, whose painting, tap tests and transfer area only
 * read them, so what is drawn and what can be tapped stay in step. A seq of 0 stands for an entry
 * without one and switches off the taps that need it.
 */
#include "ui/bubbles/channel_post_layout.h"

#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "ui/avatars/avatar.h"
#include "ui/media/document_format.h"
#include "ui/bubbles/message_body_layout.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/media/row_media.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// kPad is the inset of the card's contents and kMargin the space kept above and below the card
// itself.
constexpr qreal kPad = 12;
constexpr qreal kGap = 8;
constexpr qreal kAvatar = 30;
constexpr qreal kMargin = 4;
// The comments button in the footer: a rounded box with an icon and the count.
constexpr qreal kCommentsHeight = 28;
constexpr qreal kCommentsPad = 10;
constexpr qreal kCommentsIcon = 15;
constexpr qreal kCommentsGap = 6;

// The post's photo or video: its preview when it has one, else a box with the
// kind's icon and the file's name; expired media say so.
struct PostMedia {
    // mediaOf returns this at y 0; layoutChannelPost then moves it down to its place and right by
    // the feed's padding.
    QRectF rect;
    QImage thumb;
    QString icon;
    QString name;
    bool video = false;
    bool expired = false;
    bool fullWidth = false; // photos span the card; other media keep 12 at their sides
};

// Used both to measure the label and to draw it; with two different fonts the button's width would
// no longer match its text.
QFont commentsFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelMedium);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont titleFont(const kit::Theme& theme) {
    QFont f = theme.font(kit::TextStyle::labelMedium);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The attachment shows as a player, a tile, or both for a document that has a player; media is set
// only when there is neither.
class PostCard final : public SpecialLayout {
public:
    QRectF box;
    QColor color;
    QString title;
    QRectF avatar;
    QRectF titleRect;
    std::optional<PostMedia> media;
    // An audio or document post: the chat's player and document tile.
    std::shared_ptr<VoiceBubbleLayout> voice;
    std::optional<DocumentTileLayout> tile;
    QRectF tileRect;
    special::ItemText text;
    QString deletedText;
    QRectF deletedRect;
    special::ReactionChips chips;
    QString time;
    QRectF timeRect;
    QString comments; // the comments button's label, when the post shows the button
    QRectF commentsRect;
    // 0 when the entry has no seq.
    qint64 seq = 0;
    // Set only along with a tile or media; empty means there is no transfer area.
    QString transferKey; // of the post's file, when it shows one

    void paint(QPainter& p, const kit::Theme& theme) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(box, 16, 16);
        p.fillPath(card, color);
        // Whatever is painted from here on is cut to the rounded card, until the restore at the
        // end.
        p.setClipPath(card);
        Vyl::paintLetterAvatar(p, avatar, title, QStringLiteral("campaign"), theme.font(kit::TextStyle::labelLarge));
        special::drawLine(p, titleRect, title, titleFont(theme), theme.color(kit::ColorRole::primary));
        if (media)
            _paintMedia(p, theme, *media);
        if (voice)
            voice->paint(p, theme);
        if (tile)
            paintDocumentTile(p, tileRect, *tile, theme, color);
        text.paint(p, theme);
        if (!deletedText.isEmpty()) {
            QFont f = theme.font(kit::TextStyle::bodySmall);
            f.setItalic(true);
            special::drawLine(p, deletedRect, deletedText, f, theme.color(kit::ColorRole::onSurfaceVariant));
        }
        special::paintChips(p, chips, theme);
        special::paintTime(p, timeRect, time, theme);
        if (!comments.isEmpty()) {
            QPainterPath button;
            button.addRoundedRect(commentsRect, 14, 14);
            p.fillPath(button, theme.color(kit::ColorRole::secondaryContainer));
            const QColor fg = theme.color(kit::ColorRole::onSecondaryContainer);
            const QRectF icon(commentsRect.left() + kCommentsPad, commentsRect.center().y() - kCommentsIcon / 2,
                              kCommentsIcon, kCommentsIcon);
            special::drawIcon(p, QStringLiteral("chat_bubble_outline"), fg, icon);
            // The label starts 31 from the button's left edge (10 padding, 15 icon, 6 gap) and
            // ends 10 before its right one.
            special::drawLine(p, commentsRect.adjusted(kCommentsPad + kCommentsIcon + kCommentsGap, 0, -kCommentsPad, 0),
                              comments, commentsFont(theme), fg);
        }
        p.restore();
    }

    std::optional<FeedTap> tapAt(QPointF point) const override {
        // The player claims its whole rectangle: a point in it that hits none of its controls
        // gives no tap and never reaches the tests below.
        if (voice && voice->rect().contains(point))
            return voice->tapAt(point);
        if (tile && seq != 0 && tileRect.contains(point))
            return FeedTap{.kind = FeedTap::Kind::special, .value = QString::fromLatin1(kDocumentOpenTap), .seq = seq};
        // Needs no check of seq, since the label is only set for an entry that has one.
        if (!comments.isEmpty() && commentsRect.contains(point))
            return FeedTap{.kind = FeedTap::Kind::special, .value = QString::fromLatin1(kPostCommentsTap), .seq = seq};
        // Links are tried before spoilers, so a tap on a link follows it; elsewhere on the text, a
        // tap reveals the spoilers while one is hidden.
        if (auto link = text.tapAt(point))
            return link;
        if (text && seq != 0 && text.body->hasHiddenSpoiler() && QRectF(text.pos, text.body->size()).contains(point))
            return FeedTap{.kind = FeedTap::Kind::special, .value = QString::fromLatin1(kPostSpoilersTap), .seq = seq};
        return std::nullopt;
    }
    QString toolTipAt(QPointF point) const override { return voice ? voice->toolTipAt(point) : QString(); }
    const special::ReactionChips* reactionChips() const override { return &chips; }
    // The tile is tried before the media box, and an expired attachment gets no area even when it
    // has a key.
    std::optional<TransferArea> transferArea() const override {
        if (transferKey.isEmpty())
            return std::nullopt;
        if (tile)
            return TransferArea{tileRect, transferKey, true};
        if (media && !media->expired)
            return TransferArea{media->rect, transferKey, false};
        return std::nullopt; // the player shows its own download
    }

private:
    // Works in layers with early exits. Expired media end after the notice. A preview is drawn
    // over the box, a video adds its play symbol and name on top, and only media with neither
    // preview nor video get the icon and name.
    static void _paintMedia(QPainter& p, const kit::Theme& theme, const PostMedia& m) {
        QPainterPath path;
        path.addRoundedRect(m.rect, m.fullWidth ? 0 : 12, m.fullWidth ? 0 : 12);
        p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
        const QColor fg = theme.color(kit::ColorRole::onSurfaceVariant);
        if (m.expired) {
            special::drawIcon(p, QStringLiteral("broken_image"), fg, QRectF(m.rect.left() + 12, m.rect.center().y() - 12, 24, 24));
            special::drawLine(p, m.rect.adjusted(44, 0, -12, 0), L::expiredMedia(), theme.font(kit::TextStyle::bodySmall), fg);
            return;
        }
        if (!m.thumb.isNull()) {
            p.save();
            // Intersecting keeps the card's own clip in force; replacing it would let the picture
            // paint past the card's edge.
            p.setClipPath(path, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Scales the preview to cover the box and centres it, the clip cutting off the excess.
            // A 100 × 50 preview in a 400 × 220 box grows to 440 × 220 and loses 20 at each side.
            QRectF target(QPointF(), m.thumb.size().scaled(m.rect.size().toSize(), Qt::KeepAspectRatioByExpanding));
            target.moveCenter(m.rect.center());
            p.drawImage(target, m.thumb);
            p.restore();
        }
        if (m.video) {
            QColor play = theme.color(kit::ColorRole::primary);
            // Over a picture the theme's colours might not stand out, so the symbol and the name
            // turn white there.
            if (!m.thumb.isNull()) {
                play = Qt::white;
                play.setAlphaF(0.92);
            }
            special::drawIcon(p, QStringLiteral("play_circle_filled"), play,
                              QRectF(m.rect.center() - QPointF(24, 24), QSizeF(48, 48)));
            special::drawLine(p, QRectF(m.rect.left() + 10, m.rect.bottom() - 8 - 16, m.rect.width() - 20, 16), m.name,
                              theme.font(kit::TextStyle::labelMedium), m.thumb.isNull() ? fg : QColor(Qt::white));
            return;
        }
        if (m.thumb.isNull()) {
            const QRectF icon(m.rect.left() + 12, m.rect.center().y() - 14, 28, 28);
            special::drawIcon(p, m.icon, fg, icon);
            // The 22 is the gap of 10 after the icon plus 12 kept free at the right edge.
            special::drawLine(p, QRectF(icon.right() + 10, m.rect.top(), m.rect.right() - icon.right() - 22, m.rect.height()),
                              m.name, theme.font(kit::TextStyle::bodyMedium), theme.color(kit::ColorRole::onSurface));
        }
    }
};

// The entry must have an attachment, as it is dereferenced unchecked. The rectangle's height
// depends on the kind, on whether a preview could be read, and on expiry.
PostMedia mediaOf(const ChatEntry& e, const BubbleContext& ctx, qreal cardW) {
    const v1::Attachment& a = *e.attachment;
    PostMedia m;
    m.name = QString::fromStdString(a.name());
    // Without a mediaExpired callback nothing counts as expired.
    m.expired = ctx.mediaExpired && ctx.mediaExpired(a);
    // A preview over 64 KiB is not decoded, and one that fails to decode gives a null image; both
    // are then treated as having no preview.
    if (!a.thumb().empty() && a.thumb().size() <= 65536)
        m.thumb = QImage::fromData(QByteArray::fromStdString(a.thumb()));
    qreal height = 56;
    switch (e.kind) {
    // Documents and audio drop their preview so that painting falls through to the icon and the
    // file name. They get here only without a player, and a document only once expired.
    case v1::MESSAGE_KIND_DOCUMENT: m.icon = QStringLiteral("insert_drive_file"); m.thumb = {}; break;
    case v1::MESSAGE_KIND_AUDIO: m.icon = QStringLiteral("mic"); m.thumb = {}; break;
    case v1::MESSAGE_KIND_VIDEO: m.video = true; height = 180; break;
    default:
        m.icon = QStringLiteral("photo");
        m.fullWidth = true;
        height = m.thumb.isNull() ? 160 : 220;
        break;
    }
    // Expiry overrides the sizes chosen above: any kind shrinks to the inset box, 56 high, that
    // holds the notice.
    if (m.expired) {
        m.fullWidth = false;
        height = 56;
    }
    // On a card 480 wide a photo spans 0 to 480, while a video spans 12 to 468.
    const qreal side = m.fullWidth ? 0 : kPad;
    m.rect = QRectF(side, 0, cardW - 2 * side, height);
    return m;
}

} // namespace

// A count of zero still gives a label; only a missing meta, a thread id below 1 or a deleted entry
// gives none.
std::optional<QString> postCommentsLabel(const ChatEntry& entry, const v1::ChannelPostMeta* meta) {
    if (!meta || meta->thread_chat_id() < 1 || entry.deleted)
        return std::nullopt;
    return L::commentsCommentsCount(meta->comments_count());
}

// The theme in the context must be set. The card's colour has to be chosen before the text is laid
// out, because the link colour is picked to suit it.
SpecialItem layoutChannelPost(const ChatEntry& e, const BubbleContext& ctx, int width) {
    const kit::Theme& theme = *ctx.theme;
    auto card = std::make_shared<PostCard>();
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    // With 500 of content width the card is 430 wide; from about 559 on it stays at 480.
    const qreal cardW = std::floor(std::min(0.86 * content, 480.0));
    const qreal inner = std::max<qreal>(cardW - 2 * kPad, 40);
    // The colour of others' bubbles, for own posts too.
    card->color = bubbleColor(false, ctx.look, theme.isDark());
    card->title = ctx.chatTitle.isEmpty() ? L::channel() : ctx.chatTitle;

    qreal y = kMargin + kPad;
    card->avatar = QRectF(kPad, y, kAvatar, kAvatar);
    card->titleRect = QRectF(kPad + kAvatar + 8, y, inner - kAvatar - 8, kAvatar);
    y += kAvatar;
    if (e.attachment && !e.deleted) {
        y += kGap;
        const bool file = e.kind == v1::MESSAGE_KIND_AUDIO || e.kind == v1::MESSAGE_KIND_DOCUMENT;
        const bool expired = ctx.mediaExpired && ctx.mediaExpired(*e.attachment);
        // Documents are asked about too, as some have a player. A null result leaves the entry to
        // the tile or the media box below.
        card->voice = file ? voiceRowOf(e, ctx, inner) : nullptr;
        if (card->voice) {
            card->voice->moveBy(QPointF(kPad, y));
            y += card->voice->rect().height();
        }
        // An expired document gets no tile: it keeps just its player, or without one falls to the
        // media box with the notice.
        if (e.kind == v1::MESSAGE_KIND_DOCUMENT && !expired) {
            if (card->voice)
                y += 6;
            card->tile = documentTileOf(*e.attachment);
            // Under a player the tile takes the player's width so that their edges line up; alone
            // it is as wide as its contents ask, within inner.
            const qreal w = card->voice ? card->voice->rect().width() : documentTileWidth(*card->tile, theme, inner);
            card->tileRect = QRectF(kPad, y, w, DocumentTileLayout::kHeight);
            y += DocumentTileLayout::kHeight;
        } else if (!card->voice) {
            PostMedia m = mediaOf(e, ctx, cardW);
            m.rect.translate(0, y);
            y += m.rect.height();
            card->media = std::move(m);
        }
    }
    if (!e.text.isEmpty()) {
        y += kGap;
        if (e.deleted) {
            card->deletedText = L::postDeleted();
            const qreal h = QFontMetricsF(theme.font(kit::TextStyle::bodySmall)).height();
            card->deletedRect = QRectF(kPad, y, inner, h);
            y += h;
        } else {
            // Formatted as message texts are: custom emoji as pictures, spoilers as the reader left them.
            const bool revealed = e.seq && ctx.revealed && ctx.revealed(*e.seq);
            const QSizeF size = card->text.layout(e, theme, linkColorOn(card->color), inner, ctx.paintEmoji, revealed);
            card->text.pos = QPointF(kPad, y);
            y += size.height();
        }
    }
    if (!e.deleted) {
        card->chips = special::reactionChipsOf(e, ctx, inner);
        y = card->chips.placeBelow(kPad, y, kGap);
    }
    card->seq = e.seq.value_or(0);
    // A post with only a player gets no key, because the player shows its own download.
    if (card->tile || card->media)
        card->transferKey = rowMediaOf(e).transferKey;
    // Footer: the comments button at the start, the time at the end.
    card->time = L::messageTime(e.createdAt.toLocalTime());
    const QFont timeFont = special::smallLabelFont(theme);
    const qreal timeH = QFontMetricsF(timeFont).height();
    y += 6;
    qreal rowH = timeH;
    qreal timeLeft = kPad;
    const v1::ChannelPostMeta* meta = e.seq && ctx.postMeta ? ctx.postMeta(*e.seq) : nullptr;
    if (const auto label = postCommentsLabel(e, meta)) {
        card->comments = *label;
        // What the button may take once the time and a gap have their place. With inner 456 and a
        // time 30 wide that is 418.
        const qreal room = inner - QFontMetricsF(timeFont).horizontalAdvance(card->time) - kGap;
        const qreal wanted = 2 * kCommentsPad + kCommentsIcon + kCommentsGap +
                             std::ceil(QFontMetricsF(commentsFont(theme)).horizontalAdvance(card->comments));
        // A long label is cut to the room left, but the button never gets narrower than 35, its
        // padding and icon.
        const qreal w = std::max<qreal>(std::min(wanted, room), 2 * kCommentsPad + kCommentsIcon);
        card->commentsRect = QRectF(kPad, y, w, kCommentsHeight);
        // The time's rectangle shares this height, so it spans the whole button when there is one.
        rowH = std::max(rowH, kCommentsHeight);
        timeLeft += w + kGap;
    }
    // Runs from the button to the inner edge; the floor of 0 keeps the width from going negative
    // when the button leaves no space.
    card->timeRect = QRectF(timeLeft, y, std::max<qreal>(kPad + inner - timeLeft, 0), rowH);
    y += rowH + 10;

    // The box is built with the padding already in it, and y has included the top margin from the
    // start, so the shift is sideways and for the parts only. A part added to the card must be
    // shifted here too, or it is painted and tapped too far left.
    const QPointF shift(kFeedPadding, 0);
    card->box = QRectF(kFeedPadding, kMargin, cardW, std::ceil(y - kMargin));
    card->avatar.translate(shift);
    card->titleRect.translate(shift);
    if (card->media)
        card->media->rect.translate(shift);
    if (card->voice)
        card->voice->moveBy(shift);
    card->tileRect.translate(shift);
    card->text.pos += shift;
    card->deletedRect.translate(shift);
    card->chips.moveBy(shift);
    card->timeRect.translate(shift);
    card->commentsRect.translate(shift);
    // The item's height reaches past the box by the bottom margin and the gap to the next block.
    return {card, card->box, int(card->box.bottom() + kMargin) + kBlockGap};
}

} // namespace zuno
