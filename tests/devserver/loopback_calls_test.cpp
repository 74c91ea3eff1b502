// One-to-one calls relayed between two accounts by the development server.
#include "devserver/loopback_group_calls.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"

#include "loopback_fixture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
using B = v1::Envelope;

// Tests name a client by its index, which is the order of the client() calls: the first one made
// is 0. The same index picks its log in `pushes`.
class CallRelayTest : public devservertest::ListeningClientsFixture {
protected:
    // The first push of the kind the client at `index` heard, waiting for it.
    const B* heard(size_t index, B::BodyCase kind, int nth = 0) {
        // Stays null if the wait runs out, so callers assert the result before they read it. It
        // points into the client's log, not to a copy, and reading takes nothing out: the same
        // push can be asked for again.
        const B* found = nullptr;
        waitUntil([&] {
            // Every poll scans the log from its start, so the count has to begin again too.
            int seen = 0;
            for (const auto& p : *pushes[index])
                if (p.body_case() == kind && seen++ == nth) {
                    // `nth` counts from 0 among pushes of this kind only. With nth = 1 the first
                    // match compares 0 with 1 and goes on, and the second compares 1 with 1 and is
                    // taken.
                    found = &p;
                    return true;
                }
            return false;
        });
        return found;
    }
};

TEST_F(CallRelayTest, TheCalleeRingsAnswersAndTheSignalsGoBothWaysUntilTheEnd) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    // Cat has an account and a connection but is not in the chat, so she stands for any outsider
    // to the call.
    person("cat");
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    // The order of these three calls fixes the indexes used below: Ann is 0, Bob is 1 and Cat is
    // 2.
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    ZunoConnection& catClient = client("cat");

    const v1::CallStarted started = runTask(annClient.callStart(chat, QStringLiteral("offer-sdp"), QStringLiteral("i-ann")));
    const qint64 id = started.call().id();
    // The request names only the chat; the server works out the callee as its other member.
    EXPECT_EQ(started.call().callee_id(), bob);
    const B* ringing = heard(1, B::kCallRinging);
    ASSERT_TRUE(ringing);
    EXPECT_EQ(ringing->call_ringing().call().id(), id);
    EXPECT_EQ(ringing->call_ringing().call().caller_id(), ann);
    EXPECT_EQ(ringing->call_ringing().sdp_offer(), "offer-sdp");

    // Only the call's parties signal in it, and only to each other.
    EXPECT_EQ(refusal(catClient.callIce(id, QStringLiteral("c"), bob)), v1::ERROR_CODE_NOT_FOUND);
    // The code tells who was refused. An outsider gets "not found", as if there were no such call,
    // while a party that addresses somebody else gets "forbidden".
    EXPECT_EQ(refusal(catClient.callAccept(id, QStringLiteral("x"), QStringLiteral("i-cat"))), v1::ERROR_CODE_NOT_FOUND);
    EXPECT_EQ(refusal(annClient.callIce(id, QStringLiteral("c"), ann + bob + 7)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusal(annClient.callAccept(id, QStringLiteral("x"), QStringLiteral("i-ann"))), v1::ERROR_CODE_CONFLICT)
        << "the caller cannot answer its own call";

    // Sent before Bob answers: candidates are relayed while the call still rings.
    runTask(annClient.callIce(id, QStringLiteral("cand-ann"), bob));
    const B* ice = heard(1, B::kCallIceEvent);
    ASSERT_TRUE(ice);
    EXPECT_EQ(ice->call_ice_event().from_id(), ann);
    EXPECT_EQ(ice->call_ice_event().candidate(), "cand-ann");

    runTask(bobClient.callAccept(id, QStringLiteral("answer-sdp"), QStringLiteral("i-bob")));
    const B* accepted = heard(0, B::kCallAccepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->call_accepted().sdp_answer(), "answer-sdp");
    // The side that answered is told as well, and the push carries the answering installation's
    // id, so a device can compare it with its own.
    const B* elsewhere = heard(1, B::kCallAnsweredOnDevice);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->call_answered_on_device().installation_id(), "i-bob");

    // Of the four flags only the last is set, and it reaches Ann as video_on.
    runTask(bobClient.callMediaState(id, false, false, false, true, v1::CallVideoPolicy()));
    const B* media = heard(0, B::kCallMediaStateEvent);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->call_media_state_event().from_id(), bob);
    EXPECT_FALSE(media->call_media_state_event().mic_on());
    EXPECT_TRUE(media->call_media_state_event().video_on());

    runTask(annClient.callRenegotiate(id, QStringLiteral("re-offer"), false, bob));
    runTask(annClient.callRenegotiate(id, QStringLiteral("re-offer-2"), false, bob));
    // Takes the second offer, so the seq of 2 shows that the server numbers them in the order they
    // were sent.
    const B* second = heard(1, B::kCallRenegotiateEvent, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->call_renegotiate_event().seq(), 2);
    EXPECT_EQ(second->call_renegotiate_event().sdp(), "re-offer-2");

    // A reconnecting side reads the call and what was sent to it.
    const v1::CallStateSnapshot snapshot = runTask(bobClient.callState(id));
    // The state numbers these tests meet are 1 for a ringing call, 2 for an answered one and 3 for
    // an ended one.
    EXPECT_EQ(snapshot.state(), 2);
    EXPECT_EQ(snapshot.sdp_offer(), "offer-sdp");
    EXPECT_EQ(snapshot.accepted_installation(), "i-bob");
    // The three signals are Ann's candidate and her two offers. Bob's own media state is not among
    // them, and neither are the requests that were refused.
    ASSERT_EQ(snapshot.signals_size(), 3);
    EXPECT_EQ(snapshot.signals(0).ice().candidate(), "cand-ann");

    runTask(bobClient.callEnd(id));
    for (size_t side : {0u, 1u}) {
        const B* ended = heard(side, B::kCallEnded);
        ASSERT_TRUE(ended) << side;
        EXPECT_EQ(ended->call_ended().reason(), v1::CALL_END_REASON_HUNG_UP) << side;
    }
    // Ending an ended call succeeds and changes nothing, while signalling in it is a conflict. Its
    // state can still be read afterwards.
    runTask(annClient.callEnd(id)); // hanging up together is no error
    EXPECT_EQ(refusal(annClient.callIce(id, QStringLiteral("late"), bob)), v1::ERROR_CODE_CONFLICT);
    EXPECT_EQ(runTask(annClient.callState(id)).state(), 3);
    // One entry for each side, although callEnd() was called twice.
    ASSERT_EQ(service.callHistory(ann).size(), 1);
    ASSERT_EQ(service.callHistory(bob).size(), 1);
    EXPECT_EQ(service.callHistory(bob)[0].reason(), v1::CALL_END_REASON_HUNG_UP);
}

