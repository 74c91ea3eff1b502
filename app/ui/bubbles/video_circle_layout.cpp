/*
 * Lays out and paints round video messages in the feed, sent ones as well as ones still uploading.
 * Both entry points fill a CircleLayout with the message's state and hand it to finish(), which
 * stacks the parts from top to bottom, finds the widest and only then moves them to the sender's
 * side. Painting and hit testing later work from the rects stored there. roundVideo() decides for
 * both whether the circle plays in place, so the full-screen button is drawn exactly when it can
 * be tapped.
 */
#include "ui/bubbles/video_circle_layout.h"

#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_session.h"
#include "ui/bubbles/message_body_layout.h"
#include "ui/send_status_icon.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kPendingDiameter = 200;
constexpr qreal kGap = 4;
constexpr qreal kFullscreenBox = 32; // a 20 px icon in 6 px of padding
constexpr qreal kFullscreenInset = 8;

// Filled once by the layout functions, then only read. Either `circle` or `expiredRect` has a
// size, not both, and `failed` is set only together with `pending`.
class CircleLayout final : public SpecialLayout {
public:
    std::optional<special::AuthorLine> author;
    QRectF circle;
    QImage thumb;
    bool pending = false;
    bool failed = false;
    bool expired = false;
    // Set only for a pending entry with a client message id; while empty, the camera icon stands
    // alone in the middle.
    std::optional<SendStatus> status;
    QRectF expiredRect;
    special::ItemText caption;
    special::ReactionChips chips;
    QString time;
    QRectF timeRect;
    std::optional<qint64> seq; // a sent circle that plays in place

    void paint(QPainter& p, const kit::Theme& theme) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (author)
            special::paintAuthor(p, *author, theme);
        if (expired)
            _paintExpired(p, theme);
        else
            _paintCircle(p, theme);
        // finish() fills the caption only for an expired file and the chips only for a sent
        // circle; in the other cases these two stay empty.
        caption.paint(p, theme);
        special::paintChips(p, chips, theme);
        special::paintTime(p, timeRect, time, theme);
        p.restore();
    }

    std::optional<FeedTap> tapAt(QPointF point) const override {
        if (const auto video = roundVideo()) {
            const auto tap = [&](const char* action) {
                FeedTap t;
                t.kind = FeedTap::Kind::special;
                t.value = QString::fromLatin1(action);
                t.seq = video->seq;
                return t;
            };
            // Tested before the circle because the two overlap. In a 240 circle at the origin the
            // button spans 200 to 232 on both axes: its near corner lies inside the circle, its
            // centre outside, and a tap on either means full screen.
            if (video->fullscreen.contains(point))
                return tap(kCircleFullscreenTap);
            // Tests the ellipse and not its bounding square, so a tap in a corner of the square
            // does not toggle playback.
            QPainterPath round;
            round.addEllipse(video->circle);
            if (round.contains(point))
                return tap(kCircleToggleTap);
        }
        return caption.tapAt(point);
    }
    const special::ReactionChips* reactionChips() const override { return &chips; }
    std::optional<RoundVideo> roundVideo() const override {
        // The taps carry the sequence number to name their message, so there is no playable circle
        // without one.
        if (!seq || pending || expired)
            return std::nullopt;
        const QRectF button(circle.right() - kFullscreenInset - kFullscreenBox,
                            circle.bottom() - kFullscreenInset - kFullscreenBox, kFullscreenBox, kFullscreenBox);
        return RoundVideo{*seq, circle, button};
    }

