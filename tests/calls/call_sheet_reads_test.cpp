// Conference entry from the call sheets: the running call comes back, a second
// one is refused, a running call one was not rung for is joined through the
// admission, and its refusals read as the user's texts. Placing a group call
// rings the chosen members only.
#include "fake_call_env.h"

#include "protocol/api_error.h"

#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// A host whose server answers invitations with `answer`.
struct InvitingHost : FakeHost {
    v1::CallInvited answer;
    QList<qint64> asked;
    // The list is taken by value, so the coroutine has its own copy in its frame. The request is
    // recorded before the reply, as in the other host calls that tests count.
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64> accounts) override {
        sent.push_back({QStringLiteral("invite"), callId});
        asked = accounts;
        co_return answer;
    }
};

class CallSheetReadsTest : public ::testing::Test {
protected:
    CallSheetReadsTest() {
        auto h = std::make_unique<InvitingHost>();
        host = h.get();
        calls = std::make_unique<CallService>(std::move(h), std::make_unique<FakeBackend>());
        QObject::connect(calls.get(), &CallService::changed, [this] { ++notified; });
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Takes a placed call through to active: the start gets id 500, then the accepted push for
    // that id completes it. As in any helper, a failed ASSERT returns from here and not from the
    // test.
    void goActive() {
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        calls->handlePush(env);
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    }

    testsupport::ScopedManualClock clock;
    // The tests compare texts shown to the user, so the language is pinned and does not depend on
    // the machine.
    testsupport::ScopedLocale en{QStringLiteral("en")};
    InvitingHost* host = nullptr;
    std::unique_ptr<CallService> calls;
    int notified = 0;
};

TEST_F(CallSheetReadsTest, EnteringTheRunningCallBringsItBackAndAnotherIsRefused) {
    goActive();
    // Minimized first, so that entering the same call has a visible effect to check.
    calls->minimize();
    v1::ConferencePreview same;
    same.mutable_call()->set_id(500);
    // The id decides: 500 is the running call and is brought back, while 501 below is refused.
    testsupport::runTask(calls->enterConference(same, {}));
    EXPECT_FALSE(calls->reads().minimized());
    v1::ConferencePreview other;
    other.mutable_call()->set_id(501);
    try {
        testsupport::runTask(calls->enterConference(other, u"tok"_qs));
        // Reached when nothing was thrown; without it a missing refusal would pass unnoticed.
        ADD_FAILURE() << "entered a second call";
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"already in a call"_qs);
    }
}

// In the admission below, members with state 2 and a generation get a pair, while the one with
// state 1 and generation 0 is left alone.
v1::CallParticipant member(qint64 id, int state, qint64 generation = 1) {
    v1::CallParticipant p;
    p.set_account_id(id);
    p.set_state(state);
    p.set_mesh_generation(generation);
    return p;
}

// A group call in chat 99 with 2 of 8 seats taken, so the preview itself gives no reason to refuse
// entry.
v1::ConferencePreview runningCall(qint64 id, qint64 caller) {
    v1::ConferencePreview p;
    p.mutable_call()->set_id(id);
    p.mutable_call()->set_chat_id(99);
    p.mutable_call()->set_caller_id(caller);
    p.mutable_call()->set_is_group(true);
    p.set_occupied(2);
    p.set_capacity(8);
    return p;
}

