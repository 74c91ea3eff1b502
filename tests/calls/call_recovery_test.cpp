// Pair recovery against the fake adapter on the manual clock: the schedule of
// rebuilds, the one-to-one hang-up, healing, media liveness and the answering
// end's rebuild.
#include "fake_call_env.h"

#include "calls/call_recovery.h"
#include "calls/call_ringtone.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

TEST(PairRecoveryTest, ScheduleOfOneWindow) {
    // Unhealthy from 0 on: attempts at 0, 10, 25 and 45 s; then one-to-one gives up at 60 s.
    for (bool group : {false, true}) {
        SCOPED_TRACE(group);
        PairRecovery r;
        std::vector<qint64> restarts;
        std::optional<qint64> hungUp;
        for (qint64 t = 0; t <= 75000 && !hungUp; t += 1000) {
            const PairRecoveryAction a = r.tick(t, group, false);
            if (a == PairRecoveryAction::restart) {
                restarts.push_back(t);
                r.noteAttempt(t);
            } else if (a == PairRecoveryAction::hangUp) {
                hungUp = t;
            }
        }
        if (group) {
            // At 60 s the window starts over; its first attempt comes with the next tick.
            EXPECT_EQ(restarts, (std::vector<qint64>{0, 10000, 25000, 45000, 61000, 70000}));
            EXPECT_FALSE(hungUp);
        } else {
            EXPECT_EQ(restarts, (std::vector<qint64>{0, 10000, 25000, 45000}));
            EXPECT_EQ(hungUp, 60000);
        }
    }
}

TEST(PairRecoveryTest, GapsGraceAndHealing) {
    PairRecovery r;
    EXPECT_EQ(r.markUnhealthy(1000, 6000), 7000);
    EXPECT_EQ(r.markUnhealthy(2000), 7000); // an open window stays
    EXPECT_FALSE(r.dueOutOfSchedule(6999));
    EXPECT_TRUE(r.dueOutOfSchedule(7000));
    r.noteAttempt(7000);
    EXPECT_FALSE(r.dueOutOfSchedule(14999)); // 8 s between attempts
    EXPECT_TRUE(r.dueOutOfSchedule(15000));
    EXPECT_FALSE(r.dueForAttempt(15000)); // the second waits for 10 s into the window
    EXPECT_TRUE(r.dueForAttempt(17000));
    r.heal();
    EXPECT_FALSE(r.unhealthySince());
    EXPECT_EQ(r.attempts(), 0);
    EXPECT_EQ(r.lastAttempt(), 7000);
}

