// The running-conference banner of the conversation page, against the
// development server: when it asks, what it shows, and what a tap does.
#include "chat_screen_fixture.h"

#include "kit/clamped_label.h"
#include "kit/snack_bar.h"
#include "screens/conversation/conference_banner.h"

#include <QLabel>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// Plays the server's side of a group call and watches how the banner follows it. A test sets the
// active conference on the service, signs Ann in, opens the chat and then compares two things:
// what the banner shows and how many conference requests have reached the server. The count runs
// on through a test, so an expected 2 means one request beyond the first. Time moves through the
// fixture's clock, which the tests advance by hand to bring on a recheck or release a delayed
// reply.
class ConferenceBannerTest : public ChatScreenFixture {
protected:
    // The full flag is given on its own and not worked out from the numbers, so 8 of 8 counts as
    // full only when the caller passes true.
    static v1::ConferencePreview running(int occupied, int capacity, bool full = false) {
        v1::ConferencePreview preview;
        preview.mutable_call()->set_id(41);
        preview.set_occupied(occupied);
        preview.set_capacity(capacity);
        preview.set_full(full);
        return preview;
    }
    ConferenceBanner& banner() { return *screen->conferenceBanner(); }
    // Asks about visibility relative to the screen, so the answer does not depend on whether the
    // screen's own window is showing.
    bool shown() { return banner().isVisibleTo(screen); }
    QString seats() { return banner().findChild<kit::ClampedLabel*>(u"conferenceBannerSeats"_qs)->text(); }
    qint64 openGroup() {
        const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hike"_qs);
        signInAnn(chat);
        open(chat);
        settle();
        return chat;
    }
    int asked() { return count(B::kActiveConferenceRequest); }
};

TEST_F(ConferenceBannerTest, StaysHiddenAndSilentWithoutAdmission) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, u"Hike"_qs);
    // A call is running on the server, so a hidden banner here comes from the lack of admission
    // and not from the lack of a call.
    service.setActiveConference(chat, running(2, 8));
    signInAnn(chat);
    open(chat);
    settle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(asked(), 0) << "a server without admission is not asked";
}

TEST_F(ConferenceBannerTest, AsksOncePerConnectionAndShowsTheSeats) {
    service.setConferenceAdmission(true);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hike"_qs);
    service.setActiveConference(chat, running(2, 8));
    signInAnn(chat);
    open(chat);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    EXPECT_EQ(banner().findChild<QLabel*>(u"conferenceBannerTitle"_qs)->text(), u"Group call in progress"_qs);
    EXPECT_EQ(seats(), u"Seats taken: 2 of 8"_qs);
    {
        // The label is read again under the other language while the banner stays up. The block
        // ends the locale before the English texts further down are compared, and the count of 1
        // below shows that the change of language asked nothing.
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(seats(), u"Занято мест: 2 из 8"_qs);
    }
    service.postMessage(chat, bob, u"anyone?"_qs);
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(chat).size() == 1; }));
    settle();
    EXPECT_EQ(asked(), 1) << "session changes on one connection ask nothing more";

    // The server's state changes before the connection drops, so it takes the request after
    // reconnecting to bring the new answer.
    service.setActiveConference(chat, running(8, 8, true));
    dropConnection();
    EXPECT_FALSE(shown()) << "what was shown is not known after the connection went";
    reconnect();
    ASSERT_TRUE(waitUntil([&] { return shown() && seats() == u"Conference is full"_qs; }));
    EXPECT_EQ(asked(), 2);

    service.setActiveConference(chat, std::nullopt);
    dropConnection();
    reconnect();
    settle();
    EXPECT_EQ(asked(), 3);
    EXPECT_FALSE(shown()) << "the call is over";
}

TEST_F(ConferenceBannerTest, ACallThatEndsLeavesTheBannerOnItsNextCheck) {
    service.setConferenceAdmission(true);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hike"_qs);
    service.setActiveConference(chat, running(2, 8));
    signInAnn(chat);
    open(chat);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    service.setActiveConference(chat, running(3, 8));
    // One full interval on the test clock makes the recheck due; the second request is the one
    // that brings 3 of 8.
    clock->advance(ConferenceBanner::recheckMs);
    ASSERT_TRUE(waitUntil([&] { return seats() == u"Seats taken: 3 of 8"_qs; })) << "a running call is kept up to date";
    EXPECT_EQ(asked(), 2);

    service.setActiveConference(chat, std::nullopt); // everyone left
    clock->advance(ConferenceBanner::recheckMs);
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_EQ(asked(), 3);
    // Another full interval passes with the banner hidden; if its timer were still running, a
    // fourth request would show up after the settle.
    clock->advance(ConferenceBanner::recheckMs);
    settle();
    EXPECT_EQ(asked(), 3) << "a hidden banner asks nothing more";
}

TEST_F(ConferenceBannerTest, ATapAsksAgainOnceAndOpensThePreview) {
    service.setConferenceAdmission(true);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, u"Hike"_qs);
    service.setActiveConference(chat, running(2, 8));
    signInAnn(chat);
    open(chat);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    settle();
    // Fixes the starting count, so that the 2 expected after the taps can be put down to them.
    ASSERT_EQ(asked(), 1);

    service.setActiveConference(chat, running(3, 8));
    // Holds the answer back for 500 ms of clock time, so the second click surely lands while the
    // first request is still open.
    service.setReplyDelay(B::kActiveConferenceRequest, std::chrono::milliseconds(500));
    QTest::mouseClick(&banner(), Qt::LeftButton);
    QTest::mouseClick(&banner(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asked() == 2; }));
    processQueuedEvents();
    EXPECT_EQ(asked(), 2) << "a second tap while asking sends nothing";
    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return routes.visits.size() == 1; }));
    EXPECT_EQ(routes.routes(), QStringList{u"openConferencePreview"_qs});
    EXPECT_EQ(routes.visits[0].from.data(), static_cast<QWidget*>(&banner()));
    EXPECT_EQ(seats(), u"Seats taken: 3 of 8"_qs) << "the fresh answer is shown too";

    service.clearFaults();
    // The server's own message is expected in the snack bar word for word, and the visit count
    // stays at 1 because a refused request opens no preview.
    service.setFault(B::kActiveConferenceRequest,
                     {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, u"звонок недоступен"_qs)});
    QTest::mouseClick(&banner(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return kit::SnackBarHost::of(screen)->currentText() == u"звонок недоступен"_qs; }));
    EXPECT_EQ(routes.visits.size(), 1u);
}

TEST_F(ConferenceBannerTest, ATapAfterTheCallEndedOpensNothingAndHidesTheBanner) {
    service.setConferenceAdmission(true);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, u"Hike"_qs);
    service.setActiveConference(chat, running(2, 8));
    signInAnn(chat);
    open(chat);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    settle();
    EXPECT_TRUE(banner().tappable());
    // No recheck has come due yet, so the banner still shows the call when it is tapped; the tap's
    // own request finds out that it is over.
    service.setActiveConference(chat, std::nullopt);
    QTest::mouseClick(&banner(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return asked() == 2; }));
    settle();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(routes.visits.empty());
}

} // namespace
} // namespace chatscreentest
