/*
 * Limits outgoing typing requests, works out who is typing now, and updates the set of online
 * accounts. Both typing classes measure with the monotonic clock, so a change of the system time
 * does not disturb them.
 */
#include "domain/presence_rules.h"

#include "core/clock.h"

#include <algorithm>

namespace zuno {

bool TypingThrottle::shouldSend(qint64 chatId) {
    const qint64 now = core::Clock::I().monotonicMs();
    const auto it = _lastSentMs.constFind(chatId);
    // A refused call leaves the stored time alone, so steady typing cannot postpone the next
    // request: after one at 0 ms, 2999 is refused and 3000 goes out.
    if (it != _lastSentMs.constEnd() && now - *it < intervalMs)
        return false;
    _lastSentMs.insert(chatId, now);
    return true;
}

void TypingTracker::stamp(const v1::Typing& push) {
    // A newer push overwrites the account's earlier time, which restarts its window.
    _stamps[push.chat_id()].insert(push.account_id(), core::Clock::I().monotonicMs());
}

QList<qint64> TypingTracker::typingIn(qint64 chatId, qint64 ownAccountId) const {
    QList<qint64> ids;
    const qint64 now = core::Clock::I().monotonicMs();
    const auto chat = _stamps.constFind(chatId);
    if (chat == _stamps.constEnd())
        return ids;
    for (auto it = chat->constBegin(); it != chat->constEnd(); ++it) {
        if (it.key() != ownAccountId && now - it.value() <= windowMs)
            ids << it.key();
    }
    // A hash has no fixed order; sorting keeps the list from changing order between calls.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void applyPresence(QSet<qint64>& online, const v1::Presence& presence) {
    if (presence.online())
        online.insert(presence.account_id());
    else
        online.remove(presence.account_id());
}

} // namespace zuno
