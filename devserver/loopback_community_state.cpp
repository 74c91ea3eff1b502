// LoopbackState: membership changes of groups and channels and who hears of them.
#include "devserver/loopback_state.h"

#include "core/clock.h"

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// The member is copied into the update, so the update stays whole after the chat's own record of
// that member is gone.
v1::Update memberUpdate(v1::UpdateKind kind, const v1::Member& member) {
    v1::Update update;
    update.set_kind(kind);
    update.set_chat_id(member.chat_id());
    *update.mutable_member() = member;
    return update;
}

} // namespace

bool LoopbackState::requestToJoin(LoopbackChats::ChatRecord& chat, qint64 accountId) {
    // The ban is tested first, so a banned account gets an error, while a present member gets a
    // plain false and files no request.
    if (community.isBanned(chat.chat.id(), accountId))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("вы заблокированы в этом чате")};
    if (chat.isMember(accountId))
        return false;
    return community.fileJoinRequest(chat.chat.id(), accountId, core::Clock::I().now());
}

void LoopbackState::part(LoopbackChats::ChatRecord& chat, qint64 accountId) {
    const auto it = chat.members.find(accountId);
    if (it == chat.members.end())
        return;
    // The member and the list of ids are copied before removeMember(), so the update can still
    // describe the leaver and the leaver is among those told.
    const v1::Member departed = it->second;
    const QList<qint64> told = chat.memberIds();
    chats.removeMember(chat, accountId);
    dropFromChatCall(*this, chat.chat.id(), accountId);
    auto update = memberUpdate(v1::UPDATE_KIND_MEMBER_REMOVED, departed);
    if (const auto* record = accounts.find(accountId))
        *update.mutable_account() = record->account;
    for (qint64 member : told)
        logAndPush(member, update);
    // An ownership offer falls when either side leaves: one from 1 to 2 goes with account 1 or 2,
    // but stays when account 3 parts.
    if (auto offer = ownerOffers.find(chat.chat.id());
        offer != ownerOffers.end() && (offer->second.to_account() == accountId || offer->second.from_account() == accountId))
        ownerOffers.erase(offer);
}

// The account must already be in chat.members, since at() throws for an absent key.
void LoopbackState::memberChanged(LoopbackChats::ChatRecord& chat, qint64 accountId) {
    const auto update = memberUpdate(v1::UPDATE_KIND_MEMBER_ADDED, chat.members.at(accountId));
    for (qint64 member : chat.memberIds())
        logAndPush(member, update);
}

void LoopbackState::chatChanged(const LoopbackChats::ChatRecord& chat) {
    for (qint64 member : chat.memberIds()) {
        // Built anew for each member because chatAdded() takes the member it is for; only the kind
        // is then changed.
        auto update = chatAdded(chat, member);
        update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
        logAndPush(member, std::move(update));
    }
}

void LoopbackState::deleteChat(qint64 chatId) {
    auto* chat = chats.find(chatId);
    if (!chat)
        return;
    // Each member hears only of its own removal: the chat is gone for all alike.
    for (const auto& [accountId, member] : chat->members)
        logAndPush(accountId, memberUpdate(v1::UPDATE_KIND_MEMBER_REMOVED, member));
    if (RelayedCall* running = calls.runningIn(chatId))
        endRelayedCall(*this, *running, v1::CALL_END_REASON_HUNG_UP);
    community.forgetChat(chatId);
    ownerOffers.erase(chatId);
    // Removed last, because the steps above read the members through the chat pointer and end the
    // call still running under this id.
    chats.remove(chatId);
}

} // namespace testsupport
