#pragma once

#include "core/life_token.h"
#include "session/community/community_options.h"

#include "zuno/v1/chat.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;
class ReplyGuard;
class UpdateApplier;
class ZunoConnection;

// Creating and administering groups and channels: each action is one request on
// the current connection. A reply that comes back after the connection, the
// sign-in or the model changed is not written into the model.
class CommunityActions {
public:
    // Fetches a chat's new avatar into the media cache; never fails.
    using AvatarPrimer = std::function<void(const QString& fileId)>;

    CommunityActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state,
                     UpdateApplier& applier)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state), _applier(applier) {}

    // Until the media cache is there, nothing primes it.
    void setAvatarPrimer(AvatarPrimer primer) { _primeAvatarCache = std::move(primer); }

    // ---- creation, profile and removal (community_actions.cpp) ----
    QCoro::Task<qint64> createGroup(QString title, QList<QString> memberUsernames, std::optional<QString> createKey);
    QCoro::Task<qint64> createChannel(CreateChannelOptions options);
    QCoro::Task<> updateGroup(qint64 chatId, GroupChanges changes);
    QCoro::Task<> deleteGroup(qint64 chatId);
    QCoro::Task<> leaveGroup(qint64 chatId);

    // ---- members, rights and bans: the chat's member list is read again afterwards ----
    QCoro::Task<> addGroupMember(qint64 chatId, QString username);
    QCoro::Task<> removeGroupMember(qint64 chatId, qint64 accountId);
    QCoro::Task<> setChannelMemberRole(qint64 chatId, qint64 accountId, v1::ChannelRole role);
    QCoro::Task<> setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                  std::optional<quint64> rightsMask);
    QCoro::Task<> setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason);
    QCoro::Task<> setGroupBan(qint64 chatId, qint64 accountId, bool banned);
    QCoro::Task<> decideJoinRequest(qint64 chatId, qint64 accountId, bool approve);

    // ---- lists: nothing in the model changes ----
    QCoro::Task<std::vector<v1::ChannelBanInfo>> listChannelBans(qint64 chatId);
    QCoro::Task<std::vector<v1::ChannelBanInfo>> listGroupBans(qint64 chatId);
    QCoro::Task<std::vector<v1::JoinRequestInfo>> listJoinRequests(qint64 chatId);
    QCoro::Task<v1::InviteList> listInvites(qint64 chatId);
    QCoro::Task<v1::InvitePreview> getInvitePreview(QString token);

    // ---- invitations, joining by invitation and ownership (community_invites.cpp) ----
    // The invitation link ("zuno://join/" and the token).
    QCoro::Task<QString> createInvite(qint64 chatId, InviteOptions options);
    QCoro::Task<> revokeInvite(qint64 chatId, QString token);
    QCoro::Task<qint64> joinByInvite(QString token);
    QCoro::Task<> offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin);
    // An offer the server no longer knows counts as answered.
    QCoro::Task<> respondOwnershipOffer(qint64 chatId, bool accept);
    // The pending offer to me for the chat, unless it has lapsed; works offline.
    std::optional<v1::OwnerTransferOffer> ownershipOfferFor(qint64 chatId) const;

private:
    ReplyGuard _guard() const;
    // A created or joined chat with its members; written to the database when `persist`.
    void _adoptChat(const v1::Chat& chat, const google::protobuf::RepeatedPtrField<v1::MemberInfo>& members,
                    bool persist);
    // A member change: afterwards the chat's member list is dropped, so that the
    // next reading loads it again, and screens are told.
    template <typename Send>
    QCoro::Task<> _changeMembers(qint64 chatId, Send send);
    void _writeChat(const v1::Chat& chat);
    // Sends the request (`send` on the online connection) and, when its reply is
    // still current, applies what it changed.
    template <typename Send, typename Apply>
    QCoro::Task<> _sendThen(Send send, Apply apply);
    void _removeChat(qint64 chatId);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    UpdateApplier& _applier;
    AvatarPrimer _primeAvatarCache;
    core::LifeToken _life;
};

} // namespace zuno
