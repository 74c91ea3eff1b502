/*
 * Call decisions as pure functions over server messages and the client's own view of a call.
 * Peers' media states are folded into PeerMedia, whose receive wish has its counterpart in
 * PeerLink, from which the own policy is computed. Other functions judge whether a call, a ring or
 * a renegotiation still counts. Participant and call states are plain numbers, and some rules rest
 * on their order. Where a snapshot does not settle the matter, the answer is nullopt and not a
 * guess.
 */
#include "domain/call_rules.h"

#include "zuno/v1/envelope.pb.h"

#include <algorithm>

namespace zuno::calls {

qint32 stateAfterLeft(const v1::CallLeft& left) {
    return left.declined() ? participant::declined : participant::left;
}

bool everyoneElseGone(const QList<v1::CallParticipant>& participants, qint64 ownAccountId) {
    bool anyOther = false;
    for (const v1::CallParticipant& p : participants) {
        if (p.account_id() == ownAccountId)
            continue;
        anyOther = true;
        // An invited member who has not answered still counts as present, as does one in an
        // unknown state.
        if (p.state() != participant::left && p.state() != participant::declined)
            return false;
    }
    // A list that is empty or names just the user gives false, so a call is not taken as deserted
    // before others are listed.
    return anyOther;
}

bool ownPartEnded(qint32 ownState) {
    // Rests on left (3) and declined (4) being numbered above joined (2). A new state above 2
    // would count as ended too.
    return ownState > participant::joined;
}

bool ringsChosenMembers(int otherMembers) {
    return otherMembers >= choiceFromOtherMembers;
}

bool isStaleRenegotiation(qint64 seq, std::optional<qint64> lastApplied) {
    // An equal seq is a repeat and is stale as well. With nothing applied yet, no seq is stale.
    return lastApplied && seq <= *lastApplied;
}

bool ringingExpired(qint64 expiresAtUnix, qint64 nowUnix) {
    // The limit's own second still rings: expiry 100 is over from 101 on.
    return expiresAtUnix != 0 && expiresAtUnix < nowUnix;
}

void applyMediaState(PeerMedia& peer, const v1::CallMediaState& state) {
    // The screen wins when both flags are on, as one source is kept per peer.
    peer.source = state.screen_on() ? VideoSource::screen
                  : state.video_on() ? VideoSource::camera
                                     : VideoSource::off;
    peer.micOn = state.mic_on();
    peer.speaking = state.speaking();
    if (!state.has_video_policy())
        return;
    const v1::CallVideoPolicy& policy = state.video_policy();
    // An older revision arriving late must not undo a newer wish. An equal one is applied again.
    // The flags above have been taken in either case.
    if (peer.policyRevision && policy.revision() < *peer.policyRevision)
        return;
    peer.send = policy.send();
    peer.receive = policy.receive();
    peer.policyRevision = policy.revision();
}

namespace {
// Auto behaves as voice-and-screen on a limited connection.
Mode effective(Mode choice, bool limited) {
    // The limit changes AUTO alone; an explicit choice passes through as it is.
    return choice == v1::CallVideoPolicy::AUTO && limited ? v1::CallVideoPolicy::VOICE_SCREEN : choice;
}
bool excludes(Mode mode, VideoSource source) {
    return mode == v1::CallVideoPolicy::AUDIO_ONLY
           || (mode == v1::CallVideoPolicy::VOICE_SCREEN && source == VideoSource::camera);
}
} // namespace

// Expects the connected peers only, and derives both per-peer lists anew on each call, so a peer
// whose connection recovers drops out of them.
v1::CallVideoPolicy videoPolicyFor(const OwnVideo& own, const std::vector<PeerLink>& connected) {
    v1::CallVideoPolicy policy;
    policy.set_send(own.send);
    policy.set_receive(own.receive);
    policy.set_revision(own.revision);
    for (const PeerLink& peer : connected) {
        // Sending to a peer pauses if either side's wish rules out the current source. With a
        // camera, AUTO on both sides and a limited outgoing link, AUTO acts as VOICE_SCREEN and
        // the peer is paused; with a screen source it is not.
        const bool paused = own.source == VideoSource::off
                            || excludes(effective(own.send, peer.outgoingLimited), own.source)
                            || excludes(effective(peer.peerReceive, peer.outgoingLimited), own.source);
        if (paused)
            policy.add_paused_video_for(peer.accountId);
        // This concerns the incoming direction and does not depend on the own source. An
        // AUDIO_ONLY wish adds no entry here, as the receive field already carries it.
        if (effective(own.receive, peer.incomingLimited) == v1::CallVideoPolicy::VOICE_SCREEN)
            policy.add_voice_screen_from(peer.accountId);
    }
    return policy;
}

std::optional<RingingAnswer> ringingAnswer(const v1::CallStateSnapshot& snapshot, qint64 notificationCallId,
                                           qint64 ownAccountId, const QString& installationId) {
    // A snapshot of another call must not stop or keep this notification, and unset ids read as 0,
    // so they are refused before the comparison can match.
    if (notificationCallId <= 0 || ownAccountId <= 0 || snapshot.call().id() != notificationCallId)
        return std::nullopt;
    const v1::Call& call = snapshot.call();
    const QString accepted = QString::fromStdString(snapshot.accepted_installation());
    // Tells whether this installation or another one took the call. If either id is empty the two
    // cannot be told apart, so the result is undecided.
    const auto acceptedWhere = [&]() -> std::optional<RingingAnswer> {
        if (accepted.isEmpty() || installationId.isEmpty())
            return std::nullopt;
        return accepted == installationId ? RingingAnswer::acceptedHere : RingingAnswer::stop;
    };

    if (call.is_group()) {
        const auto& all = snapshot.participants();
        const auto me = std::find_if(all.begin(), all.end(),
                                     [&](const v1::CallParticipant& p) { return p.account_id() == ownAccountId; });
        if (me == all.end())
            return std::nullopt;
        // Tested before the invited state, because a member who never answered may still be listed
        // as invited in a call that has ended.
        if (snapshot.state() == call_state::ended || me->state() == participant::left
            || me->state() == participant::declined)
            return RingingAnswer::stop;
        if (me->state() == participant::invited)
            return RingingAnswer::keep;
        if (me->state() == participant::joined)
            return acceptedWhere();
        return std::nullopt;
    }

    // Outside a group the participants are not read, and just the callee's ringing is judged; the
    // caller gets no decision.
    if (call.callee_id() != ownAccountId)
        return std::nullopt;
    switch (snapshot.state()) {
    case call_state::ringing:
        return RingingAnswer::keep;
    case call_state::ended:
        return RingingAnswer::stop;
    case call_state::running:
        return acceptedWhere();
    default:
        return std::nullopt;
    }
}

std::optional<InviteFailure> inviteFailureOf(const v1::CallInviteStatus& status) {
    // The code is read only for a failed invite. Codes not listed below fall back to tryAgain.
    if (status.ok())
        return std::nullopt;
    switch (status.code()) {
    case v1::ERROR_CODE_FORBIDDEN:
        return InviteFailure::cannotBeCalled;
    case v1::ERROR_CODE_NOT_FOUND:
        return InviteFailure::noSuchUser;
    case v1::ERROR_CODE_CONFLICT:
        return InviteFailure::busyOnAnotherCall;
    default:
        return InviteFailure::tryAgain;
    }
}

} // namespace zuno::calls
