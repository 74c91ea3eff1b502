/*
 * Works out the title, avatar and status line from the session on each call and keeps no state of
 * its own. screenTitle is the base for both title and avatar. statusLine picks by rank: who is
 * typing, then the peer's presence, then a count of members or subscribers.
 */
#include "screens/conversation/chat_header_rules.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "session/session.h"

namespace zuno::chat_header {

namespace {

// Protobuf reads an unset string as empty, so an empty id means there is no picture.
std::optional<QString> nonEmpty(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

} // namespace

bool isCommunity(const ZunoSession& session, qint64 chatId) {
    const v1::ChatType type = session.chatTypeOf(chatId);
    return type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL;
}

std::optional<QString> screenTitle(const ZunoSession& session, qint64 chatId) {
    if (session.chatTypeOf(chatId) == v1::CHAT_TYPE_FAVORITES)
        return L::favorites();
    return session.chatTitle(chatId);
}

QString title(const ZunoSession& session, qint64 chatId) {
    const auto shown = screenTitle(session, chatId);
    return shown ? *shown : L::chat();
}

AvatarLook avatar(const ZunoSession& session, qint64 chatId) {
    AvatarLook look;
    // Uses screenTitle, not title, so an unknown chat gives an empty name and not the word "Chat".
    look.name = screenTitle(session, chatId).value_or(QString());
    const v1::ChatType type = session.chatTypeOf(chatId);
    const v1::Chat* chat = session.chatOf(chatId);
    if (chat && isCommunity(session, chatId))
        look.fileId = nonEmpty(chat->avatar_file_id());
    else if (const v1::Account* peer = session.peerOf(chatId))
        look.fileId = nonEmpty(peer->avatar_file_id());
    // The icon is set even when a fileId was found; choosing between them is left to the avatar.
    switch (type) {
    case v1::CHAT_TYPE_FAVORITES: look.icon = QStringLiteral("bookmark"); break;
    case v1::CHAT_TYPE_CHANNEL: look.icon = QStringLiteral("campaign"); break;
    case v1::CHAT_TYPE_GROUP: look.icon = QStringLiteral("group"); break;
    default: break;
    }
    return look;
}

QString statusLine(ZunoSession& session, qint64 chatId, const std::optional<std::vector<ChatMemberInfo>>& fallback) {
    const std::vector<ChatMemberInfo>* members = session.cachedMembers(chatId);
    // The session's list wins even when it is empty; the page's own list serves only when the
    // session has none.
    if (!members && fallback)
        members = &*fallback;
    const v1::ChatType type = session.chatTypeOf(chatId);
    const v1::Chat* chat = session.chatOf(chatId);
    std::optional<qint64> count;
    // An empty list counts as unknown, so the line never claims zero members on its account. A
    // channel may then use the count stored with the chat.
    if (members && !members->empty())
        count = qint64(members->size());
    else if (type == v1::CHAT_TYPE_CHANNEL && chat && chat->has_member_count())
        count = chat->member_count();

    if (const QStringList typing = session.typingNames(chatId); !typing.isEmpty())
        return L::chatsTyping(typing);

    if (type != v1::CHAT_TYPE_CHANNEL) {
        // Any chat but a channel that has a peer shows presence, whatever its member list says.
        if (const v1::Account* peer = session.peerOf(chatId))
            return session.isOnline(peer->id()) ? L::online() : L::offline();
        if (type == v1::CHAT_TYPE_GROUP && count)
            return L::membersCount(*count);
        return {};
    }
    if (!count)
        return {};
    const QString subscribers = L::subscribersCount(*count);
    if (!chat || chat->username().empty())
        return subscribers;
    return QStringLiteral("@") + QString::fromStdString(chat->username()) + QStringLiteral(" · ") + subscribers;
}

} // namespace zuno::chat_header
