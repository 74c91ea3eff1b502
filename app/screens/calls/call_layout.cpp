/*
 * Computes where the call screen's videos go with stateless functions: sizes, counts and aspect
 * ratios go in, rectangles or transforms come out. gridCells takes its shape from gridColumns,
 * pipRect builds on pipSize and pipMargin, and zoomSlide passes its result through clampSlide.
 */
#include "screens/calls/call_layout.h"

#include <algorithm>
#include <cmath>

namespace zuno::calllayout {

namespace {

// Zero, negative, infinite and NaN aspects become 16:9, so callers can divide by the result.
double aspectOr169(double aspect) { return aspect > 0 && std::isfinite(aspect) ? aspect : 16.0 / 9.0; }

} // namespace

// The logarithm makes a cell twice too wide cost as much as one twice too narrow. Three cells in
// 800 by 600 score about 1.11 with one column, 0.34 with two (1/3 of it for the empty cell) and
// 1.13 with three, so two win.
int gridColumns(int n, QSizeF area) {
    int best = 1;
    double bestScore = 0;
    bool found = false;
    for (int c = 1; c <= n; ++c) {
        const int r = (n + c - 1) / c;
        const double ch = (area.height() - kGap * (r - 1)) / r;
        const double cw = (area.width() - kGap * (c - 1)) / c;
        // Gaps alone can use up a small area; if no count fits, the result stays 1.
        if (ch <= 0 || cw <= 0)
            continue;
        const double score = std::abs(std::log(cw / ch / 1.35)) + double(r * c - n) / n;
        if (!found || score < bestScore) {
            best = c;
            bestScore = score;
            found = true;
        }
    }
    return best;
}

QList<QRectF> gridCells(int n, QSizeF area) {
    QList<QRectF> cells;
    if (n <= 0)
        return cells;
    const int c = gridColumns(n, area);
    const int rows = (n + c - 1) / c;
    const double h = std::max(0.0, (area.height() - kGap * (rows - 1)) / rows);
    for (int row = 0; row < rows; ++row) {
        const int inRow = std::min(c, n - row * c);
        const double w = std::max(0.0, (area.width() - kGap * (inRow - 1)) / inRow);
        for (int i = 0; i < inRow; ++i)
            cells.append(QRectF(i * (w + kGap), row * (h + kGap), w, h));
    }
    return cells;
}

Stage stage(QSizeF area, int k, double aspect) {
    const double W = area.width(), H = area.height();
    const double a = aspectOr169(aspect);
    const double sw = std::clamp(0.17 * W, 96.0, 156.0);
    const double bh = std::clamp(0.17 * H, 58.0, 94.0);
    Stage out;
    // Height bounds the video first, then width. In 400 by 800 at 16:9 with three others, 576
    // drops to 225 and the box is 400 by 273.
    double vh = std::max(0.0, (k > 0 ? 0.78 * H : H) - 48);
    vh = std::min(vh, W / a);
    const QSizeF box(vh * a, vh + 48);
    if (k <= 0) {
        out.staged = QRectF(QPointF((W - box.width()) / 2, (H - box.height()) / 2), box);
        return out;
    }
    if (W <= H) {
        out.portraitGrid = true;
        out.strip = Strip::bottom;
        const int g = (W >= 282 && k != 1) ? 2 : 1;
        const int q = (k + g - 1) / g;
        const double gridH = std::clamp(H - box.height() - 8, 0.0, 98.0 * q);
        const double gridW = k == 1 ? std::min(W, 196.0) : W;
        // Rows keep at least 68, so in a short area the cells can run past stripRect's bottom.
        const double rowH = std::clamp((gridH - kGap * (q - 1)) / q, 68.0, 98.0);
        const double total = box.height() + 8 + gridH;
        const double top = std::max(0.0, (H - total) / 2);
        out.staged = QRectF(QPointF((W - box.width()) / 2, top), box);
        out.stripRect = QRectF((W - gridW) / 2, top + box.height() + 8, gridW, gridH);
        const double cellW = (gridW - kGap * (g - 1)) / g;
        for (int i = 0; i < k; ++i)
            out.others.append(QRectF((i % g) * (cellW + kGap), (i / g) * (rowH + kGap), cellW, rowH));
        return out;
    }
    // The video heights possible with a side and a bottom strip; the larger wins, a tie goes to
    // the bottom. 1200 by 700 at 16:9 gives about 584 against 552, so the side.
    const double hs = std::min((W - sw - kGap) / a, H - 48);
    const double hb = std::min(W / a, H - bh - kGap - 48);
    if (hs > hb) {
        out.strip = Strip::side;
        out.staged = QRectF(0, 0, W - sw - kGap, H);
        out.stripRect = QRectF(W - sw, 0, sw, H);
        const double th = std::clamp((H - kGap * (k - 1)) / k, 64.0, 96.0);
        for (int i = 0; i < k; ++i)
            out.others.append(QRectF(0, i * (th + kGap), sw, th));
    } else {
        out.strip = Strip::bottom;
        out.staged = QRectF(0, 0, W, H - bh - kGap);
        out.stripRect = QRectF(0, H - bh, W, bh);
        for (int i = 0; i < k; ++i)
            out.others.append(QRectF(i * (132 + kGap), 0, 132, bh));
    }
    return out;
}

QSizeF pipSize(QSizeF area, double aspect) {
    // An unknown aspect of 0 counts as portrait, which keeps it out of the division below.
    const bool landscape = aspect >= 1.05;
    const QSizeF base = landscape ? QSizeF(176, std::clamp(176 / aspect, 72.0, 120.0)) : QSizeF(110, 160);
    const QSizeF bound(std::min(base.width(), 0.32 * area.width()), std::min(base.height(), 0.30 * area.height()));
    // One factor for both sides keeps the shape: 16:9 in 400 by 300 starts at 176 by 99, is bound
    // to 128 wide, and ends at 128 by 72.
    const double scale = std::min(bound.width() / base.width(), bound.height() / base.height());
    return {base.width() * std::max(0.0, scale), base.height() * std::max(0.0, scale)};
}

double pipMargin(QSizeF area, QSizeF size) {
    return std::min(16.0, std::min(area.width() - size.width(), area.height() - size.height()) / 2);
}

QRectF pipRect(QSizeF area, double aspect, bool rightSide, double offsetY, std::optional<double> dragLeft) {
    const QSizeF size = pipSize(area, aspect);
    const double m = pipMargin(area, size);
    double left = dragLeft ? *dragLeft : (rightSide ? area.width() - m - size.width() : m);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    left = std::clamp(left, m, std::max(m, area.width() - m - size.width()));
    const double top = std::clamp(offsetY + m, m, std::max(m, area.height() - m - size.height()));
    return {QPointF(left, top), size};
}

QTransform clampSlide(const QTransform& t, QSizeF viewport, QRectF content) {
    if (content.isEmpty() || viewport.width() <= 0 || viewport.height() <= 0)
        return t;
    const double s = std::max(t.m11(), t.m22());
    double tx = t.dx(), ty = t.dy();
    const auto axis = [s](double v, double size, double lo, double hi) {
        // Larger content slides only until its edge meets the viewport's: 0 to 400 at scale 2 in a
        // viewport of 400 allows offsets from -400 to 0.
        if ((hi - lo) * s > size)
            return std::clamp(v, size - hi * s, -lo * s);
        // Maps the viewport's middle onto itself, so content placed symmetrically, as by fitted,
        // stays centred.
        return (1 - s) * size / 2;
    };
    tx = axis(tx, viewport.width(), content.left(), content.right());
    ty = axis(ty, viewport.height(), content.top(), content.bottom());
    if (tx == t.dx() && ty == t.dy())
        return t;
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), tx, ty);
}

