// Calls: the server keeps each call's offer, answer and state, and relays
// candidates, renegotiations and media states between its parties. A one-to-one
// call has two parties; a group call (placed in a group chat, or a one-to-one
// call upgraded by an invitation) has members who join and leave, and ends when
// nobody is left to talk to. Only parties may signal, and only to joined members;
// the history files every call that ends. Calls are gone with the process.
#include "devserver/loopback_modules.h"

#include "core/clock.h"

#include <map>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr int kRinging = relayedcall::ringing, kActive = relayedcall::active, kEnded = relayedcall::ended;
// Whole seconds, because a ring's expiry is sent as unix time in seconds.
constexpr qint64 kRingSeconds = relayedcall::ringMs / 1000;
constexpr int kListed = relayedcall::listed, kInvited = relayedcall::invited, kJoined = relayedcall::joined;
using Member = RelayedCallMember;

// Handles the call requests. The calls themselves live in the shared state's call list, so this
// object has nothing to keep between requests. The checks made here come before the call record is
// changed, which leaves the record as it was when one of them throws.
class CallRelay {
public:
    explicit CallRelay(LoopbackState& state) : _s(state) {}

    // The chat's type picks the path: a group goes to startGroup, a private chat goes on here, and
    // others are refused. Only the one-to-one path needs an SDP offer.
    void start(const Client& client, const v1::CallStartRequest& request, Envelope& reply) {
        const auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        if (chat.chat.type() == v1::CHAT_TYPE_GROUP) {
            startGroup(client, chat, request, reply);
            return;
        }
        if (chat.chat.type() != v1::CHAT_TYPE_PRIVATE)
            throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("в этом чате звонков нет")};
        // Stays 0 when the caller is the chat's only member, which is refused below.
        qint64 callee = 0;
        for (qint64 member : chat.memberIds())
            if (member != client.accountId)
                callee = member;
        if (callee == 0)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("в чате некому позвонить")};
        if (request.sdp_offer().empty())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет предложения SDP")};
        // Only the caller's own other call refuses the request. A busy callee is handled after the
        // call exists.
        if (_busy(client.accountId))
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("уже на звонке")};

        RelayedCall& c = _s.calls.add();
        c.call.set_chat_id(chat.chat.id());
        c.call.set_caller_id(client.accountId);
        c.call.set_callee_id(callee);
        // Whatever isn't video is taken as audio, an unset type included.
        c.call.set_type(request.type() == v1::CALL_TYPE_VIDEO ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
        c.offer = request.sdp_offer();
        *reply.mutable_call_started()->mutable_call() = c.call;

        // A busy callee doesn't fail the request: the reply already holds the call, which ends as
        // BUSY without ringing. The new call names the callee too, so its own id is left out of
        // the test.
        if (_busy(callee, c.call.id())) {
            endRelayedCall(_s, c, v1::CALL_END_REASON_BUSY);
            return;
        }
        Envelope push;
        auto& ringing = *push.mutable_call_ringing();
        *ringing.mutable_call() = c.call;
        ringing.set_sdp_offer(c.offer);
        // Counted from startedAt, the same moment from which end measures how long the call rang.
        ringing.set_expires_at_unix(c.startedAt.toSecsSinceEpoch() + kRingSeconds);
        _s.pushUnlogged(callee, std::move(push));
    }

    // Everyone in the group rings; the caller is in at once. Members offer to
    // each other as they join, so the start carries no offer.
    void startGroup(const Client& client, const LoopbackChats::ChatRecord& chat, const v1::CallStartRequest& request,
                    Envelope& reply) {
        if (_busy(client.accountId))
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("уже на звонке")};
        // One running call to a group: whoever wants in while it lasts uses join.
        if (_s.calls.runningIn(chat.chat.id()))
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("в чате уже идёт звонок")};
        QList<qint64> ring;
        // The presence of the field decides, not its content: a selection that is empty, or left
        // empty once strangers, repeats and the caller are dropped, is refused below instead of
        // ringing everyone.
        if (request.has_selected_participants()) {
            for (qint64 id : request.selected_participants().account_ids())
                if (id != client.accountId && chat.isMember(id) && !ring.contains(id))
                    ring.append(id);
        } else {
            for (qint64 id : chat.memberIds())
                if (id != client.accountId)
                    ring.append(id);
        }
        if (ring.isEmpty())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("в чате некому позвонить")};
        // The extra one is the caller's seat. If there were 4 seats, a list of six would lose its
        // last three.
        while (ring.size() + 1 > relayedcall::seats)
            ring.removeLast();
        RelayedCall& c = _s.calls.add();
        c.call.set_chat_id(chat.chat.id());
        c.call.set_caller_id(client.accountId);
        c.call.set_type(v1::CALL_TYPE_AUDIO);
        c.call.set_is_group(true);
        // The caller has joined already, so a group call skips the ringing state and there is
        // nothing to accept.
        c.state = kActive;
        c.members[client.accountId] = Member{kJoined, 1};
        c.call.add_participants(client.accountId);
        for (qint64 id : ring) {
            c.members[id] = Member{};
            c.call.add_participants(id);
        }
        *reply.mutable_call_started()->mutable_call() = c.call;
        // Rings in a loop of its own, once all participants are listed: each push copies the call,
        // and the first would otherwise carry a shorter list than the last.
        for (qint64 id : ring)
            _ring(c, id);
    }

    void join(const Client& client, const v1::CallJoinRequest& request, Envelope& reply) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        // A one-to-one call is entered through accept, which brings the SDP answer that join
        // doesn't take.
        if (!c.group())
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("звонок не групповой")};
        *reply.mutable_call_joined() = joinGroupCall(_s, c, client.accountId, request.installation_id(), false);
    }

    // Invitations ring the invited; a one-to-one call becomes a group call.
    void invite(const Client& client, const v1::CallInviteRequest& request, Envelope& reply) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        // In a group the inviter must have joined, so a member who is still ringing can't invite.
        // In a one-to-one call either party may, but only after it was accepted.
        if (c.group() ? !c.joined(client.accountId) : c.state != kActive)
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("приглашать может только участник звонка")};
        // Must come before the loop, whose tests read the member records that _upgrade creates.
        // The call stays a group call even if every invitation below is turned down.
        if (!c.group())
            _upgrade(c);
        auto& out = *reply.mutable_call_invited();
        out.set_call_id(c.call.id());
        // Each account gets a row of its own, in the order asked; one that can't be invited
        // doesn't fail the rest.
        for (qint64 id : request.accounts()) {
            auto& row = *out.add_results();
            row.set_account_id(id);
            const auto* record = _s.accounts.find(id);
            // 0 stands for success, and the first test that applies sets the code. Inviters who
            // name themselves get CONFLICT, having joined. A full call turns away newcomers only:
            // an account with a member record may be rung again.
            int code = 0;
            if (!record)
                code = v1::ERROR_CODE_NOT_FOUND;
            else if (c.joined(id))
                code = v1::ERROR_CODE_CONFLICT;
            else if (_busy(id, c.call.id()))
                code = v1::ERROR_CODE_CONFLICT;
            else if (c.seatsTaken() >= c.capacity && !c.members.count(id))
                code = v1::ERROR_CODE_RATE_LIMITED;
            row.set_ok(code == 0);
            row.set_code(code);
            // Names go into refused rows too, as long as the account exists.
            if (record) {
                row.set_display_name(record->account.display_name());
                row.set_username(record->account.username());
                row.set_avatar_file_id(record->account.avatar_file_id());
            }
            if (code != 0)
                continue;
            // Someone who was in the call before is listed already and must not be listed twice.
            if (!c.members.count(id))
                c.call.add_participants(id);
            // Creates the record of a newcomer; for a known member only the state changes.
            c.members[id].state = kInvited;
            _ring(c, id);
        }
        // The other joined members hear the same rows the inviter gets in the reply. The invited
        // aren't among them: they get the ringing push.
        for (const auto& [id, m] : c.members) {
            if (id == client.accountId || m.state != kJoined)
                continue;
            Envelope push;
            *push.mutable_call_invited() = out;
            _s.pushUnlogged(id, std::move(push));
        }
    }

    void accept(const Client& client, const v1::CallAcceptRequest& request) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        if (c.group())
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("в групповой звонок входят через join")};
        // The first installation to accept makes the call active, so a second one of the same
        // callee ends up here with CONFLICT.
        if (client.accountId != c.call.callee_id() || c.state != kRinging)
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("звонок уже не ждёт ответа")};
        if (request.sdp_answer().empty())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет ответа SDP")};
        c.state = kActive;
        c.answer = request.sdp_answer();
        c.acceptedInstallation = request.installation_id();
        // Monotonic time is good for measuring spans only; it can't be read as a date.
        c.answeredAtMs = core::Clock::I().monotonicMs();

        Envelope accepted;
        *accepted.mutable_call_accepted()->mutable_call() = c.call;
        accepted.mutable_call_accepted()->set_sdp_answer(c.answer);
        _s.pushUnlogged(c.call.caller_id(), std::move(accepted));
        // The callee's other installations stop ringing.
        Envelope elsewhere;
        // The push is addressed to the callee's account, so the installation id is what tells
        // which device took the call.
        elsewhere.mutable_call_answered_on_device()->set_call_id(c.call.id());
        elsewhere.mutable_call_answered_on_device()->set_installation_id(c.acceptedInstallation);
        _s.pushUnlogged(c.call.callee_id(), std::move(elsewhere));
    }

    void end(const Client& client, const v1::CallEndRequest& request) {
        // Looks the call up itself instead of through _live, which would refuse an ended call;
        // here a late hang-up has to succeed.
        RelayedCall* found = _s.calls.find(request.call_id());
        if (!found || !found->party(client.accountId))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок не найден")};
        RelayedCall& c = *found;
        if (c.state == kEnded)
            return; // both sides may hang up at once
        // Hanging up in a group takes out this member only, and the reason in the request isn't
        // read.
        if (c.group()) {
            leaveGroupCall(_s, c, client.accountId);
            return;
        }
        v1::CallEndReason reason = request.reason();
        // A reason the client names is taken as sent; only a missing one is worked out. The second
        // taken off the limit allows for clocks that differ: if the ring lasted 30 seconds, giving
        // up after 29.2 would count as missed and after 28.5 as cancelled.
        if (reason == v1::CALL_END_REASON_UNSPECIFIED) {
            if (c.state == kActive)
                reason = v1::CALL_END_REASON_HUNG_UP;
            else if (client.accountId != c.call.caller_id())
                reason = v1::CALL_END_REASON_DECLINED;
            else // the caller gives up on its ring; one that rang out its limit (by the caller's clock) was missed
                reason = c.startedAt.msecsTo(core::Clock::I().now()) >= (kRingSeconds - 1) * 1000
                             ? v1::CALL_END_REASON_MISSED
                             : v1::CALL_END_REASON_CANCELLED;
        }
        endRelayedCall(_s, c, reason);
    }

    void ice(const Client& client, const v1::CallIceRequest& request) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        // No test for an active call, unlike renegotiate: candidates may pass while a one-to-one
        // call still rings.
        const qint64 to = _addressee(c, client.accountId, request.to_id());
        v1::CallIce event;
        event.set_call_id(c.call.id());
        event.set_from_id(client.accountId);
        event.set_candidate(request.candidate());
        v1::CallSignal kept;
        *kept.mutable_ice() = event;
        // Filed under the addressee, who finds it again in a snapshot if the push didn't arrive.
        // The event is copied here first because the push below moves it away.
        c.keep(to, std::move(kept));
        Envelope push;
        *push.mutable_call_ice_event() = std::move(event);
        _s.pushUnlogged(to, std::move(push));
    }

    void renegotiate(const Client& client, const v1::CallRenegotiateRequest& request) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        if (c.state != kActive)
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("звонок не в состоянии звонка")};
        const qint64 to = _addressee(c, client.accountId, request.to_id());
        v1::CallRenegotiate event;
        event.set_call_id(c.call.id());
        event.set_from_id(client.accountId);
        event.set_sdp(request.sdp());
        event.set_is_answer(request.is_answer());
        // Counted per sender and not per addressee, and only after the checks, so a refused
        // request uses up no number. Someone who sends to A, B and A again uses three numbers in a
        // row, of which A sees the first and the third.
        event.set_seq(++c.renegotiateSeq[client.accountId]);
        v1::CallSignal kept;
        *kept.mutable_renegotiate() = event;
        c.keep(to, std::move(kept));
        Envelope push;
        *push.mutable_call_renegotiate_event() = std::move(event);
        _s.pushUnlogged(to, std::move(push));
    }

    void mediaState(const Client& client, const v1::CallMediaStateRequest& request) {
        RelayedCall& c = _live(request.call_id(), client.accountId);
        // Stays true once a camera was on, even after it goes off; sharing a screen alone doesn't
        // set it.
        c.cameraSeen = c.cameraSeen || request.video_on();
        Envelope push;
        auto& event = *push.mutable_call_media_state_event();
        event.set_call_id(c.call.id());
        event.set_from_id(client.accountId);
        event.set_mic_on(request.mic_on());
        event.set_video_on(request.video_on());
        event.set_screen_on(request.screen_on());
        event.set_speaking(request.speaking());
        *event.mutable_video_policy() = request.video_policy();
        // Only one receiver here, so the push can be moved; the loop for groups below has to copy
        // it for each member.
        if (!c.group()) {
            _s.pushUnlogged(c.other(client.accountId), std::move(push));
            return;
        }
        // Members who are still ringing or have left hear nothing of media states.
        for (const auto& [id, m] : c.members)
            if (id != client.accountId && m.state == kJoined)
                _s.pushUnlogged(id, push);
    }

    void snapshot(const Client& client, const v1::CallStateRequest& request, Envelope& reply) {
        // Ended calls are found too, so a client that missed the end can still learn its reason.
        const RelayedCall* found = _s.calls.find(request.call_id());
        if (!found || !found->party(client.accountId))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок не найден")};
        const RelayedCall& c = *found;
        auto& out = *reply.mutable_call_state_snapshot();
        *out.mutable_call() = c.call;
        out.set_state(c.state);
        if (c.state == kEnded)
            out.set_end_reason(c.endReason);
        // Each side gets the description it didn't make itself: the callee the offer, the caller
        // the answer.
        if (client.accountId == c.call.callee_id())
            out.set_sdp_offer(c.offer);
        else
            out.set_sdp_answer(c.answer);
        out.set_accepted_installation(c.acceptedInstallation);
        if (c.group())
            _fillParticipants(c, out.mutable_participants());
        // Signals kept for this account, in the order held. Reading doesn't remove them, so a
        // repeated request brings them again and the client has to cope with ones it knows.
        if (auto kept = c.signals.find(client.accountId); kept != c.signals.end())
            for (const auto& signal : kept->second)
                *out.add_signals() = signal;
    }

