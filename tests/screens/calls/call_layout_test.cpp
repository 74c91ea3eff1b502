// The geometry of the grid, the stage, the floating self view and the slide.
#include "screens/calls/call_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno::calllayout;

struct GridCase {
    int n;
    QSizeF area;
    int columns;
};

TEST(CallLayout, GridPicksTheColumnsWhoseCellsComeNearestTheTileShape) {
    const GridCase cases[] = {
        {2, {1280, 600}, 2}, // wide: side by side
        {2, {400, 900}, 1},  // tall: stacked
        {5, {900, 900}, 2},  // 2 × 3 (≈0.31) beats 3 × 2 (≈0.91)
        {1, {10, 10}, 1},
        {3, {0, 0}, 1},      // nothing fits: one column
        {8, {1280, 720}, 3},
    };
    for (const GridCase& c : cases)
        EXPECT_EQ(gridColumns(c.n, c.area), c.columns) << c.n << " in " << c.area.width() << "×" << c.area.height();
}

TEST(CallLayout, TheShortLastRowOfTheGridSpansTheFullWidth) {
    const QList<QRectF> cells = gridCells(5, {900, 900});
    ASSERT_EQ(cells.size(), 5);
    EXPECT_DOUBLE_EQ(cells[0].width(), (900 - 6) / 2.0);
    EXPECT_DOUBLE_EQ(cells[0].height(), (900 - 12) / 3.0);
    EXPECT_DOUBLE_EQ(cells[1].left(), cells[0].right() + 6);
    EXPECT_DOUBLE_EQ(cells[4].left(), 0);
    EXPECT_DOUBLE_EQ(cells[4].width(), 900);
    EXPECT_DOUBLE_EQ(cells[4].top(), 2 * (cells[0].height() + 6));
}

TEST(CallLayout, AWideScreenTakesTheSideStripWhereThatLeavesItMoreRoom) {
    const double wide = 16.0 / 9.0;
    const Stage side = stage({1600, 700}, 3, wide);
    EXPECT_EQ(side.strip, Strip::side);
    EXPECT_DOUBLE_EQ(side.stripRect.width(), 156);
    EXPECT_DOUBLE_EQ(side.staged.width(), 1600 - 156 - 6);
    ASSERT_EQ(side.others.size(), 3);
    EXPECT_DOUBLE_EQ(side.others[1].top(), 96 + 6); // each as high as it may be

    const Stage bottom = stage({1000, 700}, 3, wide);
    EXPECT_EQ(bottom.strip, Strip::bottom);
    EXPECT_DOUBLE_EQ(bottom.stripRect.height(), 94);
    EXPECT_DOUBLE_EQ(bottom.others[2].left(), 2 * (132 + 6));

    // Alone, the screen box is centred and keeps a band for the name.
    const Stage alone = stage({1000, 700}, 0, wide);
    EXPECT_EQ(alone.strip, Strip::none);
    EXPECT_NEAR(alone.staged.height() - 48, 1000 / wide, 1e-9);
    EXPECT_NEAR(alone.staged.center().x(), 500, 1e-9);
}

TEST(CallLayout, APortraitStagePutsTheOthersInAGridUnderTheScreen) {
    const Stage st = stage({400, 900}, 3, 0); // aspect unknown: 16:9
    EXPECT_TRUE(st.portraitGrid);
    EXPECT_EQ(st.strip, Strip::bottom);
    EXPECT_DOUBLE_EQ(st.stripRect.top(), st.staged.bottom() + 8);
    ASSERT_EQ(st.others.size(), 3);
    EXPECT_DOUBLE_EQ(st.others[1].left(), st.others[0].right() + 6); // two columns
    const Stage one = stage({400, 900}, 1, 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(one.stripRect.width(), 196);
}

TEST(CallLayout, TheSelfViewIsSizedByThePreviewAndStaysInsideTheArea) {
    const QRectF landscape = pipRect({1000, 700}, 16.0 / 9.0, true, 0, std::nullopt);
    EXPECT_NEAR(landscape.width(), 176, 1e-9);
    EXPECT_NEAR(landscape.height(), 99, 1e-9);
    EXPECT_NEAR(landscape.right(), 1000 - 16, 1e-9);
    EXPECT_NEAR(landscape.top(), 16, 1e-9);
    EXPECT_EQ(pipSize({1000, 700}, 0), QSizeF(110, 160));
    // Let go on the left half: it rests at the left margin, at its height.
    const QRectF left = pipRect({1000, 700}, 0, false, 200, std::nullopt);
    EXPECT_DOUBLE_EQ(left.left(), 16);
    EXPECT_DOUBLE_EQ(left.top(), 216);
    // The window shrank: the box is bounded and clamped inside.
    const QRectF small = pipRect({300, 200}, 0, true, 500, std::nullopt);
    EXPECT_LE(small.height(), 0.30 * 200 + 1e-9);
    EXPECT_LE(small.bottom(), 200);
    EXPECT_GE(small.left(), 0);
}

TEST(CallLayout, ZoomStepsStopAtEightTimesAndFitReturnsToTheWholePicture) {
    const QSizeF view(1000, 600);
    const QRectF content = fitted(view, 16.0 / 9.0);
    QTransform t;
    for (int i = 0; i < 5; ++i)
        t = zoomSlide(t, 1.25, view, content);
    EXPECT_EQ(std::lround(100 * t.m11()), 305);
    for (int i = 0; i < 5; ++i)
        t = zoomSlide(t, 1.25, view, content);
    EXPECT_DOUBLE_EQ(t.m11(), 8);
    // The zoomed picture always covers the viewport.
    EXPECT_LE(t.map(content.topLeft()).x(), 0.0 + 1e-9);
    EXPECT_GE(t.map(content.bottomRight()).x(), view.width() - 1e-9);
    t = zoomSlide(t, 0.8, QSizeF(), content);
    EXPECT_DOUBLE_EQ(t.m11(), 8); // no viewer size yet: nothing happens
}

TEST(CallLayout, PanningAZoomedSlideStopsWhereTheContentMeetsTheEdge) {
    const QSizeF view(800, 450);
    const QRectF content = fitted(view, 16.0 / 9.0); // fills the view
    QTransform t = zoomSlide(QTransform(), 2, view, content);
    ASSERT_DOUBLE_EQ(t.m11(), 2);
    EXPECT_DOUBLE_EQ(t.dx(), -400);
    t = clampSlide(QTransform(2, 0, 0, 2, t.dx() + 48, t.dy()), view, content);
    EXPECT_DOUBLE_EQ(t.dx(), -352);
    for (int i = 0; i < 20; ++i)
        t = clampSlide(QTransform(2, 0, 0, 2, t.dx() + 48, t.dy()), view, content);
    EXPECT_DOUBLE_EQ(t.dx(), 0); // the left edges meet, and no further
    // Smaller than the viewport on an axis: kept centred there.
    const QRectF narrow = fitted(QSizeF(1000, 400), 1.0);
    const QTransform centred = clampSlide(QTransform(1.5, 0, 0, 1.5, 0, 0), QSizeF(1000, 400), narrow);
    EXPECT_DOUBLE_EQ(centred.dx(), (1 - 1.5) * 1000 / 2);
}

} // namespace
