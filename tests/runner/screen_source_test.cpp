#include "runner/screen_source.h"

#include "fake_screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zuno::runner;
using testsupport::fakeMonitor;

TEST(ScreenSource, QtScreensInPhysicalPixels) {
    const auto monitors = QtScreenSource().monitors();
    ASSERT_EQ(monitors.size(), 1u); // the offscreen platform's one screen
    const MonitorRecord& m = monitors.front();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect full = screen->geometry();
    ASSERT_EQ(screen->devicePixelRatio(), 1.0);
    EXPECT_EQ(m.monitor, (Rect{full.left(), full.top(), full.right() + 1, full.bottom() + 1}));
    EXPECT_EQ(m.work, m.monitor);
    EXPECT_EQ(m.scale, 1.0);
    EXPECT_TRUE(m.primary);
    // The offscreen screen has no name of its own; an empty one would mean absolute coordinates.
    ASSERT_TRUE(screen->name().isEmpty());
    EXPECT_EQ(m.deviceName, u"screen 1");
}

TEST(ScreenSource, LogicalAndPhysicalRectanglesOnAScaledMonitor) {
    // Qt keeps the corner of the screen at 1920,0 and counts logical pixels from there.
    const MonitorRecord m = fakeMonitor({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 1.5, false, u"B");
    EXPECT_EQ(physicalRect(m, QRect(1930, 70, 1000, 600)), (Rect{1935, 105, 3435, 1005}));
    EXPECT_EQ(logicalRect(m, Rect{1935, 105, 3435, 1005}), QRect(1930, 70, 1000, 600));
    EXPECT_EQ(logicalRect(m, m.monitor), QRect(1920, 0, 1707, 960));
}

TEST(ScreenSource, MonitorUnderALogicalRectangle) {
    const std::vector<MonitorRecord> monitors = {
        fakeMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, false, u"A"),
        fakeMonitor({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 2.0, true, u"B"),
    };
    // B covers 1920..3200 in Qt's coordinates, not 1920..4480.
    EXPECT_EQ(monitorUnder(monitors, QRect(1800, 0, 400, 300))->deviceName, u"B");
    EXPECT_EQ(monitorUnder(monitors, QRect(3300, 0, 400, 300))->deviceName, u"B");
    EXPECT_EQ(monitorUnder(monitors, QRect(100, 100, 400, 300))->deviceName, u"A");
    EXPECT_FALSE(monitorUnder({}, QRect(0, 0, 1, 1)));

    EXPECT_EQ(primaryMonitor(monitors)->deviceName, u"B");
    EXPECT_EQ(primaryMonitor({monitors[0]})->deviceName, u"A");
    EXPECT_FALSE(primaryMonitor({}));
}
