/*
 * Paints a circular progress ring, as a fixed arc for a known fraction or as a moving one while
 * the value is unset. A looping animation writes the phase and asks for a repaint, and paintEvent
 * hands that phase to paintSpinnerArc. setValue and the show and hide events together keep the
 * animation running only while the ring is visible without a value.
 */
#include "kit/progress_ring.h"

#include "kit/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kit {

ProgressRing::ProgressRing(int size, qreal stroke, QWidget* parent)
    : QWidget(parent), _size(size), _stroke(stroke), _spin(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1400);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _phase = v.toReal();
        update();
    });
}

void ProgressRing::setValue(std::optional<qreal> fraction) {
    // Out-of-range fractions are clamped, so 1.3 is stored as 1.0.
    _value = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    if (_value)
        _spin->stop();
    else if (isVisible())
        _spin->start();
    update();
}

void ProgressRing::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void ProgressRing::showEvent(QShowEvent*) {
    if (!_value)
        _spin->start();
}

void ProgressRing::hideEvent(QHideEvent*) { _spin->stop(); }

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen falls outside the arc's rectangle: a stroke of 4 needs 2 plus the half-pixel
    // margin, so a 36 ring draws in 31.
    const qreal inset = _stroke / 2 + 0.5;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor c = _color.value_or(theme().color(ColorRole::primary));
    QPen pen(c, _stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    if (_value) {
        // Qt counts sixteenths of a degree anticlockwise from three o'clock; 0.25 gives -1440, a
        // clockwise quarter from the top.
        p.drawArc(r, 90 * 16, -int(std::round(*_value * 360 * 16)));
        return;
    }
    paintSpinnerArc(p, r, _phase, c, _stroke);
}

void paintSpinnerArc(QPainter& p, const QRectF& r, qreal phase, const QColor& color, qreal stroke) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc grows and shrinks while the whole ring turns.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(phase * 2 * std::numbers::pi));
    // Phase 0, 0.5 and 1 sweep 90, 270 and 90 degrees; two whole turns per cycle make the loop
    // join without a jump.
    const qreal start = 90 - phase * 720;
    p.drawArc(r, int(start * 16), -int(sweep * 16));
    p.restore();
}

} // namespace kit
