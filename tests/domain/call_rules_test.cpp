/*
 * Checks the rules that answer a ringing notification, apply a peer's media state, build the
 * user's own video policy, and judge participants, renegotiations, expiry and invite results. Most
 * inputs are protobuf messages built from table rows, and several tables store __LINE__ so that a
 * failure names its row. Call and participant states are mostly written as raw integers. Rows
 * stand alone except in the media state test, where one peer is carried from step to step and the
 * order matters.
 */
#include "domain/call_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::calls;
using P = v1::CallVideoPolicy;

namespace {
// Sets nothing but the id and the state, and takes the state as a plain integer, so tests can also
// pass values such as 0 that the rules must not count as ringing, joined or gone.
v1::CallParticipant member(qint64 id, qint32 state) {
    v1::CallParticipant p;
    p.set_account_id(id);
    p.set_state(state);
    return p;
}
} // namespace

// In a one-to-one call the answer comes from the call state and the callee id; in a group it comes
// from the user's own participant entry, except that call state 3 stops the ringing even while
// that entry still says 1. An empty optional means the snapshot gives no ground for an answer,
// which differs from stop.
TEST(CallRules, RingingNotificationTable) {
    const qint64 me = 7, callId = 50;
    const QString here = u"inst-here"_qs;
    struct Row {
        bool group;
        qint64 calleeId;
        qint32 callState;
        std::optional<qint32> myState; // group: the user's entry, nullopt when not listed
        std::string accepted;
        qint64 askedCallId;
        QString installation;
        std::optional<RingingAnswer> answer;
        int line;
    };
    // In state 2 the accepting installation decides: the same name gives acceptedHere, another
    // name gives stop. If either side of that comparison is empty there is no answer, so an
    // unknown installation is never taken for a different one.
    const Row rows[] = {
        {false, me, 1, {}, "", callId, here, RingingAnswer::keep, __LINE__},
        {false, me, 3, {}, "", callId, here, RingingAnswer::stop, __LINE__},
        {false, me, 2, {}, "inst-here", callId, here, RingingAnswer::acceptedHere, __LINE__},
        {false, me, 2, {}, "inst-other", callId, here, RingingAnswer::stop, __LINE__},
        {false, me, 2, {}, "", callId, here, std::nullopt, __LINE__},
        {false, me, 2, {}, "inst-here", callId, QString(), std::nullopt, __LINE__},
        {false, 8, 1, {}, "", callId, here, std::nullopt, __LINE__}, // not the callee
        {false, me, 1, {}, "", 51, here, std::nullopt, __LINE__},     // another call
        {false, me, 1, {}, "", 0, here, std::nullopt, __LINE__},
        {false, me, 0, {}, "", callId, here, std::nullopt, __LINE__},
        {true, 0, 2, {}, "", callId, here, std::nullopt, __LINE__},   // not a member
        {true, 0, 3, 1, "", callId, here, RingingAnswer::stop, __LINE__},
        {true, 0, 2, 3, "", callId, here, RingingAnswer::stop, __LINE__},
        {true, 0, 2, 4, "", callId, here, RingingAnswer::stop, __LINE__},
        {true, 0, 2, 1, "", callId, here, RingingAnswer::keep, __LINE__},
        {true, 0, 2, 2, "inst-here", callId, here, RingingAnswer::acceptedHere, __LINE__},
        {true, 0, 2, 2, "inst-other", callId, here, RingingAnswer::stop, __LINE__},
        {true, 0, 2, 2, "", callId, here, std::nullopt, __LINE__},
        {true, 0, 2, 0, "inst-here", callId, here, std::nullopt, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::CallStateSnapshot snapshot;
        snapshot.mutable_call()->set_id(callId);
        snapshot.mutable_call()->set_is_group(row.group);
        snapshot.mutable_call()->set_callee_id(row.calleeId);
        snapshot.set_state(row.callState);
        snapshot.set_accepted_installation(row.accepted);
        *snapshot.add_participants() = member(9, participant::joined);
        // Account 9 is already in the snapshot as joined. A group row without an own entry
        // therefore shows that somebody else's state is not mistaken for the user's.
        if (row.myState)
            *snapshot.add_participants() = member(me, *row.myState);
        EXPECT_EQ(ringingAnswer(snapshot, row.askedCallId, me, row.installation), row.answer);
    }
    // Callee id and own id are both 0 here, so a bare comparison would make the user the callee,
    // and state 1 would then answer keep. An own id of 0 has to be ruled out first.
    v1::CallStateSnapshot snapshot;
    snapshot.mutable_call()->set_id(callId);
    snapshot.mutable_call()->set_callee_id(0);
    snapshot.set_state(1);
    EXPECT_EQ(ringingAnswer(snapshot, callId, 0, here), std::nullopt); // no own account
}

TEST(CallRules, MediaStateApplication) {
    struct Step {
        bool video, screen, mic, speaking;
        // An empty optional stands for a message without a policy. The send and receive fields
        // further down are what the peer must hold after the step, not what the message carries.
        std::optional<std::tuple<P::Mode, P::Mode, quint32>> policy; // send, receive, revision
        VideoSource source;
        P::Mode send, receive;
        int line;
    };
    // With video and screen both on, as in the second step, the screen wins over the camera.
    // Revision 2 from the first step is the mark for the later ones: 1 is older and dropped, while
    // 2 is equal and accepted.
    const Step steps[] = {
        {true, false, true, false, std::tuple{P::AUTO, P::VOICE_SCREEN, 2u}, VideoSource::camera, P::AUTO,
         P::VOICE_SCREEN, __LINE__},
        // No policy: flags change, wishes stay.
        {true, true, false, false, std::nullopt, VideoSource::screen, P::AUTO, P::VOICE_SCREEN, __LINE__},
        // An older revision is ignored.
        {false, false, true, true, std::tuple{P::AUDIO_ONLY, P::AUDIO_ONLY, 1u}, VideoSource::off, P::AUTO,
         P::VOICE_SCREEN, __LINE__},
        // The same revision applies again.
        {false, false, true, true, std::tuple{P::AUDIO_ONLY, P::AUTO, 2u}, VideoSource::off, P::AUDIO_ONLY, P::AUTO,
         __LINE__},
    };
    // Lives outside the loop on purpose: the kept wishes and the last revision have to survive
    // from one step to the next.
    PeerMedia peer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        v1::CallMediaState state;
        state.set_video_on(step.video);
        state.set_screen_on(step.screen);
        state.set_mic_on(step.mic);
        state.set_speaking(step.speaking);
        // Calling mutable_video_policy() creates the field, so it must stay inside this condition;
        // otherwise the step without a policy would send a default one.
        if (step.policy) {
            auto* policy = state.mutable_video_policy();
            policy->set_send(std::get<0>(*step.policy));
            policy->set_receive(std::get<1>(*step.policy));
            policy->set_revision(std::get<2>(*step.policy));
        }
        // The flags are applied even when the policy is refused: the third step turns the source
        // off and the microphone on, yet send and receive stay AUTO and VOICE_SCREEN.
        applyMediaState(peer, state);
        EXPECT_EQ(peer.source, step.source);
        EXPECT_EQ(peer.micOn, step.mic);
        EXPECT_EQ(peer.speaking, step.speaking);
        EXPECT_EQ(peer.send, step.send);
        EXPECT_EQ(peer.receive, step.receive);
    }
}

