// Toolbars over a media view hide after 3 s without activity in its area and
// come back at the next hover, press, wheel turn or key press there; held
// pointers, a keyboard user in a toolbar, an assistive technology and anything
// covering the view keep them.
#include "kit/idle_controls.h"

#include "kit/animations.h"
#include "kit/overlay.h"
#include "kit/sheets.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kit;

namespace {

// The window holds an outside button above an IdleControls area, and the area's page stacks a
// toolbar, the picture and a second toolbar. Time passes only through the manual clock, so waits
// of a minute cost nothing. The widget pointers are owned by the window's widget tree. The clock
// is declared first and is therefore destroyed last, after the window and all in it.
struct IdleControlsTest : ::testing::Test {
    testsupport::ScopedManualClock clock;
    QWidget window;
    QWidget* outside = nullptr;
    QWidget* picture = nullptr;
    IdleControls* controls = nullptr;
    IdleToolbar* top = nullptr;
    IdleToolbar* bottom = nullptr;
    QPushButton* play = nullptr;
    bool assistive = false;

    void SetUp() override {
        // The lambda reads the member at each call, so a test changes the answer by setting the
        // flag, then installs the source again to announce it.
        IdleControls::setAssistiveSource([this] { return assistive; });
        AnimationPolicy::setSource([] { return false; }); // sheets close at once
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        outside = new QPushButton(QStringLiteral("Outside"));
        outside->setObjectName(QStringLiteral("outside"));
        column->addWidget(outside);

        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* back = new QPushButton(QStringLiteral("Back"));
        back->setObjectName(QStringLiteral("back"));
        top = new IdleToolbar(back);
        v->addWidget(top);
        picture = new QLabel(QStringLiteral("picture"));
        picture->setObjectName(QStringLiteral("picture"));
        picture->setFocusPolicy(Qt::StrongFocus);
        v->addWidget(picture, 1);
        play = new QPushButton(QStringLiteral("Play"));
        play->setObjectName(QStringLiteral("play"));
        bottom = new IdleToolbar(play);
        v->addWidget(bottom);
        controls = new IdleControls(page);
        column->addWidget(controls, 1);

        window.resize(640, 480);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Each test may rely on starting with an active area and visible toolbars.
        ASSERT_TRUE(controls->isActive());
        ASSERT_TRUE(shown());
    }
    // Both sources are set through static calls and would outlive the fixture. The assistive one
    // captures this, so leaving it in place would let a later call read a destroyed object.
    void TearDown() override {
        IdleControls::setAssistiveSource({});
        AnimationPolicy::setSource({});
    }

