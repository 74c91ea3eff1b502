#include "runner/host_window.h"

#include "fake_screens.h"

#include "support/run_task.h"

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::runner;
using testsupport::fakeMonitor;
using testsupport::waitUntil;

namespace {

// Counts its paints.
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

struct RecordingListener final : WindowListener {
    QStringList events;
    void onWindowFocus() override { events.append(QStringLiteral("focus")); }
    void onWindowBlur() override { events.append(QStringLiteral("blur")); }
    void onWindowMove() override { events.append(QStringLiteral("move")); }
    void onWindowResize() override { events.append(QStringLiteral("resize")); }
    void onWindowClose() override { events.append(QStringLiteral("close")); }
};

// Counts the moves a window is told of.
struct MoveCounter final : QObject {
    int moves = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        moves += e->type() == QEvent::Move;
        return false;
    }
};

QCoro::Task<> markWhenDrawn(HostWindow& window, bool& drawn) {
    co_await window.firstFrameDrawn();
    drawn = true;
}

// A primary monitor at scale 1 and a small one at scale 2 to its right.
testsupport::FakeScreens twoScreens() {
    testsupport::FakeScreens screens;
    screens.list = {fakeMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, u"A"),
                    fakeMonitor({1920, 0, 3200, 1000}, {1920, 0, 3200, 1000}, 2.0, false, u"B")};
    return screens;
}

} // namespace

TEST(HostWindow, StartsHiddenOnThePrimaryWorkArea) {
    QtScreenSource screens;
    HostWindow window(screens);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zuno"));
    EXPECT_FALSE(window.isVisible());
    // 1280x720 at 10,10 does not fit the offscreen screen: cut to it and kept inside.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(screen.width(), 1290);
    EXPECT_EQ(window.geometry().left(), screen.left());
    EXPECT_EQ(window.width(), screen.width());
    EXPECT_TRUE(screen.contains(window.geometry()));
    EXPECT_EQ(window.minimumSize(), QSize(420, std::min(600, screen.height())));
}

TEST(HostWindow, InitialRectangleAndMinimumFollowTheMonitor) {
    auto screens = twoScreens();
    screens.list[0].work = {0, 40, 1920, 1080}; // task bar at the top
    HostWindow window(screens);
    EXPECT_EQ(window.geometry(), QRect(10, 50, 1280, 720));
    EXPECT_EQ(window.minimumSize(), QSize(420, 600));

    // On B: 840x1200 physical cut to its 1000 high work area, in B's logical pixels.
    window.QWidget::show(); // a hidden window hears of its moves only when shown
    window.move(2000, 0);
    // The minimum is the outer size; the frame's share comes off the client's.
    ASSERT_TRUE(waitUntil([&] {
        return window.minimumSize() + (window.frameGeometry().size() - window.size()) == QSize(420, 500);
    })) << window.minimumSize().width() << "x" << window.minimumSize().height();
}

TEST(HostWindow, ShownOnceItsContentHasDrawnItsFirstFrame) {
    auto screens = twoScreens();
    HostWindow window(screens);
    auto* content = new PaintCounter;
    window.setContent(content);
    EXPECT_FALSE(window.isVisible()) << "not before the first frame";

    bool drawn = false;
    auto waiter = markWhenDrawn(window, drawn);
    ASSERT_TRUE(waitUntil([&] { return drawn; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_GE(content->paints, 1);
    EXPECT_EQ(content->parentWidget(), &window);
    EXPECT_EQ(content->geometry(), window.rect()) << "the content fills the window";

    window.resize(900, 700);
    ASSERT_TRUE(waitUntil([&] { return content->size() == QSize(900, 700); }));

    // Once drawn, a later wait completes at once.
    bool again = false;
    auto later = markWhenDrawn(window, again);
    EXPECT_TRUE(again);
}

TEST(HostWindow, TellsListenersOfWindowEvents) {
    QtScreenSource screens;
    HostWindow window(screens);
    window.setContent(new QLabel(QStringLiteral("root")));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    RecordingListener listener;
    window.addListener(&listener);
    window.addListener(&listener); // once only

    window.move(20, 0);
    ASSERT_TRUE(waitUntil([&] { return listener.events.contains(QStringLiteral("move")); }));
    window.resize(500, 600);
    ASSERT_TRUE(waitUntil([&] { return listener.events.contains(QStringLiteral("resize")); }));

    // The window became active when it was shown; another one takes that away.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return listener.events.contains(QStringLiteral("blur")); }));
    window.focus();
    ASSERT_TRUE(waitUntil([&] { return listener.events.contains(QStringLiteral("focus")); }));

    window.close();
    EXPECT_EQ(listener.events.count(QStringLiteral("close")), 1);

    listener.events.clear();
    window.removeListener(&listener);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    MoveCounter counter;
    window.installEventFilter(&counter);
    window.move(40, 0);
    ASSERT_TRUE(waitUntil([&] { return counter.moves > 0; })); // the window has handled it
    EXPECT_TRUE(listener.events.isEmpty());
}

TEST(HostWindow, WindowControl) {
    QtScreenSource screens;
    HostWindow window(screens);
    testsupport::runTask(window.ensureInitialized());
    window.setTitle(QStringLiteral("(3) Zuno"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(3) Zuno"));

    window.show();
    window.setWindowState(Qt::WindowMinimized);
    window.show(); // brings a minimised window back
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isFullScreen());
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_TRUE(window.isFullScreen());
    window.hide();
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, GuardedPlacementIsNotReshapedByTheOldMinimum) {
    auto screens = twoScreens();
    HostWindow window(screens);
    ASSERT_EQ(window.minimumSize(), QSize(420, 600));
    // Onto B, 500 logical pixels high: the minimum of A would stretch it to 600.
    window.placeGuarded(QRect(1920, 0, 600, 500));
    EXPECT_EQ(window.geometry(), QRect(1920, 0, 600, 500));
    EXPECT_EQ(window.minimumSize(), QSize(420, 500));
}
