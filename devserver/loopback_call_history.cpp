/*
 * Files a finished call once for each party and lists one account's entries. file fills a common
 * entry, then copies it with the direction and the peer of each side; list filters, sorts and cuts
 * what was filed. restore swaps in saved entries and moves the id counter past them, so later
 * calls get unused ids.
 */
#include "devserver/loopback_call_history.h"

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

qint64 LoopbackCallHistory::file(const FinishedCall& call) {
    const qint64 callId = _nextCallId++;
    v1::CallHistoryEntry entry;
    entry.set_call_id(callId);
    entry.set_chat_id(call.chatId);
    entry.set_type(call.type);
    entry.set_reason(call.reason);
    entry.set_duration_ms(call.durationMs);
    entry.set_created_at_ms(call.startedAt.toMSecsSinceEpoch());
    entry.set_is_group(call.isGroup);
    if (call.isGroup)
        entry.set_chat_title(call.chatTitle.toStdString());

    v1::CallHistoryEntry outgoing = entry;
    // A private call filed without callees falls back to the caller as its own peer.
    outgoing.set_outgoing(true);
    // A private call names the other side; a group call names who started it.
    outgoing.set_peer_id(!call.isGroup && !call.calleeIds.isEmpty() ? call.calleeIds.first() : call.callerId);
    _entries[call.callerId].push_back(std::move(outgoing));
    for (qint64 callee : call.calleeIds) {
        v1::CallHistoryEntry incoming = entry;
        incoming.set_outgoing(false);
        incoming.set_peer_id(call.callerId);
        _entries[callee].push_back(std::move(incoming));
    }
    return callId;
}

v1::CallHistory LoopbackCallHistory::list(qint64 accountId, bool missedOnly, int limit) const {
    v1::CallHistory history;
    const auto it = _entries.find(accountId);
    if (it == _entries.end())
        return history;
    std::vector<const v1::CallHistoryEntry*> entries;
    // Walking backwards puts the later filed first, and the stable sort keeps that on equal times:
    // A at 10, then B and C at 20, come out as C, B, A. An outgoing call that was missed isn't a
    // missed one for its caller.
    for (auto entry = it->second.rbegin(); entry != it->second.rend(); ++entry)
        if (!missedOnly || (!entry->outgoing() && entry->reason() == v1::CALL_END_REASON_MISSED))
            entries.push_back(&*entry);
    // Filed in any order (a made-up history, restored files): newest first, the later filed first on a tie.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->created_at_ms() > b->created_at_ms(); });
    // A limit of 0 gives 50 entries, 120 gives 120 and 500 gives 200.
    const size_t wanted = size_t(limit <= 0 ? kDefaultLimit : std::min(limit, kMaxLimit));
    for (size_t i = 0; i < entries.size() && i < wanted; ++i)
        *history.add_entries() = *entries[i];
    return history;
}

void LoopbackCallHistory::restore(std::map<qint64, std::vector<v1::CallHistoryEntry>> entries) {
    _entries = std::move(entries);
    // With a highest restored id of 41 the next call gets 42; with no entries it gets 1.
    _nextCallId = 1;
    for (const auto& [account, list] : _entries)
        for (const auto& entry : list)
            _nextCallId = std::max<qint64>(_nextCallId, entry.call_id() + 1);
}

} // namespace testsupport