TEST_F(CallRelayTest, EndReasonsFollowWhoEndsARingingCallAndABusyCalleeEndsItAtOnce) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 annBob = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 catBob = service.addChat(v1::CHAT_TYPE_PRIVATE, {cat, bob});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Team"));
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    ZunoConnection& catClient = client("cat");

    // Nobody has answered yet, so the reason depends on who ends the call: the callee ending it
    // declines, and the caller ending it cancels.
    const qint64 first = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    runTask(bobClient.callEnd(first));
    ASSERT_TRUE(heard(0, B::kCallEnded));
    EXPECT_EQ(heard(0, B::kCallEnded)->call_ended().reason(), v1::CALL_END_REASON_DECLINED);

    const qint64 second = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    runTask(annClient.callEnd(second));
    // Bob's log still holds the end of the first call at position 0. Asking without the 1 would
    // find that one and read "declined" again.
    ASSERT_TRUE(heard(1, B::kCallEnded, 1));
    EXPECT_EQ(heard(1, B::kCallEnded, 1)->call_ended().reason(), v1::CALL_END_REASON_CANCELLED);

    // Left ringing on purpose: it keeps both Ann and Bob engaged for the checks that follow.
    const qint64 third = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    EXPECT_EQ(devservertest::refusalOf(annClient.callStart(annBob, QStringLiteral("o"), {})), v1::ERROR_CODE_CONFLICT)
        << "one call at a time";
    EXPECT_EQ(devservertest::refusalOf(annClient.callStart(group, QString(), {})), v1::ERROR_CODE_CONFLICT)
        << "a group call neither";
    // A busy callee is no refusal. Cat's request succeeds and gives her a call id, and the end
    // with its reason follows as a push. Ann, who is in a call herself, was refused outright.
    const qint64 busy = runTask(catClient.callStart(catBob, QStringLiteral("o"), {})).call().id();
    const B* ended = heard(2, B::kCallEnded);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->call_ended().call().id(), busy);
    EXPECT_EQ(ended->call_ended().reason(), v1::CALL_END_REASON_BUSY);
    EXPECT_EQ(runTask(annClient.callState(third)).state(), 1) << "the first call rings on";
}