class CallRecoveryTest : public ::testing::Test {
protected:
    CallRecoveryTest() {
        CallRingtone::setPlayer([](const QByteArray&) {});
        make(10);
    }
    ~CallRecoveryTest() override {
        calls.reset();
        CallRingtone::setPlayer(nullptr);
    }
    void make(qint64 me) {
        calls.reset();
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        host->me = me;
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    void settle() {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
    void push(const v1::Envelope& env) {
        calls->handlePush(env);
        settle();
    }
    static QString sdp(int session) {
        return QStringLiteral("v=0\r\no=- %1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n")
            .arg(session);
    }
    // 10 calls 20, and 20 answers.
    void activeOneToOne(qint64 callId = 500) {
        host->nextCallId = callId;
        calls->startCall(7);
        settle();
        v1::Envelope env;
        env.mutable_call_accepted()->mutable_call()->set_id(callId);
        env.mutable_call_accepted()->set_sdp_answer(sdp(77).toStdString());
        push(env);
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
        pair()->observer->onStateChanged(rtc::PeerState::Connected);
    }
    // A group call joined with `other`; the `invited` are rung but not in yet.
    void activeGroupWith(qint64 other, std::vector<qint64> invited = {}) {
        v1::Envelope ring;
        auto* call = ring.mutable_call_ringing()->mutable_call();
        call->set_id(700);
        call->set_chat_id(99);
        call->set_is_group(true);
        call->add_participants(other);
        call->add_participants(host->me);
        for (qint64 id : invited)
            call->add_participants(id);
        push(ring);
        v1::CallJoined reply;
        reply.set_call_id(700);
        reply.set_account_id(host->me);
        for (qint64 id : {other, host->me}) {
            auto* p = reply.add_participants();
            p->set_account_id(id);
            p->set_state(2);
        }
        for (qint64 id : invited) {
            auto* p = reply.add_participants();
            p->set_account_id(id);
            p->set_state(1);
        }
        host->joinReply = reply;
        calls->accept();
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
        if (calls->reads().peers().isEmpty()) {
            v1::Envelope offer;
            auto* r = offer.mutable_call_renegotiate_event();
            r->set_call_id(700);
            r->set_from_id(other);
            r->set_seq(1);
            r->set_sdp(sdp(78).toStdString());
            push(offer);
        }
        ASSERT_EQ(calls->reads().peers().size(), 1);
        pair()->observer->onStateChanged(rtc::PeerState::Connected);
    }
    FakePeer* pair() const { return backend->peers.empty() ? nullptr : backend->peers.back(); }
    void audio(quint64 decoded, qint64 silentMs) {
        rtc::StreamStats s;
        s.kind = rtc::MediaKind::Audio;
        s.inbound = true;
        s.decodedFrames = decoded;
        s.msSinceLastMedia = silentMs;
        pair()->stats.streams = {s};
    }
    // Runs the clock a second at a time; the times (from now) at which offers went out.
    std::vector<qint64> offersOver(qint64 ms) {
        std::vector<qint64> at;
        int seen = host->count(QStringLiteral("reneg-offer"));
        for (qint64 t = 0; t <= ms; t += 1000) {
            if (t > 0)
                clock->advance(1000);
            settle();
            const int n = host->count(QStringLiteral("reneg-offer"));
            if (n > seen)
                at.push_back(t);
            seen = n;
        }
        return at;
    }

    testsupport::ScopedManualClock clock;
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
};

TEST_F(CallRecoveryTest, AFailedOneToOnePairIsRebuiltOnScheduleThenHungUp) {
    activeOneToOne();
    const int offersBefore = host->count(QStringLiteral("reneg-offer"));
    FakePeer* first = pair();
    const int firstSession = first->session; // a new connection may reuse the freed one's address
    first->observer->onStateChanged(rtc::PeerState::Failed);
    EXPECT_EQ(offersOver(59000), (std::vector<qint64>{0, 10000, 25000, 45000}));
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offersBefore + 4);
    ASSERT_EQ(backend->peers.size(), 1u); // each rebuild released the connection before
    EXPECT_NE(pair()->session, firstSession);
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
    EXPECT_EQ(host->count(QStringLiteral("end")), 0);
    clock->advance(1000);
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    ASSERT_EQ(host->count(QStringLiteral("end")), 1);
    EXPECT_EQ(host->last(QStringLiteral("end"))->reason, int(v1::CALL_END_REASON_FAILED));
}

TEST_F(CallRecoveryTest, ACallAfterOneThatRecoveryEndedGetsTheWholeScheduleAgain) {
    struct Case {
        const char* name;
        bool endDuringRebuild; // else recovery gives up on the first call itself
    };
    for (const Case& c : {Case{"recovery hung up the first call", false},
                          Case{"the first call ended while a rebuild waited", true}}) {
        SCOPED_TRACE(c.name);
        make(10);
        activeOneToOne(500);
        if (c.endDuringRebuild)
            host->iceServersDelayMs = 3000; // each rebuild waits for the ICE servers
        pair()->observer->onStateChanged(rtc::PeerState::Failed);
        if (c.endDuringRebuild) {
            // The first rebuild goes at once and is done at 3 s; the tick's, 8 s
            // later, waits for the ICE servers when the call ends.
            const int offers = host->count(QStringLiteral("reneg-offer"));
            for (int i = 0; i < 12; ++i) {
                clock->advance(1000);
                settle();
            }
            ASSERT_EQ(host->count(QStringLiteral("reneg-offer")), offers + 1) << "the tick's offer is not out yet";
            calls->hangUp();
            settle();
        } else {
            offersOver(60000);
        }
        ASSERT_EQ(calls->reads().phase(), CallPhase::ended);
        clock->advance(5000);
        settle();
        host->iceServersDelayMs = 0;

        activeOneToOne(501);
        const int ends = host->count(QStringLiteral("end"));
        pair()->observer->onStateChanged(rtc::PeerState::Failed);
        EXPECT_EQ(offersOver(59000), (std::vector<qint64>{0, 10000, 25000, 45000}));
        EXPECT_EQ(calls->reads().phase(), CallPhase::active);
        clock->advance(1000);
        settle();
        EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
        EXPECT_EQ(host->count(QStringLiteral("end")), ends + 1);
        EXPECT_EQ(host->last(QStringLiteral("end"))->callId, 501);
        EXPECT_EQ(host->last(QStringLiteral("end"))->reason, int(v1::CALL_END_REASON_FAILED));
    }
}

TEST_F(CallRecoveryTest, AGroupPairKeepsTryingAndOnlyTheLowerIdRebuilds) {
    make(5);
    activeGroupWith(7);
    pair()->observer->onStateChanged(rtc::PeerState::Failed);
    EXPECT_EQ(offersOver(70000), (std::vector<qint64>{0, 10000, 25000, 45000, 61000, 70000}));
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);