QTransform zoomSlide(const QTransform& t, double factor, QSizeF viewport, QRectF content) {
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return t;
    const QPointF c(viewport.width() / 2, viewport.height() / 2);
    // The slide point now under the centre; solving c = p * s + offset keeps it there unless a
    // clamp moves it.
    const QPointF p = t.inverted().map(c);
    const double s = std::clamp(std::max(t.m11(), t.m22()) * factor, 1.0, 8.0);
    const double tx = std::clamp(c.x() - p.x() * s, viewport.width() * (1 - s), 0.0);
    const double ty = std::clamp(c.y() - p.y() * s, viewport.height() * (1 - s), 0.0);
    return clampSlide(QTransform(s, 0, 0, s, tx, ty), viewport, content);
}

QRectF fitted(QSizeF viewport, double aspect) {
    const double a = aspectOr169(aspect);
    // Fills the width first: 16:9 in 400 by 200 would be 225 high, so the height decides and gives
    // about 356 by 200.
    QSizeF size(viewport.width(), viewport.width() / a);
    if (size.height() > viewport.height())
        size = QSizeF(viewport.height() * a, viewport.height());
    return {QPointF((viewport.width() - size.width()) / 2, (viewport.height() - size.height()) / 2), size};
}

} // namespace zuno::calllayout