// The clock before the service, so that the calls' times are the test's to move.
struct ManualClockFirst {
    // As a member of a base class, the clock can be built before another base's members, which a
    // field of the test class itself could not be.
    testsupport::ScopedManualClock clock;
};

// Bases are built from left to right, so the order here matters. With the two swapped, the fixture
// and its service would come up before the manual clock.
class CallHistoryFilingTest : public ManualClockFirst, public devservertest::ListeningClientsFixture {};

TEST_F(CallHistoryFilingTest, EachCallIsFiledAsItWentForBothSides) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 annBob = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Team"));
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    client("cat");
    // The history lists the newest call first. With no calls value(0) gives an empty record, so a
    // missing entry fails the comparisons instead of reading past the end.
    const auto newest = [&](qint64 account) { return service.callHistory(account).value(0); };

    // Placed as audio, as every client places it; the camera went on during the talk.
    const qint64 video = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    runTask(bobClient.callAccept(video, QStringLiteral("a"), QStringLiteral("i-bob")));
    // The last flag turns the camera on. One party showing video at some time in the talk is
    // enough for the call to be filed as video for both.
    runTask(bobClient.callMediaState(video, true, false, false, true, v1::CallVideoPolicy()));
    // No time passes between placing and answering the call, so these 30 seconds are the whole of
    // it.
    clock->advance(30'000);
    runTask(annClient.callEnd(video));
    for (qint64 side : {ann, bob}) {
        EXPECT_EQ(newest(side).type(), v1::CALL_TYPE_VIDEO) << side;
        EXPECT_EQ(newest(side).duration_ms(), 30'000) << side;
    }

    // Rung out: the caller's client gives up at the ring limit; the call was missed, not cancelled.
    const qint64 rungOut = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    // The caller ends this call exactly as she ends the next one, and only the time spent ringing
    // differs: 45 seconds is filed as missed, 5 seconds as cancelled.
    clock->advance(45'000);
    runTask(annClient.callEnd(rungOut));
    for (qint64 side : {ann, bob}) {
        EXPECT_EQ(newest(side).call_id(), newest(ann).call_id());
        EXPECT_EQ(newest(side).reason(), v1::CALL_END_REASON_MISSED) << side;
        // Nobody turned a camera on this time, so the video of the previous call must not carry
        // over.
        EXPECT_EQ(newest(side).type(), v1::CALL_TYPE_AUDIO) << side;
    }
    // Given up on early it was cancelled.
    const qint64 early = runTask(annClient.callStart(annBob, QStringLiteral("o"), {})).call().id();
    clock->advance(5'000);
    runTask(annClient.callEnd(early));
    EXPECT_EQ(newest(bob).reason(), v1::CALL_END_REASON_CANCELLED);

    // A group call's time runs from the second member's joining to its end.
    const qint64 groupCall = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"))).call().id();
    // Ann waits alone for 4 seconds and then talks with Bob for 20. Counting from the start of the
    // call would give 24'000 instead of 20'000.
    clock->advance(4'000);
    runTask(bobClient.callJoin(groupCall, QStringLiteral("i-bob")));
    clock->advance(20'000);
    runTask(bobClient.callEnd(groupCall));
    runTask(annClient.callEnd(groupCall));
    // Cat never joined, yet her history gets the call too, with the same duration as for those who
    // talked.
    for (qint64 side : {ann, bob, cat}) {
        EXPECT_TRUE(newest(side).is_group()) << side;
        EXPECT_EQ(newest(side).duration_ms(), 20'000) << side;
    }
}

// Makes the participants easy to look up by account. The states seen in these tests are 0 for
// still rung, 2 for joined, 3 for left or never answered and 4 for declined. Looking up an account
// that is not in the list with at() throws and so fails the test.
std::map<qint64, std::pair<int, qint64>> statesOf(const google::protobuf::RepeatedPtrField<v1::CallParticipant>& list) {
    std::map<qint64, std::pair<int, qint64>> out; // state, mesh generation
    for (const auto& p : list)
        out[p.account_id()] = {p.state(), p.mesh_generation()};
    return out;
}

TEST_F(CallRelayTest, AGroupCallRingsEveryMemberAndRelaysOnlyBetweenJoinedOnes) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 dan = person("dan");
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat, dan}, QStringLiteral("Team"));
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    ZunoConnection& catClient = client("cat");
    ZunoConnection& danClient = client("dan");

    const v1::Call call = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"))).call();
    const qint64 id = call.id();
    EXPECT_TRUE(call.is_group());
    // The caller is counted too: Ann and the three members she rings.
    EXPECT_EQ(call.participants_size(), 4);
    for (size_t side : {1u, 2u, 3u}) {
        const B* ringing = heard(side, B::kCallRinging);
        ASSERT_TRUE(ringing) << side;
        EXPECT_TRUE(ringing->call_ringing().call().is_group());
    }

    const v1::CallJoined bobIn = runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));
    EXPECT_EQ(bobIn.account_id(), bob);
    const auto states = statesOf(bobIn.participants());
    EXPECT_EQ(states.at(ann), std::make_pair(2, qint64(1)));
    // Ann joined by starting the call and Bob by answering it. Both are in for the first time, so
    // both are at generation 1.
    EXPECT_EQ(states.at(bob), std::make_pair(2, qint64(1)));
    EXPECT_EQ(states.at(cat).first, 0);
    // The participants come in the order in which the members were given to the chat, which puts
    // Bob second.
    EXPECT_EQ(bobIn.participants(1).username(), "bob");
    const B* annHeard = heard(0, B::kCallJoined);
    ASSERT_TRUE(annHeard);
    EXPECT_EQ(annHeard->call_joined().account_id(), bob);
    // Bob is in already, so a second join is refused and does not raise his generation.
    EXPECT_EQ(devservertest::refusalOf(bobClient.callJoin(id, QStringLiteral("i-bob"))), v1::ERROR_CODE_CONFLICT);

    runTask(catClient.callJoin(id, QStringLiteral("i-cat")));
    // Bob is not sent his own join, so the first one in his log is Cat's.
    ASSERT_TRUE(heard(1, B::kCallJoined));
    // Signals go between joined members only.
    runTask(annClient.callRenegotiate(id, QStringLiteral("offer-to-cat"), false, cat));
    const B* offer = heard(2, B::kCallRenegotiateEvent);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->call_renegotiate_event().from_id(), ann);
    EXPECT_EQ(refusal(annClient.callIce(id, QStringLiteral("c"), dan)), v1::ERROR_CODE_FORBIDDEN);
    // Dan is still being rung. He can neither be sent a signal nor send one, though he is a
    // participant; hence "forbidden" and not "not found".
    EXPECT_EQ(refusal(danClient.callIce(id, QStringLiteral("c"), ann)), v1::ERROR_CODE_FORBIDDEN);
    runTask(bobClient.callMediaState(id, false, false, false, true, v1::CallVideoPolicy()));
    // A media state names no addressee: it goes to the other joined members, here Ann and Cat.
    for (size_t side : {0u, 2u}) {
        const B* media = heard(side, B::kCallMediaStateEvent);
        ASSERT_TRUE(media) << side;
        EXPECT_EQ(media->call_media_state_event().from_id(), bob);
    }

    runTask(danClient.callEnd(id)); // still ringing: declines
    const B* declined = heard(0, B::kCallLeft);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->call_left().account_id(), dan);
    EXPECT_TRUE(declined->call_left().declined());

    // Leaving and joining again raises the member's mesh generation.
    runTask(bobClient.callEnd(id));
    // The second departure in Cat's log, as Dan's declining was the first.
    const B* left = heard(2, B::kCallLeft, 1);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->call_left().account_id(), bob);
    EXPECT_FALSE(left->call_left().declined());
    const v1::CallJoined again = runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));
    // The new number tells the others that Bob's earlier connections are over and that he has to
    // be connected to afresh. Ann and Cat, who stayed, are not affected.
    EXPECT_EQ(statesOf(again.participants()).at(bob), std::make_pair(2, qint64(2)));
    const v1::CallStateSnapshot snapshot = runTask(catClient.callState(id));
    EXPECT_EQ(snapshot.state(), 2);
    EXPECT_EQ(statesOf(snapshot.participants()).at(dan).first, 4);

    // With Ann and then Bob gone, only Cat is in and nobody is being rung. The call ends without a
    // request from her.
    runTask(annClient.callEnd(id));
    runTask(bobClient.callEnd(id));
    const B* ended = heard(2, B::kCallEnded);
    ASSERT_TRUE(ended) << "the last member alone ends the call";
    EXPECT_EQ(ended->call_ended().call().id(), id);
    EXPECT_EQ(runTask(annClient.callState(id)).state(), 3);
    ASSERT_EQ(service.callHistory(cat).size(), 1);
    EXPECT_TRUE(service.callHistory(cat)[0].is_group());
    EXPECT_EQ(service.callHistory(cat)[0].chat_title(), "Team");
}

