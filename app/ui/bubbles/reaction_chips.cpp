/*
 * Turns an entry's reactions into a laid-out row of chips, hit-tests them and paints them.
 * reactionChipsOf() measures and wraps the chips from the origin (0, 0), placeBelow() or moveBy()
 * then shifts the finished set into item coordinates, and tapAt(), paintChips() and paintChip()
 * work on the rectangles stored there. Layout and painting share the constants, countFont() and
 * leadWidth(), so a change to one of them has to keep both sides in step. A set without chips
 * counts as absent: it takes no space, no taps and no painting.
 */
#include "ui/bubbles/reaction_chips.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/emoji_cells.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

const QStringList& basicReactions() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The heart carries U+FE0F, which asks for the colour form; text comparison is exact,
    // so a bare U+2764 does not equal this entry.
    static const QStringList list{
        QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
        QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("😡"),         QStringLiteral("🔥"),
        QStringLiteral("👏"), QStringLiteral("🎉"),
    };
    return list;
}

// "custom:42" gives "42". A bare "custom:" gives an empty id too, so callers that test for
// emptiness treat it as ordinary text.
QString customReactionFileId(const QString& reaction) {
    return reaction.startsWith(kCustomReactionPrefix) ? reaction.mid(kCustomReactionPrefix.size()) : QString();
}

} // namespace zuno

namespace zuno::special {

namespace {

constexpr qreal kChipH = 24;
constexpr qreal kRadius = 12;
constexpr qreal kGap = 4;
constexpr qreal kPad = 8;
constexpr qreal kCustomSize = 18;
constexpr qreal kAddW = 32;
constexpr int kEmojiPx = 15;

QFont countFont(const kit::Theme& theme) { return theme.font(kit::TextStyle::labelMedium); }

QColor chipColor(bool mine, const kit::Theme& theme) {
    return theme.color(mine ? kit::ColorRole::secondaryContainer : kit::ColorRole::surfaceContainerHighest);
}

QColor chipTextColor(bool mine, const kit::Theme& theme) {
    return theme.color(mine ? kit::ColorRole::onSecondaryContainer : kit::ColorRole::onSurface);
}

// The emoji part's width with the gap before the count: the picture of a custom
// one, else the emoji (the gap stands for the blank, which colour-emoji fonts draw wide).
qreal leadWidth(const QString& emoji) {
    if (!customReactionFileId(emoji).isEmpty())
        return kCustomSize + kGap;
    const QFontMetricsF fm(emojiFont(kEmojiPx));
    return std::ceil(fm.horizontalAdvance(emoji)) + kGap;
}

} // namespace

// Seq 7 with a thumbs-up gives "7!👍". The number holds no "!", so the first one ends the seq and
// two different pairs cannot share a key.
QString reactionChipKey(qint64 seq, const QString& emoji) { return QString::number(seq) + u'!' + emoji; }

void ReactionChips::moveBy(QPointF delta) {
    rect.translate(delta);
    addButton.translate(delta);
    for (Chip& chip : chips)
        chip.rect.translate(delta);
}

// Expects the chips still at the origin where reactionChipsOf() left them: the move is relative,
// so a second call would add to the first. Without chips y comes back unchanged and the gap is not
// spent.
qreal ReactionChips::placeBelow(qreal x, qreal y, qreal gap) {
    if (chips.empty())
        return y;
    moveBy(QPointF(x, y + gap));
    return y + gap + rect.height();
}

std::optional<ReactionTap> ReactionChips::tapAt(QPointF point) const {
    if (chips.empty() || !rect.contains(point))
        return std::nullopt;
    // The tapped rectangle goes back with the reaction. The gaps between chips and the free end of
    // a row lie inside rect but hit nothing.
    for (const Chip& chip : chips)
        if (chip.rect.contains(point))
            return ReactionTap{seq, chip.emoji, chip.rect};
    if (addButton.contains(point))
        return ReactionTap{seq, QString(), addButton};
    return std::nullopt;
}

// The pointer leads into the chips vector, so it holds only until that vector changes or its owner
// goes away.
const Chip* ReactionChips::chipOf(const QString& emoji) const {
    const auto it = std::find_if(chips.begin(), chips.end(), [&](const Chip& c) { return c.emoji == emoji; });
    return it == chips.end() ? nullptr : &*it;
}

ReactionChips reactionChipsOf(const ChatEntry& e, const kit::Theme& theme, qint64 myAccountId, qreal maxWidth,
                              CustomEmojiImages images) {
    ReactionChips out;
    // Unsent entries have no seq for a tap to refer to, so they get no chips, and neither do
    // deleted ones.
    if (!e.reactions || e.deleted || !e.seq)
        return out;
    out.seq = *e.seq;
    out.images = std::move(images);
    const QFontMetricsF fm(countFont(theme));
    qreal x = 0, y = 0, right = 0;
    // Hands out the next rectangle from left to right and starts a new row when it would pass
    // maxWidth. With maxWidth 100 and three chips 47 wide, the first two sit at x 0 and 51, the
    // third would end at 149 and goes to x 0, y 28, and the add button follows it at x 51. The
    // whole is then 98 wide and 28 + 24 = 52 high.
    const auto place = [&](qreal w) {
        // A chip wider than a whole row is cut down to the row's width.
        w = std::min(maxWidth, w);
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += kChipH + kGap;
        }
        const QRectF r(x, y, w, kChipH);
        x += w + kGap;
        right = std::max(right, r.right());
        return r;
    };
    for (const auto& group : e.reactions->groups()) {
        if (group.account_ids_size() == 0)
            continue;
        Chip chip;
        chip.emoji = QString::fromStdString(group.emoji());
        chip.count = group.account_ids_size();
        // An account id of 0 stands for an unknown account and matches nobody, even if a group
        // listed a 0.
        chip.mine = myAccountId != 0 && std::find(group.account_ids().begin(), group.account_ids().end(),
                                                  myAccountId) != group.account_ids().end();
        chip.rect = place(leadWidth(chip.emoji) + std::ceil(fm.horizontalAdvance(QString::number(chip.count))) +
                          2 * kPad);
        out.chips.push_back(std::move(chip));
    }
    // With no chip left, addButton and rect stay empty, so an entry whose groups name no accounts
    // shows no lone add button.
    if (out.chips.empty())
        return out;
    out.addButton = place(kAddW);
    out.rect = QRectF(0, 0, right, y + kChipH);
    return out;
}

