#pragma once

#include "session/chat_entry.h"

#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

// Which history page a conversation asks for; none: nothing to ask.
namespace chat_history {

// On opening: the page before the oldest loaded message, or before the newest
// one the chat has when nothing is loaded; a channel always reloads its newest
// page, since its posts' counters change while nobody looks.
std::optional<qint64> initialBefore(const ZunoSession& session, qint64 chatId);
// At the top of the feed: the page before the oldest loaded message, while
// there is one older than seq 1.
std::optional<qint64> olderBefore(const std::vector<ChatEntry>& entries);

} // namespace chat_history
} // namespace zuno