// The ring limit runs on the server's clock.
class GroupRingLimitTest : public ManualClockFirst, public CallRelayTest {};

// A member who never answers is let go at the ring limit, and the call's members
// hear it; the caller left alone with nobody rung ends the call.
TEST_F(GroupRingLimitTest, AnUnansweredMemberLeavesAtTheRingLimit) {
    // Runs the same steps twice on one service. In the first round Cat alone fails to answer, in
    // the second both she and Bob do.
    for (const bool someoneAnswers : {true, false}) {
        SCOPED_TRACE(someoneAnswers ? "bob answers" : "nobody answers");
        // Both lists are emptied together because heard() finds a client by its position. In the
        // second round Ann has to be 0 and Bob 1 again.
        clients.clear();
        pushes.clear();
        // The accounts of the first round stay in the service, so the second round needs names of
        // its own: "anna" and "bobb" instead of "anna" and "boba" would clash, hence one letter
        // per round.
        const QString tag = someoneAnswers ? QStringLiteral("a") : QStringLiteral("b");
        const qint64 ann = person(("ann" + tag).toLatin1().constData());
        const qint64 bob = person(("bob" + tag).toLatin1().constData());
        const qint64 cat = person(("cat" + tag).toLatin1().constData());
        const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Team"));
        ZunoConnection& annClient = client(("ann" + tag).toLatin1().constData());
        ZunoConnection& bobClient = client(("bob" + tag).toLatin1().constData());
        const qint64 id = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"))).call().id();
        ASSERT_TRUE(heard(1, B::kCallRinging));
        if (someoneAnswers)
            runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));
        // Stops one second short of the limit and then goes the last second, so that a limit set
        // too early fails as surely as one that never comes.
        clock->advance(testsupport::relayedcall::ringMs - 1000);
        EXPECT_EQ(statesOf(runTask(annClient.callState(id)).participants()).at(cat).first, 0) << "still rung";
        clock->advance(1000);
        const B* gone = heard(0, B::kCallLeft);
        ASSERT_TRUE(gone);
        EXPECT_FALSE(gone->call_left().declined());
        const v1::CallStateSnapshot after = runTask(annClient.callState(id));
        // State 3, not the 4 of a member who declined: Cat let it ring, and the push above says
        // the same with declined() being false.
        EXPECT_EQ(statesOf(after.participants()).at(cat).first, 3);
        if (someoneAnswers) {
            EXPECT_EQ(after.state(), 2) << "the two who answered go on";
            ASSERT_TRUE(heard(1, B::kCallLeft));
            // Bob's leaving puts Ann alone in the call with nobody left to ring, which ends it.
            // The check after the branches relies on that.
            runTask(bobClient.callEnd(id));
        } else {
            EXPECT_EQ(statesOf(after.participants()).at(bob).first, 3);
            EXPECT_EQ(after.state(), 3) << "the caller alone with nobody rung";
            // Nobody ever joined Ann, so the end is filed as missed, though no client asked for
            // it.
            const B* ended = heard(0, B::kCallEnded);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->call_ended().reason(), v1::CALL_END_REASON_MISSED);
        }
        EXPECT_EQ(runTask(annClient.callState(id)).state(), 3);
    }
}

