#pragma once

#include "core/clock.h"

#include <QWidget>

namespace kit {

// A thin indeterminate progress bar across its full width: a primary segment
// sweeping over a faint track. It moves on the app clock while shown.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(int thickness = 4, QWidget* parent = nullptr);

    int thickness() const { return _thickness; }
    // Whether it is animating now (shown and not hidden by an ancestor).
    bool running() const { return bool(_tick); }

    QSize sizeHint() const override { return {120, _thickness}; }
    QSize minimumSizeHint() const override { return {0, _thickness}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _thickness;
    qint64 _startMs = 0;
    core::TimerHandle _tick;
};

} // namespace kit
