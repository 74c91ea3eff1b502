#include "kit/linear_progress.h"

#include "kit/theme.h"

#include <QPainter>

namespace kit {

namespace {
constexpr qint64 kSweepMs = 1400;
constexpr qint64 kFrameMs = 16;
constexpr qreal kSegment = 0.4; // of the width
// The sweep starts with the segment already in view, so even a short wait shows it.
constexpr qint64 kStartAtMs = kSweepMs * 3 / 10;
} // namespace

LinearProgress::LinearProgress(int thickness, QWidget* parent) : QWidget(parent), _thickness(thickness) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LinearProgress::showEvent(QShowEvent*) {
    _startMs = core::Clock::I().monotonicMs();
    _tick = core::Clock::I().periodic(kFrameMs, [this] { update(); });
}

void LinearProgress::hideEvent(QHideEvent*) { _tick.reset(); }

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Theme& t = theme();
    QColor track = t.color(ColorRole::primary);
    track.setAlphaF(0.22f);
    p.fillRect(rect(), track);
    const qint64 elapsed = (core::Clock::I().monotonicMs() - _startMs + kStartAtMs) % kSweepMs;
    const qreal phase = qreal(elapsed) / kSweepMs;
    // From just off the left edge to just off the right one.
    const qreal w = width();
    const qreal left = -kSegment * w + phase * (1 + kSegment) * w;
    p.fillRect(QRectF(left, 0, kSegment * w, height()).intersected(QRectF(rect())), t.color(ColorRole::primary));
}

} // namespace kit
