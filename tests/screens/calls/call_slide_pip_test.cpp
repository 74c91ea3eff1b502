// The zoomable slide of a shared screen and the draggable self view.
#include "call_screen_fixture.h"

#include "calls/video_frame_slot.h"
#include "screens/calls/call_controls.h"
#include "screens/calls/call_pip.h"
#include "screens/calls/call_slide.h"
#include "support/scoped_locale.h"

#include <QScrollArea>
#include <QTest>

using namespace calltest;

namespace {

// Checks two widgets built directly, without the call screen around them, the slide of a shared
// screen and the small self view, and then the control row of a group call. Keys and mouse events
// go straight to the widget, and the result is read from its transform, geometry or child widgets.
// Sizes are fixed in each test, because the expected numbers are worked out from them.
class CallSlidePipTest : public CallScreenFixture {
protected:
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

TEST_F(CallSlidePipTest, KeysZoomStepwiseUpToEightTimesAndZeroFits) {
    CallTileData t;
    t.id = 20;
    t.name = QStringLiteral("Bob");
    t.isScreen = true;
    t.renderer = std::make_shared<rtc::VideoFrameSlot>();
    t.renderer->put(frame(1600, 900, Qt::darkBlue));
    int exits = 0;
    // The callback holds `exits` by reference, so the counter is declared first and outlives the
    // slide.
    CallSlide slide(t, [&] { ++exits; }, nullptr);
    slide.resize(1000, 700);
    slide.show();
    settle();
    auto* percent = slide.findChild<QLabel*>(QStringLiteral("callSlideScale"));
    auto* plus = slide.findChild<QAbstractButton*>(QStringLiteral("callSlideZoomIn"));
    auto* minus = slide.findChild<QAbstractButton*>(QStringLiteral("callSlideZoomOut"));
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    EXPECT_FALSE(minus->isEnabled());
    const QTransform before = slide.transform();
    QTest::keyClick(&slide, Qt::Key_Left); // nothing to move at 100 %
    EXPECT_EQ(slide.transform(), before);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&slide, Qt::Key_Plus);
    // Each step multiplies the scale by 1.25, and 1.25 to the fifth power is 3.05, shown as 305%.
    EXPECT_EQ(percent->text(), QStringLiteral("305%"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&slide, Qt::Key_Equal);
    // Five more steps would give about 931%, so the scale stops at 800% and the plus button goes
    // off. The equals key zooms in just like plus.
    EXPECT_EQ(percent->text(), QStringLiteral("800%"));
    EXPECT_FALSE(plus->isEnabled());
    const double dx = slide.transform().dx();
    QTest::keyClick(&slide, Qt::Key_Left);
    // Left raises the horizontal offset by 48: the picture moves right and uncovers what lies to
    // its left.
    EXPECT_DOUBLE_EQ(slide.transform().dx(), dx + 48);
    QTest::keyClick(&slide, Qt::Key_0);
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    EXPECT_TRUE(slide.transform().isIdentity());
    EXPECT_EQ(slide.label(), QStringLiteral("Screen sharing · Bob"));
    QTest::keyClick(&slide, Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
}

TEST_F(CallSlidePipTest, TheSelfViewSnapsToTheSideItIsLetGoOn) {
    placeCall();
    QWidget area;
    area.resize(1000, 700);
    CallPipPlace place;
    auto* pip = new CallPip(*calls, place, &area);
    area.show();
    settle();
    // The view starts at the top right with a margin of 16: its left edge is 1000 − 16 − 110 =
    // 874.
    EXPECT_EQ(pip->geometry(), QRect(1000 - 16 - 110, 16, 110, 160)); // aspect unknown: portrait
    const QPoint grab(50, 50);
    QTest::mousePress(pip, Qt::LeftButton, {}, grab);
    // From (50, 50) the pointer goes to (−650, 150), 700 to the left and 100 down. The left edge
    // would be 874 − 700 = 174, in the left half, so it snaps to 16, while the top stays where it
    // was dropped, 16 + 100 = 116. A move has no button of its own; the held one is passed as the
    // pressed state.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab - QPoint(700, -100)), pip->mapToGlobal(QPointF(grab - QPoint(700, -100))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pip, &move);
    QTest::mouseRelease(pip, Qt::LeftButton, {}, grab - QPoint(700, -100));
    EXPECT_EQ(pip->geometry().left(), 16);
    EXPECT_EQ(pip->geometry().top(), 116);
    EXPECT_FALSE(place.rightSide);
    // A smaller window keeps it inside.
    area.resize(300, 200);
    settle();
    // At its old top of 116 a view 160 high would end at 276, below the new height of 200, so it
    // cannot simply stay put.
    EXPECT_TRUE(QRect(0, 0, 300, 200).contains(pip->geometry()));
}

TEST_F(CallSlidePipTest, ANarrowConferenceRowPacksItsButtonsAndTheFullScreenFormHasNoVideoSource) {
    push(groupRinging({30, 40}));
    const CallControlsContext c{*calls, *env.session, &window, [](qint64) { return QString(); }};
    for (const auto& [width, spacing] : {std::pair{400, 6}, std::pair{900, 12}}) {
        std::unique_ptr<QWidget> row(buildConferenceControls(c, false));
        row->resize(width, 80);
        row->show();
        // The spacing is read only after the row has been given its width and has settled: 400
        // gives 6, 900 gives 12.
        settle();
        auto* area = qobject_cast<QScrollArea*>(row.get());
        ASSERT_TRUE(area);
        EXPECT_EQ(area->widget()->layout()->spacing(), spacing) << width;
        EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("callVideoSource")));
    }
    std::unique_ptr<QWidget> full(buildConferenceControls(c, true));
    EXPECT_FALSE(full->findChild<QWidget*>(QStringLiteral("callVideoSource")));
    EXPECT_TRUE(full->findChild<QWidget*>(QStringLiteral("callMic")));
}

} // namespace
