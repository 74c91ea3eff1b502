/*
 * Draws a round colour button and limits its clicks to the circle. The setters store the state and
 * ask for a repaint; paintEvent then layers fill, ring, check mark, hover or press veil and focus
 * ring, in that order.
 */
#include "screens/settings/color_swatch.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QPainter>

namespace zuno {

ColorSwatch::ColorSwatch(const QColor& color, int size, Mark mark, QWidget* parent)
    : QAbstractButton(parent), _color(color), _size(size), _mark(mark) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorSwatch::setColor(const QColor& color) {
    _color = color;
    update();
}

void ColorSwatch::setMarked(bool marked) {
    if (_marked == marked)
        return;
    _marked = marked;
    // The ring is purely visual, so the mark is also exposed as text to assistive tools.
    setAccessibleDescription(marked ? QStringLiteral("✓") : QString());
    update();
}

// Compares squared distances from the centre: at size 32 the limit is 256, so (2, 2), 14 off both
// ways, gives 392 and is a miss.
bool ColorSwatch::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (_size / 2.0) * (_size / 2.0);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    const kit::Theme& t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = _marked ? 3 : 1;
    const QColor line = !_marked ? t.divider
                        : _mark == Mark::ring ? t.color(kit::ColorRole::primary)
                                              : t.color(kit::ColorRole::onSurface);
    // A pen straddles its path, so the circle shrinks by half the border, 1.5 when marked, to keep
    // the ring inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(line, border));
    p.setBrush(_color);
    p.drawEllipse(circle);
    if (_marked && _mark == Mark::ringAndCheck) {
        const int s = 20;
        p.drawPixmap(QRect((width() - s) / 2, (height() - s) / 2, s, s),
                     kit::iconPixmap(QStringLiteral("check"), Qt::white, s, devicePixelRatioF()));
    }
    // A press wins over hovering: the veil is 12% while down, 8% otherwise.
    if (isDown() || underMouse()) {
        QColor veil = t.color(kit::ColorRole::onSurface);
        veil.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawEllipse(QRectF(rect()));
    }
    if (kit::FocusMarks::shown(this))
        kit::paintFocusRing(p, QRectF(rect()), _size / 2.0, t.textColor(kit::ColorRole::primary));
}

} // namespace zuno