TEST_F(CallRelayTest, AnInvitationUpgradesAOneToOneCall) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    ZunoConnection& catClient = client("cat");
    const qint64 id = runTask(annClient.callStart(chat, QStringLiteral("o"), {})).call().id();
    // While the call is ringing Ann is a party to it but may not invite yet. The same request
    // works once Bob has accepted.
    EXPECT_EQ(devservertest::refusalOf(annClient.callInvite(id, {cat})), v1::ERROR_CODE_FORBIDDEN) << "not before it is answered";
    runTask(bobClient.callAccept(id, QStringLiteral("a"), QStringLiteral("i-bob")));

    // The second id belongs to no account. The request as a whole still succeeds and reports on
    // each invited person in the order given, so one bad id does not keep Cat out.
    const v1::CallInvited invited = runTask(annClient.callInvite(id, {cat, 987654}));
    ASSERT_EQ(invited.results_size(), 2);
    EXPECT_TRUE(invited.results(0).ok());
    EXPECT_EQ(invited.results(0).username(), "cat");
    EXPECT_FALSE(invited.results(1).ok());
    EXPECT_EQ(invited.results(1).code(), v1::ERROR_CODE_NOT_FOUND);
    // Both parties are told, also the one who asked. Each finds itself already joined in the new
    // list, so neither has to join again.
    for (size_t side : {0u, 1u}) {
        const B* up = heard(side, B::kCallUpgraded);
        ASSERT_TRUE(up) << side;
        EXPECT_TRUE(up->call_upgraded().call().is_group());
        EXPECT_EQ(statesOf(up->call_upgraded().participants()).at(side == 0 ? ann : bob).first, 2);
    }
    ASSERT_TRUE(heard(1, B::kCallInvited));
    // Cat is rung as for any group call and joins with callJoin(), not with callAccept().
    const B* ringing = heard(2, B::kCallRinging);
    ASSERT_TRUE(ringing);
    EXPECT_TRUE(ringing->call_ringing().call().is_group());

    runTask(catClient.callJoin(id, QStringLiteral("i-cat")));
    ASSERT_TRUE(heard(0, B::kCallJoined));
    ASSERT_TRUE(heard(1, B::kCallJoined));
    runTask(bobClient.callRenegotiate(id, QStringLiteral("offer"), false, cat));
    ASSERT_TRUE(heard(2, B::kCallRenegotiateEvent));
    // Before the upgrade this would have ended the call for both. Now it takes Bob out alone, and
    // Ann and Cat go on until one of them leaves.
    runTask(bobClient.callEnd(id));
    EXPECT_EQ(runTask(annClient.callState(id)).state(), 2) << "two are still talking";
    runTask(annClient.callEnd(id));
    ASSERT_TRUE(heard(2, B::kCallEnded));
}