// Video to a peer is paused when there is no source, or when the own send mode, the peer's receive
// mode or the peer's first flag rules that source out. VOICE_SCREEN and the first flag hold back
// only the camera, so a shared screen still goes through; AUDIO_ONLY holds back the screen too.
TEST(CallRules, OwnVideoPolicy) {
    struct Row {
        OwnVideo own;
        PeerLink peer;
        bool paused, voiceScreenFrom;
        int line;
    };
    // The last three rows cover the other direction. Voice and screen is asked of a peer when the
    // own receive mode is VOICE_SCREEN, or when the peer's second flag is set under AUTO. Under
    // AUDIO_ONLY that flag changes nothing, so the list stays empty.
    const Row rows[] = {
        {{P::AUTO, P::AUTO, 1, VideoSource::camera}, {5, false, false, P::AUTO}, false, false, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::off}, {5, false, false, P::AUTO}, true, false, __LINE__},
        {{P::AUDIO_ONLY, P::AUTO, 1, VideoSource::screen}, {5, false, false, P::AUTO}, true, false, __LINE__},
        {{P::VOICE_SCREEN, P::AUTO, 1, VideoSource::camera}, {5, false, false, P::AUTO}, true, false, __LINE__},
        {{P::VOICE_SCREEN, P::AUTO, 1, VideoSource::screen}, {5, false, false, P::AUTO}, false, false, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::camera}, {5, true, false, P::AUTO}, true, false, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::screen}, {5, true, false, P::AUTO}, false, false, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::camera}, {5, false, false, P::VOICE_SCREEN}, true, false, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::screen}, {5, false, false, P::AUDIO_ONLY}, true, false, __LINE__},
        {{P::AUTO, P::VOICE_SCREEN, 1, VideoSource::camera}, {5, false, false, P::AUTO}, false, true, __LINE__},
        {{P::AUTO, P::AUTO, 1, VideoSource::camera}, {5, false, true, P::AUTO}, false, true, __LINE__},
        {{P::AUTO, P::AUDIO_ONLY, 1, VideoSource::camera}, {5, false, true, P::AUTO}, false, false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // One peer is passed per call, so each list holds no entry or one, and comparing its size
        // with 1 gives the expected yes or no.
        const v1::CallVideoPolicy policy = videoPolicyFor(row.own, {row.peer});
        EXPECT_EQ(policy.send(), row.own.send);
        EXPECT_EQ(policy.receive(), row.own.receive);
        EXPECT_EQ(policy.revision(), row.own.revision);
        EXPECT_EQ(policy.paused_video_for_size() == 1, row.paused);
        EXPECT_EQ(policy.voice_screen_from_size() == 1, row.voiceScreenFrom);
    }
}

