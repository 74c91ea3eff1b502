/*
 * Runs a progress value from 0 to 1 and turns it into a scale for the one chip whose key is held.
 * start() sets the key before the animation runs, changed() tells listeners to read scaleOf()
 * again, and finishing clears the key.
 */
#include "screens/conversation/reaction_pop.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>

namespace zuno {

ReactionPop::ReactionPop(QObject* parent) : QObject(parent), _animation(new QVariantAnimation(this)) {
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(kDurationMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toReal();
        Q_EMIT changed();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _t = 1;
        _key.clear();
        Q_EMIT changed();
    });
}

void ReactionPop::start(const QString& key) {
    // stop() emits no finished(), so restarting does not clear the key.
    _animation->stop();
    _key = key;
    _t = 0;
    _animation->start();
}

bool ReactionPop::running() const { return _animation->state() == QAbstractAnimation::Running; }

qreal ReactionPop::scaleOf(const QString& key) const { return !_key.isEmpty() && key == _key ? scaleAt(_t) : 1.0; }

qreal ReactionPop::scaleAt(qreal t) {
    constexpr qreal kPeak = 1.25, kSplit = 0.4;
    t = std::clamp<qreal>(t, 0, 1);
    if (t < kSplit)
        return 1 + (kPeak - 1) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t / kSplit);
    // OutBack passes 1 before it ends, so the scale dips below 1 and returns.
    const qreal back = QEasingCurve(QEasingCurve::OutBack).valueForProgress((t - kSplit) / (1 - kSplit));
    return kPeak + (1 - kPeak) * back;
}

} // namespace zuno
