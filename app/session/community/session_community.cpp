// ZunoSession: creating and administering groups and channels (CommunityActions).
#include "session/session.h"
#include "session/session_private.h"

namespace zuno {

// Like the other task functions here, this is a plain function and not a coroutine: it returns the
// very task that d->community made, so a result or exception held by that task reaches the
// awaiting caller without a second coroutine in between. The by-value arguments are moved on
// because nothing here reads them after the call. A createKey of nullopt travels on as nullopt; no
// key is made up at this level.
QCoro::Task<qint64> ZunoSession::createGroup(QString title, QList<QString> memberUsernames,
                                             std::optional<QString> createKey) {
    return d->community.createGroup(std::move(title), std::move(memberUsernames), std::move(createKey));
}

QCoro::Task<qint64> ZunoSession::createChannel(CreateChannelOptions options) {
    return d->community.createChannel(std::move(options));
}

QCoro::Task<> ZunoSession::updateGroup(qint64 chatId, GroupChanges changes) {
    // No field of changes is checked or filled in here, so the callee sees exactly what the caller
    // set.
    return d->community.updateGroup(chatId, std::move(changes));
}

QCoro::Task<> ZunoSession::deleteGroup(qint64 chatId) {
    return d->community.deleteGroup(chatId);
}

QCoro::Task<> ZunoSession::leaveGroup(qint64 chatId) {
    return d->community.leaveGroup(chatId);
}

QCoro::Task<> ZunoSession::addGroupMember(qint64 chatId, QString username) {
    return d->community.addGroupMember(chatId, std::move(username));
}

QCoro::Task<> ZunoSession::removeGroupMember(qint64 chatId, qint64 accountId) {
    return d->community.removeGroupMember(chatId, accountId);
}

QCoro::Task<> ZunoSession::setChannelMemberRole(qint64 chatId, qint64 accountId, v1::ChannelRole role) {
    return d->community.setChannelMemberRole(chatId, accountId, role);
}

QCoro::Task<> ZunoSession::setMemberRights(qint64 chatId, qint64 accountId, v1::MemberAction action,
                                           std::optional<quint64> rightsMask) {
    // The optional is forwarded whole, without a default, so that no mask at all stays distinct
    // from a mask of 0, which is a real value with no bits set.
    return d->community.setMemberRights(chatId, accountId, action, rightsMask);
}

QCoro::Task<> ZunoSession::setChannelBan(qint64 chatId, qint64 accountId, bool banned, QString reason) {
    return d->community.setChannelBan(chatId, accountId, banned, std::move(reason));
}

QCoro::Task<> ZunoSession::setGroupBan(qint64 chatId, qint64 accountId, bool banned) {
    return d->community.setGroupBan(chatId, accountId, banned);
}

QCoro::Task<> ZunoSession::decideJoinRequest(qint64 chatId, qint64 accountId, bool approve) {
    return d->community.decideJoinRequest(chatId, accountId, approve);
}

QCoro::Task<std::vector<v1::ChannelBanInfo>> ZunoSession::listChannelBans(qint64 chatId) {
    return d->community.listChannelBans(chatId);
}

// Shares the ChannelBanInfo type with listChannelBans but goes through its own request. Nothing
// here looks at the kind of chat behind chatId, so the caller has to choose the matching one of
// the two.
QCoro::Task<std::vector<v1::ChannelBanInfo>> ZunoSession::listGroupBans(qint64 chatId) {
    return d->community.listGroupBans(chatId);
}

QCoro::Task<std::vector<v1::JoinRequestInfo>> ZunoSession::listJoinRequests(qint64 chatId) {
    return d->community.listJoinRequests(chatId);
}

QCoro::Task<v1::InviteList> ZunoSession::listInvites(qint64 chatId) {
    return d->community.listInvites(chatId);
}

QCoro::Task<v1::InvitePreview> ZunoSession::getInvitePreview(QString token) {
    return d->community.getInvitePreview(std::move(token));
}

QCoro::Task<QString> ZunoSession::createInvite(qint64 chatId, InviteOptions options) {
    return d->community.createInvite(chatId, options);
}

QCoro::Task<> ZunoSession::revokeInvite(qint64 chatId, QString token) {
    return d->community.revokeInvite(chatId, std::move(token));
}

QCoro::Task<qint64> ZunoSession::joinByInvite(QString token) {
    return d->community.joinByInvite(std::move(token));
}

QCoro::Task<> ZunoSession::offerOwnership(qint64 chatId, qint64 accountId, bool stayAdmin) {
    return d->community.offerOwnership(chatId, accountId, stayAdmin);
}

QCoro::Task<> ZunoSession::respondOwnershipOffer(qint64 chatId, bool accept) {
    return d->community.respondOwnershipOffer(chatId, accept);
}

// Unlike the rest of these functions it returns no task: the answer is there at once, without
// waiting, and an empty optional means there is no offer to report.
std::optional<v1::OwnerTransferOffer> ZunoSession::ownershipOfferFor(qint64 chatId) const {
    return d->community.ownershipOfferFor(chatId);
}

} // namespace zuno
