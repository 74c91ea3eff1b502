// Groups and channels: creating them, their settings, leaving and deleting, members,
// rights, roles, bans and join requests.
#include "devserver/loopback_community_access.h"
#include "devserver/loopback_modules.h"

#include "core/clock.h"
#include "domain/member_rights.h"

#include <QRegularExpression>

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
namespace rights = zuno::rights;
using namespace community;
using v1::Envelope;
using Client = LoopbackState::Client;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
QDateTime now() { return core::Clock::I().now(); }

// Trims before the test, so a title of spaces alone is refused and the stored title has no outer
// spaces.
QString titleOf(const std::string& typed) {
    const QString title = text(typed).trimmed();
    if (title.isEmpty())
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("название не может быть пустым")};
    return title;
}

// Carries out the community requests on the shared LoopbackState. Each public request method works
// for the account of `client`; apart from creation, they start with memberCommunity, so the caller
// must belong to the chat. Refusals leave as ServiceError. The methods return values or copies,
// which the handlers registered in addCommunityRequests put into the reply.
class CommunityRequests {
public:
    explicit CommunityRequests(LoopbackState& state) : _s(state) {}

    // ---- creation, settings and removal ----

    // Someone who blocked the asker is not put into groups by them.
    void refuseIfBlocked(qint64 accountId, qint64 asker) const {
        if (_s.social.blocks(accountId, asker))
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN,
                               QStringLiteral("пользователь ограничил добавление себя в группы")};
    }

    // A request may be sent again with the same client_msg_id: the group made the first time is
    // returned as it is now, and no second one is created. The lookup comes first, so a repeat
    // isn't checked against the title or the members again.
    v1::GroupInfo createGroup(const Client& client, const v1::CreateGroupRequest& request) {
        const QString key = text(request.client_msg_id());
        if (auto* earlier = _earlierCreation(client.accountId, key))
            return groupInfo(_s, *earlier);
        const QString title = titleOf(request.title());
        // The creator is first in the list, and the contains test below drops repeats: if 1001
        // picks the names of 1002, 1002 and 1001, the list is 1001, 1002.
        QList<qint64> members{client.accountId};
        for (const auto& username : request.member_usernames()) {
            const auto* record = _s.accounts.findByUsername(text(username));
            // A group missing someone the creator picked would be a wrong group: nothing is made.
            if (!record || record->account.banned())
                throw ServiceError{v1::ERROR_CODE_NOT_FOUND,
                                   QStringLiteral("пользователь не найден: %1").arg(text(username))};
            refuseIfBlocked(record->account.id(), client.accountId);
            if (!members.contains(record->account.id()))
                members.push_back(record->account.id());
        }
        // Reached only when the title and all the names have passed, so a refused request leaves
        // no half-made group.
        auto& chat = _s.createChat(v1::CHAT_TYPE_GROUP, members, title);
        // Without this a repeated request would not find the group and would make another.
        _s.community.rememberCreation(client.accountId, key, chat.chat.id());
        return groupInfo(_s, chat);
    }

    // Repeats are recognised as in createGroup; `created` tells the client whether this call made
    // the channel or found an earlier one.
    v1::ChannelInfo createChannel(const Client& client, const v1::CreateChannelRequest& request) {
        const QString key = text(request.client_msg_id());
        v1::ChannelInfo info;
        if (auto* earlier = _earlierCreation(client.accountId, key)) {
            const auto group = groupInfo(_s, *earlier);
            *info.mutable_chat() = group.chat();
            *info.mutable_members() = group.members();
            info.set_created(false);
            return info;
        }
        const QString title = titleOf(request.title());
        // The channel has no id yet, so 0 is passed as the chat that may keep its address. A
        // private channel gets an empty user name, whatever the request carries.
        const QString username = request.is_public() ? _freeUsername(text(request.username()), 0) : QString();
        // The title and address are checked above because both checks can throw; from here on the
        // channel exists in the state.
        auto& chat = _s.chats.create(v1::CHAT_TYPE_CHANNEL, title, now());
        chat.chat.set_description(request.description());
        chat.chat.set_username(username.toStdString());
        chat.chat.set_is_public(request.is_public());
        chat.chat.set_join_requests_required(request.join_requests_required());
        // The creator is the only first member and gets the owner bit, which later checks such as
        // deleteGroup depend on.
        _s.join(chat, client.accountId, rights::owner);
        _s.community.rememberCreation(client.accountId, key, chat.chat.id());
        // Taken after the join, so the member list in the reply includes the owner.
        const auto group = groupInfo(_s, chat);
        *info.mutable_chat() = group.chat();
        *info.mutable_members() = group.members();
        info.set_created(true);
        return info;
    }

    // Changes only the fields present in the request; absent ones keep their value. A present but
    // empty description is therefore stored as empty, while an empty title is refused by titleOf.
    v1::GroupInfo updateGroup(const Client& client, const v1::UpdateGroupRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        const quint64 mine = rightsOf(chat, client.accountId);
        // The profile fields can be opened to a plain member by one right; the address and the
        // join-request setting below need an administrator. A request that mixes both kinds must
        // pass both checks.
        const bool profile = request.has_title() || request.has_description() || request.has_avatar_file_id()
                             || request.has_welcome_message();
        require(!profile || may(mine, rights::editProfile));
        require((!request.has_username() && !request.has_join_requests_required()) || isAdmin(mine));
        // Edits go to a copy, since titleOf and _freeUsername can throw halfway. With a new title
        // and a taken address, the stored chat keeps its old title too.
        v1::Chat changed = chat.chat;
        if (request.has_title())
            changed.set_title(titleOf(request.title()).toStdString());
        if (request.has_description())
            changed.set_description(request.description());
        if (request.has_avatar_file_id())
            changed.set_avatar_file_id(request.avatar_file_id());
        if (request.has_welcome_message())
            changed.set_welcome_message(request.welcome_message());
        if (request.has_join_requests_required())
            changed.set_join_requests_required(request.join_requests_required());
        // The chat's own id is passed along, so sending its current address again is no conflict.
        if (request.has_username()) {
            // An address makes the chat public; none makes it private.
            const QString username =
                request.username().empty() ? QString() : _freeUsername(text(request.username()), chat.chat.id());
            changed.set_username(username.toStdString());
            changed.set_is_public(!username.isEmpty());
        }
        chat.chat = changed;
        // Called after the copy is stored, so it gets the record with its new values.
        _s.chatChanged(chat);
        return groupInfo(_s, chat);
    }

    void deleteGroup(const Client& client, const v1::DeleteGroupRequest& request) {
        const auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        require(isOwner(rightsOf(chat, client.accountId)));
        // `chat` refers to the record being deleted, so it must not be used after this call.
        _s.deleteChat(chat.chat.id());
    }

    // A plain member just parts. An owner may leave only when alone in the chat, and that deletes
    // it: with 2 members the request is refused, with 1 the chat goes.
    void leaveGroup(const Client& client, const v1::LeaveGroupRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        if (isOwner(rightsOf(chat, client.accountId))) {
            // Nobody would be left to administer it: the owner hands it over first.
            if (chat.members.size() > 1)
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN,
                                   QStringLiteral("владелец не может покинуть чат, пока не передаст его")};
            _s.deleteChat(chat.chat.id());
            return;
        }
        _s.part(chat, client.accountId);
    }

    // ---- members, rights and roles ----

    v1::MemberInfo addMember(const Client& client, const v1::AddMemberRequest& request) {
        // The chat's own rule is checked before the user name is looked up, so a caller without
        // the right learns nothing about which accounts exist.
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        const quint64 mine = rightsOf(chat, client.accountId);
        require(chat.chat.type() == v1::CHAT_TYPE_GROUP ? may(mine, rights::invite) : isAdmin(mine));
        const auto* record = _s.accounts.findByUsername(text(request.username()));
        if (!record || record->account.banned())
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")};
        const qint64 accountId = record->account.id();
        // This is the ban within this chat; account.banned() above is the one on the account as a
        // whole.
        if (_s.community.isBanned(chat.chat.id(), accountId))
            throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("пользователь заблокирован в этом чате")};
        // The personal block counts only for groups and only for someone new, so repeating the
        // request for a present member still succeeds after that member has blocked the caller.
        if (chat.chat.type() == v1::CHAT_TYPE_GROUP && !chat.isMember(accountId))
            refuseIfBlocked(accountId, client.accountId);
        // Clears a pending request of the same account, which would otherwise stay in the list
        // after it was admitted. The result is ignored, since having no request is normal here.
        _s.community.takeJoinRequest(chat.chat.id(), accountId);
        // Adding someone already there changes nothing: a repeated request gets the same answer.
        _s.join(chat, accountId, 0);
        return memberInfo(_s, chat, accountId);
    }

    void removeMember(const Client& client, const v1::RemoveMemberRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        require(may(rightsOf(chat, client.accountId), rights::removeMembers));
        const qint64 target = request.account_id();
        if (target == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("себя не удаляют: покиньте чат")};
        // An account that is already gone counts as success, so a repeated removal is answered
        // like the first, with no second log entry.
        if (!chat.isMember(target))
            return;
        // The right to remove members alone isn't enough: it doesn't reach the owner, nor an
        // administrator unless the owner asks.
        requireOutranks(chat, client.accountId, target);
        _s.part(chat, target);
        logAction(_s, chat, client.accountId, QStringLiteral("Исключён участник"), target);
    }

    // Works out the new bits in `updated` first and stores them once, after the switch. Each
    // accepted action checks the caller's rank inside its own case, because promoting and demoting
    // need the owner while a mask needs an administrator.
    v1::MemberInfo setMemberRights(const Client& client, const v1::SetMemberRightsRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        const qint64 target = _existingMember(chat, request.account_id());
        const quint64 mine = rightsOf(chat, client.accountId);
        const quint64 theirs = rightsOf(chat, target);
        quint64 updated = theirs;
        switch (request.action()) {
        case v1::MEMBER_ACTION_PROMOTE:
        case v1::MEMBER_ACTION_DEMOTE:
            // Administrators are made and unmade by the owner alone.
            require(isOwner(mine));
            // The caller is the owner by now, so what this still refuses is a change of the
            // owner's own entry.
            requireOutranks(chat, client.accountId, target);
            // Only the administrator bit changes; the single rights remain and count again after a
            // demotion.
            updated = request.action() == v1::MEMBER_ACTION_PROMOTE ? theirs | rights::administrator
                                                                    : theirs & ~rights::administrator;
            break;
        case v1::MEMBER_ACTION_SET_MASK:
            require(isAdmin(mine));
            // This also keeps an administrator from changing its own mask, since its target is
            // then an administrator and it isn't the owner.
            requireOutranks(chat, client.accountId, target);
            // The mask carries single rights only: owner and administrator stay as they are.
            updated = (theirs & (rights::owner | rights::administrator)) | (request.rights_mask() & kSingleRights);
            break;
        default:
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST,
                               QStringLiteral("владение передаётся предложением; иное действие неизвестно")};
        }
        // Setting the bits a member already has sends no change, but the action is still logged
        // below.
        _setRights(chat, target, updated);
        logAction(_s, chat, client.accountId,
                  request.action() == v1::MEMBER_ACTION_PROMOTE  ? QStringLiteral("Назначен администратор")
                  : request.action() == v1::MEMBER_ACTION_DEMOTE ? QStringLiteral("Снят администратор")
                                                                 : QStringLiteral("Изменены права участника"),
                  target);
        return memberInfo(_s, chat, target);
    }

    // The channel roles are three bits of the same rights value, of which this leaves at most the
    // chosen one set.
    v1::MemberInfo setChannelMemberRole(const Client& client, const v1::SetChannelMemberRoleRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        if (chat.chat.type() != v1::CHAT_TYPE_CHANNEL)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("роли бывают только в канале")};
        const qint64 target = _existingMember(chat, request.account_id());
        const quint64 mine = rightsOf(chat, client.accountId);
        require(isAdmin(mine));
        requireOutranks(chat, client.accountId, target);
        // A subscriber is a member with none of the role bits, hence 0.
        quint64 role = 0;
        switch (request.role()) {
        case v1::CHANNEL_ROLE_SUBSCRIBER: role = 0; break;
        case v1::CHANNEL_ROLE_MODERATOR: role = rights::moderator; break;
        case v1::CHANNEL_ROLE_EDITOR: role = rights::editor; break;
        case v1::CHANNEL_ROLE_ADMIN: role = rights::administrator; break;
        default: throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неизвестная роль")};
        }
        // Giving the administrator role is left to the owner, as in setMemberRights;
        // requireOutranks above covers taking it away, because it looks at the rank the target has
        // now.
        require(role != rights::administrator || isOwner(mine));
        const quint64 roles = rights::administrator | rights::editor | rights::moderator;
        // All role bits are cleared before the new one is set: an editor made moderator loses the
        // editor bit, and bits outside the three roles are kept.
        _setRights(chat, target, (rightsOf(chat, target) & ~roles) | role);
        return memberInfo(_s, chat, target);
    }

    // ---- bans ----

    void setBan(const Client& client, qint64 chatId, qint64 target, bool banned, const std::string& reason) {
        // Serves both directions, and for groups as well as channels. The target needs an account
        // but not a membership, so someone can be banned before ever joining.
        auto& chat = memberCommunity(_s, chatId, client.accountId);
        require(may(rightsOf(chat, client.accountId), rights::removeMembers));
        if (!_s.accounts.find(target))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")};
        if (target == client.accountId)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нельзя заблокировать себя")};
        // Lifting a ban needs no comparison of ranks and doesn't bring the account back as a
        // member; it has to join or be added again.
        if (!banned) {
            _s.community.unban(chatId, target);
            logAction(_s, chat, client.accountId, QStringLiteral("Снята блокировка"), target);
            return;
        }
        // Must come before the ban is recorded: otherwise a refused attempt on the owner would
        // leave a ban behind.
        requireOutranks(chat, client.accountId, target);
        _s.community.ban(chatId, target, client.accountId, text(reason), now());
        // The ban record alone doesn't end a membership, so the target is taken out of the chat as
        // well.
        _s.part(chat, target);
        logAction(_s, chat, client.accountId, QStringLiteral("Заблокирован пользователь"), target);
    }

    std::vector<v1::ChannelBanInfo> bans(const Client& client, qint64 chatId) {
        const auto& chat = memberCommunity(_s, chatId, client.accountId);
        // Either of the two rights is enough, because `may` accepts any bit of the combination.
        require(may(rightsOf(chat, client.accountId), rights::removeMembers | rights::adminLists));
        // `list` is a copy, so the account details filled in below go into the reply and not into
        // the stored bans.
        auto list = _s.community.bansOf(chatId);
        for (auto& ban : list) {
            _fillAccount(*ban.mutable_account());
            _fillAccount(*ban.mutable_banned_by());
        }
        return list;
    }

    // ---- join requests ----

    v1::JoinRequestList joinRequests(const Client& client, const v1::ListJoinRequestsRequest& request) {
        const auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        require(mayAdmit(chat, rightsOf(chat, client.accountId)));
        v1::JoinRequestList list;
        for (auto& pending : _s.community.joinRequestsOf(chat.chat.id())) {
            // Requests loaded from the state file may hold the account by id alone, so the current
            // account is put in before sending.
            _fillAccount(*pending.mutable_account());
            *list.add_requests() = std::move(pending);
        }
        return list;
    }

    // Taking the request removes it whichever way it is decided, so a second decision on it ends
    // in NOT_FOUND and can't join the account or write the log twice.
    void decideJoinRequest(const Client& client, const v1::DecideJoinRequestRequest& request) {
        auto& chat = memberCommunity(_s, request.chat_id(), client.accountId);
        require(mayAdmit(chat, rightsOf(chat, client.accountId)));
        if (!_s.community.takeJoinRequest(chat.chat.id(), request.account_id()))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("заявка не найдена")};
        // Admitted members start without rights. A refusal needs no step here, as the request is
        // already gone.
        if (request.approve())
            _s.join(chat, request.account_id(), 0);
        logAction(_s, chat, client.accountId,
                  request.approve() ? QStringLiteral("Одобрена заявка") : QStringLiteral("Отклонена заявка"),
                  request.account_id());
    }

