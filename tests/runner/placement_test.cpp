/*
 * Checks the placement arithmetic on plain records, without a window or a screen. A Rect holds
 * left, top, right and bottom in physical pixels, with right and bottom just outside the area,
 * while placements and requests are in logical pixels of one monitor. The path under test runs
 * from a decoded argument list through parseRestore to a request, then through the choice of a
 * monitor to a rectangle fitted into its work area; capturePlacement goes the other way. Most
 * tests are tables whose row label is added to any failure.
 */
#include "runner/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace zuno::runner;

namespace zuno::runner {
// GoogleTest finds these printers by argument-dependent lookup, so they must stay in the namespace
// of the types. Without them a failed comparison would print raw bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
} // namespace zuno::runner

namespace {

MonitorRecord monitor(Rect full, Rect work, double scale, bool primary, std::u16string name) {
    return {full, work, scale, primary, std::move(name)};
}
// The full and the work rectangle are the same here, for cases in which a task bar plays no part.
MonitorRecord monitorAt(Rect work, double scale, bool primary = true, std::u16string name = u"\\\\.\\DISPLAY1") {
    return monitor(work, work, scale, primary, std::move(name));
}

// The double parameters turn literals such as 0 into doubles, so these lists get past the type
// check and reach the check of the bounds. Lists with an integer item have to be written out by
// hand.
std::vector<CodecValue> placementList(std::string name, double x, double y, double w, double h) {
    return {std::move(name), x, y, w, h};
}

RestoreRequest request(std::u16string name, double x, double y, double w, double h) {
    return {std::move(name), x, y, w, h};
}

// Two monitors side by side: a primary 1920x1080 at scale 1 (task bar below) and a
// 2560x1440 one at scale 1.5 to its right (task bar on the left).
std::vector<MonitorRecord> twoMonitors() {
    // The second work area starts at 1980, 60 pixels right of its monitor's corner, so a test can
    // tell which of the two corners an offset is counted from.
    return {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, u"\\\\.\\DISPLAY1"),
            monitor({1920, 0, 4480, 1440}, {1980, 0, 4480, 1440}, 1.5, false, u"\\\\.\\DISPLAY2")};
}

} // namespace

TEST(Placement, FitIntoWorkArea) {
    struct Case {
        const char* what;
        MonitorRecord m;
        // Logical pixels, multiplied by the monitor's scale before they are fitted.
        double x, y, w, h;
        // True counts x and y from the work area's corner, false takes them as absolute.
        bool relative;
        Rect expected;
    };
    // In the first row 10 becomes 15, and 1280x720 becomes 1920x1080, which ends at 1935,1095. In
    // the rounding row position and size are rounded separately: -2.5 gives -3 and 100.5 gives
    // 101, so the right edge is 98. The huge row needs the limits applied while the values are
    // still doubles, as 1e300 fits no integer type.
    const Case cases[] = {
        {"scale 1.5 on 2560x1400", monitorAt({0, 0, 2560, 1400}, 1.5), 10, 10, 1280, 720, true, {15, 15, 1935, 1095}},
        {"work area narrower than the window: pushed to its left edge", monitorAt({0, 0, 1024, 740}, 1.0), 10, 10,
         1280, 720, true, {0, 10, 1024, 730}},
        {"origin counted from a work area that does not start at 0,0", monitorAt({48, 30, 1920, 1080}, 1.0), 10, 10,
         1280, 720, true, {58, 40, 1338, 760}},
        {"absolute coordinates ignore the work area's corner", monitorAt({48, 30, 1920, 1080}, 1.0), 100, 100, 800,
         600, false, {100, 100, 900, 700}},
        {"before the work area: moved to its corner", monitorAt({48, 30, 1920, 1080}, 1.0), -500, -500, 800, 600,
         false, {48, 30, 848, 630}},
        {"past the far edges: pushed back inside", monitorAt({0, 0, 1920, 1040}, 1.0), 1800, 1000, 800, 600, true,
         {1120, 440, 1920, 1040}},
        {"halves round away from zero", monitorAt({-100, -100, 1000, 1000}, 1.0), -2.5, 2.5, 100.5, 99.5, false,
         {-3, 3, 98, 103}},
        {"never smaller than one pixel", monitorAt({0, 0, 1920, 1040}, 1.0), 0, 0, 0.2, 0.4, true, {0, 0, 1, 1}},
        {"huge values stay inside", monitorAt({0, 0, 1920, 1040}, 2.0), 1e300, -1e300, 1e300, 1e300, true,
         {0, 0, 1920, 1040}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitIntoWorkArea(c.m, c.x, c.y, c.w, c.h, c.relative), c.expected);
    }
}

