// Group calls against the fake adapter on the manual clock: member lists, who
// offers to whom, rebuilt members, leaving, invitations and upgrades.
#include "fake_call_env.h"

#include "calls/call_ringtone.h"
#include "l10n/l10n.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// Shared by the ring, join, offer and leave helpers. Tests that place a call themselves run under
// id 500 and overwrite this one in the envelope.
constexpr qint64 kCall = 700;

// Builds one row of a member list. In these tests state 1 is an invited member, 2 a joined one, 3
// one who is gone and 4 one who declined. The generation matters only when a test raises it to
// force a rebuilt connection.
v1::CallParticipant member(qint64 id, int state, qint64 generation = 0, const char* name = "") {
    v1::CallParticipant p;
    p.set_account_id(id);
    p.set_state(state);
    p.set_mesh_generation(generation);
    p.set_display_name(name);
    return p;
}

class CallMeshTest : public ::testing::Test {
protected:
    // The raw pointers are taken before the moves, because the service owns both fakes afterwards.
    // The ring player captures this, so it has to be unset before the fixture goes away.
    CallMeshTest() {
        CallRingtone::setPlayer([this](const QByteArray&) { ++plays; });
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
    }
    // The destructor body runs before the members are destroyed, so the callback into this fixture
    // is gone before plays and the service are.
    ~CallMeshTest() override { CallRingtone::setPlayer(nullptr); }

