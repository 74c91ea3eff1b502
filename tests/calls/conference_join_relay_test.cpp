// Joining a running group call one was not rung for, through the development
// server: the caller rings only the member she chose, a third member opens the
// call's link and joins, and every pair of the three gets negotiated (on the
// fake adapter). The link of a call that has ended says so.
#include "fake_call_env.h"

#include "calls/call_ringtone.h"
#include "calls/conference_errors.h"
#include "protocol/connection.h"
#include "session/session.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// One signed-in account with its own call service on the fake adapter. The service's host is made
// from a reference to the session, so calls must go before session; the order of the members gives
// that, and close follows it.
struct Member {
    std::unique_ptr<ZunoSession> session;
    std::unique_ptr<CallService> calls;
    FakeBackend* backend = nullptr;
    qint64 id = 0;

    void open(std::unique_ptr<ZunoSession> s, qint64 accountId, QString installation) {
        session = std::move(s);
        id = accountId;
        auto b = std::make_unique<FakeBackend>();
        backend = b.get();
        calls = std::make_unique<CallService>(
            makeSessionCallHost(*session,
                                [installation](qint64) -> QCoro::Task<QString> {
                                    QString id = installation; // a capture given to co_return is moved out
                                    co_return id;
                                }),
            std::move(b));
        session->setCallEvents(calls.get());
    }
    // A negotiated pair with `other`: both descriptions applied.
    bool pairedWith(qint64 other) const {
        // A pair that has just been made is Stable too, so a remote description is also required.
        // On the fake, the answering end turns Stable as soon as the offer is applied, which is
        // why the tests ask both ends.
        for (const CallPeer* p : calls->reads().peers())
            if (p->remoteId == other && p->pc && !p->pc->remoteDescription().isEmpty() &&
                p->pc->signalingState() == rtc::SignalingState::Stable)
                return true;
        return false;
    }
    ZunoConnection& connection() const { return *session->connection(); }
    // Does nothing when no session was opened or after an earlier close. The session must forget
    // the service before the service is destroyed, and the service goes before the session that
    // its host refers to.
    void close() {
        if (!session)
            return;
        session->setCallEvents(nullptr);
        calls.reset();
        session->dispose();
        session.reset();
    }
};

class ConferenceJoinRelayTest : public ::testing::Test {
protected:
    ConferenceJoinRelayTest() {
        CallRingtone::setPlayer([](const QByteArray&) {});
        env.service.setConferenceAdmission(true);
        const qint64 annId = env.addPerson("ann", "Ann");
        const qint64 bobId = env.addPerson("bob", "Bob");
        const qint64 catId = env.addPerson("cat", "Cat");
        group = env.service.addChat(v1::CHAT_TYPE_GROUP, {annId, bobId, catId}, QStringLiteral("Hike"));
        env.signIn("ann");
        // The session is moved out of env before the next sign-in, so that three accounts are
        // signed in to the one env.service.
        ann.open(std::move(env.session), annId, QStringLiteral("i-ann"));
        env.signIn("bob");
        bob.open(std::move(env.session), bobId, QStringLiteral("i-bob"));
        env.signIn("cat");
        cat.open(std::move(env.session), catId, QStringLiteral("i-cat"));
        // A call is started by chat id, so each session must have the group before a test begins.
        // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
        // constructor does not allow.
        for (Member* m : {&ann, &bob, &cat})
            EXPECT_TRUE(waitUntil([&] { return m->session->chatOf(group) != nullptr; }));
    }
    ~ConferenceJoinRelayTest() override {
        // Closed here, while env still exists, since plain destruction of a Member would neither
        // unregister the service nor dispose of the session.
        for (Member* m : {&cat, &bob, &ann})
            m->close();
        CallRingtone::setPlayer(nullptr);
    }
    // The refusal texts are compared in English, so the locale is set before the other members are
    // built.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::SignedInEnv env;
    Member ann, bob, cat;
    qint64 group = 0;
};