    // Compares three answers that have to agree: the two toolbars and the area's own state. The
    // checks are not fatal, so a disagreement is reported and the top toolbar's state is returned.
    // Since isVisible() also depends on the ancestors, this says nothing useful while the area
    // itself is hidden.
    bool shown() const {
        EXPECT_EQ(top->isVisible(), bottom->isVisible()) << "the toolbars go together";
        EXPECT_EQ(top->isVisible(), controls->controlsVisible());
        return top->isVisible();
    }
    // Hands the move straight to the widget, so neither the real pointer nor mouse tracking plays
    // a part. No button is held.
    void hover(QWidget* w, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // As in Qt, held is the state after the event: a press includes its own button, and the
    // release of the last button passes NoButton. The button named as the cause is the left one in
    // each call.
    void mouse(QEvent::Type type, QWidget* w, Qt::MouseButtons held) {
        const QPoint at(10, 10);
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

} // namespace

TEST_F(IdleControlsTest, HideAfterThreeQuietSecondsAndComeBackOnHover) {
    const int pictureHeight = picture->height();
    // Both sides of the limit: one millisecond short keeps the toolbars, and the next one hides
    // them.
    clock->advance(IdleControls::idleMs - 1);
    EXPECT_TRUE(shown());
    clock->advance(1);
    EXPECT_FALSE(shown());
    // The layout gives the picture its new height only when the posted layout request is handled.
    QApplication::processEvents();
    EXPECT_EQ(picture->height(), controls->height()) << "hidden toolbars take no space";
    EXPECT_GT(picture->height(), pictureHeight);

    // Through the window system, as a real pointer: the picture tracks no mouse,
    // and the area still sees the movement.
    ASSERT_FALSE(picture->hasMouseTracking());
    QTest::mouseMove(picture, QPoint(30, 30));
    EXPECT_TRUE(shown());
    clock->advance(2000);
    hover(picture, QPoint(31, 30)); // each movement starts the 3 s again
    // 4 s after the first move but 2 s after the second, so the toolbars are still there; the 1 s
    // that follows completes 3 s since the second.
    clock->advance(2000);
    EXPECT_TRUE(shown());
    clock->advance(1000);
    EXPECT_FALSE(shown());

    // A move that goes nowhere is the toolkit refreshing the hover, not the user.
    hover(picture, QPoint(31, 30));
    // The last hover was at the same (31, 30), so the position has not changed.
    EXPECT_FALSE(shown());
    // Nor does anything outside the area count.
    hover(outside, QPoint(5, 5));
    mouse(QEvent::MouseButtonPress, outside, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_FALSE(shown());
    // An angle delta of 120 is one notch of an ordinary wheel; the pixel delta stays empty.
    QWheelEvent wheel(QPointF(20, 20), picture->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picture, &wheel);
    EXPECT_TRUE(shown()) << "a wheel turn counts";
}

TEST_F(IdleControlsTest, HeldPointersKeepThemUntilThreeSecondsAfterRelease) {
    // Static, so the device is registered once per process even if the test is repeated.
    static QPointingDevice* screen = QTest::createTouchDevice();
    struct Case {
        const char* name;
        std::function<void()> down, drag, up;
    } cases[] = {
        {"mouse button", [&] { mouse(QEvent::MouseButtonPress, picture, Qt::LeftButton); },
         [&] {
             // A move is caused by no button, so the first button argument is NoButton and the
             // held left button appears only in the second.
             QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), picture->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(picture, &move);
         },
         [&] { mouse(QEvent::MouseButtonRelease, picture, Qt::NoButton); }},
        {"finger", [&] { QTest::touchEvent(&window, screen).press(7, picture->mapTo(&window, QPoint(20, 20))); },
         [&] { QTest::touchEvent(&window, screen).move(7, picture->mapTo(&window, QPoint(60, 20))); },
         [&] { QTest::touchEvent(&window, screen).release(7, picture->mapTo(&window, QPoint(60, 20))); }},
    };
    // The finger case uses the id 7 throughout, which makes press, move and release one touch
    // point. Its positions are mapped to the window because the events are sent there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings each case to the same start, with hidden toolbars, so that down() has to show
        // them.
        clock->advance(IdleControls::idleMs);
        ASSERT_FALSE(shown());
        c.down();
        EXPECT_TRUE(shown());
        // Each 5 s stretch is longer than the 3 s wait. A press or drag that merely restarted the
        // wait would let the toolbars go before the check.
        clock->advance(5000);
        c.drag();
        clock->advance(5000);
        EXPECT_TRUE(shown()) << "held for 10 s";
        c.up();
        // The wait counts from the release, not from the last drag 5 s earlier.
        clock->advance(IdleControls::idleMs - 1);
        EXPECT_TRUE(shown());
        clock->advance(1);
        EXPECT_FALSE(shown());
    }
}

TEST_F(IdleControlsTest, ASecondButtonStillHeldKeepsThem) {
    mouse(QEvent::MouseButtonPress, picture, Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, picture, Qt::LeftButton | Qt::RightButton);
    // The held buttons go from left, to left and right, to right alone, to none. This release
    // leaves the right one down, so the wait must not begin yet.
    mouse(QEvent::MouseButtonRelease, picture, Qt::RightButton);
    clock->advance(10000);
    EXPECT_TRUE(shown());
    mouse(QEvent::MouseButtonRelease, picture, Qt::NoButton);
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());
}

TEST_F(IdleControlsTest, AKeyboardUserInAToolbarKeepsIt) {
    // Tab from the picture into the bottom toolbar and wait.
    picture->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(picture, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), play);
    // Ten times the idle wait, with the focus on the play button as the only thing keeping the
    // toolbars.
    clock->advance(30000);
    EXPECT_TRUE(shown());

    // The pointer takes over: the toolbars go 3 s later and the focus leaves
    // them but stays in the area, so the next key brings them back.
    hover(picture, QPoint(50, 50));
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(play->hasFocus());
    // The focus may land on the area itself or on a widget in it; isAncestorOf() is false for the
    // widget itself, hence the second comparison.
    ASSERT_TRUE(controls->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == controls);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(shown());
}

TEST_F(IdleControlsTest, AKeyElsewhereInTheAreaShowsThemAndTheyHideAgain) {
    picture->setFocus(Qt::OtherFocusReason);
    clock->advance(IdleControls::idleMs);
    ASSERT_FALSE(shown());
    // Only the press is sent, so the matching release can be tested alone once the toolbars are
    // hidden again.
    QTest::keyPress(picture, Qt::Key_K); // the player's play/pause shortcut, say
    EXPECT_TRUE(shown());
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());

    // Releases alone are no activity.
    QTest::keyRelease(picture, Qt::Key_K);
    EXPECT_FALSE(shown());
    // A key while the focus is outside the area is none either.
    outside->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(outside, Qt::Key_K);
    EXPECT_FALSE(shown());
}

