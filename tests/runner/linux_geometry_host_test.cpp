/*
 * Drives the geometry host the way a channel caller does: a method name and a QVariant go into
 * invokeMethod, runTask waits for the task, and the ChannelReply that comes out is checked
 * together with the window's real rectangle. A placement is a list of five items, a monitor name
 * followed by x, y, width and height as doubles, and capture returns the same shape that restore
 * accepts. Most tests swap the real screens for a fake list that can be changed while the host is
 * alive. The later ones add a window frame, so that the outer rectangle and the client rectangle
 * differ.
 */
#include "runner/linux_geometry_host.h"

#include "runner/host_window.h"

#include "fake_screens.h"

#include "support/run_task.h"


#include <QCoreApplication>
#include <QMoveEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zuno;
using namespace zuno::runner;
using testsupport::fakeMonitor;
using testsupport::runTask;

namespace {

// The primary monitor at scale 1 with a task bar below, and one at scale 1.5 to its right.
testsupport::FakeScreens twoScreens() {
    testsupport::FakeScreens screens;
    // The bar takes the lowest 40 rows, so the full and the work rectangle differ only in their
    // bottom edge. The corner is 0,0 in both, which makes offsets and absolute coordinates equal
    // on this monitor.
    screens.list = {fakeMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, u"A"),
                    fakeMonitor({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 1.5, false, u"Écran 2")};
    return screens;
}

// The order of the members matters: the window is built from the screens and the host from both,
// and they are destroyed in reverse. A test may edit the screens between two calls, and the host
// works with the edited list.
struct GeometryHostTest : ::testing::Test {
    testsupport::FakeScreens screens = twoScreens();
    HostWindow window{screens};
    LinuxGeometryHost host{window, screens};

    // Runs the task to its end before returning, so a test can look at the window on the next
    // line. Leaving the argument out sends an invalid QVariant, as for a call without arguments.
    ChannelReply call(const QString& method, const QVariant& argument = {}) {
        return runTask(host.invokeMethod(method, argument));
    }
    ChannelReply restore(const QVariantList& list) { return call(QStringLiteral("restore"), list); }
};

// Needs a non-empty expected list, since the first item is read without a check. A failed ASSERT
// leaves this helper only, and the calling test goes on.
void expectValue(const ChannelReply& reply, const QVariantList& expected) {
    ASSERT_TRUE(reply.isValue());
    ASSERT_EQ(reply.value.typeId(), QMetaType::QVariantList);
    const QVariantList items = reply.value.toList();
    ASSERT_EQ(items.size(), expected.size());
    EXPECT_EQ(items[0], expected[0]);
    for (qsizetype i = 1; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(items[i].toDouble(), expected[i].toDouble());
    }
}

// Null is still a value reply, not an error: capture uses it for nothing to report, and restore
// answers with it when it has finished.
void expectNull(const ChannelReply& reply) {
    EXPECT_TRUE(reply.isValue());
    EXPECT_TRUE(reply.value.isNull());
}

} // namespace

TEST_F(GeometryHostTest, CaptureOnAScaledMonitor) {
    // 601 logical pixels are 902 physical ones at 1.5; sent back without rounding.
    window.placeGuarded(QRect(1930, 70, 1000, 601));
    expectValue(call(QStringLiteral("capture")), {QStringLiteral("Écran 2"), 10.0, 70.0, 1000.0, 902.0 / 1.5});

    window.placeGuarded(QRect(100, 50, 1280, 720));
    expectValue(call(QStringLiteral("capture")), {QStringLiteral("A"), 100.0, 50.0, 1280.0, 720.0});
}

TEST_F(GeometryHostTest, CaptureOfAMinimisedOrMaximisedWindowIsNull) {
    window.setWindowState(Qt::WindowMinimized);
    expectNull(call(QStringLiteral("capture")));
    window.setWindowState(Qt::WindowMaximized);
    expectNull(call(QStringLiteral("capture")));
    screens.list.clear();
    // Back to the normal state, so that the empty monitor list is the only reason left for a null
    // reply.
    window.setWindowState(Qt::WindowNoState);
    expectNull(call(QStringLiteral("capture")));
}