TEST_F(ConferenceJoinRelayTest, AMemberWhoWasNotRungJoinsByTheLinkAndEveryPairConnects) {
    runTask(ann.calls->startCall(group, QList<qint64>{bob.id}));
    ASSERT_TRUE(ann.calls->reads().callId().has_value());
    const qint64 callId = *ann.calls->reads().callId();
    ASSERT_TRUE(waitUntil([&] { return bob.calls->reads().phase() == CallPhase::incoming; }));
    runTask(bob.calls->accept());
    ASSERT_TRUE(waitUntil([&] { return ann.pairedWith(bob.id) && bob.pairedWith(ann.id); }));
    EXPECT_EQ(ann.calls->reads().phase(), CallPhase::active);
    EXPECT_EQ(cat.calls->reads().phase(), CallPhase::idle) << "the one not chosen does not ring";

    // The call is the chat's conference: its preview shows who is in it.
    const std::optional<v1::ConferencePreview> running = runTask(cat.connection().activeConference(group));
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->call().id(), callId);
    // Ann and Bob are in; Cat belongs to the chat but takes no seat yet.
    EXPECT_EQ(running->occupied(), 2);
    EXPECT_EQ(running->title(), "Hike");

    const v1::ConferenceLink link = runTask(ann.connection().createConferenceLink(callId));
    const QString token = QString::fromStdString(link.token());
    const v1::ConferencePreview byLink = runTask(cat.connection().previewConferenceLink(token));
    runTask(cat.calls->enterConference(byLink, token));
    EXPECT_EQ(cat.calls->reads().phase(), CallPhase::active);
    EXPECT_EQ(cat.calls->reads().memberStates().value(ann.id), 2);
    EXPECT_EQ(cat.calls->reads().memberStates().value(bob.id), 2);
    // Two new pairs, ann with cat and bob with cat, each checked from both ends.
    ASSERT_TRUE(waitUntil([&] {
        return ann.pairedWith(cat.id) && cat.pairedWith(ann.id) && bob.pairedWith(cat.id) && cat.pairedWith(bob.id);
    })) << "the members offer to the newcomer";
    EXPECT_TRUE(ann.pairedWith(bob.id)) << "the pair of the first two stays";
    EXPECT_EQ(ann.calls->reads().memberStates().value(cat.id), 2);
    EXPECT_EQ(runTask(ann.connection().activeConference(group))->occupied(), 3);
    const v1::CallStateSnapshot snapshot = runTask(bob.connection().callState(callId));
    for (const v1::CallParticipant& p : snapshot.participants())
        if (p.account_id() == cat.id)
            EXPECT_EQ(p.mesh_generation(), 1) << "the admission raised cat's mesh generation";

    // Entering the call one is in only brings its screen back.
    try {
        // byLink was read before cat came in, yet the call bob is in must be recognised and
        // nothing thrown.
        runTask(bob.calls->enterConference(byLink, token));
    } catch (...) {
        ADD_FAILURE() << "entering the running call only brings it back";
    }

    // When the call ends its link says so.
    runTask(ann.calls->hangUp());
    runTask(bob.calls->hangUp());
    // Cat never hangs up: her call has to leave the active phase once the other two are gone.
    ASSERT_TRUE(waitUntil([&] { return cat.calls->reads().phase() != CallPhase::active; }));
    EXPECT_FALSE(runTask(cat.connection().activeConference(group)).has_value());
    try {
        // The preview has to throw; the failure line after it is reached only when it does not.
        runTask(cat.connection().previewConferenceLink(token));
        ADD_FAILURE() << "the link of an ended call still shows it";
    } catch (const std::exception& e) {
        EXPECT_EQ(conferenceRefusalText(e, true), u"The call has already ended"_qs);
    }
}

TEST_F(ConferenceJoinRelayTest, AFullCallOrARevokedLinkKeepsTheJoinerOut) {
    runTask(ann.calls->startCall(group, QList<qint64>{bob.id}));
    const qint64 callId = *ann.calls->reads().callId();
    const v1::ConferenceLink link = runTask(ann.connection().createConferenceLink(callId));
    const QString token = QString::fromStdString(link.token());
    const v1::ConferencePreview byLink = runTask(cat.connection().previewConferenceLink(token));
    // The link is revoked after the preview was read, so the joiner holds a good preview with a
    // dead token and the refusal has to come from the admission.
    runTask(ann.connection().revokeConferenceLink(callId));
    try {
        runTask(cat.calls->enterConference(byLink, token));
        ADD_FAILURE() << "a revoked link admitted";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"The call link has expired"_qs);
    }
    // The refused attempt must be cleared away first, so that the next one does not start while
    // cat still counts as in a call.
    ASSERT_TRUE(waitUntil([&] { return !cat.calls->reads().inCall(); }));

    // Six more seats are held: the call is full.
    v1::ConferencePreview crowded = byLink;
    // The list is cleared before ann and bob are added so that neither appears twice; with them in
    // two seats and six more held, 8 of 8 are occupied.
    crowded.mutable_call()->clear_participants();
    crowded.mutable_call()->add_participants(ann.id);
    crowded.mutable_call()->add_participants(bob.id);
    crowded.set_occupied(8);
    crowded.set_capacity(8);
    env.service.setActiveConference(group, crowded);
    try {
        runTask(cat.calls->enterConference(crowded, {}));
        ADD_FAILURE() << "a full call admitted";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"Conference is full"_qs);
    }
}

} // namespace
