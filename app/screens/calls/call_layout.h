#pragma once

// The geometry of the call screen's views, apart from the widgets so that it
// can be checked on its own. Sizes in logical pixels.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace zuno::calllayout {

inline constexpr double kGap = 6;

// The column count of the even grid: the cell shape nearest 1.35 wide per
// high, plus the share of empty cells; ties keep fewer columns.
int gridColumns(int n, QSizeF area);
// The cells of the even grid, in list order; a shorter last row spans the width.
QList<QRectF> gridCells(int n, QSizeF area);

enum class Strip { none, side, bottom };
struct Stage {
    QRectF staged;
    Strip strip = Strip::none;
    QRectF stripRect;
    QList<QRectF> others; // inside stripRect's coordinates for a scrolling strip, else the area's
    bool portraitGrid = false;
};
// A shared screen (aspect `aspect`, width per height; 0 unknown) and k others.
Stage stage(QSizeF area, int k, double aspect);

// The floating self view.
QSizeF pipSize(QSizeF area, double aspect);
double pipMargin(QSizeF area, QSizeF size);
QRectF pipRect(QSizeF area, double aspect, bool rightSide, double offsetY, std::optional<double> dragLeft);

// The zoomable slide: the transform kept so the scaled content covers the
// viewport edge to edge, or stays centred where it is smaller.
QTransform clampSlide(const QTransform& t, QSizeF viewport, QRectF content);
// Zooms about the viewport's centre; the scale stays within 1…8.
QTransform zoomSlide(const QTransform& t, double factor, QSizeF viewport, QRectF content);
// The content rectangle of a video of `aspect` fitted inside the viewport.
QRectF fitted(QSizeF viewport, double aspect);

} // namespace zuno::calllayout