private:
    // Keeps bits such as owner or administrator from being set through a mask when they lie
    // outside this range: 0x1009 & 0xFF8 leaves 0x8.
    static constexpr quint64 kSingleRights = 0xFF8; // bits 8 to 2048

    // Gives nullptr both for a key not seen from this creator and for one whose chat no longer
    // exists; in either case the caller makes a new chat.
    ChatRecord* _earlierCreation(qint64 creatorId, const QString& key) {
        const auto chatId = _s.community.createdWith(creatorId, key);
        return chatId ? _s.chats.find(*chatId) : nullptr;
    }

    // A public address nobody else has, user or chat; `self` may keep its own.
    QString _freeUsername(const QString& typed, qint64 self) {
        // Takes 3 to 32 characters, the first a letter: ab1 passes, while ab and 1ab don't. The
        // expression is static, so it is built once and not for each call.
        static const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9_]{2,31}$"));
        const QString username = LoopbackAccounts::normalizedUsername(typed);
        if (!form.match(username).hasMatch())
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("username некорректен")};
        // Users and chats share one set of names, so both are searched. The name is normalized
        // first, and it is this form that is compared and returned for storing.
        bool taken = _s.accounts.findByUsername(username) != nullptr;
        for (const auto* chat : _s.chats.all())
            taken = taken || (chat->chat.id() != self && text(chat->chat.username()) == username);
        if (taken)
            throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят")};
        return username;
    }

    // Checked before members.at is reached in _setRights and memberInfo, so an unknown id gives
    // the client a NOT_FOUND and not an exception from the container.
    static qint64 _existingMember(const ChatRecord& chat, qint64 accountId) {
        if (!chat.isMember(accountId))
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("участник не найден")};
        return accountId;
    }

    void _setRights(ChatRecord& chat, qint64 accountId, quint64 updated) {
        auto& member = chat.members.at(accountId);
        // Equal bits end the call here, so memberChanged runs only for a real change.
        if (member.rights() == updated)
            return;
        member.set_rights(updated);
        _s.memberChanged(chat, accountId);
    }

    // Replaces the whole message by the current account, found by its id; if there is none, the
    // message stays as it was.
    void _fillAccount(v1::Account& account) const {
        if (const auto* record = _s.accounts.find(account.id()))
            account = record->account;
    }

    // Held by reference, so the state must outlive the handlers in the table.
    LoopbackState& _s;
};

} // namespace

