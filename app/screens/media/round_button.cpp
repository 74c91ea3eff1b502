/*
 * Paints a round button with either a glyph or a spinner in its middle. setLook and setBusy store
 * the state and ask for a repaint, and paintEvent draws from it; the spinner is a child widget
 * that paints itself.
 */
#include "screens/media/round_button.h"

#include "kit/icons.h"
#include "kit/progress_ring.h"

#include <QPainter>

namespace zuno {

RoundIconButton::RoundIconButton(const QString& icon, int side, int glyph, QWidget* parent)
    : QToolButton(parent), _icon(icon), _glyph(glyph) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void RoundIconButton::setLook(const QString& icon, const QColor& fill, const QColor& glyphColor) {
    _icon = icon;
    _fill = fill;
    _glyphColor = glyphColor;
    if (_ring)
        _ring->setColor(glyphColor);
    update();
}

void RoundIconButton::setBusy(bool busy, int ringSide, qreal stroke) {
    _busy = busy;
    // The ring is made on the first busy call and then reused, so ringSide and stroke take effect
    // only that once.
    if (busy && !_ring) {
        _ring = new kit::ProgressRing(ringSide, stroke, this);
        _ring->setObjectName(objectName() + QStringLiteral("Spinner"));
        _ring->setColor(_glyphColor);
        _ring->setValue(std::nullopt);
        // Mouse events over the spinner go to the button beneath it.
        _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_ring) {
        _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
        _ring->setVisible(busy);
    }
    update();
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _fill;
    // A disabled button fades to half its fill's alpha, but a busy one keeps its full colour
    // behind the spinner.
    if (!isEnabled() && !_busy)
        fill.setAlphaF(fill.alphaF() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        p.setPen(QPen(_glyphColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
    if (_busy)
        return;
    const QPixmap glyph = kit::iconPixmap(_icon, _glyphColor, _glyph, devicePixelRatioF());
    p.drawPixmap(QRectF((width() - _glyph) / 2.0, (height() - _glyph) / 2.0, _glyph, _glyph), glyph, glyph.rect());
}

} // namespace zuno
