/*
 * Runs relayed calls: LoopbackCalls owns them by id together with their timers, and the free
 * functions move members between states and tell the others by push. A group call is entered
 * through joinGroupCall, left through leave(), which also decides whether the call is over, and
 * closed by endRelayedCall, which informs those still on it, files it in the history and prunes.
 * Timers keep ids, not references, and look the call up again when they fire, because it may have
 * ended or been pruned by then.
 */
#include "devserver/loopback_group_calls.h"

#include "core/clock.h"
#include "core/server_errors.h"
#include "devserver/loopback_modules.h"
#include "devserver/loopback_state.h"

#include <algorithm>
#include <limits>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using namespace relayedcall;

namespace {
constexpr int kMaxSignals = 256; // kept per addressee for the state snapshot
constexpr size_t kKeptCalls = 64;
} // namespace

bool RelayedCall::party(qint64 accountId) const {
    if (group())
        return members.count(accountId) > 0;
    return accountId == call.caller_id() || accountId == call.callee_id();
}

namespace {
// Stricter than joined(): a scripted member counts as joined there, but nobody stands behind it,
// so it does not make an account busy.
bool present(const RelayedCall& c, qint64 accountId) {
    auto it = c.members.find(accountId);
    return it != c.members.end() && it->second.state == relayedcall::joined && !it->second.scripted;
}
} // namespace

bool RelayedCall::joined(qint64 accountId) const {
    auto it = members.find(accountId);
    return it != members.end() && it->second.state == relayedcall::joined;
}

int RelayedCall::count(int memberState) const {
    int n = 0;
    for (const auto& [id, m] : members)
        n += m.state == memberState;
    return n;
}

// Also counts those merely listed. With 1 listed, 1 invited, 2 joined and 1 held seat this is 5,
// while seatsOccupied() gives 4.
int RelayedCall::seatsTaken() const {
    return count(listed) + count(invited) + count(relayedcall::joined) + heldSeats;
}

int RelayedCall::seatsOccupied() const { return count(invited) + count(relayedcall::joined) + heldSeats; }

void RelayedCall::keep(qint64 addressee, v1::CallSignal signal) {
    auto& list = signals[addressee];
    if (int(list.size()) < kMaxSignals)
        list.push_back(std::move(signal));
}

RelayedCall& LoopbackCalls::add() {
    RelayedCall& c = _calls[_nextId];
    c.call.set_id(_nextId++);
    c.startedAt = core::Clock::I().now();
    return c;
}

RelayedCall* LoopbackCalls::find(qint64 callId) {
    auto it = _calls.find(callId);
    return it == _calls.end() ? nullptr : &it->second;
}

RelayedCall* LoopbackCalls::runningIn(qint64 chatId) {
    for (auto& [id, c] : _calls)
        if (c.group() && c.state != ended && c.call.chat_id() == chatId)
            return &c;
    return nullptr;
}

// A group call occupies only those present in it, a one-to-one call both sides for as long as it
// has not ended. `exceptCall` keeps the call being joined from blocking its own joiner.
bool LoopbackCalls::busy(qint64 accountId, qint64 exceptCall) const {
    for (const auto& [id, c] : _calls)
        if (id != exceptCall && c.state != ended && (c.group() ? present(c, accountId) : c.party(accountId)))
            return true;
    return false;
}

void LoopbackCalls::script(qint64 chatId, const v1::ConferencePreview& preview) {
    // The old call is only marked as ended: nobody gets a push and nothing goes into the history.
    // Left running, it would be a second call in the chat, and runningIn() would return the one
    // with the lower id.
    if (RelayedCall* running = runningIn(chatId))
        running->state = ended;
    const qint64 id = preview.call().id();
    RelayedCall& c = _calls[id];
    c = RelayedCall{};
    // Keeps add() clear of the scripted id: with 5 next and a script using 9, the next becomes 10.
    _nextId = std::max(_nextId, id + 1);
    c.call = preview.call();
    c.call.set_id(id);
    c.call.set_chat_id(chatId);
    c.call.set_is_group(true);
    c.state = active;
    c.startedAt = core::Clock::I().now();
    for (qint64 member : preview.call().participants())
        c.members[member] = RelayedCallMember{relayedcall::joined, 1, true};
    c.capacity = preview.capacity() > 0 ? preview.capacity() : seats;
    const int people = int(c.members.size());
    // Occupied seats without a named member: 5 occupied and 3 participants hold 2 back. If the
    // preview is full with 8 seats, that rises to 5.
    c.heldSeats = std::max(0, preview.occupied() - people);
    if (preview.full())
        c.heldSeats = std::max(c.heldSeats, c.capacity - people);
    c.title = preview.title();
}

void LoopbackCalls::prune() {
    // The lowest id goes first and the loop stops at a call that has not ended, so one long call
    // can keep more than 64 in the map.
    while (_calls.size() > kKeptCalls && _calls.begin()->second.state == ended) {
        const qint64 id = _calls.begin()->first;
        _timers.erase(_timers.lower_bound({id, std::numeric_limits<qint64>::min()}),
                      _timers.upper_bound({id, std::numeric_limits<qint64>::max()}));
        _calls.erase(_calls.begin());
    }
}

