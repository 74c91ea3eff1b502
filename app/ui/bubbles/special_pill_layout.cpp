/*
 * Lays out and draws the centred pills for system lines and call events. Both entry points choose
 * a text and an optional icon and pass them to pillItem, which measures the text and builds a
 * PillLayout that breaks it into lines. The box follows from the size those lines take, so it is
 * handed over afterwards through setBox and must be there before the pill is painted.
 */
#include "ui/bubbles/special_pill_layout.h"

#include "kit/theme.h"
#include "ui/call_event_text.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kMargin = 6;
constexpr qreal kPadH = 14;
constexpr qreal kPadV = 8;
constexpr qreal kRadius = 18;
constexpr qreal kIcon = 16;
constexpr qreal kIconGap = 6;

QFont pillFont(const kit::Theme& theme) { return theme.font(kit::TextStyle::bodySmall); }

class PillLayout final : public SpecialLayout {
public:
    // The lines are broken once here and paint only draws them. The text is centred when it stands
    // alone and starts at the left beside an icon. The full textWidth counts as the text's width,
    // even if every line turns out shorter.
    PillLayout(QRectF box, QString text, qreal textWidth, QString icon, const kit::Theme& theme)
        : _box(box), _icon(std::move(icon)), _layout(std::move(text), pillFont(theme)) {
        QTextOption option(_icon.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout.setTextOption(option);
        _layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        _layout.endLayout();
        _textSize = QSizeF(textWidth, y);
    }

    QSizeF textSize() const { return _textSize; }
    void setBox(QRectF box) { _box = box; }

    void paint(QPainter& p, const kit::Theme& theme) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(_box, kRadius, kRadius);
        p.fillPath(path, theme.color(kit::ColorRole::surface));
        const QColor fg = theme.color(kit::ColorRole::onSurfaceVariant);
        qreal x = _box.left() + kPadH;
        if (!_icon.isEmpty()) {
            special::drawIcon(p, _icon, fg, QRectF(x, _box.center().y() - kIcon / 2, kIcon, kIcon));
            x += kIcon + kIconGap;
        }
        p.setPen(fg);
        _layout.draw(&p, QPointF(x, _box.top() + kPadV));
        p.restore();
    }

private:
    QRectF _box;
    QString _icon;
    QTextLayout _layout;
    QSizeF _textSize;
};

SpecialItem pillItem(const QString& text, const QString& icon, const BubbleContext& ctx, int width) {
    const kit::Theme& theme = *ctx.theme;
    const qreal content = std::max<qreal>(width - 2 * kFeedPadding, 60);
    const qreal lead = icon.isEmpty() ? 0 : kIcon + kIconGap;
    // The limit covers the whole pill, so padding and icon come off it: with content 400 the pill
    // may be 320 wide, leaving 292 for text alone or 270 beside an icon.
    const qreal maxText = std::max<qreal>(std::min(0.8 * content, 520.0) - 2 * kPadH - lead, 20);
    const QFontMetricsF fm(pillFont(theme));
    qreal textW = 0;
    // Rounding up and adding 1 keeps a line that just fits from wrapping over a fraction of a
    // pixel.
    for (const QString& line : text.split(u'\n'))
        textW = std::max(textW, std::ceil(fm.horizontalAdvance(line)) + 1);
    auto layout = std::make_shared<PillLayout>(QRectF(), text, std::min(textW, maxText), icon, theme);
    const QSizeF size = layout->textSize();
    const qreal boxW = size.width() + 2 * kPadH + lead;
    // The icon sets the height when the text is lower: text 14 high beside it gives 16 + 16 = 32,
    // and the item is 44 with both margins.
    const qreal boxH = std::ceil(std::max(size.height(), icon.isEmpty() ? 0 : kIcon) + 2 * kPadV);
    const QRectF box(std::round((width - boxW) / 2), kMargin, std::ceil(boxW), boxH);
    layout->setBox(box);
    return {layout, box, int(boxH + 2 * kMargin)};
}

} // namespace

SpecialItem layoutSystemPill(const ChatEntry& e, const BubbleContext& ctx, int width) {
    return pillItem(e.text, QString(), ctx, width);
}

SpecialItem layoutCallPill(const ChatEntry& e, const BubbleContext& ctx, int width) {
    // An account id of 0 counts as unknown, so it never matches a sender whose id is 0 too.
    const bool outgoing = ctx.myAccountId != 0 && e.senderId == ctx.myAccountId;
    const QString icon = isVideoCallText(e.text) ? QStringLiteral("videocam") : QStringLiteral("call");
    return pillItem(callEventTextFor(e.text, outgoing), icon, ctx, width);
}

} // namespace zuno
