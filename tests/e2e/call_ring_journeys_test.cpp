// Ringing journeys with real clients and the GStreamer test media: a group
// call's ring that nobody answers runs out, and a call pressed during another
// is refused in words that say why.
#include "journey_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace e2etest;

class CallRingJourneys : public JourneyFixture {};

// Carol's client is gone: her ring in Alice's group call ends at the ring
// limit and her tile goes on both sides; once Bob leaves too, Alice has nobody
// in the call or rung, and her call ends.
TEST_F(CallRingJourneys, AGroupMemberWhoNeverAnswersIsLetGoAtTheRingLimit) {
    E2eClient& alice = startClient(QStringLiteral("alice"), testMedia());
    E2eClient& bob = startClient(QStringLiteral("bob"), testMedia());
    E2eClient& carol = startClient(QStringLiteral("carol"), testMedia());
    signUp(alice, QStringLiteral("alice"));
    signUp(bob, QStringLiteral("bob"));
    signUp(carol, QStringLiteral("carol"));
    createGroup(alice, QStringLiteral("Weekend hikers"), {QStringLiteral("bob"), QStringLiteral("carol")});
    carol.stop();
    QString carolId;
    storedStateWhen([&](const QJsonObject&) { return !(carolId = storedAccountId(QStringLiteral("carol"))).isEmpty(); },
                    "carol's account");
    const QString carolTile = QStringLiteral("call-tile-") + carolId;

    alice.click(QStringLiteral("chatCallButton"));
    alice.waitFor(QStringLiteral("callScreen"));
    // Bob's ring counts Alice, who is in the call, and names her.
    bob.waitFor(QStringLiteral("callIncoming"), {}, kWaitMs);
    EXPECT_EQ(bob.waitFor(QStringLiteral("callParticipants"), QStringLiteral("alice")), QStringLiteral("1 · alice"));
    bob.click(QStringLiteral("callAccept"));
    waitTalking(alice);
    waitTalking(bob);
    alice.waitFor(carolTile);
    bob.waitFor(carolTile);

    alice.waitGone(carolTile, {}, kWaitMs);
    bob.waitGone(carolTile, {}, kWaitMs);
    waitTalking(alice);

    bob.click(QStringLiteral("callEnd"));
    bob.waitGone(QStringLiteral("callEnd"));
    alice.waitGone(QStringLiteral("callEnd"), {}, kWaitMs);
}

// In a call, Alice goes back to the chat and presses call again: the snack bar
// says she is already in a call, and the call goes on.
TEST_F(CallRingJourneys, PressingCallDuringACallSaysAlreadyInACall) {
    auto [alice, bob] = twoInAChat(QStringLiteral("Calling you now"), testMedia(), testMedia());
    callAndAnswer(*alice, {bob});

    alice->click(QStringLiteral("callMinimize"));
    alice->waitGone(QStringLiteral("callScreen"));
    alice->click(QStringLiteral("chatCallButton"));
    alice->find(QStringLiteral("already in a call"));
    alice->waitTextGone(QStringLiteral("The service is temporarily unavailable"));
    waitTalking(*bob);

    bob->click(QStringLiteral("callEnd"));
    bob->waitGone(QStringLiteral("callEnd"));
}

} // namespace