TEST_F(GeometryHostTest, RestoreOnTheNamedMonitor) {
    expectNull(restore({QStringLiteral("Écran 2"), 10.0, 20.0, 1000.0, 600.0}));
    // 15, 30 physical from B's corner, 1500x900: in Qt's coordinates on B, 10, 20, 1000x600.
    EXPECT_EQ(window.frameGeometry(), QRect(1930, 20, 1000, 600));

    // Too wide for A's work area: as wide as it, at its left edge.
    expectNull(restore({QStringLiteral("A"), 10.0, 10.0, 5000.0, 720.0}));
    // The width of 5000 is cut to 1920, which leaves no room for the offset of 10, so x becomes 0.
    // The height fits, so y keeps its 10.
    EXPECT_EQ(window.frameGeometry(), QRect(0, 10, 1920, 720));

    // A monitor that is gone: relative to the primary one.
    expectNull(restore({QStringLiteral("gone"), 30.0, 40.0, 800.0, 600.0}));
    EXPECT_EQ(window.frameGeometry(), QRect(30, 40, 800, 600));

    // No name: absolute coordinates on the monitor that shows most of it.
    expectNull(restore({QStringLiteral(""), -3000.0, 5.0, 800.0, 600.0}));
    // The span -3000 to -2200 touches neither monitor, so the primary one is used. Only x has to
    // move, to the work area's left edge; y is already inside and stays 5.
    EXPECT_EQ(window.frameGeometry(), QRect(0, 5, 800, 600));
}

// On the 1.5 monitor the window at 2000,100 is captured as offsets 80 and 100 from the corner at
// 1920,0. The second host gets that reply value untouched and has to arrive at 2000,100 again.
TEST_F(GeometryHostTest, CaptureThenRestoreOnAnotherRun) {
    window.placeGuarded(QRect(2000, 100, 1100, 700));
    const ChannelReply captured = call(QStringLiteral("capture"));
    ASSERT_TRUE(captured.isValue());

    testsupport::FakeScreens sameDesk = twoScreens();
    HostWindow next(sameDesk);
    LinuxGeometryHost nextHost(next, sameDesk);
    expectNull(runTask(nextHost.invokeMethod(QStringLiteral("restore"), captured.value)));
    EXPECT_EQ(next.frameGeometry(), QRect(2000, 100, 1100, 700));
}

// Arguments fail in two stages. A wrong shape (not a list, not five items, no name in front) gives
// the first message; a right shape with an unusable number gives the second. A whole number sent
// as an integer counts as unusable too.
TEST_F(GeometryHostTest, MalformedRestoreArguments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString expected = QStringLiteral("Expected monitor and four dimensions");
    const QString invalid = QStringLiteral("Invalid window bounds");
    const std::vector<std::tuple<const char*, QVariant, QString>> cases = {
        {"no argument", QVariant(), expected},
        {"a map", QVariantMap{{QStringLiteral("x"), 1.0}}, expected},
        {"four items", QVariantList{QStringLiteral("A"), 1.0, 2.0, 3.0}, expected},
        {"a number first", QVariantList{1.0, 1.0, 2.0, 3.0, 4.0}, expected},
        {"an integer", QVariantList{QStringLiteral("A"), 1.0, qint64(2), 3.0, 4.0}, invalid},
        {"a NaN", QVariantList{QStringLiteral("A"), nan, 2.0, 3.0, 4.0}, invalid},
        {"zero width", QVariantList{QStringLiteral("A"), 1.0, 2.0, 0.0, 4.0}, invalid},
        {"negative height", QVariantList{QStringLiteral("A"), 1.0, 2.0, 3.0, -4.0}, invalid},
    };
    const QRect before = window.frameGeometry();
    for (const auto& [what, argument, message] : cases) {
        SCOPED_TRACE(what);
        const ChannelReply reply = call(QStringLiteral("restore"), argument);
        EXPECT_EQ(reply.kind, ChannelReply::Kind::error);
        EXPECT_EQ(reply.code, QStringLiteral("geometry"));
        EXPECT_EQ(reply.message, message);
    }
    // Compared once after all the cases: none of the refused calls may have moved or resized the
    // window.
    EXPECT_EQ(window.frameGeometry(), before);
}

TEST_F(GeometryHostTest, WithoutMonitorsRestoreLeavesTheWindow) {
    const QRect before = window.frameGeometry();
    screens.list.clear();
    // Having no monitor is not an error for the caller. The position lies outside any usual work
    // area, so a restore that applied it anyway would show up in the next check.
    expectNull(restore({QStringLiteral("A"), -50.0, -50.0, 800.0, 600.0}));
    EXPECT_EQ(window.frameGeometry(), before);
}

TEST_F(GeometryHostTest, OtherMethodsAreNotImplemented) {
    EXPECT_EQ(call(QStringLiteral("resize")).kind, ChannelReply::Kind::notImplemented);
    EXPECT_EQ(call(QStringLiteral("")).kind, ChannelReply::Kind::notImplemented);
}