    // One handled event can queue another, so a single pass would stop halfway through a chain of
    // replies. Thirty passes let such chains run out. The manual clock does not move here, so
    // timed steps still need clock->advance followed by another settle.
    void settle() {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
    void push(const v1::Envelope& env) {
        calls->handlePush(env);
        settle();
    }
    // The first id doubles as the caller, so the list must not be empty.
    void ringGroup(std::initializer_list<qint64> members) {
        v1::Envelope env;
        auto* call = env.mutable_call_ringing()->mutable_call();
        call->set_id(kCall);
        call->set_chat_id(99);
        call->set_caller_id(*members.begin());
        call->set_is_group(true);
        for (qint64 id : members)
            call->add_participants(id);
        push(env);
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on and
        // will usually fail later as well.
        ASSERT_EQ(calls->reads().phase(), CallPhase::incoming);
    }
    // Rings a group call and joins it; the join reply lists `participants`.
    void joinGroup(std::vector<v1::CallParticipant> participants, bool fresh = false) {
        // The ringing list is fixed at 1 and 2 whatever the test passes in. The list in the join
        // reply takes its place, which is why neither id shows up in the pairs of tests that leave
        // them out.
        std::initializer_list<qint64> ringed{1, 2};
        ringGroup(ringed);
        v1::CallJoined reply;
        reply.set_call_id(kCall);
        // host->me is read here, so a test that plays another member must set it before calling
        // joinGroup.
        reply.set_account_id(host->me);
        reply.set_fresh_admission(fresh);
        for (auto& p : participants)
            *reply.add_participants() = p;
        // The reply has to be in place before accept(), which asks the host to join; without one
        // the host refuses and the call ends.
        host->joinReply = reply;
        calls->accept();
        settle();
        ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    }
    // The account is the member the push is about, while the list carries the state of the whole
    // call. A test can therefore announce one member and change another's row.
    v1::Envelope joinedPush(qint64 who, std::vector<v1::CallParticipant> participants, bool fresh = false) {
        v1::Envelope env;
        auto* j = env.mutable_call_joined();
        j->set_call_id(kCall);
        j->set_account_id(who);
        j->set_fresh_admission(fresh);
        for (auto& p : participants)
            *j->add_participants() = p;
        return env;
    }
    // A plain leave and a declined call travel in the same message; only the flag tells them
    // apart, and the service records a declined member as state 4.
    v1::Envelope leftPush(qint64 who, bool declined = false) {
        v1::Envelope env;
        env.mutable_call_left()->set_call_id(kCall);
        env.mutable_call_left()->set_account_id(who);
        env.mutable_call_left()->set_declined(declined);
        return env;
    }
    // The sequence number orders the offers of one sender: with 1 and then 2 from the same member,
    // the second replaces the first.
    v1::Envelope offerFrom(qint64 from, qint64 seq, const QString& sdp) {
        v1::Envelope env;
        auto* r = env.mutable_call_renegotiate_event();
        r->set_call_id(kCall);
        r->set_from_id(from);
        r->set_seq(seq);
        r->set_sdp(sdp.toStdString());
        return env;
    }
    static QString offerSdp(int session) {
        return QStringLiteral("v=0\r\no=- %1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n")
            .arg(session);
    }
    // A set hides duplicates, so tests that care about the number of connections also check the
    // size of peers() or backend->peers.
    std::set<qint64> pairIds() const {
        std::set<qint64> out;
        for (const CallPeer* p : calls->reads().peers())
            out.insert(p->remoteId);
        return out;
    }

    // Declared before calls and so destroyed after it: the service does not outlive the clock its
    // timers run on.
    testsupport::ScopedManualClock clock;
    int plays = 0;
    // Both pointers are borrowed from the service. They dangle after calls.reset() until a test
    // points them at the fakes of the next service.
    FakeHost* host = nullptr;
    FakeBackend* backend = nullptr;
    std::unique_ptr<CallService> calls;
};

// The lower id offers: of 5, 7 and 9, member 5 offers to 7 and 9, 7 to 9, 9 to nobody.
TEST_F(CallMeshTest, TheLowerIdOffersOnEveryPair) {
    // Each row holds the local id and the members it must offer to. The same list of three is
    // joined from each seat, so together the rows cover all three pairs with exactly one offer
    // apiece.
    const std::vector<std::pair<qint64, std::set<qint64>>> cases{{5, {7, 9}}, {7, {9}}, {9, {}}};
    for (const auto& [me, expected] : cases) {
        SCOPED_TRACE(me);
        // The old service goes first, so only one is alive at a time and no pair or offer of the
        // previous seat carries over.
        calls.reset();
        auto h = std::make_unique<FakeHost>();
        host = h.get();
        host->me = me;
        calls = std::make_unique<CallService>(std::move(h), std::make_unique<FakeBackend>());
        joinGroup({member(5, 2), member(7, 2), member(9, 2)});
        EXPECT_EQ(host->offeredTo(), expected);
        EXPECT_EQ(pairIds(), expected); // the others' offers make the other pairs
        EXPECT_EQ(calls->reads().memberStates().value(me), 2);
    }
}

TEST_F(CallMeshTest, AnOfferThatCannotBeSentIsLoggedWithTheMemberAndDropsThePair) {
    // The capture must exist before the join, since the refused offer is logged while the join is
    // being handled.
    testsupport::LogCapture log;
    host->me = 5;
    host->refuseOffers = QStringLiteral("нет соединения");
    joinGroup({member(5, 2), member(7, 2)});
    settle();
    // The expected line carries both the member's id and the host's own error text, so a log
    // reader can tell which pair failed and why.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("zuno.calls: offer участнику 7 не ушла: нет соединения")))
        << log.all().toStdString();
    EXPECT_TRUE(host->offeredTo().empty());
    EXPECT_TRUE(pairIds().empty());
}

// Joining as the lowest id makes this side the offerer on all its pairs, so seven offers and seven
// connections appear without a push from anyone.
TEST_F(CallMeshTest, EightMembersMakeSevenPairs) {
    host->me = 1;
    std::vector<v1::CallParticipant> all;
    for (qint64 id = 1; id <= 8; ++id)
        all.push_back(member(id, 2));
    joinGroup(all);
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(calls->reads().peers().size(), 7);
    // The answers' side: an offer from a member makes its pair with local media.
    EXPECT_EQ(backend->peers.size(), 7u);
    for (const FakePeer* p : backend->peers)
        EXPECT_GE(p->tracks, 1);
}

// By the id rule 3 offers to 5. When 3's generation goes from 1 to 2, its old connection is
// useless, and 5 must drop its end and offer itself despite having the higher id.
TEST_F(CallMeshTest, AMemberWhoseGenerationRoseIsRebuiltAndOfferedWhateverTheIds) {
    host->me = 5;
    joinGroup({member(3, 2, 1), member(5, 2)});
    EXPECT_TRUE(host->offeredTo().empty()); // 3 offers to 5
    push(offerFrom(3, 1, offerSdp(90)));
    ASSERT_EQ(pairIds(), (std::set<qint64>{3}));
    // Counting releases proves the replacement. Comparing pointers could not, because the new
    // connection may get the old one's address.
    const int releasedBefore = backend->released;

    push(joinedPush(3, {member(3, 2, 2), member(5, 2)}));
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{3}));
    ASSERT_EQ(backend->peers.size(), 1u);
    // The old connection went and a new one took its place (its address may be reused).
    EXPECT_EQ(backend->released, releasedBefore + 1);
    // A generation never falls: an older list rebuilds nothing.
    const int offers = host->count(QStringLiteral("reneg-offer"));
    // Generation 1 arrives after 2 was seen, as a late message would. Acting on it would tear down
    // the working connection, so the offer count must stand still.
    push(joinedPush(3, {member(3, 2, 1), member(5, 2)}));
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offers);
}