// Whoever is no longer in the chat is no longer in its call: they hear that
// they left, and nothing is relayed to them after.
TEST_F(CallRelayTest, AMemberOutOfTheChatIsOutOfItsCallAndADeletedChatsCallEnds) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    client("cat");
    const qint64 bobCat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, cat});
    // Matches the call and the person instead of a position, because the logs grow over all the
    // rounds below and an earlier round's departure must not count.
    auto leftHeard = [&](size_t side, qint64 callId, qint64 who) {
        return waitUntil([&] {
            for (const auto& p : *pushes[side])
                if (p.has_call_left() && p.call_left().call_id() == callId && p.call_left().account_id() == who)
                    return true;
            return false;
        });
    };
    struct Case {
        const char* name;
        // Holds the request back until its round: the task is made only when `out` is called with
        // that round's group.
        std::function<QCoro::Task<>(qint64 group)> out;
    };
    const Case cases[] = {
        {"the owner removes him", [&](qint64 group) { return annClient.removeMember(group, bob); }},
        {"the owner bans him", [&](qint64 group) { return annClient.setGroupBan(group, bob, true); }},
        {"he leaves the group", [&](qint64 group) { return bobClient.leaveGroup(group); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a new group, since the one before has lost Bob.
        const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann}, QStringLiteral("Team"));
        service.addMember(group, bob);
        service.addMember(group, cat);
        const qint64 id = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"))).call().id();
        runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));

        runTask(c.out(group));
        EXPECT_TRUE(leftHeard(1, id, bob)) << "his own client ends his part";
        EXPECT_TRUE(leftHeard(0, id, bob));
        const v1::CallStateSnapshot snapshot = runTask(annClient.callState(id));
        EXPECT_EQ(snapshot.state(), 2) << "Ann still waits for Cat";
        EXPECT_EQ(statesOf(snapshot.participants()).at(bob).first, 3);
        EXPECT_EQ(refusal(annClient.callIce(id, QStringLiteral("c"), bob)), v1::ERROR_CODE_FORBIDDEN);
        // A person can be in one call at a time, so this start would be a conflict if Bob were
        // still counted in the group's call.
        const qint64 other = runTask(bobClient.callStart(bobCat, QStringLiteral("o"), {})).call().id();
        runTask(bobClient.callEnd(other)); // he was free for another call
        // Frees Ann for the next round, whose callStart() would be refused while she is still in
        // this call.
        runTask(annClient.callEnd(id));
    }

    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann}, QStringLiteral("Gone"));
    service.addMember(group, bob);
    const qint64 id = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"))).call().id();
    runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));
    runTask(annClient.deleteGroup(group));
    // Nobody ended this call by request: deleting the group did. The call's id is compared because
    // the calls to Cat in the rounds above left ends of their own in Bob's log.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& p : *pushes[1])
            if (p.has_call_ended() && p.call_ended().call().id() == id)
                return true;
        return false;
    }));
    EXPECT_EQ(runTask(annClient.callState(id)).state(), 3);
}