void LoopbackCalls::after(qint64 callId, qint64 key, qint64 ms, std::function<void()> fn) {
    _timers[{callId, key}] = core::Clock::I().singleShot(ms, std::move(fn));
}

void fillCallParticipants(const LoopbackState& state, const RelayedCall& c,
                          google::protobuf::RepeatedPtrField<v1::CallParticipant>* out) {
    for (const auto& [id, m] : c.members) {
        auto& p = *out->Add();
        p.set_account_id(id);
        p.set_state(m.state);
        p.set_mesh_generation(m.meshGeneration);
        if (const auto* record = state.accounts.find(id)) {
            p.set_display_name(record->account.display_name());
            p.set_username(record->account.username());
            p.set_avatar_file_id(record->account.avatar_file_id());
        }
    }
}

v1::CallJoined joinGroupCall(LoopbackState& state, RelayedCall& c, qint64 accountId,
                             const std::string& installationId, bool freshAdmission) {
    auto known = c.members.find(accountId);
    if (known != c.members.end() && known->second.state == relayedcall::joined && !known->second.scripted)
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("уже в звонке")};
    if (state.calls.busy(accountId, c.call.id()))
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringView(zuno::server_errors::busyInCallText).toString()};
    // A rung or invited member holds its seat already; anyone else needs a free one.
    const bool seated = known != c.members.end() && !(known->second.state > relayedcall::joined);
    const bool scriptedSeat = seated && known->second.state == relayedcall::joined;
    // Two limits: those in plus the held seats must be under capacity, and a newcomer must also
    // leave room for those listed or invited. With 4 seats, 2 joined, 1 held and 1 listed, a
    // newcomer is refused (4 taken) while the listed one gets in (3 in use). A scripted seat is
    // already counted, so its owner takes it over without this check.
    if (!scriptedSeat &&
        (c.count(relayedcall::joined) + c.heldSeats >= c.capacity || (!seated && c.seatsTaken() >= c.capacity)))
        throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringView(zuno::server_errors::seatsTakenText).toString()};
    // Inserting leaves `known` valid, so below it still equals end() for a newcomer, who alone is
    // added to the participants; a rejoin must not list the account twice.
    RelayedCallMember& m = c.members[accountId];
    if (known == c.members.end())
        c.call.add_participants(accountId);
    m.state = relayedcall::joined;
    m.scripted = false;
    ++m.meshGeneration;
    // The talk starts once two are in; its time runs from then.
    if (!c.answeredAtMs && c.count(relayedcall::joined) >= 2)
        c.answeredAtMs = core::Clock::I().monotonicMs();
    c.signals.erase(accountId); // what was kept for an earlier join is stale
    v1::CallJoined joined;
    joined.set_call_id(c.call.id());
    joined.set_account_id(accountId);
    joined.set_fresh_admission(freshAdmission);
    fillCallParticipants(state, c, joined.mutable_participants());
    for (const auto& [id, other] : c.members) {
        if (id == accountId || other.state != relayedcall::joined)
            continue;
        Envelope push;
        *push.mutable_call_joined() = joined;
        state.pushUnlogged(id, std::move(push));
    }
    Envelope elsewhere;
    elsewhere.mutable_call_answered_on_device()->set_call_id(c.call.id());
    elsewhere.mutable_call_answered_on_device()->set_installation_id(installationId);
    state.pushUnlogged(accountId, std::move(elsewhere));
    return joined;
}

namespace {

// Common path for hanging up, declining, being removed and not answering. Leaving before having
// joined counts as declining unless the member was removed or the ring ran out; a second call for
// the same member does nothing.
void leave(LoopbackState& state, RelayedCall& c, qint64 accountId, bool removed, bool unanswered) {
    RelayedCallMember& m = c.members[accountId];
    if (m.state == left || m.state == declined)
        return;
    const bool wasDeclined = m.state != relayedcall::joined && !removed && !unanswered;
    m.state = wasDeclined ? declined : left;
    m.unanswered = unanswered;
    // A removed member is told as well; one who leaves in any other way is not. Others who left or
    // declined hear nothing.
    for (const auto& [id, other] : c.members) {
        if ((id == accountId && !removed) || (id != accountId && (other.state == left || other.state == declined)))
            continue;
        Envelope push;
        auto& out = *push.mutable_call_left();
        out.set_call_id(c.call.id());
        out.set_account_id(accountId);
        out.set_declined(wasDeclined);
        state.pushUnlogged(id, std::move(push));
    }
    if (removed)
        return; // the organizer stays, and others may still come by the link
    const int joinedNow = c.count(relayedcall::joined);
    const int waiting = c.count(listed) + c.count(invited);
    int hungUp = 0; // members who were in and left
    for (const auto& [id, other] : c.members)
        hungUp += other.state == left && !other.unanswered;
    // Someone alone stays while anyone is listed or invited, or seats are held. A caller whose two
    // callees declined and did not answer gets MISSED, since nobody had been in and left; one
    // whose only partner joined and hung up gets HUNG_UP.
    if (joinedNow == 0 || (joinedNow == 1 && waiting == 0 && c.heldSeats == 0))
        endRelayedCall(state, c,
                       joinedNow == 1 && hungUp == 0 ? v1::CALL_END_REASON_MISSED : v1::CALL_END_REASON_HUNG_UP);
}

} // namespace

