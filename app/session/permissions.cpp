/*
 * Answers from the cached model alone, without asking the server, so a result is only as fresh as
 * the cache. Where a right is needed, a missing account or member row means no.
 */
#include "session/permissions.h"

#include "domain/member_rights.h"
#include "session/read_model.h"

#include <algorithm>

namespace zuno::permissions {

namespace {

// My row of the chat's cached member list; none while the list is not loaded.
const ChatMemberInfo* myRow(const ReadModel& model, std::optional<qint64> me, qint64 chatId) {
    if (!me)
        return nullptr;
    return model.memberOf(chatId, *me);
}

} // namespace

bool canDeleteOthers(const ReadModel& model, std::optional<qint64> me, qint64 chatId) {
    const auto type = model.chatTypeOf(chatId);
    if (type != v1::CHAT_TYPE_GROUP && type != v1::CHAT_TYPE_CHANNEL)
        return false;
    const auto* row = myRow(model, me, chatId);
    return row && (row->isAdmin || (row->rights & rights::deleteOthers) != 0);
}

// A chat the model does not know counts as open for posting, while a known channel without my row
// does not.
bool canPublishIn(const ReadModel& model, std::optional<qint64> me, qint64 chatId) {
    const auto* chat = model.chatOf(chatId);
    if (!chat || chat->type() != v1::CHAT_TYPE_CHANNEL)
        return true;
    const auto* row = myRow(model, me, chatId);
    return row && (row->isAdmin || (row->rights & rights::editor) != 0);
}

// The link is stored only on the channel's side, so each call looks through the known chats until
// one matches.
bool isDiscussionOfChannel(const ReadModel& model, qint64 chatId) {
    return std::any_of(model.chats.begin(), model.chats.end(), [&](const auto& entry) {
        return entry.second.type() == v1::CHAT_TYPE_CHANNEL && entry.second.discussion_chat_id() == chatId;
    });
}

} // namespace zuno::permissions
