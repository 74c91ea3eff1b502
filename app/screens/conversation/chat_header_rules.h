#pragma once

#include "session/chat_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

// What the conversation page's app bar shows, read from the session's model
// at every refresh. Plain functions, so the rules are checked without a window.
namespace chat_header {

// Groups and channels: they always load a fresh member list and keep it current.
bool isCommunity(const ZunoSession& session, qint64 chatId);
// "Saved messages" for the favourites chat, else the session's title (none
// while the chat is unknown).
std::optional<QString> screenTitle(const ZunoSession& session, qint64 chatId);
// The title shown: screenTitle, or "Chat" when there is none.
QString title(const ZunoSession& session, qint64 chatId);

struct AvatarLook {
    QString name;
    std::optional<QString> fileId;
    std::optional<QString> icon; // a kit icon name drawn inside the circle
};
AvatarLook avatar(const ZunoSession& session, qint64 chatId);

// The line under the title; empty when there is nothing to say. `fallback`
// is the member list the page loaded itself, used while the session has none.
QString statusLine(ZunoSession& session, qint64 chatId, const std::optional<std::vector<ChatMemberInfo>>& fallback);

} // namespace chat_header
} // namespace zuno