TEST_F(IdleControlsTest, AKeyReleaseDoesNotRestartTheWait) {
    picture->setFocus(Qt::OtherFocusReason);
    clock->advance(2000);
    QTest::keyRelease(picture, Qt::Key_K);
    // 2 s and 1 s make the full 3 s since the start. Had the release restarted the wait, the
    // toolbars would stay until 5 s.
    clock->advance(1000);
    EXPECT_FALSE(shown());
}

TEST_F(IdleControlsTest, NeverHideWithAnAssistiveTechnology) {
    assistive = true;
    IdleControls::setAssistiveSource([this] { return assistive; }); // word of the change
    // Holds as soon as the source is installed, with no event processing or clock step between.
    EXPECT_FALSE(controls->isActive());
    clock->advance(60000);
    EXPECT_TRUE(shown());
    assistive = false;
    IdleControls::setAssistiveSource([this] { return assistive; });
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());
    // Coming on while they are hidden shows them.
    assistive = true;
    IdleControls::setAssistiveSource([this] { return assistive; });
    EXPECT_TRUE(shown());
}

TEST_F(IdleControlsTest, SwitchedOffTheyStayUntilSwitchedOn) {
    clock->advance(2000);
    controls->setHidingEnabled(false);
    clock->advance(60000);
    EXPECT_TRUE(shown());
    // Switching on begins a full wait: the 2 s that passed before switching off do not count, or
    // the toolbars would be gone before the next check.
    controls->setHidingEnabled(true);
    clock->advance(IdleControls::idleMs - 1);
    EXPECT_TRUE(shown());
    clock->advance(1);
    EXPECT_FALSE(shown());
    controls->setHidingEnabled(false);
    EXPECT_TRUE(shown()) << "switching off shows them at once";
}

TEST_F(IdleControlsTest, SomethingOverTheViewStopsTheWait) {
    // A kit sheet over the window.
    auto* content = new QLabel(QStringLiteral("sheet"));
    auto sheet = openBottomSheet(controls, content, {});
    // An open sheet makes the area inactive, so no wait runs, however long the sheet stays.
    EXPECT_FALSE(controls->isActive());
    clock->advance(60000);
    EXPECT_TRUE(shown());
    ModalOverlay::of(content)->dismiss();
    // The closing has to be worked through the event queue before the area counts as uncovered.
    testsupport::processQueuedEvents();
    EXPECT_TRUE(controls->isActive());
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());

    // Another window in front; hidden toolbars come back while it is.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(controls->isActive());
    // The toolbars were hidden when the other window came up and return without any input in the
    // area.
    EXPECT_TRUE(shown());
    clock->advance(60000);
    EXPECT_TRUE(shown());
    other.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Being in front again starts a new full wait; the minute spent behind the other window adds
    // nothing.
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());

    // The view itself hidden (another page on top of it).
    controls->hide();
    // Only the area's state is checked here, since its toolbars are invisible along with it
    // whatever they were set to.
    EXPECT_FALSE(controls->isActive());
    controls->show();
    EXPECT_TRUE(controls->isActive());
    clock->advance(IdleControls::idleMs);
    EXPECT_FALSE(shown());
}

TEST_F(IdleControlsTest, ToolbarsAddedLaterFollowAndOnesOutsideAlwaysShow) {
    clock->advance(IdleControls::idleMs);
    ASSERT_FALSE(shown());
    auto* late = new IdleToolbar(new QPushButton(QStringLiteral("Late")));
    // The page's layout makes the toolbar a descendant of the IdleControls, and that is how it
    // joins.
    picture->parentWidget()->layout()->addWidget(late);
    QApplication::processEvents();
    EXPECT_FALSE(late->isVisible()) << "joins hidden";
    hover(picture, QPoint(70, 70));
    EXPECT_TRUE(late->isVisible());

    auto* loose = new IdleToolbar(new QPushButton(QStringLiteral("Loose")));
    // The window's own layout lies outside the area, so this toolbar has no IdleControls among its
    // ancestors.
    window.layout()->addWidget(loose);
    // The hover above showed the toolbars again, so they need another full wait before the loose
    // one can be compared with them.
    clock->advance(IdleControls::idleMs);
    QApplication::processEvents();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(loose->isVisible()) << "no IdleControls above it";
}
