#pragma once

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <vector>

namespace zuno {

// The daily growth as pairs of bars: subscribers gained and posts, each series
// scaled to its own largest day. No axes, grid or labels.
class GrowthChart : public QWidget {
    Q_OBJECT
public:
    GrowthChart(std::vector<v1::DailyGrowth> series, QColor first, QColor second, QWidget* parent = nullptr);

    // Repaints only when the series (day by day) or a colour changed.
    void setData(std::vector<v1::DailyGrowth> series, QColor first, QColor second);
    // The bars for an area of that size, subscribers then posts for each day.
    static QList<QRectF> bars(const std::vector<v1::DailyGrowth>& series, qreal width, qreal height);
    int paintCount() const { return _paints; }

    QSize sizeHint() const override { return {320, 88}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<v1::DailyGrowth> _series;
    QColor _first;
    QColor _second;
    int _paints = 0;
};

} // namespace zuno