// A conference is the running group call: its preview counts the call's
// members, and an admission joins the call's mesh as an answered ring does.
TEST_F(CallRelayTest, AnAdmissionLandsTheNewcomerInTheRunningCallsMesh) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 dan = person("dan");
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Team"));
    service.setConferenceAdmission(true);
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    ZunoConnection& catClient = client("cat");
    ZunoConnection& danClient = client("dan");

    // Limits the ringing to Bob, so Cat, though a member of the chat, is not a participant. That
    // leaves her free to come in by admission below.
    const QList<qint64> chosen{bob};
    const v1::Call call = runTask(annClient.callStart(group, QString(), QStringLiteral("i-ann"), chosen)).call();
    const qint64 id = call.id();
    EXPECT_EQ(call.participants_size(), 2) << "only the chosen member is rung";
    ASSERT_TRUE(heard(1, B::kCallRinging));
    // Cat may look at the conference without having been rung. The count covers those who are in,
    // not those being rung: 1 now, 2 once Bob joins and 3 after her admission.
    EXPECT_EQ(runTask(catClient.activeConference(group))->occupied(), 1) << "bob, still rung, is not in yet";
    runTask(bobClient.callJoin(id, QStringLiteral("i-bob")));
    EXPECT_EQ(devservertest::refusalOf(catClient.callStart(group, QString(), QStringLiteral("i-cat"))),
              v1::ERROR_CODE_CONFLICT)
        << "one group call at a time in a chat";

    const std::optional<v1::ConferencePreview> running = runTask(catClient.activeConference(group));
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->call().id(), id);
    EXPECT_EQ(running->call().participants_size(), 2);
    EXPECT_EQ(running->occupied(), 2);
    EXPECT_EQ(running->capacity(), 8);
    EXPECT_EQ(running->title(), "Team");
    // Cat is unknown to the call so far and is answered like an outsider. After she has been in
    // and removed, the same request gives "forbidden" instead.
    EXPECT_EQ(refusal(catClient.callIce(id, QStringLiteral("c"), ann)), v1::ERROR_CODE_NOT_FOUND)
        << "not a member before the admission";

    // No link token is needed, because Cat belongs to the group.
    const v1::CallJoined catIn = runTask(catClient.admitConference(id, QStringLiteral("i-cat"), std::nullopt));
    EXPECT_TRUE(catIn.fresh_admission());
    EXPECT_EQ(statesOf(catIn.participants()).at(cat), std::make_pair(2, qint64(1)));
    for (size_t side : {0u, 1u}) {
        // Ann heard Bob's join before, so Cat's is the second in her log. Bob was not sent his
        // own, so for him it is the first.
        const B* joined = heard(side, B::kCallJoined, side == 0 ? 1 : 0);
        ASSERT_TRUE(joined) << side;
        EXPECT_EQ(joined->call_joined().account_id(), cat);
        EXPECT_TRUE(joined->call_joined().fresh_admission());
    }
    runTask(catClient.callIce(id, QStringLiteral("c"), ann));
    const B* ice = heard(0, B::kCallIceEvent);
    ASSERT_TRUE(ice);
    EXPECT_EQ(ice->call_ice_event().from_id(), cat);
    EXPECT_EQ(runTask(annClient.activeConference(group))->occupied(), 3);

    // The organizer removes cat: cat hears it and is out of the mesh.
    runTask(annClient.kickConferenceMember(id, cat));
    const B* removed = heard(2, B::kCallLeft);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->call_left().account_id(), cat);
    EXPECT_EQ(refusal(catClient.callIce(id, QStringLiteral("c"), ann)), v1::ERROR_CODE_FORBIDDEN);

    // Someone outside the chat comes in by the link.
    const v1::ConferenceLink link = runTask(annClient.createConferenceLink(id));
    const QString token = QString::fromStdString(link.token());
    // Dan is not in the group, so he has to bring the token. Once admitted he signals to the
    // others like any joined member.
    const v1::CallJoined danIn = runTask(danClient.admitConference(id, QStringLiteral("i-dan"), token));
    EXPECT_EQ(statesOf(danIn.participants()).at(dan).first, 2);
    runTask(danClient.callRenegotiate(id, QStringLiteral("offer"), false, bob));

    // Cat was removed before, so these three are all who are left. Dan is alone once Ann and Bob
    // are out, and his own request is accepted even if the call is over by then.
    runTask(annClient.callEnd(id));
    runTask(bobClient.callEnd(id));
    runTask(danClient.callEnd(id));
    EXPECT_FALSE(runTask(catClient.activeConference(group)).has_value());
    // The refusal's text is checked along with its code, which is why the exception is caught
    // here. A preview that succeeds reaches ADD_FAILURE and fails the test.
    try {
        runTask(danClient.previewConferenceLink(token));
        ADD_FAILURE() << "an ended call's link still shows it";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_NOT_FOUND);
        EXPECT_EQ(e.message(), u"звонок завершён"_qs) << "the link says the call is over";
    }
    // Having taken part is enough for an entry in the history, even for someone who is not in the
    // chat.
    EXPECT_EQ(service.callHistory(dan).size(), 1);
}

} // namespace