void addCommunityRequests(RequestTable& table, LoopbackState& state) {
    // Each handler holds a copy of this pointer, which keeps the one object alive as long as the
    // table has a handler using it.
    auto r = std::make_shared<CommunityRequests>(state);
    table.add(Envelope::kCreateGroup, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_group_info() = r->createGroup(c, q.create_group());
    });
    table.add(Envelope::kCreateChannel, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_channel_info() = r->createChannel(c, q.create_channel());
    });
    table.add(Envelope::kUpdateGroup, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_group_info() = r->updateGroup(c, q.update_group());
    });
    table.add(Envelope::kDeleteGroup, answeredOk([r](Client& c, const Envelope& q) { r->deleteGroup(c, q.delete_group()); }));
    table.add(Envelope::kLeaveGroup, answeredOk([r](Client& c, const Envelope& q) { r->leaveGroup(c, q.leave_group()); }));
    table.add(Envelope::kAddMember, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_member_info() = r->addMember(c, q.add_member());
    });
    table.add(Envelope::kRemoveMember, answeredOk([r](Client& c, const Envelope& q) {
        r->removeMember(c, q.remove_member());
    }));
    table.add(Envelope::kSetMemberRights, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_member_info() = r->setMemberRights(c, q.set_member_rights());
    });
    table.add(Envelope::kSetChannelMemberRole, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_member_info() = r->setChannelMemberRole(c, q.set_channel_member_role());
    });
    // Channel and group bans differ only in their message type and share setBan, which takes the
    // plain fields for that reason.
    table.add(Envelope::kSetChannelBan, answeredOk([r](Client& c, const Envelope& q) {
        const auto& ban = q.set_channel_ban();
        r->setBan(c, ban.chat_id(), ban.account_id(), ban.banned(), ban.reason());
    }));
    table.add(Envelope::kSetGroupBan, answeredOk([r](Client& c, const Envelope& q) {
        const auto& ban = q.set_group_ban();
        r->setBan(c, ban.chat_id(), ban.account_id(), ban.banned(), ban.reason());
    }));
    table.add(Envelope::kListChannelBans, [r](Client& c, const Envelope& q, Envelope& a) {
        // bans returns its own vector, so its entries can be moved into the reply without touching
        // the state.
        for (auto& ban : r->bans(c, q.list_channel_bans().chat_id()))
            *a.mutable_channel_ban_list()->add_items() = std::move(ban);
        a.mutable_channel_ban_list(); // an empty list is still this answer
    });
    table.add(Envelope::kListGroupBans, [r](Client& c, const Envelope& q, Envelope& a) {
        for (auto& ban : r->bans(c, q.list_group_bans().chat_id()))
            *a.mutable_group_ban_list()->add_items() = std::move(ban);
        // Selects the reply type even when the loop above added nothing, as for channels.
        a.mutable_group_ban_list();
    });
    table.add(Envelope::kListJoinRequests, [r](Client& c, const Envelope& q, Envelope& a) {
        *a.mutable_join_request_list() = r->joinRequests(c, q.list_join_requests());
    });
    table.add(Envelope::kDecideJoinRequest, answeredOk([r](Client& c, const Envelope& q) {
        r->decideJoinRequest(c, q.decide_join_request());
    }));
}

} // namespace testsupport
