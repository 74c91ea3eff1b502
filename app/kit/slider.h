#pragma once

#include <QAbstractSlider>

#include <functional>

namespace kit {

// The design system's slider on whole steps of QAbstractSlider: a 4-high track,
// filled in primary up to the thumb, tick marks when `setTicks` is on, and
// while dragged a value label over the thumb. Drags report sliderPressed, the
// moves, then sliderReleased; the arrow keys step by one.
class Slider : public QAbstractSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    void setTicks(bool on);
    // The text over the thumb while dragged; none shows no label.
    void setValueLabel(std::function<QString(int)> label);

    QSize sizeHint() const override { return {200, 44}; }
    QSize minimumSizeHint() const override { return {80, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int _valueAt(qreal x) const;
    qreal _xOf(int value) const;

    bool _ticks = false;
    std::function<QString(int)> _label;
};

} // namespace kit