// Runs against the screen that Qt itself reports, whose name is empty on the test platform. The
// reply must carry a made-up name instead, because restore reads an empty name as absolute
// coordinates.
TEST(GeometryHostOnQtScreens, CaptureNamesTheScreen) {
    QtScreenSource screens;
    HostWindow window(screens);
    LinuxGeometryHost host(window, screens);
    window.placeGuarded(QRect(20, 30, 500, 600));
    const ChannelReply reply = runTask(host.invokeMethod(QStringLiteral("capture"), {}));
    ASSERT_TRUE(reply.isValue());
    const QVariantList items = reply.value.toList();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].toString(), QStringLiteral("screen 1"));
    EXPECT_EQ(items[1].toDouble(), 20.0);
    EXPECT_EQ(items[4].toDouble(), 600.0);
}

namespace {

// A window manager's frame: a title bar above, thin borders, told only once the
// window has been mapped (a reparenting window manager).
struct FakeFrame {
    QMargins margins;
    // The returned function holds a pointer to this object, so a later change of the margins is
    // seen at the next query. The frame must outlive the window that uses it, which is why the
    // tests declare it first.
    HostWindow::FrameMargins source() {
        return [this](const QWidget&) { return margins; };
    }
};

// Left, top, right, bottom: a client is 2 narrower and 23 lower than its outer rectangle.
constexpr QMargins kTitleBarFrame(1, 22, 1, 1);

} // namespace

// Each round feeds the captured placement to a new window. If restore and capture disagreed about
// the frame, the window would creep by 1 and 22 pixels or change by 2 and 23 at every start, and
// the first such round would fail.
TEST(GeometryHostUnderAFrame, EveryStartComesBackWhereAndAsLargeAsTheLastOne) {
    auto screens = twoScreens();
    QVariant placement = QVariantList{QStringLiteral("A"), 200.0, 150.0, 1282.0, 745.0};
    for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(start);
        FakeFrame frame{kTitleBarFrame};
        HostWindow window(screens);
        window.setFrameMargins(frame.source());
        LinuxGeometryHost host(window, screens);
        expectNull(runTask(host.invokeMethod(QStringLiteral("restore"), placement)));
        EXPECT_EQ(window.outerRect(), QRect(200, 150, 1282, 745));
        EXPECT_EQ(window.geometry(), QRect(201, 172, 1280, 722)) << "the client is the outer rectangle less the frame";
        const ChannelReply captured = runTask(host.invokeMethod(QStringLiteral("capture"), {}));
        expectValue(captured, placement.toList());
        placement = captured.value;
    }
}

TEST(GeometryHostUnderAFrame, AFrameToldLateStillLeavesTheOuterRectangleAsAskedFor) {
    auto screens = twoScreens();
    FakeFrame frame; // nothing known before the window is mapped
    HostWindow window(screens);
    window.setFrameMargins(frame.source());
    window.setContent(new QWidget);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isVisible(); }));
    LinuxGeometryHost host(window, screens);
    expectNull(runTask(host.invokeMethod(QStringLiteral("restore"),
                                         QVariantList{QStringLiteral("A"), 200.0, 150.0, 1000.0, 700.0})));
    // With no margins known yet, the client takes the whole rectangle asked for.
    ASSERT_EQ(window.geometry(), QRect(200, 150, 1000, 700));

    // The window manager reparents the window and moves it into its frame.
    frame.margins = kTitleBarFrame;
    // Old and new position are the same: the event only gives the window an occasion to ask for
    // its margins again.
    QMoveEvent moved(window.pos(), window.pos());
    QCoreApplication::sendEvent(&window, &moved);
    // The outer rectangle stays 200,150 1000x700, so the client moves in by 1 and 22 and shrinks
    // to 998x677. The wait allows the correction to come after the event.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.geometry() == QRect(201, 172, 998, 677); }))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << "x" << window.height();
    expectValue(runTask(host.invokeMethod(QStringLiteral("capture"), {})),
                {QStringLiteral("A"), 200.0, 150.0, 1000.0, 700.0});

    // Then the user drags it: it stays where they put it, whatever the frame does next.
    window.setGeometry(QRect(301, 222, 900, 600));
    // The client grown by the frame: 301-1, 222-22, 900+2 and 600+23.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.outerRect() == QRect(300, 200, 902, 623); }));
    frame.margins = QMargins(2, 30, 2, 2);
    QMoveEvent again(window.pos(), window.pos());
    QCoreApplication::sendEvent(&window, &again);
    // New margins no longer lead to a correction, since the rectangle that restore asked for was
    // given up when the window was moved.
    EXPECT_EQ(window.geometry(), QRect(301, 222, 900, 600));
}