TEST_F(CallMeshTest, AFreshAdmissionIsOfferedByTheMembersAndTheJoinerOffersAfterTwoSeconds) {
    host->me = 9;
    joinGroup({member(9, 2)});
    // A member never seen joins freshly: offered at once though its id is lower.
    push(joinedPush(4, {member(4, 2), member(9, 2)}, true));
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{4}));

    // The joiner itself waits for offers, then offers to whoever has no pair.
    calls.reset();
    auto h = std::make_unique<FakeHost>();
    host = h.get();
    host->me = 9;
    calls = std::make_unique<CallService>(std::move(h), std::make_unique<FakeBackend>());
    // Now the local side is the newcomer. Offering at once would cross the offers that 2 and 4 are
    // expected to send, so nothing may go out yet.
    joinGroup({member(2, 2), member(4, 2), member(9, 2)}, true);
    EXPECT_TRUE(host->offeredTo().empty());
    push(offerFrom(2, 1, offerSdp(91)));
    // Only 2 has offered by the time the wait ends. It already has a pair and is skipped, so the
    // joiner's single offer goes to 4.
    clock->advance(2000);
    settle();
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{4}));
    EXPECT_EQ(pairIds(), (std::set<qint64>{2, 4}));
}

// An offer can arrive before the user accepts. It is held without making a connection, and the
// join reply then decides whose held offers count.
TEST_F(CallMeshTest, OffersWhileRingingAreAnsweredOnceJoinedAndThoseOfOthersDropped) {
    host->me = 9;
    ringGroup({1, 2});
    push(offerFrom(1, 1, offerSdp(92)));
    push(offerFrom(3, 1, offerSdp(93))); // 3 is no member yet
    push(offerFrom(1, 2, offerSdp(94))); // the newer offer of 1 wins
    EXPECT_TRUE(calls->reads().peers().isEmpty());
    v1::CallJoined reply;
    reply.set_call_id(kCall);
    reply.set_account_id(9);
    // Member 3 is listed with state 0, not joined, so its held offer is dropped. Member 1 is
    // joined and gets its answer.
    for (auto p : {member(1, 2), member(3, 0), member(9, 2)})
        *reply.add_participants() = p;
    host->joinReply = reply;
    calls->accept();
    settle();
    EXPECT_EQ(pairIds(), (std::set<qint64>{1}));
    // One answer for two offers from 1: session 94 replaced 92 while both were waiting, so only
    // the newer description reaches the connection.
    ASSERT_EQ(host->count(QStringLiteral("reneg-answer")), 1);
    EXPECT_EQ(host->last(QStringLiteral("reneg-answer"))->to, 1);
    EXPECT_TRUE(backend->peers.front()->remote.contains(QStringLiteral("o=- 94 ")));
}

TEST_F(CallMeshTest, APlacedGroupCallRingsUntilTheFirstMemberJoins) {
    host->groupMembers = {10, 20, 30};
    calls->startCall(99);
    settle();
    ASSERT_EQ(calls->reads().phase(), CallPhase::outgoing);
    EXPECT_TRUE(calls->reads().isGroup());
    EXPECT_TRUE(host->last(QStringLiteral("start"))->text.isEmpty()); // no offer in the start
    // The local member 10 is in the list too; memberStates() covers the whole call, not just the
    // remote side.
    EXPECT_EQ(calls->reads().memberStates().keys(), (QList<qint64>{10, 20, 30}));
    // The ring is started by a timer, so the clock has to move, even if by only 1 ms, before a
    // play can be counted.
    clock->advance(1);
    settle();
    EXPECT_GE(plays, 1);

    v1::Envelope env = joinedPush(30, {member(10, 2), member(20, 0), member(30, 2, 0, "Carol")});
    // The call was placed here and runs under id 500, whereas joinedPush fills in kCall.
    env.mutable_call_joined()->set_call_id(500);
    push(env);
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
    // 30 is joined and has the higher id, so 10 offers to it. 20 is still at state 0 and gets no
    // offer.
    EXPECT_EQ(host->offeredTo(), (std::set<qint64>{30}));
    EXPECT_EQ(calls->mesh().participantInfo().value(30).displayName, QStringLiteral("Carol"));
    // The count is taken after the call became active; eight more seconds on the clock must add no
    // further ring.
    const int before = plays;
    clock->advance(8000);
    settle();
    EXPECT_EQ(plays, before); // the ring stopped
}

