#pragma once

#include "kit/slider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <functional>

namespace testsupport {

// Drags a kit slider's thumb from where it is to `step`, through every step on
// the way as a hand would; `during` runs after each move while still pressed.
inline void dragSlider(kit::Slider* slider, int step, const std::function<void(int)>& during = {}) {
    const auto xOf = [slider](int v) {
        const qreal f = qreal(v - slider->minimum()) / (slider->maximum() - slider->minimum());
        return qreal(std::lround(12 + f * (slider->width() - 24)));
    };
    const qreal y = 30;
    const auto move = [&](int v) {
        QMouseEvent e(QEvent::MouseMove, QPointF(xOf(v), y), slider->mapToGlobal(QPointF(xOf(v), y)), Qt::NoButton,
                      Qt::LeftButton, {});
        QApplication::sendEvent(slider, &e);
    };
    const int from = slider->value();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPointF(xOf(from), y).toPoint());
    for (int v = from; v != step; v += step > from ? 1 : -1) {
        move(v);
        if (during)
            during(v);
    }
    move(step);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPointF(xOf(step), y).toPoint());
    QApplication::processEvents();
}

} // namespace testsupport
