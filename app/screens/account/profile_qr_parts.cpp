/*
 * Paints the round buttons, the style swatches, the white card and the card's shadow by hand with
 * QPainter. The paint methods read the state of the widget at that moment, such as hover, focus or
 * checked, so a change shows only after a repaint. QrCardArea paints below its child QrCardView,
 * which hides the middle of the shadow.
 */
#include "screens/account/profile_qr_parts.h"

#include "kit/icons.h"

#include <QPainter>

namespace zuno {

QColor qrScreenWhite(qreal alpha) {
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

// ---- the glass button ----------------------------------------------------------

QrGlassButton::QrGlassButton(const QString& icon, const QString& tooltip) : _icon(icon) {
    setFixedSize(40, 40);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void QrGlassButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qrScreenWhite(hasFocus() ? 0.6 : 0.12), 1));
    p.setBrush(qrScreenWhite(underMouse() ? 0.14 : 0.08));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.drawPixmap(10, 10, kit::iconPixmap(_icon, qrScreenWhite(0.9), 20, devicePixelRatioF()));
}

// The fill depends on underMouse(), so entering and leaving each need a repaint.
void QrGlassButton::enterEvent(QEnterEvent* e) {
    update();
    QAbstractButton::enterEvent(e);
}

void QrGlassButton::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

// ---- a look's swatch -------------------------------------------------------------

QrStyleSwatch::QrStyleSwatch(QrStyleOption option, QColor accent) : _option(std::move(option)), _accent(accent) {
    // Set only here: an option passed to setOption() later has to carry the same id.
    setObjectName(QStringLiteral("qrStyle-") + _option.id);
    setFixedSize(42, 42);
    setCheckable(true);
    setToolTip(_option.label);
    setAccessibleName(_option.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void QrStyleSwatch::setOption(QrStyleOption option, QColor accent) {
    _option = std::move(option);
    _accent = accent;
    setToolTip(_option.label);
    setAccessibleName(_option.label);
    update();
}

void QrStyleSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const qreal ring = selected ? 2 : 1;
    p.setPen(QPen(qrScreenWhite(selected ? 0.95 : (hasFocus() ? 0.5 : 0.14)), ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const QRectF inner = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(_option.style.color);
    p.drawEllipse(inner);
    // The 42 px square has its centre at 21, so the 20 px glyph starts at 11 and ends at 31.
    p.translate(inner.center() - QPointF(10, 10));
    paintMiniQr(p, 20, _option.style, _accent);
}

// ---- the card --------------------------------------------------------------------

void QrCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void QrCardArea::paintEvent(QPaintEvent*) {
    if (!_card->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    // geometry() is in the parent's coordinates, so the card must be a direct child of this
    // widget.
    const QRectF r = QRectF(_card->geometry());
    const int radius = QrCardView::radius;
    // Eight faint layers overlap: just below the card all of them add up, at the rim only the
    // largest shows. Shifted down by 6, the largest reaches 14 px below the card, 8 at the sides
    // and 2 above.
    for (int i = 8; i >= 1; --i)
        p.drawRoundedRect(r.adjusted(-i, -i + 6, i, i + 6), radius + i, radius + i);
}

} // namespace zuno
