/*
 * Turns the rights bits of a member into decisions and ServiceErrors, and builds the replies and
 * log entries that go with them. A handler fetches the chat through memberCommunity, reads the
 * caller's bits with rightsOf and hands a test such as may or mayAdmit to require before it
 * changes the chat. Where another member is affected, requireOutranks follows that check. Chats,
 * accounts and the log itself live in LoopbackState.
 */
#include "devserver/loopback_community_access.h"

#include "core/clock.h"
#include "domain/member_rights.h"

namespace testsupport::community {

namespace v1 = zuno::v1;

LoopbackChats::ChatRecord& memberCommunity(LoopbackState& s, qint64 chatId, qint64 accountId) {
    auto& chat = s.chats.memberChat(chatId, accountId);
    const auto type = chat.chat.type();
    if (type != v1::CHAT_TYPE_GROUP && type != v1::CHAT_TYPE_CHANNEL)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("это не группа и не канал")};
    return chat;
}

// A non-member gets 0, the same as a member without rights.
quint64 rightsOf(const LoopbackChats::ChatRecord& chat, qint64 accountId) {
    const auto it = chat.members.find(accountId);
    return it == chat.members.end() ? 0 : it->second.rights();
}

bool isOwner(quint64 rights) { return (rights & zuno::rights::owner) != 0; }

bool isAdmin(quint64 rights) { return (rights & (zuno::rights::owner | zuno::rights::administrator)) != 0; }

// A combined `right` asks for any one of its bits: with 0x18, a holder of 0x8 alone passes.
bool may(quint64 rights, quint64 right) { return isAdmin(rights) || (rights & right) != 0; }

void require(bool allowed) {
    if (!allowed)
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("недостаточно прав")};
}

bool mayAdmit(const LoopbackChats::ChatRecord& chat, quint64 rights) {
    return chat.chat.type() == v1::CHAT_TYPE_GROUP ? may(rights, zuno::rights::invite) : isAdmin(rights);
}

// Compares ranks only, so the actor's own right must be checked separately: a target without rank
// passes for any actor. An administrator can't act on itself.
void requireOutranks(const LoopbackChats::ChatRecord& chat, qint64 actor, qint64 target) {
    const quint64 theirs = rightsOf(chat, target);
    if (isOwner(theirs))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("это владелец чата")};
    require(!isAdmin(theirs) || isOwner(rightsOf(chat, actor)));
}

v1::MemberInfo memberInfo(const LoopbackState& s, const LoopbackChats::ChatRecord& chat, qint64 accountId) {
    // The account must be a member, since members.at throws otherwise.
    v1::MemberInfo info;
    *info.mutable_member() = chat.members.at(accountId);
    if (const auto* record = s.accounts.find(accountId))
        *info.mutable_account() = record->account;
    return info;
}

v1::GroupInfo groupInfo(const LoopbackState& s, const LoopbackChats::ChatRecord& chat) {
    v1::GroupInfo info;
    *info.mutable_chat() = chat.chat;
    for (const auto& [accountId, member] : chat.members)
        *info.add_members() = memberInfo(s, chat, accountId);
    return info;
}

void logAction(LoopbackState& s, const LoopbackChats::ChatRecord& chat, qint64 actor, const QString& action,
               qint64 targetAccount) {
    QString target;
    // 0 skips the lookup; then, as for an unknown account, the target stays empty.
    if (const auto* record = targetAccount ? s.accounts.find(targetAccount) : nullptr)
        target = QStringLiteral("@") + QString::fromStdString(record->account.username());
    s.adminLog.record(s.accounts, chat.chat.id(), actor, action, target, core::Clock::I().now());
}

} // namespace testsupport::community