// The same two results as the first two rows of the table above: the initial window is 1280x720
// logical at offset 10,10 and goes through the same limits.
TEST(Placement, InitialWindowRectIsOnThePrimaryWorkArea) {
    EXPECT_EQ(initialWindowRect(monitorAt({0, 0, 2560, 1400}, 1.5)), (Rect{15, 15, 1935, 1095}));
    EXPECT_EQ(initialWindowRect(monitorAt({0, 0, 1024, 740}, 1.0)), (Rect{0, 10, 1024, 730}));
}

TEST(Placement, MinimumTrackSize) {
    // The minimum is 420x600 logical, scaled and then limited to the work area: here only 500 of
    // the 600 rows exist. At 1.25 it becomes 525x750.
    EXPECT_EQ(minimumTrackSize(monitorAt({0, 0, 1280, 500}, 1.0)), (Size{420, 500}));
    EXPECT_EQ(minimumTrackSize(monitorAt({0, 0, 3840, 2100}, 2.0)), (Size{840, 1200}));
    EXPECT_EQ(minimumTrackSize(monitorAt({0, 0, 1920, 1040}, 1.25)), (Size{525, 750}));
}

TEST(Placement, CaptureIsInTheMonitorsLogicalPixelsWithoutRounding) {
    const MonitorRecord m = monitor({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 1.5, false, u"\\\\.\\DISPLAY2");
    const Placement p = capturePlacement({1930, 70, 3430, 970}, m);
    EXPECT_EQ(p.monitorName, u"\\\\.\\DISPLAY2");
    // The fraction has to survive. Rounded to 7, the offset would come back as 10.5 physical
    // pixels and then 11, one more than the 10 it started from.
    EXPECT_DOUBLE_EQ(p.x, 10.0 / 1.5);
    EXPECT_DOUBLE_EQ(p.y, 70.0 / 1.5);
    EXPECT_DOUBLE_EQ(p.width, 1000.0);
    EXPECT_DOUBLE_EQ(p.height, 600.0);

    // Left of and above the work area give negative offsets.
    const Placement off = capturePlacement({-20, -8, 780, 592}, monitorAt({0, 0, 1920, 1040}, 2.0));
    // Only the offset is negative, -20 / 2; capture reports what it sees and moves nothing into
    // the work area.
    EXPECT_DOUBLE_EQ(off.x, -10.0);
    EXPECT_DOUBLE_EQ(off.y, -4.0);
}

// The shape is judged before the numbers: a wrong count or a first item that is not text gives the
// first message, a bad type or value among the four numbers the second. Negative positions pass,
// because a monitor may lie left of or above the primary one.
TEST(Placement, RestoreArgumentChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string expected(expectedPlacementMessage);
    const std::string invalid(invalidBoundsMessage);
    struct Case {
        const char* what;
        // Empty stands for both a missing argument and one that is not a list.
        std::optional<std::vector<CodecValue>> argument;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {"no argument or not a list", std::nullopt, expected},
        {"four items", std::vector<CodecValue>{std::string("m"), 1.0, 2.0, 3.0}, expected},
        {"six items", std::vector<CodecValue>{std::string("m"), 1.0, 2.0, 3.0, 4.0, 5.0}, expected},
        {"a number first", std::vector<CodecValue>{1.0, 1.0, 2.0, 3.0, 4.0}, expected},
        {"something else first", std::vector<CodecValue>{OtherValue{}, 1.0, 2.0, 3.0, 4.0}, expected},
        {"an integer x", std::vector<CodecValue>{std::string("m"), std::int64_t{10}, 2.0, 3.0, 4.0}, invalid},
        {"an integer height", std::vector<CodecValue>{std::string("m"), 1.0, 2.0, 3.0, std::int64_t{4}}, invalid},
        {"a text y", std::vector<CodecValue>{std::string("m"), 1.0, std::string("2"), 3.0, 4.0}, invalid},
        {"zero width", placementList("m", 1, 2, 0, 4), invalid},
        {"negative height", placementList("m", 1, 2, 3, -4), invalid},
        {"NaN x", placementList("m", nan, 2, 3, 4), invalid},
        {"infinite y", placementList("m", 1, -inf, 3, 4), invalid},
        {"infinite width", placementList("m", 1, 2, inf, 4), invalid},
        {"negative x and y", placementList("m", -100, -50, 3, 4), ""},
        {"empty name", placementList("", 0, 0, 1, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseRestore(c.argument);
        if (c.error.empty()) {
            EXPECT_TRUE(std::holds_alternative<RestoreRequest>(parsed));
        } else {
            // ASSERT, because std::get on the next line would throw if the request had been
            // accepted.
            ASSERT_TRUE(std::holds_alternative<GeometryError>(parsed));
            EXPECT_EQ(std::get<GeometryError>(parsed).message, c.error);
        }
    }
}

// A name that matches picks its monitor, and the offsets count from that work area: on the second
// monitor x is 1980 + 10 * 1.5 = 1995 and the width 1500. An unknown name keeps the offsets
// relative but moves them to the primary monitor, or to the first in the list if none is primary.
// An empty name makes the coordinates absolute.
TEST(Placement, RestorePlacesOnTheChosenMonitor) {
    struct Case {
        const char* what;
        std::vector<MonitorRecord> monitors;
        RestoreRequest request;
        Rect expected;
    };
    const MonitorRecord scale1 = monitorAt({0, 0, 1920, 1040}, 1.0, true, u"A");
    const MonitorRecord scale2 = monitorAt({0, 0, 3840, 2080}, 2.0, true, u"A");
    const Case cases[] = {
        {"named, scale 1", {scale1}, request(u"A", 10, 10, 1280, 720), {10, 10, 1290, 730}},
        {"named, scale 2", {scale2}, request(u"A", 10, 10, 1280, 720), {20, 20, 2580, 1460}},
        {"wider than the work area", {scale1}, request(u"A", 10, 10, 5000, 720), {0, 10, 1920, 730}},
        {"named on the second monitor", twoMonitors(), request(u"\\\\.\\DISPLAY2", 10, 20, 1000, 600),
         {1995, 30, 3495, 930}},
        {"a name that is gone: the primary work area", twoMonitors(), request(u"\\\\.\\DISPLAY9", 10, 20, 800, 600),
         {10, 20, 810, 620}},
        {"a name that is gone, no primary in the list: the first",
         {monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 1.0, false, u"B"),
          monitor({3840, 0, 5760, 1080}, {3840, 0, 5760, 1080}, 1.0, false, u"C")},
         request(u"X", 10, 20, 800, 600),
         {1930, 20, 2730, 620}},
        {"no name: absolute, on the monitor showing most of it", twoMonitors(), request(u"", 100, 100, 1000, 600),
         {100, 100, 1100, 700}},
        {"no name, outside every monitor: the primary", twoMonitors(), request(u"", -5000, -5000, 800, 600),
         {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = restoreTarget(c.monitors, c.request);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->rect, c.expected);
    }
    // Without a monitor there is no target at all, rather than an empty rectangle.
    EXPECT_FALSE(restoreTarget({}, request(u"A", 10, 10, 100, 100)));
}

TEST(Placement, UnnamedPlacementHalfOnTwoMonitors) {
    const MonitorRecord left = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, false, u"L");
    const MonitorRecord right = monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 1.0, false, u"R");
    const MonitorRecord farPrimary = monitor({-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, 1.0, true, u"P");
    const RestoreRequest half = request(u"", 1420, 100, 1000, 600); // 500 on each side of x = 1920

    // A copy, so that the plain right monitor stays non-primary for the next check.
    MonitorRecord rightPrimary = right;
    rightPrimary.primary = true;
    EXPECT_EQ(chooseMonitor({left, rightPrimary}, half)->deviceName, u"R") << "ties go to the primary";
    // The primary flag decides only between monitors that share the largest area. This primary
    // ends at x = 0 and shows nothing, so list order decides.
    EXPECT_EQ(chooseMonitor({farPrimary, left, right}, half)->deviceName, u"L")
        << "the primary shows none of it: the earlier of the two";
    // With no overlap anywhere the primary wins, even from the last place in the list.
    EXPECT_EQ(chooseMonitor({left, right, farPrimary}, request(u"", 9000, 9000, 10, 10))->deviceName, u"P");
}

TEST(Placement, OverlapIsMeasuredInEachMonitorsLogicalArea) {
    // 800x600 logical at 1800,0: on the scale-1 primary 120x600 of it is shown; on the
    // scale-1.5 monitor the same numbers cover 2700..3900 physical, all of it inside.
    const auto monitors = twoMonitors();
    // That is 72,000 logical pixels on the primary against 480,000 on the other. Comparing
    // unscaled coordinates would miss that the position is multiplied by the scale too.
    EXPECT_EQ(chooseMonitor(monitors, request(u"", 1800, 0, 800, 600))->deviceName, u"\\\\.\\DISPLAY2");
}

TEST(Placement, NamesCompareAsUtf16) {
    // The name arrives as UTF-8 from the app; device names are UTF-16.
    const std::vector<MonitorRecord> monitors = {
        monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true, u"Primär"),
        monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 1.0, false, u"Монитор 2 🖥"),
    };
    const auto parsed = parseRestore(placementList("Монитор 2 🖥", 10, 10, 800, 600));
    ASSERT_TRUE(std::holds_alternative<RestoreRequest>(parsed));
    EXPECT_EQ(chooseMonitor(monitors, std::get<RestoreRequest>(parsed))->deviceName, u"Монитор 2 🖥");

    // A broken name stays a name: relative to the primary monitor, never absolute.
    const auto broken = parseRestore(placementList("\xD0", 10, 10, 800, 600));
    // The lone lead byte turns into U+FFFD, so the name is not empty and matches no monitor.
    ASSERT_TRUE(std::holds_alternative<RestoreRequest>(broken));
    const auto target = restoreTarget(monitors, std::get<RestoreRequest>(broken));
    EXPECT_EQ(target->monitor.deviceName, u"Primär");
}