// Reads the theme through the context's pointer, which must not be null here.
ReactionChips reactionChipsOf(const ChatEntry& e, const BubbleContext& ctx, qreal maxWidth) {
    return reactionChipsOf(e, *ctx.theme, ctx.myAccountId, maxWidth, ctx.customEmojiImage);
}

void paintChip(QPainter& p, const ReactionChips& chips, const Chip& chip, const kit::Theme& theme, qreal scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (scale != 1) {
        // Moving the centre to the origin, scaling and moving back leaves the centre in place, so
        // the chip grows evenly on all sides. The stored rect is untouched, and taps keep their
        // unscaled target.
        const QPointF c = chip.rect.center();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
    }
    QPainterPath path;
    path.addRoundedRect(chip.rect, kRadius, kRadius);
    p.fillPath(path, chipColor(chip.mine, theme));
    const QRectF inner = chip.rect.adjusted(kPad, 0, -kPad, 0);
    const QString fileId = customReactionFileId(chip.emoji);
    qreal x = inner.left();
    if (!fileId.isEmpty()) {
        const QRectF box(x, chip.rect.center().y() - kCustomSize / 2, kCustomSize, kCustomSize);
        // Asked for again on each paint, so a picture that arrives later needs only a repaint: its
        // 18 by 18 box is reserved either way.
        const QImage image = chips.images ? chips.images(fileId) : QImage();
        if (!image.isNull()) {
            // Keeps the proportions: a 100 by 50 picture becomes 18 by 9, centred in the box.
            const QSizeF fitted = image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), fitted);
            target.moveCenter(box.center());
            p.drawImage(target, image);
        } else {
            // Until its picture is at hand: a soft round placeholder of the same size.
            QColor veil = chipTextColor(chip.mine, theme);
            veil.setAlphaF(0.18);
            QPainterPath dot;
            dot.addEllipse(box.adjusted(1, 1, -1, -1));
            p.fillPath(dot, veil);
        }
        x = box.right() + kGap;
    } else {
        p.setFont(emojiFont(kEmojiPx));
        p.setPen(chipTextColor(chip.mine, theme));
        const qreal w = leadWidth(chip.emoji);
        p.drawText(QRectF(x, chip.rect.top(), w, chip.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   chip.emoji);
        x += w;
    }
    p.setFont(countFont(theme));
    p.setPen(chipTextColor(chip.mine, theme));
    // The count's rectangle runs on through the right padding to the chip's edge, leaving spare
    // room beyond the measured width.
    p.drawText(QRectF(x, chip.rect.top(), inner.right() - x + kPad, chip.rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(chip.count));
    p.restore();
}

void paintChips(QPainter& p, const ReactionChips& chips, const kit::Theme& theme) {
    if (chips.chips.empty())
        return;
    for (const Chip& chip : chips.chips)
        paintChip(p, chips, chip, theme);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(chips.addButton, kRadius, kRadius);
    p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
    // The icon is 16 logical pixels wide at any density; the device's ratio is passed on so that
    // it can be rendered sharply.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap icon = kit::iconPixmap(QStringLiteral("add_reaction"),
                                         theme.color(kit::ColorRole::onSurfaceVariant), 16, dpr);
    p.drawPixmap(QRectF(chips.addButton.center() - QPointF(8, 8), QSizeF(16, 16)).toRect(), icon);
    p.restore();
}

} // namespace zuno::special
