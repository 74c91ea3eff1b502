// Creating groups and channels, their profile, removal, members, rights, bans and lists.
#include "session/community/community_actions.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/account_rules.h"
#include "protocol/connection.h"
#include "session/chat_entry.h"
#include "session/model_state.h"
#include "session/messages/reply_guard.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"
#include "store/local_db.h"

namespace zuno {

// Runs the administration of groups and channels as requests on the current connection and brings
// their results into the shared model. An action that changes something takes the connection, then
// a guard, sends, waits, and touches the model only while the guard still holds. Creating and
// editing take over the chat from the reply; removal and member changes go through _sendThen,
// which runs a small apply step once the reply is in. Lists and previews need no guard, because
// their reply goes straight to the caller.
ReplyGuard CommunityActions::_guard() const { return ReplyGuard(_life, _connection, _scope, _state); }

// Takes a chat from a reply into the model as a whole: the chat record and its member rows are
// replaced, not merged. Callers check their guard first and notify afterwards, since neither
// happens here.
void CommunityActions::_adoptChat(const v1::Chat& chat,
                                  const google::protobuf::RepeatedPtrField<v1::MemberInfo>& members, bool persist) {
    auto& model = _state.model();
    const qint64 chatId = chat.id();
    // Looked up before the assignment below: afterwards contains() would be true for every chat,
    // and a new one would be reported as changed.
    model.changes.chat(model.chats.contains(chatId) ? ModelChanges::Kind::changed : ModelChanges::Kind::added, chatId);
    model.chats[chatId] = chat;
    _applier.markChatAdded(chatId);
    auto& rows = model.members[chatId];
    // Rows from an earlier listing must go first, or members who have left would stay and the
    // others would appear twice.
    rows.clear();
    for (const auto& member : members)
        rows.push_back(ChatMemberInfo::fromProto(member));
    if (persist)
        _writeChat(chat);
}

// Without a database the write is skipped silently, and a std::exception is logged instead of
// passed on, so a storage error does not make an accepted action look failed to the caller.
void CommunityActions::_writeChat(const v1::Chat& chat) {
    auto* db = _scope.db();
    if (!db)
        return;
    // The server has taken the change: a failed local copy is caught up by the next chat listing.
    try {
        db->upsertChat(chat);
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "chat" << chat.id() << "not stored after a community action:" << e.what();
    }
}

// ---- creation, profile and removal ----

QCoro::Task<qint64> CommunityActions::createGroup(QString title, QList<QString> memberUsernames,
                                                  std::optional<QString> createKey) {
    auto& connection = _connection.require();
    // Taken before the request is sent, so that it holds the state the question was asked in; a
    // guard made after the wait would have nothing older to compare with.
    const ReplyGuard guard = _guard();
    // Order and duplicates are kept as given; only the leading "@" goes, so "@anna" and "anna" are
    // both sent as "anna".
    QList<QString> usernames;
    for (const QString& username : memberUsernames)
        usernames.push_back(withoutAt(username));
    auto request = connection.createGroup(title, usernames, createKey);
    const v1::GroupInfo info = co_await std::move(request);
    if (guard.stillCurrent()) {
        // The chat reaches the database with the server's chat-added update.
        _adoptChat(info.chat(), info.members(), false);
        _notifier.notify();
    }
    // The id is returned even when the guard no longer holds: the group exists on the server by
    // then, and only the local model was left alone.
    co_return info.chat().id();
}

QCoro::Task<qint64> CommunityActions::createChannel(CreateChannelOptions options) {
    auto& connection = _connection.require();
    const ReplyGuard guard = _guard();
    // An empty clientMsgId means no key, so it is turned into an absent value and not sent as an
    // empty key.
    const std::optional<QString> key =
        options.clientMsgId.isEmpty() ? std::nullopt : std::optional<QString>(options.clientMsgId);
    // The arguments do not follow the field order of the options: the key comes second and the
    // username last. The two flags are both bool, so swapping them would still compile.
    auto request = connection.createChannel(options.title, key, options.description, options.isPublic,
                                            options.joinRequestsRequired, withoutAt(options.username));
    const v1::ChannelInfo info = co_await std::move(request);
    if (guard.stillCurrent()) {
        // Unlike createGroup, this stores the chat right away.
        _adoptChat(info.chat(), info.members(), true);
        _notifier.notify();
    }
    co_return info.chat().id();
}

QCoro::Task<> CommunityActions::updateGroup(qint64 chatId, GroupChanges changes) {
    auto& connection = _connection.require();
    const ReplyGuard guard = _guard();
    // An absent username must stay absent, because only the fields given are sent; one that is
    // given is cleaned in place.
    if (changes.username)
        changes.username = withoutAt(*changes.username);
    auto request = connection.updateGroup(chatId, changes.avatarFileId, changes.description,
                                          changes.joinRequestsRequired, changes.title, changes.username,
                                          changes.welcomeMessage);
    const v1::GroupInfo info = co_await std::move(request);
    if (!guard.stillCurrent())
        co_return;
    // Only the chat record is replaced here. The member rows already in the model stay as they
    // are.
    auto& model = _state.model();
    model.changes.chat(model.chats.contains(chatId) ? ModelChanges::Kind::changed : ModelChanges::Kind::added, chatId);
    model.chats[chatId] = info.chat();
    _writeChat(info.chat());
    _applier.markChatAdded(chatId);
    // A new photo is fetched at once so the avatar shows without a wait; not awaited.
    if (changes.avatarFileId && !changes.avatarFileId->isEmpty() && _primeAvatarCache)
        _primeAvatarCache(QString::fromStdString(info.chat().avatar_file_id()));
    _notifier.notify();
}

// Shared course of the actions whose reply carries nothing the model needs. A failed request
// throws out of the wait, so apply runs only after success, and then only while the guard holds.
// Both callables are taken by value: apply runs after the wait, when the function that built it
// has already returned.
template <typename Send, typename Apply>
QCoro::Task<> CommunityActions::_sendThen(Send send, Apply apply) {
    auto& connection = _connection.require();
    const ReplyGuard guard = _guard();
    auto request = send(connection);
    co_await std::move(request);
    if (guard.stillCurrent())
        apply();
}

QCoro::Task<> CommunityActions::deleteGroup(qint64 chatId) {
    return _sendThen([chatId](ZunoConnection& c) { return c.deleteGroup(chatId); },
                     [this, chatId] { _removeChat(chatId); });
}

// Locally the same as deleting the group: the chat disappears from this client, and only the
// request differs.
QCoro::Task<> CommunityActions::leaveGroup(qint64 chatId) {
    return _sendThen([chatId](ZunoConnection& c) { return c.leaveGroup(chatId); },
                     [this, chatId] { _removeChat(chatId); });
}

void CommunityActions::_removeChat(qint64 chatId) {
    try {
        _applier.removeChatLocally(chatId);
    } catch (const std::exception& e) {
        // The chat has left the model; its stored rows go with the next reconciliation.
        qCWarning(lcLocalDb) << "chat" << chatId << "not deleted locally:" << e.what();
        // The exception cut the removal short after the model had changed, so screens are told
        // from here.
        _notifier.notify();
    }
}

// ---- members, rights and bans ----

template <typename Send>
QCoro::Task<> CommunityActions::_changeMembers(qint64 chatId, Send send) {
    // The replies to these requests are not used to patch single rows; dropping the list covers
    // adding, removing, roles, rights and bans alike.
    return _sendThen(std::move(send), [this, chatId] {
        // The entry is erased, not emptied, because an empty list could pass for one that is
        // already loaded.
        _state.model().members.erase(chatId);
        _notifier.notify();
    });
}

QCoro::Task<> CommunityActions::addGroupMember(qint64 chatId, QString username) {
    return _changeMembers(chatId, [chatId, username](ZunoConnection& c) {
        return c.addMember(chatId, withoutAt(username));
    });
}

QCoro::Task<> CommunityActions::removeGroupMember(qint64 chatId, qint64 accountId) {
    return _changeMembers(chatId, [chatId, accountId](ZunoConnection& c) { return c.removeMember(chatId, accountId); });
}

QCoro::Task<> CommunityActions::setChannelMemberRole(qint64 chatId, qint64 accountId, v1::ChannelRole role) {
    return _changeMembers(chatId, [=](ZunoConnection& c) { return c.setChannelMemberRole(chatId, accountId, role); });
}

// The mask is handed on as an optional, so "no mask given" stays distinct from a mask of 0, which
// names no rights.
QCoro::Task<> CommunityActions::setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                                std::optional<quint64> rightsMask) {
    return _changeMembers(chatId, [=](ZunoConnection& c) {
        return c.setMemberRights(chatId, accountId, action, rightsMask);
    });
}