TEST(CallRules, ParticipantsAndSignals) {
    v1::CallLeft left;
    EXPECT_EQ(stateAfterLeft(left), participant::left);
    left.set_declined(true);
    EXPECT_EQ(stateAfterLeft(left), participant::declined);

    // The own entry, 7, is skipped, and of the others states 3 and 4 count as gone while 0 and 1
    // do not. A list with nobody else in it gives false, so a call that has only its own member is
    // not taken for one that everybody left.
    EXPECT_TRUE(everyoneElseGone({member(7, 2), member(8, 3), member(9, 4)}, 7));
    EXPECT_FALSE(everyoneElseGone({member(7, 2), member(8, 3), member(9, 1)}, 7));
    EXPECT_FALSE(everyoneElseGone({member(7, 2), member(8, 0)}, 7));
    EXPECT_FALSE(everyoneElseGone({member(7, 2)}, 7));
    EXPECT_FALSE(ownPartEnded(2));
    EXPECT_TRUE(ownPartEnded(3));

    // The limit lies between 7 and 8: the larger number is the first for which only chosen members
    // are rung.
    EXPECT_FALSE(ringsChosenMembers(7));
    EXPECT_TRUE(ringsChosenMembers(8));

    // A revision must be greater than the last one seen to count as new; 4 after 4 is stale. With
    // none seen yet, even 1 is accepted.
    EXPECT_FALSE(isStaleRenegotiation(1, std::nullopt));
    EXPECT_TRUE(isStaleRenegotiation(4, 4));
    EXPECT_TRUE(isStaleRenegotiation(3, 4));
    EXPECT_FALSE(isStaleRenegotiation(5, 4));

    // An expiry of 0 means no expiry, not a moment long past. Otherwise one second before the
    // present has expired and one second after has not.
    EXPECT_FALSE(ringingExpired(0, 1767268800));
    EXPECT_TRUE(ringingExpired(1767268799, 1767268800));
    EXPECT_FALSE(ringingExpired(1767268801, 1767268800));
}

TEST(CallRules, InviteOutcomes) {
    struct Row {
        bool ok;
        int code;
        std::optional<InviteFailure> failure;
    };
    // The ok flag is looked at before the code: code 0 gives no failure with it and tryAgain
    // without it. Code 9, which has no outcome of its own, falls back to tryAgain too.
    const Row rows[] = {
        {true, 0, {}},
        {false, 3, InviteFailure::cannotBeCalled},
        {false, 4, InviteFailure::noSuchUser},
        {false, 5, InviteFailure::busyOnAnotherCall},
        {false, 9, InviteFailure::tryAgain},
        {false, 0, InviteFailure::tryAgain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        v1::CallInviteStatus status;
        status.set_ok(row.ok);
        status.set_code(row.code);
        EXPECT_EQ(inviteFailureOf(status), row.failure);
    }
}
