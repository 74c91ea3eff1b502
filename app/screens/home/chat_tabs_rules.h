#pragma once

#include "session/chat_entry.h"
#include "store/chat_tabs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuno {

class ZunoSession;

// The rules behind the chat tabs pages, apart from their widgets.

// Moving the tab `id` to position `to`, counted without the moved tab: the tab
// it then stands before, or none for the end.
std::optional<QString> chatTabMoveAnchor(const QList<ChatTabItem>& tabs, const QString& id, int to);

// What a tab row's menu offers for the tab at `index` of `count`: "up" unless it
// is the first, "down" unless it is the last, then "delete".
QStringList chatTabMenuValues(int index, int count);

// The ids of the tabs that hold `chatId`, in the store's order.
QList<QString> chatTabsHolding(const QList<ChatTabItem>& tabs, qint64 chatId);

// The name field's limit in user-perceived characters: 8, or the previous
// name's length when that is longer, so an older name can be kept.
qsizetype chatTabNameLimit(const std::optional<QString>& previousName);

// The editor's search text as it filters: trimmed, one leading "@" dropped,
// lower case.
QString chatTabSearchFilter(const QString& typed);

// A chat's title in the tab editor.
QString chatTabChatTitle(const ZunoSession& session, const ChatListRow& row);

// Whether a chat shows under `filter` (already normalised): its title, its
// peer's user name and its own user name, lower case, contain it.
bool chatTabChatMatches(const ZunoSession& session, const ChatListRow& row, const QString& filter);

} // namespace zuno