    // The higher id waits for the other end's new connection and offers nothing.
    make(9);
    activeGroupWith(5);
    FakePeer* kept = pair();
    kept->observer->onStateChanged(rtc::PeerState::Failed);
    EXPECT_TRUE(offersOver(70000).empty());
    EXPECT_EQ(pair(), kept);
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
}

TEST_F(CallRecoveryTest, AShortDisconnectHealsOnlyOnceAudioFlowsOrTheSenderIsMuted) {
    struct Case {
        const char* name;
        bool audioResumes;
        bool senderMuted;
        bool restarts;
    };
    for (const Case& c : {Case{"audio resumes", true, false, false}, Case{"no new audio", false, false, true},
                          Case{"sender muted", false, true, false}}) {
        SCOPED_TRACE(c.name);
        make(10);
        activeOneToOne();
        pair()->observer->onFirstMedia(rtc::MediaKind::Audio);
        audio(500, 20);
        clock->advance(1000); // the watch reads the audio count
        settle();
        if (c.senderMuted) {
            v1::Envelope env;
            auto* m = env.mutable_call_media_state_event();
            m->set_call_id(500);
            m->set_from_id(20);
            m->set_mic_on(false);
            push(env);
        }
        pair()->observer->onStateChanged(rtc::PeerState::Disconnected);
        clock->advance(3000);
        settle();
        pair()->observer->onStateChanged(rtc::PeerState::Connected);
        if (c.audioResumes)
            audio(600, 20);
        const auto offers = offersOver(12000);
        EXPECT_EQ(!offers.empty(), c.restarts);
        if (c.restarts && !offers.empty()) // the window opened 6 s after the disconnect
            EXPECT_EQ(offers.front(), 3000);
    }
}

TEST_F(CallRecoveryTest, AudioThatStopsMarksAConnectedPairLost) {
    activeOneToOne();
    pair()->observer->onFirstMedia(rtc::MediaKind::Audio);
    audio(500, 100);
    EXPECT_TRUE(offersOver(3000).empty());
    // Connected, yet nothing decoded for 2.5 s: one such read is not enough...
    audio(500, 2500);
    clock->advance(1000);
    settle();
    audio(500, 20);
    EXPECT_TRUE(offersOver(3000).empty());
    // ...two in a row are.
    audio(500, 2500);
    const auto offers = offersOver(4000);
    ASSERT_FALSE(offers.empty());
    EXPECT_LE(offers.front(), 3000);
}