private:
    void _paintCircle(QPainter& p, const kit::Theme& theme) const {
        QPainterPath path;
        path.addEllipse(circle);
        p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
        if (!thumb.isNull()) {
            p.save();
            // The clip cuts the image to the circle. The inner save and restore end it before the
            // button is drawn, which reaches outside the circle and would otherwise be cut too.
            p.setClipPath(path);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Scaled to cover the circle, not to fit in it: a 320x160 thumb in a 240 circle
            // becomes 480x240 and, once centred, loses 120 on the left and on the right.
            QRectF target(QPointF(), thumb.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding));
            target.moveCenter(circle.center());
            p.drawImage(target, thumb);
            p.restore();
            QColor white(Qt::white);
            white.setAlphaF(0.92);
            special::drawIcon(p, QStringLiteral("play_circle_filled"), white,
                              QRectF(circle.center() - QPointF(24, 24), QSizeF(48, 48)));
        } else {
            const QColor accent = theme.color(kit::ColorRole::primary);
            // Room for the status icon and its gap, so that both icons are centred as one stack.
            // In a 200 circle at the top, the camera runs from 65 to 109 and the status from 117
            // to 135; without a status the camera runs from 78 to 122.
            const qreal statusH = pending && status ? 8 + 18 : 0;
            const QRectF icon(circle.center().x() - 22, circle.center().y() - (44 + statusH) / 2, 44, 44);
            special::drawIcon(p, QStringLiteral("videocam"), accent, icon);
            if (pending && status)
                special::drawIcon(p, sendStatusIconName(*status),
                                  theme.color(failed ? kit::ColorRole::error : kit::ColorRole::onSurfaceVariant),
                                  QRectF(circle.center().x() - 9, icon.bottom() + 8, 18, 18));
        }
        if (failed) {
            p.setPen(QPen(theme.color(kit::ColorRole::error), 2));
            // Inset by half the pen width, so the ring stays within the circle's bounds.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        if (const auto video = roundVideo())
            paintCircleFullscreenButton(p, video->fullscreen);
    }

    void _paintExpired(QPainter& p, const kit::Theme& theme) const {
        QPainterPath path;
        path.addRoundedRect(expiredRect, 12, 12);
        p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
        const QColor fg = theme.color(kit::ColorRole::onSurfaceVariant);
        special::drawIcon(p, QStringLiteral("broken_image"), fg,
                          QRectF(expiredRect.left() + 12, expiredRect.center().y() - 12, 24, 24));
        // The text starts after 12 of padding, 24 of icon and 8 of gap. Together with the 12 on
        // the right this is the 56 that finish() adds to the text width; change both together or
        // the text no longer fits.
        special::drawLine(p, expiredRect.adjusted(44, 0, -12, 0), L::expiredMedia(),
                          theme.font(kit::TextStyle::bodySmall), fg);
    }
};