// Sets and lifts a ban with the same request, depending on banned; the reason is passed along in
// both cases.
QCoro::Task<> CommunityActions::setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason) {
    return _changeMembers(chatId, [=](ZunoConnection& c) {
        return c.setChannelBan(chatId, accountId, banned, reason);
    });
}

QCoro::Task<> CommunityActions::setGroupBan(qint64 chatId, qint64 accountId, bool banned) {
    return _changeMembers(chatId, [=](ZunoConnection& c) { return c.setGroupBan(chatId, accountId, banned); });
}

// A refusal drops the member list as well, which costs no more than one extra loading.
QCoro::Task<> CommunityActions::decideJoinRequest(qint64 chatId, qint64 accountId, bool approve) {
    return _changeMembers(chatId, [=](ZunoConnection& c) { return c.decideJoinRequest(chatId, accountId, approve); });
}

// ---- lists ----

QCoro::Task<std::vector<v1::ChannelBanInfo>> CommunityActions::listChannelBans(qint64 chatId) {
    auto request = _connection.require().listChannelBans(chatId);
    const v1::ChannelBanList list = co_await std::move(request);
    // The items are copied out because the reply message ends with this coroutine. An empty reply
    // gives an empty vector.
    co_return std::vector<v1::ChannelBanInfo>(list.items().begin(), list.items().end());
}

// The group list has its own message type but the same item type, so callers can show both kinds
// of ban with the same code.
QCoro::Task<std::vector<v1::ChannelBanInfo>> CommunityActions::listGroupBans(qint64 chatId) {
    auto request = _connection.require().listGroupBans(chatId);
    const v1::GroupBanList list = co_await std::move(request);
    co_return std::vector<v1::ChannelBanInfo>(list.items().begin(), list.items().end());
}

QCoro::Task<std::vector<v1::JoinRequestInfo>> CommunityActions::listJoinRequests(qint64 chatId) {
    auto request = _connection.require().listJoinRequests(chatId);
    const v1::JoinRequestList list = co_await std::move(request);
    co_return std::vector<v1::JoinRequestInfo>(list.requests().begin(), list.requests().end());
}

QCoro::Task<v1::InviteList> CommunityActions::listInvites(qint64 chatId) {
    auto request = _connection.require().listInvites(chatId);
    co_return co_await std::move(request);
}

// Needs only the token, and nothing enters the model until joinByInvite is called.
QCoro::Task<v1::InvitePreview> CommunityActions::getInvitePreview(QString token) {
    auto request = _connection.require().getInvitePreview(token);
    co_return co_await std::move(request);
}

} // namespace zuno
