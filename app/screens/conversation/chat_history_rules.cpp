/*
 * Picks the seq before which the next history page is asked for, from the entries already loaded
 * and, on opening, the chat's last seq.
 */
#include "screens/conversation/chat_history_rules.h"

#include "session/session.h"

#include <algorithm>

namespace zuno::chat_history {

namespace {

std::optional<qint64> oldestSeq(const std::vector<ChatEntry>& entries) {
    // Looks at all entries, so their order does not matter; those without a seq are skipped.
    std::optional<qint64> oldest;
    for (const ChatEntry& entry : entries)
        if (entry.seq && (!oldest || *entry.seq < *oldest))
            oldest = entry.seq;
    return oldest;
}

std::optional<qint64> pageBefore(qint64 before) {
    // Nothing lies before seq 1; a bound of 2 still asks for message 1.
    if (before <= 1)
        return std::nullopt;
    return before;
}

} // namespace

std::optional<qint64> initialBefore(const ZunoSession& session, qint64 chatId) {
    const v1::Chat* chat = session.chatOf(chatId);
    const auto& entries = session.messagesOf(chatId);
    const auto oldest = oldestSeq(entries);
    if (oldest && session.chatTypeOf(chatId) != v1::CHAT_TYPE_CHANNEL)
        return pageBefore(*oldest);
    // The cached chat's last seq lags behind messages that came since it was
    // stored: the newest loaded one counts as well.
    qint64 last = chat ? chat->last_seq() : 0;
    for (const ChatEntry& entry : entries)
        if (entry.seq)
            last = std::max(last, *entry.seq);
    // The bound itself is excluded: with last 40, asking before 41 includes 40. An empty chat
    // gives 1, so nothing is asked.
    return pageBefore(last + 1);
}

std::optional<qint64> olderBefore(const std::vector<ChatEntry>& entries) {
    const auto oldest = oldestSeq(entries);
    return oldest ? pageBefore(*oldest) : std::nullopt;
}

} // namespace zuno::chat_history
