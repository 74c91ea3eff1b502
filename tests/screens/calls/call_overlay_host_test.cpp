// The call screen kept on the root navigator in step with the call, and the
// banner of a collapsed call.
#include "call_screen_fixture.h"

#include "kit/overlay.h"
#include "screens/calls/call_overlay_host.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/minimized_call_banner.h"
#include "screens/chat_audio_host.h"
#include "support/scoped_locale.h"

#include <QComboBox>
#include <QTest>

using namespace calltest;

namespace {

// The tests change the call through CallService alone and then look at two places: the navigator,
// where CallOverlayHost adds and removes the call screen, and the banner of the chat audio host,
// shown while the call is collapsed. The tests don't push the call screen themselves.
class CallOverlayHostTest : public CallScreenFixture {
protected:
    CallOverlayHostTest() {
        hostView = new CallOverlayHost(*env.session, *calls, *navigator, &window);
        // The cast relies on the base fixture having given the window a QVBoxLayout; another kind
        // of layout there would make it undefined behaviour.
        audio = installChatAudioHost(*static_cast<QVBoxLayout*>(window.layout()), *env.session, *calls);
        window.show();
        settle();
    }
    // Counts through the whole stack, not just its top, so a second call screen or one buried
    // under another page is noticed.
    int callRoutes() const {
        int n = 0;
        for (int i = 0; i < navigator->count(); ++i)
            n += qobject_cast<CallScreen*>(navigator->widget(i)) != nullptr;
        return n;
    }
    MinimizedCallBanner* banner() const { return audio->callBanner(); }

