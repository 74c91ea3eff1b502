/*
 * Builds a simple card of icon, label, text, reactions and time for an entry. layoutCompactCard
 * places the parts from the card's own corner while w grows to the widest of them, and only then
 * knows the box's size and can align it left or right. A last step shifts the parts to their place
 * in the feed, and CompactCard paints from the result.
 */
#include "ui/bubbles/compact_card_layout.h"

#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "ui/bubbles/message_body_layout.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kPad = 12;
constexpr qreal kGap = 6;
constexpr qreal kIcon = 20;

class CompactCard final : public SpecialLayout {
public:
    QRectF box;
    QColor color;
    std::optional<special::AuthorLine> author;
    QString icon;
    QString label;
    QRectF headRect;
    special::ItemText text;
    special::ReactionChips chips;
    QString time;
    QRectF timeRect;

    void paint(QPainter& p, const kit::Theme& theme) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (author)
            special::paintAuthor(p, *author, theme);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        p.fillPath(path, color);
        const QColor accent = theme.color(kit::ColorRole::primary);
        special::drawIcon(p, icon, accent, QRectF(headRect.left(), headRect.center().y() - kIcon / 2, kIcon, kIcon));
        // The same font as the layout measures the label with; change both together, or the label
        // no longer fits its rectangle.
        QFont f = theme.font(kit::TextStyle::labelMedium);
        f.setWeight(QFont::DemiBold);
        special::drawLine(p, headRect.adjusted(kIcon + 6, 0, 0, 0), label, f, accent);
        text.paint(p, theme);
        special::paintChips(p, chips, theme);
        special::paintTime(p, timeRect, time, theme);
        p.restore();
    }

    std::optional<FeedTap> tapAt(QPointF point) const override { return text.tapAt(point); }
    const special::ReactionChips* reactionChips() const override { return &chips; }
};

} // namespace

SpecialItem layoutCompactCard(const ChatEntry& e, const BubbleContext& ctx, int width, const CompactCardKind& kind) {
    const kit::Theme& theme = *ctx.theme;
    auto card = std::make_shared<CompactCard>();
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    card->author = special::authorLineOf(e, ctx, content);
    const qreal column = card->author ? special::kAvatarColumn : 0;
    // The smallest limit wins: without an avatar column, a content width of 400 gives 300 and one
    // of 800 gives 420. The last term keeps the card and the avatar column within the content.
    const qreal cardMax = std::min({0.75 * content, 420.0, content - column});
    const qreal inner = std::max<qreal>(cardMax - 2 * kPad, 40);
    card->color = bubbleColor(e.mine, ctx.look, theme.isDark());
    card->icon = kind.icon;
    card->label = kind.label;

    QFont labelFont = theme.font(kit::TextStyle::labelMedium);
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetricsF lfm(labelFont);
    // Starts as the header's width, so a label 60 wide asks for 20 + 6 + 60 = 86, cut to inner if
    // longer. The parts below can only widen it.
    qreal y = kPad, w = std::min(inner, kIcon + 6 + std::ceil(lfm.horizontalAdvance(kind.label)));
    card->headRect = QRectF(kPad, y, w, std::max(kIcon, lfm.height()));
    y += card->headRect.height();

    // Text of nothing but spaces adds neither a line nor a gap.
    if (!e.text.trimmed().isEmpty()) {
        const QSizeF size = card->text.layout(e, theme, linkColorOn(card->color), inner);
        y += kGap;
        card->text.pos = QPointF(kPad, y);
        y += size.height();
        w = std::max(w, size.width());
    }
    if (kind.chips) {
        card->chips = special::reactionChipsOf(e, ctx, inner);
        y = card->chips.placeBelow(kPad, y, kGap);
        w = std::max(w, card->chips.rect.width());
    }
    card->time = L::messageTime(e.createdAt.toLocalTime());
    const QFontMetricsF tfm(special::smallLabelFont(theme));
    const qreal timeW = std::ceil(tfm.horizontalAdvance(card->time)) + 1;
    w = std::max(w, timeW);
    y += 4;
    // Ends at the right edge of the widest part, so w must be final by now. With w 200 and a time
    // 31 wide it runs from 181 to 212.
    card->timeRect = QRectF(kPad + w - timeW, y, timeW, tfm.height());
    y += tfm.height() + kPad - 4;

    const qreal boxW = std::ceil(w + 2 * kPad), boxH = std::ceil(y);
    // Leaves room above the card for the author's line and 2 more pixels.
    const qreal top = card->author ? card->author->rect.height() + 2 : 0;
    // Own cards end at the content's right edge, which is why the finished box width is needed;
    // others start after the avatar column, if there is one.
    const qreal x = e.mine ? kFeedPadding + content - boxW : kFeedPadding + column;
    const QPointF shift(x, top);
    // The box is made at its final place while the parts are moved there; a part left out would be
    // painted away from the card.
    card->box = QRectF(shift, QSizeF(boxW, boxH));
    card->headRect.translate(shift);
    card->text.pos += shift;
    card->chips.moveBy(shift);
    card->timeRect.translate(shift);
    // Has to follow the final box, which it places the author by. The rectangle it returns, not
    // the card's, sets the item's bounds and height.
    const QRectF box = special::placeAuthor(card->author, card->box, kPad);
    return {card, box, int(box.bottom()) + kBlockGap};
}

} // namespace zuno
