#pragma once

#include "zuno/v1/calls.pb.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zuno::calls {

using Mode = v1::CallVideoPolicy::Mode;

// `CallParticipant.state`.
namespace participant {
inline constexpr qint32 unknown = 0;
inline constexpr qint32 invited = 1;
inline constexpr qint32 joined = 2; // only joined members take part in the mesh
inline constexpr qint32 left = 3;
inline constexpr qint32 declined = 4;
} // namespace participant

// `CallStateSnapshot.state`.
namespace call_state {
inline constexpr qint32 ringing = 1;
inline constexpr qint32 running = 2;
inline constexpr qint32 ended = 3;
} // namespace call_state

// A `CallLeft` push marks its account left, or declined.
qint32 stateAfterLeft(const v1::CallLeft& left);
// The user hangs up once every other member has left or declined.
bool everyoneElseGone(const QList<v1::CallParticipant>& participants, qint64 ownAccountId);
// Above joined, the user's part in the call is over.
bool ownPartEnded(qint32 ownState);

// A group call rings chosen members only when the group has 8 or more other
// members, and then at most 7 of them.
inline constexpr int choiceFromOtherMembers = 8;
inline constexpr int maxChosenParticipants = 7;
bool ringsChosenMembers(int otherMembers);

// A renegotiation whose seq is not above the last one applied for that
// participant is stale.
bool isStaleRenegotiation(qint64 seq, std::optional<qint64> lastApplied);
// A held-back ringing push is dropped once its limit has passed; 0 is no limit.
bool ringingExpired(qint64 expiresAtUnix, qint64 nowUnix);

// What the client knows of another participant's media.
enum class VideoSource { off, camera, screen };
struct PeerMedia {
    VideoSource source = VideoSource::off;
    bool micOn = false;
    bool speaking = false;
    Mode send = v1::CallVideoPolicy::AUTO;
    Mode receive = v1::CallVideoPolicy::AUTO;
    std::optional<quint32> policyRevision; // the last one applied
};
// Flags are taken as they are; the video wishes only from a present policy whose
// revision is at least the last one applied.
void applyMediaState(PeerMedia& peer, const v1::CallMediaState& state);

// Filling the sender's own policy each time it publishes its media state.
struct PeerLink {
    qint64 accountId = 0;
    bool outgoingLimited = false; // the pair's connection towards the peer is limited now
    bool incomingLimited = false;
    Mode peerReceive = v1::CallVideoPolicy::AUTO; // the peer's known receive wish
};
struct OwnVideo {
    Mode send = v1::CallVideoPolicy::AUTO;
    Mode receive = v1::CallVideoPolicy::AUTO;
    quint32 revision = 0;
    VideoSource source = VideoSource::off;
};
v1::CallVideoPolicy videoPolicyFor(const OwnVideo& own, const std::vector<PeerLink>& connected);

// The ringing notification's decision from a state snapshot; nullopt is undecided.
enum class RingingAnswer { keep, stop, acceptedHere };
std::optional<RingingAnswer> ringingAnswer(const v1::CallStateSnapshot& snapshot, qint64 notificationCallId,
                                           qint64 ownAccountId, const QString& installationId);

// Why one invited account does not ring, as the call screen words it after
// "Could not invite: ".
enum class InviteFailure { cannotBeCalled, noSuchUser, busyOnAnotherCall, tryAgain };
std::optional<InviteFailure> inviteFailureOf(const v1::CallInviteStatus& status);

} // namespace zuno::calls