    // A member, so it is in force before the constructor body builds the host and the banner; the
    // tests compare their texts in English.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    CallOverlayHost* hostView = nullptr;
    ChatAudioHost* audio = nullptr;
};

TEST_F(CallOverlayHostTest, PlacingACallPushesOneScreenAndTheEndRemovesItAfterTheHold) {
    calls->startCall(7);
    // Each notification makes the host compare the stack with the call again. Five in a row must
    // still leave one screen, not one per notification.
    for (int i = 0; i < 5; ++i)
        calls->notifyListeners();
    settle();
    EXPECT_EQ(callRoutes(), 1);
    EXPECT_TRUE(qobject_cast<CallScreen*>(navigator->top()));
    calls->hangUp();
    settle();
    EXPECT_EQ(callRoutes(), 1); // the end view stays for the hold
    // The hold runs on the manual clock, so the end view stays however long settle takes and goes
    // once 1500 ms have been added.
    env.clock->advance(1500);
    settle();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_EQ(navigator->top(), home);
}

TEST_F(CallOverlayHostTest, CollapsingShowsTheBannerAndTappingItBringsTheScreenBack) {
    placeCall();
    answer();
    settle();
    EXPECT_FALSE(banner()->isVisible());
    calls->minimize();
    settle();
    EXPECT_EQ(callRoutes(), 0);
    ASSERT_TRUE(banner()->isVisible());
    // The clock has stood still since the answer, so 65'000 ms is the whole length of the call: 1
    // minute and 5 seconds, shown as 01:05.
    env.clock->advance(65'000); // the banner ticks on the clock
    EXPECT_EQ(banner()->text(), QStringLiteral("Call 01:05"));
    QTest::mouseClick(banner()->findChild<QWidget*>(QStringLiteral("callBannerRestore")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(calls->reads().minimized());
    EXPECT_EQ(callRoutes(), 1);
    EXPECT_FALSE(banner()->isVisible());
}

TEST_F(CallOverlayHostTest, ACollapsedRingingCallStandsStillAndItsRedButtonEndsIt) {
    v1::Envelope ring;
    auto* r = ring.mutable_call_ringing();
    r->mutable_call()->set_id(600);
    r->mutable_call()->set_chat_id(7);
    r->mutable_call()->set_caller_id(20);
    r->set_sdp_offer("v=0\r\n");
    push(ring);
    calls->minimize();
    settle();
    // The call was never answered, so it has no running time: five seconds on the clock must leave
    // the banner at 00:00.
    env.clock->advance(5000);
    EXPECT_EQ(banner()->text(), QStringLiteral("Call 00:00"));
    auto* end = banner()->findChild<QAbstractButton*>(QStringLiteral("callBannerEnd"));
    EXPECT_EQ(end->toolTip(), QStringLiteral("End call"));
    QTest::mouseClick(end, Qt::LeftButton);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
}

TEST_F(CallOverlayHostTest, AScreenSomeoneElsePoppedComesBackAndPagesAboveItStayWhenItGoes) {
    placeCall();
    // The call is neither ended nor collapsed, so the host has to put its screen back after a pop
    // it did not ask for.
    navigator->pop();
    settle();
    EXPECT_EQ(callRoutes(), 1);
    auto* sheet = new QLabel(QStringLiteral("sheet"));
    // Now a foreign page lies on top. A plain pop on collapse would take this page away and leave
    // the call screen below it.
    navigator->pushDetached(sheet);
    settle();
    calls->minimize();
    settle();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_EQ(navigator->top(), sheet); // only the call screen was taken out
}

// The sheets open over the window, the call screen's among them.
int openSheets(QWidget& window) {
    int n = 0;
    // A closed overlay can stay a child of the window until it is deleted, so being found is not
    // enough: the sum adds 1 only for those not yet closed.
    for (auto* overlay : window.findChildren<kit::ModalOverlay*>(Qt::FindDirectChildrenOnly))
        n += !overlay->isClosed();
    return n;
}

TEST_F(CallOverlayHostTest, EscapeClosesTheCallSheetFirstAndNoSheetOutlivesTheCollapsedScreen) {
    placeCall();
    answer();
    settle();
    auto* screen = qobject_cast<CallScreen*>(navigator->top());
    ASSERT_TRUE(screen);
    showCallQualitySheet(QPointer<QWidget>(screen), *calls);
    settle();
    ASSERT_EQ(openSheets(window), 1);
    // The call changes under the open sheet, a choice is made in it, and both rebuild.
    calls->notifyListeners();
    settle();
    auto* send = window.findChild<QComboBox*>(QStringLiteral("callQualitySend"));
    ASSERT_TRUE(send);
    // Down moves a combo box to its next item as a user's choice, so this goes through the sheet's
    // own handling, unlike setting an index from code.
    QTest::keyClick(send, Qt::Key_Down);
    settle();
    calls->notifyListeners();
    settle();
    // The key goes to whatever holds the window's focus after the rebuilds. Had the focus slipped
    // out to the call screen, this Escape would collapse the call instead of closing the sheet.
    ASSERT_TRUE(window.focusWidget());
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(openSheets(window), 0);
    EXPECT_FALSE(calls->reads().minimized());
    EXPECT_EQ(callRoutes(), 1);
    // The next Escape collapses the call.
    ASSERT_TRUE(window.focusWidget());
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(calls->reads().minimized());

    // Collapsed with a sheet open: the sheet goes with the screen.
    calls->restore();
    settle();
    // Fetched again because the collapse took the earlier screen out of the navigator; the restore
    // brought another one to the top.
    screen = qobject_cast<CallScreen*>(navigator->top());
    ASSERT_TRUE(screen);
    showCallQualitySheet(QPointer<QWidget>(screen), *calls);
    settle();
    ASSERT_EQ(openSheets(window), 1);
    calls->minimize();
    settle();
    EXPECT_EQ(callRoutes(), 0);
    EXPECT_EQ(openSheets(window), 0);
}

TEST_F(CallOverlayHostTest, TheBannerSaysLeaveForAGroupCall) {
    push(groupRinging({30, 40}));
    calls->minimize();
    settle();
    // The ring is marked as a group call, and that alone changes the tooltip: the one-to-one call
    // above says "End call" on the same button.
    EXPECT_EQ(banner()->findChild<QAbstractButton*>(QStringLiteral("callBannerEnd"))->toolTip(), QStringLiteral("Leave"));
}

TEST(CallBannerText, HoursAppearOnlyFromTheFirstHour) {
    testsupport::ScopedLocale english{QStringLiteral("en")};
    // The cases sit on both sides of the hour: 3'599'000 ms is the last second without one, and
    // 3'725'000 ms is 3600 + 120 + 5 seconds, so 1:02:05. A negative time counts as zero.
    const std::pair<qint64, const char*> cases[] = {
        {7'000, "Call 00:07"}, {65'000, "Call 01:05"}, {3'599'000, "Call 59:59"},
        {3'600'000, "Call 1:00:00"}, {3'725'000, "Call 1:02:05"}, {-5, "Call 00:00"},
    };
    for (const auto& [ms, expected] : cases)
        EXPECT_EQ(zuno::bannerText(ms), QString::fromUtf8(expected)) << ms;
    // Nested inside the English scope; the two are undone in reverse order, so the locale from
    // before the test is back at the end.
    testsupport::ScopedLocale russian{QStringLiteral("ru")};
    EXPECT_EQ(zuno::bannerText(65'000), QStringLiteral("Звонок 01:05"));
}

} // namespace