// The joiner is admitted as a newcomer: it waits for the members' offers, and a
// while later offers itself to whoever still has no pair with it.
TEST_F(CallSheetReadsTest, AnAdmissionMakesAMemberWhoWaitsForOffersThenOffersToTheRest) {
    v1::CallJoined admitted;
    admitted.set_call_id(900);
    admitted.set_account_id(host->me);
    // Marks this account as new to the call, which is why it holds its own offers back.
    admitted.set_fresh_admission(true);
    // The list includes the joiner itself, which must not end up among its own peers.
    for (const auto& p : {member(5, 2), member(host->me, 2), member(30, 2), member(40, 1, 0)})
        *admitted.add_participants() = p;
    host->admitReply = admitted;
    testsupport::runTask(calls->enterConference(runningCall(900, 5), u"tok"_qs));
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
    EXPECT_EQ(calls->reads().callId(), 900);
    EXPECT_TRUE(calls->reads().isGroup());
    EXPECT_FALSE(calls->reads().isCaller());
    EXPECT_EQ(host->admittedWith, u"tok"_qs);
    EXPECT_EQ(calls->reads().memberStates().value(40), 1);
    // The clock has not moved yet, so the fallback that makes offers is still pending.
    EXPECT_TRUE(host->offeredTo().empty()) << "a newcomer waits for the members' offers";

    // Member 5 offers at once; 30 never does.
    v1::Envelope offer;
    // An offer inside a running conference comes as a renegotiation, and is answered with a
    // renegotiation answer and not with an accept.
    auto* r = offer.mutable_call_renegotiate_event();
    r->set_call_id(900);
    r->set_from_id(5);
    r->set_seq(1);
    r->set_sdp("v=0\r\no=- 77 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
    calls->handlePush(offer);
    settle();
    EXPECT_EQ(host->count(u"reneg-answer"_qs), 1);
    // After 2 s the joiner goes through the members: 5 already has a pair, 40 is not in the call
    // yet, so 30 alone gets an offer. Peers are then 5 and 30.
    clock->advance(2000);
    settle();
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{30})) << "only the member that never offered";
    EXPECT_EQ(calls->reads().peers().size(), 2);

    calls->hangUp();
    settle();
    EXPECT_EQ(host->count(u"end"_qs), 1) << "an admitted member leaves like any other";
}

TEST_F(CallSheetReadsTest, RefusedAdmissionsEndQuietlyWithTheUsersText) {
    // Message is what the server said and text is what the user should read; what names the case
    // in a failure.
    struct Case {
        const char* what;
        int code;
        QString message;
        QString token;
        QString text;
    };
    // The code alone does not settle the text: NOT_FOUND stands for an ended call and for a dead
    // link, and CONFLICT for a full conference and for a call on another device. The message tells
    // them apart.
    const Case cases[] = {
        {"the call ended", v1::ERROR_CODE_NOT_FOUND, u"звонок завершён"_qs, u"tok"_qs, u"The call has already ended"_qs},
        {"no such call", v1::ERROR_CODE_NOT_FOUND, u"звонок не найден"_qs, {}, u"The call has already ended"_qs},
        {"all seats taken", v1::ERROR_CODE_CONFLICT, u"все места заняты"_qs, {}, u"Conference is full"_qs},
        {"a revoked link", v1::ERROR_CODE_NOT_FOUND, u"ссылка недействительна"_qs, u"tok"_qs,
         u"The call link has expired"_qs},
        {"in a call on another device", v1::ERROR_CODE_CONFLICT, u"уже на звонке"_qs, {}, u"already in a call"_qs},
        {"no conferences there", v1::ERROR_CODE_NOT_IMPLEMENTED, u"нет"_qs, {}, u"Conference unavailable"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holding c by reference is fine here: it refers to an element of the array, and the hook
        // is replaced in the next round and again after the loop.
        host->refuseAdmission = [&c] { throw ZunoApiError(c.code, c.message); };
        // The host's record grows across the cases, so each one is measured from its own start.
        const size_t sentBefore = host->sent.size();
        try {
            testsupport::runTask(calls->enterConference(runningCall(900, 5), c.token));
            ADD_FAILURE() << "admitted";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
        settle();
        EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
        // The refusal already reached the caller as an exception, so the ended phase carries no
        // second text.
        EXPECT_FALSE(calls->reads().endText().has_value());
        EXPECT_EQ(host->sent.size(), sentBefore + 1) << "only the admission went out";
        // Waits out the hold so that the next case starts from idle.
        clock->advance(CallService::endedHoldMs());
        settle();
        EXPECT_EQ(calls->reads().phase(), CallPhase::idle);
    }
    // Another failure passes as it came.
    host->refuseAdmission = [] { throw ZunoApiError(v1::ERROR_CODE_INTERNAL, u"сбой"_qs); };
    EXPECT_THROW(testsupport::runTask(calls->enterConference(runningCall(900, 5), {})), ZunoApiError);
}

TEST_F(CallSheetReadsTest, NothingIsAskedWithoutConferencesOrAnInstallation) {
    host->conferences = false;
    try {
        testsupport::runTask(calls->enterConference(runningCall(900, 5), {}));
        ADD_FAILURE() << "entered";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"Conference unavailable"_qs);
    }
    // Conferences are back on, so the second refusal can come just from the empty installation.
    host->conferences = true;
    host->installation.clear();
    try {
        testsupport::runTask(calls->enterConference(runningCall(900, 5), {}));
        ADD_FAILURE() << "entered";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"Conference unavailable"_qs);
    }
    // Both conditions are checked before the host is asked, so no admission was sent in either
    // attempt.
    EXPECT_EQ(host->count(u"admit"_qs), 0);
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
}

