// Starting a call from a chat and the conference preview, against the
// development server: whom a group call rings, when the running conference is
// offered instead, and what the preview lets the user do.
#include "call_sheets_fixture.h"

#include "kit/overlay.h"
#include "screens/calls/call_launch.h"

namespace callsheetstest {
namespace {

using testsupport::waitUntil;

// Drives launchAudioCall and openConferencePreview from a signed-in screen and judges them by the
// start requests the host counted, the snack texts and the open sheets. launch() resets the shared
// Outcome and starts the coroutine, and run() records how it ended, so a test first waits for
// `done` or for a sheet and then checks the counts. A launch that opens a picker stays suspended
// until the sheet is answered. Tests that place a second call hang up and advance the clock first,
// unless the refusal is what they test.
class CallLaunchTest : public CallSheetsFixture {
protected:
    // Launches a call from the screen; `failed` tells whether it ended with an error.
    void launch(qint64 chatId, QWidget* from = nullptr) {
        // The launch is given just an id, so the chat has to be in the session's list before it
        // starts.
        ASSERT_TRUE(waitUntil([&] { return session->chatOf(chatId) != nullptr; })) << "the chat list has it";
        *state = {};
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle, which is why run() holds its own share of the outcome.
        run(state, launchAudioCall(from ? from : screen.data(), *session, *calls, chatId));
        settle();
    }
    // The outcome lives apart from the fixture: a launch still waiting on a sheet
    // when the test ends finishes after the fixture has gone.
    struct Outcome {
        bool done = false;
        bool failed = false;
    };
    // Static and with parameters by value, so the coroutine frame holds all it needs and touches
    // no fixture member after a suspension. An exception becomes `failed`, and `done` is set
    // either way: it means finished, not succeeded.
    static QCoro::Task<> run(std::shared_ptr<Outcome> outcome, QCoro::Task<> launching) {
        try {
            co_await std::move(launching);
        } catch (...) {
            outcome->failed = true;
        }
        outcome->done = true;
    }
    // Counts over the whole test, not per launch: a second call that rings reads 2, and a refused
    // one leaves it at 1.
    int started() const { return host->count(QStringLiteral("start")); }
    // `others` leaves out bob, the signed-in user. The `people` counter runs on across groups to
    // keep the names distinct: (7, 2) adds member0 to member6, helper7bot and helper8bot, and a
    // following (8) starts at member9.
    qint64 groupWithOthers(int others, int bots = 0) {
        QList<qint64> members{bob};
        for (int i = 0; i < others; ++i)
            members << addPerson(QStringLiteral("member%1").arg(people++).toLatin1().constData(), "Member");
        for (int i = 0; i < bots; ++i)
            members << addPerson(QStringLiteral("helper%1bot").arg(people++).toLatin1().constData(), "Helper", v1::ACCOUNT_TYPE_BOT);
        return service.addChat(v1::CHAT_TYPE_GROUP, members, u"Hike"_qs);
    }
    // `full` is not worked out from the seats, so a full conference has to be passed as 8, 8,
    // true.
    static v1::ConferencePreview running(qint64 chatId, int occupied, int capacity, bool full = false) {
        v1::ConferencePreview p;
        p.mutable_call()->set_id(700);
        p.mutable_call()->set_chat_id(chatId);
        p.set_title("Hike");
        p.set_occupied(occupied);
        p.set_capacity(capacity);
        p.set_full(full);
        return p;
    }
    // Gives "none" while the label is absent, so it can be polled before the sheet opens.
    QString previewText() const {
        auto* label = find<QLabel>(u"conferencePreviewText"_qs);
        return label ? label->text() : QStringLiteral("none");
    }

