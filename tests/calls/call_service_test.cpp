// The phase machine, one-to-one signalling and the ring deadline against the
// fake adapter, on the manual clock.
#include "fake_call_env.h"

#include "calls/call_ringtone.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// The service owns the host and the backend. The raw pointers let a test steer and inspect them,
// and stay valid as long as calls does.
class CallServiceTest : public ::testing::Test {
protected:
    CallServiceTest() {
        CallRingtone::setPlayer([this](const QByteArray&) { ++plays; });
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    // The player captures this fixture and is set statically, so it is taken out before the
    // members are destroyed.
    ~CallServiceTest() override { CallRingtone::setPlayer(nullptr); }

    // Several passes, because handling one event may post the next. This does not move the manual
    // clock, so deadlines and holds still need advance().
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void push(const v1::Envelope& env) {
        calls->handlePush(env);
        settle();
    }
    // Builds a one-to-one ring: chat 7, no group flag and no participants. The caller id matters
    // later, since signalling from other accounts is ignored.
    v1::Envelope ringing(qint64 callId, qint64 caller, const QString& offer) {
        v1::Envelope env;
        auto* r = env.mutable_call_ringing();
        r->mutable_call()->set_id(callId);
        r->mutable_call()->set_chat_id(7);
        r->mutable_call()->set_caller_id(caller);
        r->set_sdp_offer(offer.toStdString());
        return env;
    }
    // Leaves call 500 outgoing with its offer sent. A failed ASSERT here returns from this helper
    // alone, so the calling test would still run on.
    void placeCall() {
        calls->startCall(7);
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::outgoing);
        ASSERT_EQ(calls->reads().callId(), 500);
    }
    // The id is fixed at 500, the one placeCall() checks for, so this push fits a call placed by
    // that helper.
    v1::Envelope accepted(const QString& answer) {
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(500);
        env.mutable_call_accepted()->set_sdp_answer(answer.toStdString());
        return env;
    }

    // Declared first and so destroyed last: the service still has its clock while it is being torn
    // down.
    testsupport::ScopedManualClock clock;
    int plays = 0;
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
};

