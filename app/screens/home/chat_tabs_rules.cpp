/*
 * Works out the answers the tab pages need from plain lists, typed text and the session, and
 * changes none of them. The move and menu rules count positions in the given order. The search
 * rules form a pair: chatTabChatMatches lowers only its own side, so its filter must have gone
 * through chatTabSearchFilter.
 */
#include "screens/home/chat_tabs_rules.h"

#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "session/session.h"

#include <algorithm>

namespace zuno {

std::optional<QString> chatTabMoveAnchor(const QList<ChatTabItem>& tabs, const QString& id, int to) {
    // With tabs A, B, C, moving A to 1 leaves B, C; the anchor is C and the order becomes B, A, C.
    QList<ChatTabItem> rest = tabs;
    rest.removeIf([&](const ChatTabItem& t) { return t.id == id; });
    if (to < 0 || to >= rest.size())
        return std::nullopt;
    return rest[to].id;
}

QStringList chatTabMenuValues(int index, int count) {
    QStringList values;
    if (index > 0)
        values << QStringLiteral("up");
    if (index < count - 1)
        values << QStringLiteral("down");
    values << QStringLiteral("delete");
    return values;
}

QList<QString> chatTabsHolding(const QList<ChatTabItem>& tabs, qint64 chatId) {
    QList<QString> ids;
    for (const ChatTabItem& tab : tabs)
        if (tab.chatIds.contains(chatId))
            ids.append(tab.id);
    return ids;
}

qsizetype chatTabNameLimit(const std::optional<QString>& previousName) {
    // A previous name of 11 graphemes gives 11, one of 5 gives 8.
    const qsizetype previous = previousName ? graphemeCount(*previousName) : 0;
    return std::max(ChatTabs::kMaxNameGraphemes, previous);
}

QString chatTabSearchFilter(const QString& typed) {
    QString text = typed.trimmed();
    if (text.startsWith(u'@'))
        text.remove(0, 1);
    return text.toLower();
}

QString chatTabChatTitle(const ZunoSession& session, const ChatListRow& row) {
    if (row.chat.type() == v1::CHAT_TYPE_FAVORITES)
        return L::favorites();
    if (const auto title = session.chatTitle(row.chatId))
        return *title;
    return L::chat3() + QString::number(row.chatId);
}

bool chatTabChatMatches(const ZunoSession& session, const ChatListRow& row, const QString& filter) {
    if (filter.isEmpty())
        return true;
    const v1::Account* peer = session.peerOf(row.chatId);
    const QString peerName = peer ? QString::fromStdString(peer->username()) : QString();
    // The spaces keep a filter without spaces from matching across the end of one name and the
    // start of the next.
    const QString haystack = (chatTabChatTitle(session, row) + u' ' + peerName + u' ' +
                              QString::fromStdString(row.chat.username()))
                                 .toLower();
    return haystack.contains(filter);
}

} // namespace zuno
