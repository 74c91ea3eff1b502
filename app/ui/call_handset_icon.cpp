/*
 * Paints one icon-font glyph in a fixed square, centred by its visible ink, and lets the mouse
 * through to the widget beneath. The setters store a changed name or colour and schedule a
 * repaint; painting looks the glyph up by name and draws nothing when there is none.
 */
#include "ui/call_handset_icon.h"

#include "kit/icons.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zuno {

CallHandsetIcon::CallHandsetIcon(const QString& iconName, int size, QWidget* parent)
    : QWidget(parent), _name(iconName), _size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallHandsetIcon::setIconName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    update();
}

void CallHandsetIcon::setColor(const QColor& color) {
    if (color == _color)
        return;
    _color = color;
    update();
}

// Returns a baseline point for drawText, measured from the glyph's ink, whose y is negative above
// the baseline: at size 24, ink centred on (12, -9) gives (0, 21).
QPointF CallHandsetIcon::inkOffset(const QString& iconName, int size) {
    const auto code = kit::iconCodepoint(iconName);
    if (!code)
        return {};
    const QFontMetricsF metrics(kit::iconFont(size));
    const QString glyph = QString(QChar(*code));
    QRectF ink = metrics.tightBoundingRect(glyph);
    if (ink.isEmpty())
        ink = QRectF(QPointF(0, -metrics.ascent()), QSizeF(metrics.horizontalAdvance(glyph), metrics.height()));
    // Drawn at the baseline origin; shift so the ink's centre meets the square's.
    return {size / 2.0 - ink.center().x(), size / 2.0 - ink.center().y()};
}

void CallHandsetIcon::paintEvent(QPaintEvent*) {
    const auto code = kit::iconCodepoint(_name);
    if (!code)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(kit::iconFont(_size));
    p.setPen(_color.isValid() ? _color : palette().color(QPalette::WindowText));
    p.drawText(inkOffset(_name, _size), QString(QChar(*code)));
}

} // namespace zuno