// Giving up while the admission is on its way sends no end; when the server
// admits all the same, the engine leaves the call it no longer wants.
TEST_F(CallSheetReadsTest, AnAdmissionGivenUpOnTheWayIsLeftWhenItArrives) {
    v1::CallJoined admitted;
    admitted.set_call_id(900);
    admitted.set_account_id(host->me);
    *admitted.add_participants() = member(host->me, 2);
    *admitted.add_participants() = member(5, 2);
    host->admitReply = admitted;
    // The reply waits on the manual clock, which leaves room to give up before it comes.
    host->admitDelayMs = 300;
    auto done = std::make_shared<bool>(false);
    // The engine and the flag are parameters, not captures: the lambda object is gone at the end
    // of this statement while the coroutine is still suspended, but parameters live in its frame.
    [](CallService* engine, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        auto entering = engine->enterConference(runningCall(900, 5), {});
        co_await std::move(entering);
        *finished = true;
    }(calls.get(), done);
    settle();
    ASSERT_EQ(host->count(u"admit"_qs), 1);
    // A pending admission shows as incoming although nobody is ringing, so accept() has to tell
    // the two apart.
    EXPECT_EQ(calls->reads().phase(), CallPhase::incoming);
    calls->accept(); // nothing rings: there is nothing to answer
    settle();
    EXPECT_EQ(host->count(u"join"_qs), 0);
    calls->decline();
    settle();
    EXPECT_EQ(host->count(u"end"_qs), 0) << "a pending admission has nothing to end";
    // The admission now arrives for a call that was declined 0 ms into its 300 ms wait.
    clock->advance(300);
    settle();
    // Set after the await, so it also shows that the task ended without throwing.
    EXPECT_TRUE(*done);
    EXPECT_NE(calls->reads().phase(), CallPhase::active);
    ASSERT_EQ(host->count(u"end"_qs), 1) << "admitted after all: the engine leaves";
    EXPECT_EQ(host->last(u"end"_qs)->callId, 900);
}

TEST_F(CallSheetReadsTest, AGroupCallRingsTheChosenMembersOrEveryone) {
    // The account itself is in the chat's list, next to the two who can be rung.
    host->groupMembers = {host->me, 30, 40};
    testsupport::runTask(calls->startCall(99, QList<qint64>{30}));
    // Two optionals, one inside the other: the outer is empty until a call is placed, the inner is
    // empty when no members were chosen.
    ASSERT_TRUE(host->chosen.has_value());
    EXPECT_EQ(*host->chosen, (QList<qint64>{30}));
    calls->hangUp();
    settle();
    // A second call is refused while the first is on, so it is ended and its hold passes first.
    clock->advance(CallService::endedHoldMs());
    settle();
    testsupport::runTask(calls->startCall(99));
    ASSERT_TRUE(host->chosen.has_value());
    EXPECT_FALSE(host->chosen->has_value()) << "nobody chosen rings everyone";
}

// A ring lists everyone in it, the caller too, as not answered yet.
TEST_F(CallSheetReadsTest, AGroupRingListsEveryoneAsNotAnsweredYet) {
    v1::Envelope env;
    auto* call = env.mutable_call_ringing()->mutable_call();
    call->set_id(700);
    call->set_chat_id(99);
    call->set_caller_id(5);
    call->set_is_group(true);
    // The casts give the braces one element type, which the loop needs to deduce its list.
    for (qint64 id : {qint64(5), host->me, qint64(30)})
        call->add_participants(id);
    calls->handlePush(env);
    settle();
    ASSERT_EQ(calls->reads().phase(), CallPhase::incoming);
    // State 0 is given to the caller and to this account too, so the ring alone marks nobody as
    // having answered.
    EXPECT_EQ(calls->reads().memberStates(), (QMap<qint64, int>{{5, 0}, {host->me, 0}, {30, 0}}));
}

} // namespace