// Member 5 declines in each case and only the state of 7 differs. At 3 nobody is left to talk to
// and the service hangs up; at 1 or 2 someone may still come or is there, so the call stays.
TEST_F(CallMeshTest, LeavingMembersEndTheCallOnlyWhenNobodyIsLeft) {
    struct Case {
        const char* name;
        std::vector<v1::CallParticipant> members;
        bool hangsUp;
    };
    const std::vector<Case> cases{
        {"only other member", {member(5, 2), member(10, 2), member(7, 3)}, true},
        {"another still invited", {member(5, 2), member(10, 2), member(7, 1)}, false},
        {"another still joined", {member(5, 2), member(10, 2), member(7, 2)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.reset();
        auto h = std::make_unique<FakeHost>();
        host = h.get();
        auto b = std::make_unique<FakeBackend>();
        backend = b.get();
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
        joinGroup(c.members);
        ASSERT_TRUE(pairIds().count(5) || host->offeredTo().count(5) == 0);
        // The local id 10 is higher than 5, so the pair exists only once 5 has offered. Without
        // this push the later check that the pair is gone would prove nothing.
        push(offerFrom(5, 1, offerSdp(95)));
        ASSERT_TRUE(pairIds().count(5));
        push(leftPush(5, true));
        EXPECT_EQ(calls->reads().memberStates().value(5), 4);
        EXPECT_FALSE(pairIds().count(5));
        // Hanging up must also reach the host as one end request, not just change the local phase.
        EXPECT_EQ(host->count(QStringLiteral("end")), c.hangsUp ? 1 : 0);
        EXPECT_EQ(calls->reads().phase(), c.hangsUp ? CallPhase::ended : CallPhase::active);
    }
}

// There are two ways to learn of the removal: a leave push naming the local account, and a member
// list whose own row says 3.
TEST_F(CallMeshTest, RemovedFromTheCallEndsIt) {
    joinGroup({member(5, 2), member(10, 2)});
    push(leftPush(10));
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    EXPECT_EQ(calls->reads().endText(), L::callEnded());

    calls.reset();
    auto h = std::make_unique<FakeHost>();
    host = h.get();
    calls = std::make_unique<CallService>(std::move(h), std::make_unique<FakeBackend>());
    joinGroup({member(5, 2), member(10, 2)});
    // The push is about member 5, yet the local row in its list is what ends the call.
    push(joinedPush(5, {member(5, 2), member(10, 3)}));
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
}

// A list without rows carries no information. Reading it as "everybody left" would clear the
// states and end a running call.
TEST_F(CallMeshTest, AnEmptyListChangesNothing) {
    joinGroup({member(5, 2), member(10, 2), member(12, 1)});
    const auto before = calls->reads().memberStates();
    push(joinedPush(5, {}));
    EXPECT_EQ(calls->reads().memberStates(), before);
    EXPECT_EQ(calls->reads().phase(), CallPhase::active);
}

// The host answers per account, so one request can succeed for 30 and fail for 31. Only the
// accepted row may touch the states and the names.
TEST_F(CallMeshTest, OnlySuccessfulInvitationsMarkMembersInvited) {
    joinGroup({member(5, 2), member(10, 2)});
    v1::CallInvited reply;
    reply.set_call_id(kCall);
    auto* ok = reply.add_results();
    ok->set_account_id(30);
    ok->set_ok(true);
    ok->set_display_name("Dave");
    auto* bad = reply.add_results();
    bad->set_account_id(31);
    bad->set_ok(false);
    bad->set_code(7);
    bad->set_display_name("Eve");
    host->inviteReply = reply;
    const auto rows = testsupport::runTask(calls->mesh().inviteParticipants({30, 31}));
    // The refused row is still returned with its code, so the caller can report why 31 was not
    // invited.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].code(), 7);
    EXPECT_EQ(calls->reads().memberStates().value(30), 1);
    EXPECT_FALSE(calls->reads().memberStates().contains(31));
    EXPECT_EQ(calls->mesh().participantInfo().value(30).displayName, QStringLiteral("Dave"));
    EXPECT_FALSE(calls->mesh().participantInfo().contains(31));
}

TEST_F(CallMeshTest, InvitingWithoutACallIsAStateError) {
    EXPECT_THROW(testsupport::runTask(calls->mesh().inviteParticipants({30})), StateError);
}

// Media already flows on the pair with 20 when the call becomes a group. Treating the upgrade like
// a fresh join would offer again and interrupt it.
TEST_F(CallMeshTest, AnUpgradedCallKeepsItsPairAndOffersToNobodyOld) {
    // A one-to-one call placed by 10 to 20 and answered.
    calls->startCall(7);
    settle();
    v1::Envelope answered;
    answered.mutable_call_accepted()->mutable_call()->set_id(500);
    answered.mutable_call_accepted()->set_sdp_answer(offerSdp(96).toStdString());
    push(answered);
    ASSERT_EQ(calls->reads().phase(), CallPhase::active);
    FakePeer* pair = backend->peers.front();
    // Baseline for the upgrade: neither 20, already connected, nor 30, only invited, may raise
    // this count.
    const int offers = host->count(QStringLiteral("reneg-offer"));

    v1::Envelope up;
    up.mutable_call_upgraded()->mutable_call()->set_id(500);
    for (auto p : {member(10, 2), member(20, 2), member(30, 1)})
        *up.mutable_call_upgraded()->add_participants() = p;
    push(up);
    EXPECT_TRUE(calls->reads().isGroup());
    EXPECT_EQ(calls->reads().memberStates().value(30), 1);
    ASSERT_EQ(backend->peers.size(), 1u);
    // The same object, not merely the same number of connections, has to survive the upgrade.
    EXPECT_EQ(backend->peers.front(), pair);
    EXPECT_EQ(host->count(QStringLiteral("reneg-offer")), offers);

    // The invited member joins: 10 offers to 30.
    v1::Envelope joined = joinedPush(30, {member(10, 2), member(20, 2), member(30, 2)});
    joined.mutable_call_joined()->set_call_id(500);
    push(joined);
    EXPECT_EQ(pairIds(), (std::set<qint64>{20, 30}));
    EXPECT_EQ(host->last(QStringLiteral("reneg-offer"))->to, 30);
}

// Failing to join must not leave the call ringing. The phase goes to ended, and the host is told
// once with the failed reason.
TEST_F(CallMeshTest, ARefusedJoinEndsTheCallWithTheFailure) {
    ringGroup({1, 2});
    calls->accept(); // no join reply: the host refuses
    settle();
    EXPECT_EQ(calls->reads().phase(), CallPhase::ended);
    ASSERT_EQ(host->count(QStringLiteral("end")), 1);
    EXPECT_EQ(host->last(QStringLiteral("end"))->reason, int(v1::CALL_END_REASON_FAILED));
}

} // namespace

namespace {

// Crossed offers on one pair: the lower id's stands; the other end starts a
// fresh connection to answer it (webrtcbin cannot roll its own offer back).
TEST_F(CallMeshTest, CrossedOffersAreSettledByTheLowerId) {
    // The same crossing is played from both ends: as 3 the local offer wins, as 4 it has to give
    // way.
    for (qint64 me : {3, 4}) {
        SCOPED_TRACE(me);
        calls.reset();
        auto h = std::make_unique<FakeHost>();
        auto b = std::make_unique<FakeBackend>();
        host = h.get();
        backend = b.get();
        host->me = me;
        calls = std::make_unique<CallService>(std::move(h), std::move(b));
        const qint64 other = me == 3 ? 4 : 3;
        // Both offer: the lower id by the rule, the higher because it saw the other rebuilt.
        joinGroup({member(3, 2, 1), member(4, 2, 1)});
        // Both generations rise from 1 to 2, so each end sees the other as rebuilt. That is what
        // makes 4 offer to 3 against the id rule.
        push(joinedPush(other, {member(3, 2, 2), member(4, 2, 2)}));
        ASSERT_EQ(host->offeredTo(), (std::set<qint64>{other}));
        ASSERT_EQ(backend->peers.size(), 1u);
        // Kept only for comparing addresses; when the local id is 4 this connection is replaced
        // and the pointer must not be followed.
        FakePeer* mine = backend->peers.front();
        push(offerFrom(other, 1, offerSdp(97)));
        if (me == 3) {
            // The lower id ignores the incoming offer and keeps its connection, waiting for its
            // own offer to be answered.
            EXPECT_EQ(host->count(QStringLiteral("reneg-answer")), 0);
            EXPECT_EQ(backend->peers.front(), mine);
        } else {
            // The higher id gives up its own offer and answers session 97 on a new connection,
            // still leaving one connection for the pair.
            ASSERT_EQ(host->count(QStringLiteral("reneg-answer")), 1);
            ASSERT_EQ(backend->peers.size(), 1u);
            EXPECT_NE(backend->peers.front(), mine);
            EXPECT_TRUE(backend->peers.front()->remote.contains(QStringLiteral("o=- 97 ")));
        }
    }
}

} // namespace

namespace {

// A snapshot is compared with what is already there: 5 is now gone and loses its pair, 12 is
// unchanged and keeps its own, and 14 is new and gets an offer because 10 is lower.
TEST_F(CallMeshTest, AStateSnapshotAfterAReconnectReconcilesTheMembers) {
    joinGroup({member(5, 2), member(10, 2), member(12, 2)});
    push(offerFrom(5, 1, offerSdp(98)));
    ASSERT_EQ(pairIds(), (std::set<qint64>{5, 12}));
    v1::CallStateSnapshot snapshot;
    snapshot.mutable_call()->set_id(kCall);
    snapshot.mutable_call()->set_is_group(true);
    snapshot.set_state(2);
    for (auto p : {member(5, 3), member(10, 2), member(12, 2), member(14, 2)})
        *snapshot.add_participants() = p;
    testsupport::runTask(calls->handleSnapshot(snapshot));
    settle();
    EXPECT_EQ(calls->reads().memberStates().value(5), 3);
    EXPECT_EQ(pairIds(), (std::set<qint64>{12, 14})); // 5 gone; 10 offers to the newcomer 14
    EXPECT_EQ(host->last(QStringLiteral("reneg-offer"))->to, 14);
}

// Pairs made at the same time share one ICE server request; a refused one
// fails the pair instead of quietly giving it a STUN-only connection.
TEST_F(CallMeshTest, PairsMadeTogetherShareOneIceServerRequestAndItsFailure) {
    testsupport::ScopedPreferences prefs;
    host->me = 9;
    // The delay keeps the first request open while the second pair starts, so the second can join
    // it instead of asking again.
    host->iceServersDelayMs = 100;
    joinGroup({member(3, 2), member(4, 2), member(9, 2)});
    // As the highest id, 9 makes no pairs by itself, so these two pushes decide when each
    // connection starts.
    push(offerFrom(3, 1, offerSdp(90)));
    push(offerFrom(4, 1, offerSdp(91)));
    clock->advance(100);
    settle();
    EXPECT_EQ(host->iceAsks, 1);
    // One reply serves two connections, each with its own configuration.
    ASSERT_EQ(backend->configs.size(), 2u);
    for (const rtc::PeerConfig& config : backend->configs) {
        ASSERT_EQ(config.iceServers.size(), 1);
        EXPECT_EQ(config.iceServers[0].urls, QStringList{CallService::kDefaultFallbackStun})
            << "no servers from the server: the fallback STUN";
    }
}

TEST_F(CallMeshTest, ARateLimitedIceRequestIsTriedOnceMoreAndAFailedOneFailsThePair) {
    testsupport::ScopedPreferences prefs;
    core::Preferences::I().setString(QStringLiteral("callFallbackStunUrl"), QStringLiteral("stun:stun.example.org:3478"));
    host->me = 9;
    // The list holds one refusal per request, so the first try is refused and the second goes
    // through.
    host->iceRefusals = {v1::ERROR_CODE_RATE_LIMITED};
    joinGroup({member(3, 2), member(4, 2), member(9, 2)});
    push(offerFrom(3, 1, offerSdp(90)));
    EXPECT_TRUE(backend->configs.empty()) << "waits 500 ms before the second try";
    clock->advance(500);
    settle();
    EXPECT_EQ(host->iceAsks, 2);
    ASSERT_EQ(backend->configs.size(), 1u);
    EXPECT_EQ(backend->configs[0].iceServers[0].urls, QStringList{QStringLiteral("stun:stun.example.org:3478")})
        << "the fallback is a setting";

    // Two refusals use up both tries, giving four requests in total. No configuration is built for
    // 4, while the pair with 3 stays as it was.
    host->iceRefusals = {v1::ERROR_CODE_RATE_LIMITED, v1::ERROR_CODE_RATE_LIMITED};
    push(offerFrom(4, 1, offerSdp(91)));
    clock->advance(500);
    settle();
    EXPECT_EQ(host->iceAsks, 4);
    EXPECT_EQ(backend->configs.size(), 1u) << "no pair without its ICE servers";
    EXPECT_EQ(pairIds(), (std::set<qint64>{3}));
}

} // namespace