TEST_F(CallServiceTest, PlacedCallGoesActiveOnTheAnswerAndBackToIdleAfterTheHold) {
    placeCall();
    ASSERT_EQ(host->count(QStringLiteral("start")), 1);
    EXPECT_TRUE(host->last(QStringLiteral("start"))->text.contains(QStringLiteral("m=audio")));
    // The candidate gathered before the call had an id goes out once it has one.
    EXPECT_EQ(host->count(QStringLiteral("ice")), 1);
    // The candidate is addressed to an account, 20, and not to chat 7 that the call was started
    // in.
    EXPECT_EQ(host->last(QStringLiteral("ice"))->to, 20);
    // The sound is driven by the clock, so the ring-back needs a turn of it before a play can be
    // counted.
    clock->advance(1);
    settle();
    EXPECT_GE(plays, 1); // ring-back

    push(accepted(QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n")));
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
    ASSERT_EQ(backend->peers.size(), 1u);
    EXPECT_TRUE(backend->peers[0]->remote.contains(QStringLiteral("m=audio")));

    calls->hangUp();
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    // An ordinary hang-up goes out with reason 0, unlike the failed and busy endings checked
    // below.
    EXPECT_EQ(host->last(QStringLiteral("end"))->reason, 0);
    EXPECT_EQ(backend->released, 1);
    EXPECT_TRUE(backend->peers.empty());
    EXPECT_FALSE(backend->closedSources.isEmpty());
    EXPECT_EQ(backend->sourcesClosedUnderOpenPairs, 0) << "the pair lets go of the sources before they stop";
    // The ended phase is held for 1500 ms: at 1499 it still shows, and one more millisecond brings
    // idle.
    clock->advance(1499);
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    clock->advance(1);
    EXPECT_EQ(calls->reads().phase(), CallPhase::idle);
}

TEST_F(CallServiceTest, AnAnswerThatCannotBeAppliedHangsUpAsFailed) {
    // Affects the remote description alone, so the call is still placed normally and breaks when
    // the answer comes.
    backend->failRemote = true;
    placeCall();
    push(accepted(QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n")));
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_EQ(calls->reads().endText(), QStringLiteral("Не удалось соединиться"));
    // The failure is told twice: as a text for the user and as a reason to the server, so the far
    // end does not stay in the call.
    EXPECT_EQ(host->last(QStringLiteral("end"))->reason, int(v1::CALL_END_REASON_FAILED));
}

TEST_F(CallServiceTest, IncomingCallIsAnsweredWithTheAnswerAndOnlyItsCallerIsHeard) {
    push(ringing(600, 20, QStringLiteral("v=0\r\no=- 1 2 IN IP4 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n")));
    ASSERT_EQ(calls->reads().phase(), CallPhase::incoming);

    // Both candidates arrive while the call is still ringing, before accept(). The one from the
    // caller has to be kept until there is a connection to add it to; the one from 66 must leave
    // no trace.
    v1::Envelope ice;
    ice.mutable_call_ice_event()->set_call_id(600);
    ice.mutable_call_ice_event()->set_candidate(R"({"candidate":"candidate:9 1 UDP 1 10.0.0.9 9 typ host","sdpMid":"0","sdpMLineIndex":0})");
    ice.mutable_call_ice_event()->set_from_id(66); // not in this call
    push(ice);
    ice.mutable_call_ice_event()->set_from_id(20);
    ice.mutable_call_ice_event()->set_candidate(R"({"candidate":"candidate:2 1 UDP 1 10.0.0.2 9 typ host","sdpMid":"0","sdpMLineIndex":0})");
    push(ice);

    // No events are processed between the two presses, so the second finds the first still under
    // way. Both tasks finish, yet one accept reaches the host.
    auto first = calls->accept();
    auto second = calls->accept(); // a second press sends nothing
    EXPECT_FALSE(second.isReady()) << "the second press waits for the answer the first started";
    settle();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
    EXPECT_EQ(host->count(QStringLiteral("accept")), 1);
    ASSERT_EQ(backend->peers.size(), 1u);
    // Candidate 2 came from account 20 and was added; candidate 9 carried the right call id but
    // came from 66.
    EXPECT_EQ(backend->peers[0]->added, QStringList{QStringLiteral("candidate:2 1 UDP 1 10.0.0.2 9 typ host")});
    EXPECT_EQ(backend->peers[0]->tracks, 1);

    // A media state from someone else is dropped; the caller's is taken.
    v1::Envelope media;
    media.mutable_call_media_state_event()->set_call_id(600);
    media.mutable_call_media_state_event()->set_from_id(66);
    media.mutable_call_media_state_event()->set_video_on(true);
    push(media);
    EXPECT_FALSE(calls->reads().peerMediaKnown());
    // The sender is the one field that changes, so the two results differ because of the sender
    // check and nothing else.
    media.mutable_call_media_state_event()->set_from_id(20);
    push(media);
    EXPECT_TRUE(calls->reads().peerVideoOn());
}

TEST_F(CallServiceTest, ARingDuringACallIsBusyAndTheCallGoesOn) {
    placeCall();
    push(ringing(777, 30, QStringLiteral("v=0\r\n")));
    EXPECT_EQ(calls->reads().phase(), CallPhase::outgoing);
    EXPECT_EQ(calls->reads().callId(), 500);
    // The refusal names the new call, 777. Sending the id of the running call here would end the
    // wrong one.
    const Sent* end = host->last(QStringLiteral("end"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->callId, 777);
    EXPECT_EQ(end->reason, int(v1::CALL_END_REASON_BUSY));
}

TEST_F(CallServiceTest, RingDeadlineHangsUpAPlacedCallAndEndsAnIncomingOneLocally) {
    placeCall();
    // The deadline is 45 s. For a placed call the caller's side tells the server, hence one end
    // message.
    clock->advance(45000);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_EQ(calls->reads().endText(), QStringLiteral("Нет ответа"));
    EXPECT_EQ(host->count(QStringLiteral("end")), 1);
    // Waits out the 1500 ms hold. A ring should meet an idle service here, not one still showing
    // the last call.
    clock->advance(1500);

    push(ringing(601, 20, QStringLiteral("v=0\r\n")));
    clock->advance(45000);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    // The count is still the 1 from the placed call: an incoming ring that times out ends on this
    // side without a message.
    EXPECT_EQ(host->count(QStringLiteral("end")), 1); // nothing more was sent
}

TEST_F(CallServiceTest, CallEndedPushSetsTheReasonText) {
    placeCall();
    v1::Envelope env;
    env.mutable_call_ended()->mutable_call()->set_id(500);
    // The reason comes from the server here, and the text is chosen from it.
    env.mutable_call_ended()->set_reason(v1::CALL_END_REASON_BUSY);
    push(env);
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_EQ(calls->reads().endText(), QStringLiteral("Абонент занят"));
}

TEST_F(CallServiceTest, StartingWhileOfflineOrInACallFails) {
    // The offline refusal must leave the service idle, or the placeCall() below would fail.
    host->isOnline = false;
    EXPECT_EQ(testsupport::failureText(calls->startCall(7)), QStringLiteral("Сервис временно недоступен, попробуйте позже"));
    host->isOnline = true;
    placeCall();
    EXPECT_EQ(testsupport::failureText(calls->startCall(7)), QStringLiteral("уже на звонке"));
    // The second refusal does not disturb the call that is running.
    EXPECT_EQ(calls->reads().callId(), 500);
}

TEST_F(CallServiceTest, AStepWaitingOnAPairThatClosesEndsInsteadOfStayingSuspended) {
    // The offer is still being made when the call is given up: its completion never
    // comes from a released connection, so the pair's close must end the step.
    auto start = calls->startCall(7);
    // Nothing has been processed since startCall(), so the task is suspended at this point and
    // hangUp() hits it in the middle of a step.
    ASSERT_FALSE(start.isReady());
    calls->hangUp();
    settle();
    EXPECT_TRUE(start.isReady());
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    // The call was given up before its offer was ready, so the host was never asked to start it.
    EXPECT_EQ(host->count(QStringLiteral("start")), 0);
    EXPECT_EQ(backend->released, 1);

    // The same for an answer being applied when the far end hangs up.
    clock->advance(1500);
    push(ringing(602, 20, QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n")));
    auto answering = calls->accept();
    ASSERT_FALSE(answering.isReady());
    v1::Envelope ended;
    ended.mutable_call_ended()->mutable_call()->set_id(602);
    ended.mutable_call_ended()->set_reason(v1::CALL_END_REASON_CANCELLED);
    push(ended);
    EXPECT_TRUE(answering.isReady());
    EXPECT_EQ(calls->reads().endText(), QStringLiteral("Звонок отменён"));
    // The end arrived while the answer was still being made, so no accept may follow it.
    EXPECT_EQ(host->count(QStringLiteral("accept")), 0);
}

TEST_F(CallServiceTest, QuittingHangsUpTheCallOnTheServerFirst) {
    placeCall();
    // Runs the task to its end, so the checks below see what is done by the time the application
    // may quit.
    testsupport::runTask(calls->hangUpBeforeQuit());
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    ASSERT_TRUE(host->last(QStringLiteral("end")));
    EXPECT_EQ(host->last(QStringLiteral("end"))->callId, 500);
    EXPECT_EQ(backend->released, 1);
}

TEST_F(CallServiceTest, AudioOutputsAreListedOffTheUiThreadAndAGoneChoiceFallsBack) {
    backend->outputs = {{QStringLiteral("sp"), QStringLiteral("Speakers")}, {QStringLiteral("hs"), QStringLiteral("Headset")}};
    auto refreshed = calls->devices().refreshAudioOutputs();
    // The list is read on another thread, so this waits for the task itself; a fixed number of
    // event passes would not be enough.
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.isReady(); }));
    ASSERT_EQ(calls->devices().audioOutputs().size(), 2);
    // Refreshing fills the list but makes no choice for the user.
    EXPECT_FALSE(calls->devices().selectedAudioOutput());

    EXPECT_FALSE(testsupport::runTask(calls->devices().selectAudioOutput(QStringLiteral("gone"))));
    EXPECT_TRUE(testsupport::runTask(calls->devices().selectAudioOutput(QStringLiteral("hs"))));
    EXPECT_EQ(calls->devices().selectedAudioOutput(), QStringLiteral("hs"));
    EXPECT_EQ(backend->selected, QStringLiteral("hs"));

    // Two quick choices: the later one wins and the earlier one ends without effect.
    backend->selections.clear();
    // The gate holds the listing back until both choices have been made. Without it the first
    // could finish before the second starts, and there would be no race to test.
    backend->listingGate = std::make_shared<QSemaphore>();
    auto speakers = calls->devices().selectAudioOutput(QStringLiteral("sp"));
    auto headset = calls->devices().selectAudioOutput(QStringLiteral("hs"));
    backend->listingGate->release(8); // the reads both selections may make
    ASSERT_TRUE(testsupport::waitUntil([&] { return speakers.isReady() && headset.isReady(); }));
    // Removed so that later listings run freely.
    backend->listingGate.reset();
    EXPECT_FALSE(testsupport::runTask(std::move(speakers)));
    EXPECT_TRUE(testsupport::runTask(std::move(headset)));
    // The overtaken choice never reached the backend, so the sound does not jump to the speakers
    // and back.
    EXPECT_EQ(backend->selections, QStringList{QStringLiteral("hs")});
    EXPECT_EQ(calls->devices().selectedAudioOutput(), QStringLiteral("hs"));

    // A device that cannot take the call's audio is a failure, and the choice stays.
    backend->refuseOutput = true;
    EXPECT_FALSE(testsupport::runTask(calls->devices().selectAudioOutput(QStringLiteral("sp"))));
    EXPECT_EQ(calls->devices().selectedAudioOutput(), QStringLiteral("hs"));
    backend->refuseOutput = false;

    // The headset is unplugged: the first output left takes over.
    backend->outputs = {{QStringLiteral("sp"), QStringLiteral("Speakers")}};
    ASSERT_TRUE(backend->onChanged);
    // Stands in for the device watcher: the list is changed first, then the callback that
    // refreshAudioOutputs() installed is called.
    backend->onChanged();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls->devices().selectedAudioOutput() == QStringLiteral("sp"); }));
    EXPECT_EQ(backend->selected, QStringLiteral("sp"));
}

TEST_F(CallServiceTest, OnlyARefreshStartsFollowingTheOutputs) {
    backend->outputs = {{QStringLiteral("sp"), QStringLiteral("Speakers")}};
    // The backend does have "sp", but nothing has been listed yet, so the choice is refused and no
    // selection reaches the backend.
    EXPECT_FALSE(testsupport::runTask(calls->devices().selectAudioOutput(QStringLiteral("sp"))));
    EXPECT_FALSE(backend->onChanged) << "a selection does not start watching the devices";
    EXPECT_TRUE(backend->selections.isEmpty());
    EXPECT_TRUE(testsupport::runTask(calls->devices().refreshAudioOutputs()));
    EXPECT_TRUE(backend->onChanged);
    // The same choice succeeds once a refresh has read the list.
    EXPECT_TRUE(testsupport::runTask(calls->devices().selectAudioOutput(QStringLiteral("sp"))));
    EXPECT_EQ(backend->selections, QStringList{QStringLiteral("sp")});
}

} // namespace