TEST(Placement, Utf16FromUtf8) {
    // In the malformed rows every rejected byte yields its own U+FFFD, three for the encoded
    // surrogate, and decoding resumes at the next byte, which keeps the z after the stray one. The
    // four-byte row becomes a surrogate pair, two UTF-16 units.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"DISPLAY1", u"DISPLAY1"},
        {"Écran ж €", u"Écran ж €"},
        {"\xF0\x9F\x96\xA5", u"\U0001F5A5"},
        {"a\x80z", u"a\uFFFDz"},                       // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                 // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xE2\x82", u"\uFFFD\uFFFD"},                 // cut short
    };
    for (const auto& [utf8, utf16] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(utf16FromUtf8(utf8), utf16);
    }
}

// Works on physical rectangles. The span 1800 to 2200 has 120 columns on the first monitor and 280
// on the second; 1700 to 2000 has 220 and 80. A rectangle outside all monitors goes to the closest
// one, not to the primary: 5000 lies beyond the second monitor's right edge at 4480.
TEST(Placement, NearestMonitor) {
    const auto monitors = twoMonitors();
    EXPECT_EQ(nearestMonitor(monitors, {1800, 0, 2200, 400})->deviceName, u"\\\\.\\DISPLAY2");
    EXPECT_EQ(nearestMonitor(monitors, {1700, 0, 2000, 400})->deviceName, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(nearestMonitor(monitors, {5000, 100, 5400, 400})->deviceName, u"\\\\.\\DISPLAY2");
    EXPECT_EQ(nearestMonitor(monitors, {-900, -900, -100, -100})->deviceName, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(nearestMonitor({}, {0, 0, 1, 1}), nullptr);
}

// The third rectangle is the hard one: 901 physical pixels are 600.67 logical at 1.5, and only the
// unrounded value gives 901 again. Its offset is (2100 - 1980) / 1.5 = 80.
TEST(Placement, CaptureThenRestoreGivesTheSameRectangle) {
    const auto monitors = twoMonitors();
    const Rect rects[] = {{10, 20, 1290, 740}, {1995, 30, 3495, 930}, {2100, 333, 3001, 1100}};
    for (const Rect& rect : rects) {
        SCOPED_TRACE(rect.left);
        // Points into the list above, which must not change while it is used.
        const MonitorRecord* m = nearestMonitor(monitors, rect);
        const Placement p = capturePlacement(rect, *m);
        std::string name(p.monitorName.begin(), p.monitorName.end()); // ASCII device names
        const auto parsed = parseRestore(placementList(name, p.x, p.y, p.width, p.height));
        ASSERT_TRUE(std::holds_alternative<RestoreRequest>(parsed));
        const auto target = restoreTarget(monitors, std::get<RestoreRequest>(parsed));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->monitor.deviceName, m->deviceName);
        EXPECT_EQ(target->rect, rect);
    }
}
