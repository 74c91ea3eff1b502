/*
 * Draws a horizontal slider and turns mouse positions into whole values. Range, position and
 * pressed state live in QAbstractSlider; _xOf and _valueAt convert between that range and pixels
 * on the inset track. The mouse handlers feed _valueAt into setSliderPosition, and paintEvent
 * places the fill, ticks, thumb and label through _xOf.
 */
#include "kit/slider.h"

#include "kit/focus_marks.h"
#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr qreal kInset = 12;   // the thumb's radius plus its halo, at each end
constexpr qreal kTrackY = 30;  // the track's centre; the label goes above it
constexpr qreal kThumb = 10;
} // namespace

Slider::Slider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must agree with kTrackY: the label takes 0 to 18, the thumb 20 to 40 and its halo ends at
    // 42.
    setFixedHeight(44);
}

void Slider::setTicks(bool on) {
    _ticks = on;
    update();
}

void Slider::setValueLabel(std::function<QString(int)> label) { _label = std::move(label); }

// With a range of 0 to 10 and a width of 224, the track is 200 long and value 3 lands at 12 + 60 =
// 72. An empty range puts the thumb at the left end.
qreal Slider::_xOf(int v) const {
    const int span = maximum() - minimum();
    const qreal f = span > 0 ? qreal(v - minimum()) / span : 0;
    return kInset + f * (width() - 2 * kInset);
}

// The inverse of _xOf, rounded to the nearest integer: at width 224 and range 0 to 10, x = 75
// gives 3.15, so 3. Positions past the ends clamp to the minimum or maximum, and the floor of 1
// avoids dividing by zero in a very narrow widget.
int Slider::_valueAt(qreal x) const {
    const qreal usable = std::max<qreal>(1, width() - 2 * kInset);
    const qreal f = std::clamp((x - kInset) / usable, 0.0, 1.0);
    return minimum() + int(std::lround(f * (maximum() - minimum())));
}

void Slider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) {
        e->ignore();
        return;
    }
    // Comes before the move because QAbstractSlider emits sliderMoved only while the slider is
    // down.
    setSliderDown(true);
    setSliderPosition(_valueAt(e->position().x()));
    // A press right on the current value moves nothing, yet the halo and label still have to
    // appear.
    update();
}

void Slider::mouseMoveEvent(QMouseEvent* e) {
    if (!isSliderDown())
        return;
    setSliderPosition(_valueAt(e->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isSliderDown())
        return;
    // The last position is set before sliderReleased goes out, so listeners read the final one.
    setSliderPosition(_valueAt(e->position().x()));
    setSliderDown(false);
    update();
}

void Slider::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor active = t.color(ColorRole::primary);
    QColor inactive = t.color(ColorRole::surfaceContainerHighest);
    if (!isEnabled()) {
        active = t.color(ColorRole::onSurface);
        active.setAlphaF(0.38f);
        inactive.setAlphaF(0.12f);
    }
    // The position, not value(), follows the drag even when tracking is off.
    const qreal x = _xOf(sliderPosition());
    const qreal left = kInset, right = width() - kInset;
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(QRectF(left, kTrackY - 2, right - left, 4), 2, 2);
    p.setBrush(active);
    p.drawRoundedRect(QRectF(left, kTrackY - 2, x - left, 4), 2, 2);
    if (_ticks && maximum() > minimum()) {
        // At least 1 per round, or a single step of 0 would loop forever.
        for (int v = minimum(); v <= maximum(); v += std::max(1, singleStep())) {
            QColor c = v <= sliderPosition() ? t.color(ColorRole::onPrimary) : t.color(ColorRole::onSurfaceVariant);
            c.setAlphaF(0.54f);
            p.setBrush(c);
            p.drawEllipse(QPointF(_xOf(v), kTrackY), 1, 1);
        }
    }
    if (isSliderDown() || hasFocus()) {
        QColor halo = active;
        halo.setAlphaF(0.12f);
        p.setBrush(halo);
        p.drawEllipse(QPointF(x, kTrackY), kThumb + 2, kThumb + 2);
    }
    p.setBrush(active);
    p.drawEllipse(QPointF(x, kTrackY), kThumb, kThumb);
    if (FocusMarks::shown(this))
        paintFocusRing(p, QRectF(x - kThumb - 3, kTrackY - kThumb - 3, 2 * kThumb + 6, 2 * kThumb + 6), kThumb + 3,
                       t.textColor(ColorRole::primary));
    if (isSliderDown() && _label) {
        const QString text = _label(sliderPosition());
        QFont f = t.font(TextStyle::labelMedium);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const qreal w = fm.horizontalAdvance(text) + 16;
        // Keeps the label inside the widget: 60 wide at x = 12 it would start at -18 and is moved
        // to 0. The inner max keeps the upper bound from falling below 0 when the label is wider
        // than the slider.
        QRectF pill(std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w)), 0, w, 18);
        p.setBrush(t.color(ColorRole::inverseSurface));
        p.drawRoundedRect(pill, 9, 9);
        p.setPen(t.color(ColorRole::onInverseSurface));
        p.drawText(pill, Qt::AlignCenter, text);
    }
}

} // namespace kit
