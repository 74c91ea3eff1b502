/*
 * Paints a borderless, antialiased rounded rectangle over the widget's full area; child widgets
 * show on top, since Qt paints them after their parent.
 */
#include "kit/surface.h"

#include <QPainter>

namespace kit {

Surface::Surface(ColorRole role, int radius, QWidget* parent) : QWidget(parent), _role(role), _radius(radius) {}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme().color(_role));
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
}

} // namespace kit