// The column's parts below the circle, laid out from `y`; the column's width grows to fit.
SpecialItem finish(std::shared_ptr<CircleLayout> c, const ChatEntry& e, const BubbleContext& ctx, int width,
                   qreal diameter, bool withChips) {
    const kit::Theme& theme = *ctx.theme;
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    c->author = special::authorLineOf(e, ctx, content);
    const qreal column = c->author ? special::kAvatarColumn : 0;
    // Limit for the author line, the expired box, the caption and the chips. The circle does not
    // follow it: its diameter comes from the caller.
    const qreal maxW = std::max<qreal>(std::min(content - column, 420.0), 40);
    if (c->author)
        c->author->rect.setWidth(std::min(c->author->rect.width(), maxW));
    // From here `y` runs down the column and `w` keeps the widest part so far. The parts stay at
    // left 0 until the final width is known.
    qreal y = c->author ? c->author->rect.height() + 2 : 0;
    qreal w = c->author ? c->author->rect.width() : 0;
    if (c->expired) {
        const QFontMetricsF fm(theme.font(kit::TextStyle::bodySmall));
        const qreal ew = std::min(maxW, std::ceil(fm.horizontalAdvance(L::expiredMedia())) + 56);
        c->expiredRect = QRectF(0, y, ew, 56);
        y += 56;
        w = std::max(w, ew);
        if (!e.text.trimmed().isEmpty()) {
            const QSizeF size = c->caption.layout(e, theme, theme.color(kit::ColorRole::primary), maxW);
            y += kGap;
            c->caption.pos = QPointF(0, y);
            y += size.height();
            w = std::max(w, size.width());
        }
    } else {
        c->circle = QRectF(0, y, diameter, diameter);
        y += diameter;
        w = std::max(w, diameter);
    }
    if (withChips) {
        c->chips = special::reactionChipsOf(e, ctx, maxW);
        y = c->chips.placeBelow(0, y, kGap);
        w = std::max(w, c->chips.rect.width());
    }
    c->time = L::messageTime(e.createdAt.toLocalTime());
    const QFontMetricsF tfm(special::smallLabelFont(theme));
    const qreal timeW = std::ceil(tfm.horizontalAdvance(c->time)) + 1;
    y += kGap;
    // The time label is the last part to widen the column, so right alignment can be worked out
    // only from here on.
    w = std::ceil(std::max(w, timeW));
    // Own columns hug the right edge, so their parts are right-aligned in it.
    const qreal x = e.mine ? kFeedPadding + content - w : kFeedPadding + column;
    // With x at 100 and w at 240, a part 40 wide starts at 300 in an own message and at 100 in
    // another's.
    const auto place = [&](qreal partW) { return e.mine ? x + w - partW : x; };
    c->timeRect = QRectF(place(timeW), y, timeW, tfm.height());
    y += tfm.height();
    if (c->author) {
        c->author->rect.moveLeft(x);
        // The avatar is placed from the column's full height, so this has to follow the last
        // change of `y`.
        c->author->avatar = special::avatarAt(std::ceil(y));
    }
    // Whichever of these two rects is unused has no size and is not painted, so moving it has no
    // effect.
    c->circle.moveLeft(place(c->circle.width()));
    c->expiredRect.moveLeft(place(c->expiredRect.width()));
    // The caption, like the author line, starts at the column's left edge for both sides.
    c->caption.pos.rx() = x;
    // The chips were placed from left 0, so their target left is also the distance to move them.
    c->chips.moveBy(QPointF(place(c->chips.rect.width()), 0));
    const QRectF box(x, 0, w, std::ceil(y));
    return {c, box, int(box.bottom()) + kBlockGap};
}

} // namespace

void paintCircleFullscreenButton(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    // A radius of 16 turns the 32 px box into a full circle.
    p.drawRoundedRect(box, 16, 16);
    special::drawIcon(p, QStringLiteral("fullscreen"), Qt::white, box.adjusted(6, 6, -6, -6));
    p.restore();
}

SpecialItem layoutVideoCircle(const ChatEntry& e, const BubbleContext& ctx, int width) {
    auto c = std::make_shared<CircleLayout>();
    if (e.attachment && e.seq)
        c->seq = e.seq;
    // Without a callback in the context no file counts as expired.
    c->expired = e.attachment && ctx.mediaExpired && ctx.mediaExpired(*e.attachment);
    // A thumb over 65536 bytes is not decoded. Like bytes that QImage cannot read, it leaves the
    // image null, and _paintCircle() then draws the camera.
    if (e.attachment && !e.attachment->thumb().empty() && e.attachment->thumb().size() <= 65536)
        c->thumb = QImage::fromData(QByteArray::fromStdString(e.attachment->thumb()));
    // finish() computes the content width with the same expression; keep the two in step.
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    // 60% of the content width, at most 240: a content of 300 gives 180, and from 400 on the cap
    // holds.
    return finish(std::move(c), e, ctx, width, std::min(240.0, std::floor(0.6 * content)), true);
}

SpecialItem layoutPendingCircle(const ChatEntry& e, const BubbleContext& ctx, int width) {
    auto c = std::make_shared<CircleLayout>();
    c->pending = true;
    c->failed = e.status == SendStatus::failed;
    // An entry with an id but no status yet is shown as sending.
    if (e.clientMsgId)
        c->status = e.status.value_or(SendStatus::sending);
    return finish(std::move(c), e, ctx, width, kPendingDiameter, false);
}

} // namespace zuno
