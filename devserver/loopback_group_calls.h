#pragma once

// The calls the development server relays, kept in its state so that the call
// relay and the conference requests see one record: a conference is the
// running group call of its chat. What changes a call's members and is heard by
// them (joining, leaving, ending) is here too, so that a ring answered and an
// admission to a conference land the member in the same mesh.

#include "core/clock.h"
#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/calls.pb.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class LoopbackState;

namespace relayedcall {
constexpr int ringing = 1, active = 2, ended = 3;
constexpr int listed = 0, invited = 1, joined = 2, left = 3, declined = 4;
constexpr int seats = 8;
// How long a member rings before the call lets it go unanswered.
constexpr qint64 ringMs = 45000;
} // namespace relayedcall

struct RelayedCallMember {
    int state = relayedcall::listed;
    qint64 meshGeneration = 0; // raised by every join: the others rebuild their pair
    // Put in the call by a script, with no client of the account in it: the
    // account is free to place and take other calls, and its own client may
    // still take the seat by joining.
    bool scripted = false;
    bool unanswered = false; // let go when its ring ran out
};

struct RelayedCall {
    zuno::v1::Call call;
    std::string offer, answer, acceptedInstallation;
    int state = relayedcall::ringing;
    zuno::v1::CallEndReason endReason = zuno::v1::CALL_END_REASON_UNSPECIFIED;
    QDateTime startedAt;
    std::optional<qint64> answeredAtMs; // a group call: when a second member joined
    bool cameraSeen = false;            // someone sent camera video: the history files a video call
    std::map<qint64, std::vector<zuno::v1::CallSignal>> signals; // by addressee
    std::map<qint64, qint64> renegotiateSeq;                     // by sender
    std::map<qint64, RelayedCallMember> members;                 // group calls only
    // Group calls: seats in all, and seats held by people a script put there
    // without accounts behind them.
    int capacity = relayedcall::seats;
    int heldSeats = 0;
    std::string title; // a script's own title; else the chat's

    bool group() const { return call.is_group(); }
    bool party(qint64 accountId) const;
    bool joined(qint64 accountId) const;
    int count(int memberState) const;
    // Listed, invited and joined members and the held seats: none of them can be
    // given to someone else.
    int seatsTaken() const;
    // The seats shown as taken, as members count them: invited and joined
    // members and the held seats. A member rung at the start that has not
    // answered yet is not in the call.
    int seatsOccupied() const;
    qint64 other(qint64 accountId) const {
        return accountId == call.caller_id() ? call.callee_id() : call.caller_id();
    }
    void keep(qint64 addressee, zuno::v1::CallSignal signal);
};

class LoopbackCalls {
public:
    RelayedCall& add(); // with a fresh id
    RelayedCall* find(qint64 callId);
    // The group call running in the chat, if any.
    RelayedCall* runningIn(qint64 chatId);
    // Joined in a group call (not only by a script), or a party of a one-to-one
    // call, that has not ended.
    bool busy(qint64 accountId, qint64 exceptCall = 0) const;
    // A script's conference: its participants joined, its other seats held.
    void script(qint64 chatId, const zuno::v1::ConferencePreview& preview);
    // An ended call stays for the snapshots of late reconnects; the oldest go.
    void prune();
    const std::map<qint64, RelayedCall>& all() const { return _calls; }
    // Runs `fn` after `ms` on the clock, unless the same call and key are armed
    // again first; gone with the call.
    void after(qint64 callId, qint64 key, qint64 ms, std::function<void()> fn);

private:
    std::map<qint64, RelayedCall> _calls;
    std::map<std::pair<qint64, qint64>, core::TimerHandle> _timers;
    qint64 _nextId = 1;
};

// The member list as the members hear it.
void fillCallParticipants(const LoopbackState& state, const RelayedCall& call,
                          google::protobuf::RepeatedPtrField<zuno::v1::CallParticipant>* out);
// `accountId` joins the running group call: a rung member answering, or an
// admission to the conference (`freshAdmission`). The other joined members hear
// callJoined and rebuild their pair to it; the joiner's other installations stop
// ringing. Refuses a member already joined (a scripted seat is taken over), one
// busy elsewhere and a full call.
zuno::v1::CallJoined joinGroupCall(LoopbackState& state, RelayedCall& call, qint64 accountId,
                                   const std::string& installationId, bool freshAdmission);
// A member hangs up (or declines while it still rang; `removed` when the
// organizer took it out, which the member itself hears too). The call ends when
// no joined member is left, or one is left with nobody to wait for.
void leaveGroupCall(LoopbackState& state, RelayedCall& call, qint64 accountId, bool removed = false);
// `accountId` was rung (or invited) and rings for the ring limit: unless it
// has joined by then, the call lets it go as a member who left unanswered, and
// its members hear callLeft. Its own client stops ringing on its own deadline.
void ringGroupMember(LoopbackState& state, RelayedCall& call, qint64 accountId);
// A script's members whose own clients have not taken their seats within
// `withinMs` leave the call, as people who never connected; the call then ends
// as any does when nobody is left to talk to.
void letUnconnectedScriptedSeatsGo(LoopbackState& state, qint64 callId, qint64 withinMs);
// `accountId` is no longer a member of `chatId`: its place in the chat's running
// group call goes as a removal does, and it hears that its call is over.
void dropFromChatCall(LoopbackState& state, qint64 chatId, qint64 accountId);
// Every party hears callEnded; the history files the call.
void endRelayedCall(LoopbackState& state, RelayedCall& call, zuno::v1::CallEndReason reason);

} // namespace testsupport