TEST_F(CallRecoveryTest, WithoutAConnectionTheRestartFailsAndIsNotCounted) {
    activeOneToOne();
    host->isOnline = false;
    pair()->observer->onStateChanged(rtc::PeerState::Failed);
    settle();
    clock->advance(2000);
    settle();
    host->isOnline = true;
    // The failed attempt still spaces the next one 8 s out, and that one counts
    // as the first: the second follows 8 s later (10 s into the window passed).
    EXPECT_EQ(offersOver(20000), (std::vector<qint64>{6000, 14000}));
}

TEST_F(CallRecoveryTest, TheAnsweringEndRebuildsOnAnOfferOfAnotherSessionAndDropsOlderOnes) {
    make(20);
    v1::Envelope ring;
    auto* r = ring.mutable_call_ringing();
    r->mutable_call()->set_id(500);
    r->mutable_call()->set_chat_id(7);
    r->mutable_call()->set_caller_id(10);
    r->set_sdp_offer(sdp(1).toStdString());
    push(ring);
    calls->accept();
    settle();
    ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    FakePeer* first = pair();
    const int firstSession = first->session;
    const auto offer = [this](qint64 seq, int session) {
        v1::Envelope env;
        auto* m = env.mutable_call_renegotiate_event();
        m->set_call_id(500);
        m->set_from_id(10);
        m->set_seq(seq);
        m->set_sdp(sdp(session).toStdString());
        push(env);
    };
    offer(1, 1); // the same session: the connection stays
    EXPECT_EQ(pair()->session, firstSession);
    offer(2, 2);
    ASSERT_NE(pair()->session, firstSession);
    EXPECT_TRUE(pair()->remote.contains(QStringLiteral("o=- 2 ")));
    EXPECT_GE(pair()->tracks, 1);
    EXPECT_EQ(host->last(QStringLiteral("reneg-answer"))->to, 10);
    const int secondSession = pair()->session;
    const int answers = host->count(QStringLiteral("reneg-answer"));
    offer(1, 1); // a late signal of the old connection
    EXPECT_EQ(pair()->session, secondSession);
    EXPECT_EQ(host->count(QStringLiteral("reneg-answer")), answers);
}

TEST_F(CallRecoveryTest, AMemberLeavingDuringARebuildGetsNoNewPairAndTheOldClosesAfterIt) {
    for (const bool hangUpMeanwhile : {false, true}) {
        SCOPED_TRACE(hangUpMeanwhile ? "the call ends during the rebuild" : "the rebuild runs out");
        make(5);
        activeGroupWith(7, {8}); // 8 is still rung: the call goes on without 7
        FakePeer* first = pair();
        host->iceServersDelayMs = 500;
        first->observer->onStateChanged(rtc::PeerState::Failed); // the rebuild waits for the ICE servers
        settle();
        const int offers = host->count(QStringLiteral("reneg-offer"));
        v1::Envelope left;
        left.mutable_call_left()->set_call_id(700);
        left.mutable_call_left()->set_account_id(7);
        push(left);
        EXPECT_TRUE(calls->reads().peers().isEmpty());
        // The close waits for the rebuild under way on the pair...
        ASSERT_EQ(backend->peers.size(), 1u);
        EXPECT_FALSE(first->closed);
        if (hangUpMeanwhile) {
            // ...unless the call ends first: then it goes at once.
            calls->hangUp();
            settle();
            EXPECT_TRUE(backend->peers.empty());
        }
        clock->advance(500);
        settle();
        // The rebuild makes no connection for the member gone, and the old one is released.
        EXPECT_TRUE(backend->peers.empty());
        EXPECT_TRUE(calls->reads().peers().isEmpty());
        EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offers);
        EXPECT_EQ(calls->reads().phase(), hangUpMeanwhile ? CallPhase::ended : CallPhase::active);
        // Nothing is left to rebuild.
        EXPECT_TRUE(offersOver(30000).empty());
        EXPECT_TRUE(backend->peers.empty());
    }
}

} // namespace