private:
    // A call the account takes part in that has not ended.
    RelayedCall& _live(qint64 callId, qint64 accountId) {
        RelayedCall* c = _s.calls.find(callId);
        // An outsider gets the same error as for an unknown id, and so doesn't learn that the call
        // exists.
        if (!c || !c->party(accountId))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("звонок не найден")};
        if (c->state == kEnded)
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("звонок уже завершён")};
        return *c;
    }

    // Signals go only to the call's other party.
    static qint64 _addressee(const RelayedCall& c, qint64 from, qint64 to) {
        // Both ends must have joined: an invited member can neither send nor receive signals
        // before join.
        if (c.group()) {
            if (to == from || !c.joined(from) || !c.joined(to))
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("адресат не участник звонка")};
            return to;
        }
        // The addressee has to be named even though only one is possible; an unset to_id isn't
        // filled in.
        if (to != c.other(from))
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("адресат не участник звонка")};
        return to;
    }

    // The call in except doesn't count as busy, for accounts that the call being placed or
    // extended already names.
    bool _busy(qint64 accountId, qint64 except = 0) const { return _s.calls.busy(accountId, except); }

    // Rings one member of a group call. The push has no SDP offer, as members offer to each other
    // after joining.
    void _ring(RelayedCall& c, qint64 accountId) {
        Envelope push;
        auto& ringing = *push.mutable_call_ringing();
        *ringing.mutable_call() = c.call;
        // Counted from now and not from the call's start, since an invitation can come long after
        // it.
        ringing.set_expires_at_unix(core::Clock::I().now().toSecsSinceEpoch() + kRingSeconds);
        _s.pushUnlogged(accountId, std::move(push));
        ringGroupMember(_s, c, accountId);
    }

    void _fillParticipants(const RelayedCall& c,
                           google::protobuf::RepeatedPtrField<v1::CallParticipant>* out) const {
        fillCallParticipants(_s, c, out);
    }

    // The two parties of a running one-to-one call become the first members.
    void _upgrade(RelayedCall& c) {
        // Set before the push is built, which copies the call. The participants are added here
        // because a one-to-one call starts without any.
        c.call.set_is_group(true);
        for (qint64 id : {c.call.caller_id(), c.call.callee_id()}) {
            c.members[id] = Member{kJoined, 1};
            c.call.add_participants(id);
        }
        Envelope push;
        *push.mutable_call_upgraded()->mutable_call() = c.call;
        _fillParticipants(c, push.mutable_call_upgraded()->mutable_participants());
        // Both parties are told, the inviter included, as both have to treat the call as a group
        // from now on.
        for (qint64 id : {c.call.caller_id(), c.call.callee_id()})
            _s.pushUnlogged(id, push);
    }

    LoopbackState& _s;
};

} // namespace

void addCallRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kCallIceConfigRequest, [&state](auto&, const Envelope&, Envelope& reply) {
        auto* config = reply.mutable_call_ice_config(); // present even with no servers
        for (const auto& server : state.iceServers)
            *config->add_ice_servers() = server;
    });
    // The handlers below share one relay and keep it alive through their captures. It refers to
    // the state, which must therefore outlive the table.
    auto relay = std::make_shared<CallRelay>(state);
    table.add(Envelope::kCallStart, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->start(client, request.call_start(), reply);
    });
    table.add(Envelope::kCallAccept, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->accept(client, request.call_accept());
        // Reached only when accept didn't throw. The handlers without data to return all confirm
        // this way.
        reply.mutable_ok();
    });
    table.add(Envelope::kCallEnd, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->end(client, request.call_end());
        reply.mutable_ok();
    });
    table.add(Envelope::kCallIce, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->ice(client, request.call_ice());
        reply.mutable_ok();
    });
    table.add(Envelope::kCallRenegotiate, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->renegotiate(client, request.call_renegotiate());
        reply.mutable_ok();
    });
    table.add(Envelope::kCallMediaState, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->mediaState(client, request.call_media_state());
        reply.mutable_ok();
    });
    table.add(Envelope::kCallState, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->snapshot(client, request.call_state(), reply);
    });
    // The same message type and the same path as kCallStart; the selection it may carry is read by
    // startGroup, so a private chat ignores it.
    table.add(Envelope::kCallStartSelected, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->start(client, request.call_start_selected(), reply);
    });
    table.add(Envelope::kCallJoin, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->join(client, request.call_join(), reply);
    });
    table.add(Envelope::kCallInvite, [relay](Client& client, const Envelope& request, Envelope& reply) {
        relay->invite(client, request.call_invite(), reply);
    });
}

} // namespace testsupport