void leaveGroupCall(LoopbackState& state, RelayedCall& c, qint64 accountId, bool removed) {
    leave(state, c, accountId, removed, false);
}

void ringGroupMember(LoopbackState& state, RelayedCall& c, qint64 accountId) {
    const qint64 callId = c.call.id();
    state.calls.after(callId, accountId, ringMs, [&state, callId, accountId] {
        RelayedCall* call = state.calls.find(callId);
        if (!call || call->state == ended)
            return;
        const auto member = call->members.find(accountId);
        if (member == call->members.end() || (member->second.state != listed && member->second.state != invited))
            return; // answered, declined or gone meanwhile
        // The unanswered flag makes this member left, not declined, and keeps them out of the
        // hungUp count in leave(), so that a call nobody took ends as missed.
        leave(state, *call, accountId, false, true);
        state.flushPushes(); // a timer has no request whose answer goes first
    });
}

void letUnconnectedScriptedSeatsGo(LoopbackState& state, qint64 callId, qint64 withinMs) {
    constexpr qint64 kScriptKey = 0; // no account has the id 0
    state.calls.after(callId, kScriptKey, withinMs, [&state, callId] {
        RelayedCall* call = state.calls.find(callId);
        if (!call || call->state == ended)
            return;
        std::vector<qint64> unconnected;
        bool someoneIn = false;
        for (const auto& [id, m] : call->members) {
            if (m.scripted && m.state == relayedcall::joined)
                unconnected.push_back(id);
            someoneIn = someoneIn || present(*call, id);
        }
        // Must come before the leave() calls, which keep a lone member's call open while seats are
        // held. With one real member, two scripted ones and nobody waiting, the second leave()
        // finds 1 joined and ends the call as HUNG_UP.
        call->heldSeats = 0; // nobody stands behind them either
        if (!someoneIn) {
            call->state = ended; // it never happened for anyone: ends unheard, as a script's call does
            return;
        }
        for (qint64 id : unconnected)
            if (call->state != ended)
                leave(state, *call, id, false, false);
        state.flushPushes();
    });
}

void dropFromChatCall(LoopbackState& state, qint64 chatId, qint64 accountId) {
    RelayedCall* c = state.calls.runningIn(chatId);
    if (!c)
        return;
    const auto member = c->members.find(accountId);
    if (member == c->members.end() || member->second.state > relayedcall::joined)
        return;
    // For a removal leave() returns before its own end check, so the empty call is handled after
    // it; a single member still in may stay and wait.
    leaveGroupCall(state, *c, accountId, true);
    // Nobody is left to talk to: the call is over for the rest too.
    if (c->state != ended && c->count(relayedcall::joined) == 0)
        endRelayedCall(state, *c, v1::CALL_END_REASON_HUNG_UP);
}

void endRelayedCall(LoopbackState& state, RelayedCall& c, v1::CallEndReason reason) {
    c.state = ended;
    c.endReason = reason;
    const qint64 durationMs = c.answeredAtMs ? core::Clock::I().monotonicMs() - *c.answeredAtMs : 0;
    QList<qint64> parties;
    if (c.group()) {
        // Those still listed or invited get the push too, so they learn that the call is over.
        for (const auto& [id, m] : c.members)
            if (m.state != left && m.state != declined)
                parties.append(id);
    } else {
        parties = {c.call.caller_id(), c.call.callee_id()};
    }
    for (qint64 party : parties) {
        Envelope push;
        auto& out = *push.mutable_call_ended();
        *out.mutable_call() = c.call;
        out.set_reason(reason);
        out.set_duration_ms(durationMs);
        state.pushUnlogged(party, std::move(push));
    }
    LoopbackCallHistory::FinishedCall finished;
    finished.chatId = c.call.chat_id();
    finished.callerId = c.call.caller_id();
    if (c.group()) {
        // Unlike the pushes, the history names everyone but the caller, also those who left or
        // declined.
        for (const auto& [id, m] : c.members)
            if (id != c.call.caller_id())
                finished.calleeIds.append(id);
        finished.isGroup = true;
        if (const auto* chat = state.chats.find(c.call.chat_id()))
            finished.chatTitle = QString::fromStdString(chat->chat.title());
    } else {
        finished.calleeIds = {c.call.callee_id()};
    }
    // Clients place every call as audio and turn the camera on later.
    finished.type = c.cameraSeen ? v1::CALL_TYPE_VIDEO : c.call.type();
    finished.reason = reason;
    finished.durationMs = durationMs;
    finished.startedAt = c.startedAt;
    state.callHistory.file(finished);
    // Comes last because it may erase this very call: `c` must not be used after it.
    state.calls.prune();
}

} // namespace testsupport