    std::shared_ptr<Outcome> state = std::make_shared<Outcome>();
    // These references stay bound to the first Outcome, so launch() must assign through `state`
    // and not point it at a new object. `state` is declared above them because members are
    // initialised in that order.
    bool& done = state->done;
    bool& failed = state->failed;
    int people = 0;
};

TEST_F(CallLaunchTest, AGroupRingsEveryoneUpToSevenAndAPickerFromEight) {
    // Nine members besides the user, two of them bots: bots do not count towards the limit of
    // seven.
    const qint64 seven = groupWithOthers(7, 2);
    const qint64 eight = groupWithOthers(8);
    openScreen();
    launch(seven);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(started(), 1) << "seven callable members ring without a picker";
    EXPECT_EQ(overlay(u"personPicker"_qs), nullptr);
    calls->hangUp();
    settle();
    // An ended call is held for this long; moving the test clock past it clears the way for the
    // next launch without a real wait.
    clock->advance(CallService::endedHoldMs());
    settle();

    launch(eight);
    // Waits for the sheet and not for `done`, since this launch is suspended until someone picks.
    ASSERT_TRUE(waitUntil([&] { return overlay(u"personPicker"_qs) != nullptr; }));
    EXPECT_EQ(started(), 1);
    EXPECT_FALSE(requests(Body::kGetChatMembers).empty());
}

TEST_F(CallLaunchTest, AGroupOfTheUserAndBotsHasNobodyToRing) {
    const qint64 bots = groupWithOthers(0, 2);
    openScreen();
    launch(bots);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(snack(), u"There is no one else to call in this group"_qs);
    EXPECT_EQ(started(), 0);
    // Having nobody to ring is an ordinary end with a message, not an exception.
    EXPECT_FALSE(failed);
}

TEST_F(CallLaunchTest, ACallWhileInACallIsRefusedInTheEnginesWords) {
    const qint64 direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    const qint64 group = groupWithOthers(2);
    openScreen();
    launch(direct);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(calls->reads().inCall());
    launch(group);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(snack(), u"already in a call"_qs);
    EXPECT_EQ(started(), 1);
    EXPECT_TRUE(calls->reads().inCall()) << "the call under way goes on";
}

TEST_F(CallLaunchTest, ARunningConferenceIsOfferedOnlyWhenTheServerHasThem) {
    const qint64 group = groupWithOthers(2);
    const qint64 direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    // The conference is there from the start, so the first launch rings just because the
    // capability was not announced.
    service.setActiveConference(group, running(group, 2, 8));
    openScreen();
    launch(group);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(requests(Body::kActiveConferenceRequest).empty()) << "no lookup without the capability";
    EXPECT_EQ(started(), 1);
    calls->hangUp();
    settle();
    clock->advance(CallService::endedHoldMs());
    settle();

    service.setConferenceAdmission(true);
    openScreen(); // a connection that heard the capability in its hello
    launch(group);
    ASSERT_TRUE(waitUntil([&] { return overlay(u"conferencePreview"_qs) != nullptr; }));
    EXPECT_EQ(previewText(), u"Seats taken: 2 of 8"_qs);
    EXPECT_EQ(find<QLabel>(u"conferencePreviewTitle"_qs)->text(), u"Hike"_qs);
    ASSERT_TRUE(press(u"conferencePreviewCancel"_qs));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(started(), 1) << "the preview replaced the call";

    // No hang-up is needed before this launch, as the cancelled preview started no call.
    launch(direct);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(started(), 2) << "no conference in that chat: it rings";
}

TEST_F(CallLaunchTest, ACallRingsFromAChatShownInsideTheCurrentPageAndNotFromOneCovered) {
    // The wide layout shows a chat inside the home page, so the call button
    // sits a few levels below the navigator's page.
    const qint64 direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.setConferenceAdmission(true);
    openScreen();
    auto* pane = new QWidget(screen);
    // Three levels below the screen: the launch has to search the ancestors of `from` for the
    // page, not just its parent.
    auto* header = new QWidget(new QWidget(pane));
    launch(direct, header);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(started(), 1);
    EXPECT_FALSE(failed);
    calls->hangUp();
    settle();
    clock->advance(CallService::endedHoldMs());
    settle();

    // The header still exists, but its page is no longer on top, so this launch ends without
    // ringing.
    nav->pushDetached(new QWidget);
    launch(direct, header);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(started(), 1) << "a page covers the chat by the time the server answers";
}

TEST_F(CallLaunchTest, AFullConferenceOffersRetryThatAsksAgainAndJoinFailsWithTheEnginesError) {
    const qint64 group = groupWithOthers(2);
    service.setConferenceAdmission(true);
    service.setActiveConference(group, running(group, 8, 8, true));
    openScreen();
    openConferencePreview(screen, *session, *calls, running(group, 8, 8, true));
    ASSERT_TRUE(waitUntil([&] { return overlay(u"conferencePreview"_qs) != nullptr; }));
    EXPECT_EQ(previewText(), u"Conference is full"_qs);
    EXPECT_FALSE(find(u"conferencePreviewJoin"_qs));
    // Taken after the sheet opened, so the comparison below counts the request made by Retry
    // alone.
    const size_t asked = requests(Body::kActiveConferenceRequest).size();
    service.setActiveConference(group, running(group, 3, 8));
    ASSERT_TRUE(press(u"conferencePreviewRetry"_qs));
    ASSERT_TRUE(waitUntil([&] { return previewText() == u"Seats taken: 3 of 8"_qs; }));
    EXPECT_EQ(requests(Body::kActiveConferenceRequest).size(), asked + 1);
    // This preview was opened without a token, so Retry looks the conference up by its chat and
    // not by a link.
    EXPECT_TRUE(requests(Body::kConferenceLinkPreview).empty());
    EXPECT_FALSE(find(u"conferencePreviewRetry"_qs));

    goActive(); // in another call
    ASSERT_TRUE(press(u"conferencePreviewJoin"_qs));
    ASSERT_TRUE(waitUntil([&] { return snack() == u"already in a call"_qs; }));
}

TEST_F(CallLaunchTest, ALinkPreviewAsksByTokenAndNotAtAllWithoutTheCapability) {
    openScreen();
    // With neither a preview nor the capability there is nothing to ask and no title to show,
    // hence the general "Group call".
    openConferencePreview(screen, *session, *calls, std::nullopt, u"tok"_qs);
    ASSERT_TRUE(waitUntil([&] { return previewText() == u"Conference unavailable"_qs; }));
    EXPECT_TRUE(requests(Body::kConferenceLinkPreview).empty());
    EXPECT_TRUE(find(u"conferencePreviewRetry"_qs));
    EXPECT_EQ(find<QLabel>(u"conferencePreviewTitle"_qs)->text(), u"Group call"_qs);
    ASSERT_TRUE(press(u"conferencePreviewCancel"_qs));

    service.setConferenceAdmission(true);
    openScreen();
    openConferencePreview(screen, *session, *calls, std::nullopt, u"no-such-link"_qs);
    // A request that was sent may still be unanswered; Retry has to be there too before the text
    // is read.
    ASSERT_TRUE(waitUntil([&] { return !requests(Body::kConferenceLinkPreview).empty() && find(u"conferencePreviewRetry"_qs); }));
    EXPECT_NE(previewText(), u"Conference unavailable"_qs) << "the server's refusal is shown";
    EXPECT_FALSE(find(u"conferencePreviewJoin"_qs));
}

} // namespace
} // namespace callsheetstest
