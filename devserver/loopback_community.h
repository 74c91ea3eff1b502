#pragma once

// What the loopback service keeps about groups and channels beyond their members:
// invitation links, bans, pending join requests and the creation keys that make
// a repeated creation request answer with the chat it made. Plain state; who is
// told of a change is LoopbackState's business.

#include "zuno/v1/chat.pb.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackCommunity {
public:
    // ---- invitation links ----
    // 0 for either limit: none.
    const zuno::v1::InviteInfo& createInvite(qint64 chatId, qint32 durationSeconds, qint32 maxUses,
                                             const QDateTime& now);
    zuno::v1::InviteInfo* invite(const QString& token);
    std::vector<zuno::v1::InviteInfo> invitesOf(qint64 chatId) const; // oldest first

    // ---- bans: the records name accounts by id only ----
    void ban(qint64 chatId, qint64 accountId, qint64 bannedBy, const QString& reason, const QDateTime& at);
    void unban(qint64 chatId, qint64 accountId);
    bool isBanned(qint64 chatId, qint64 accountId) const;
    std::vector<zuno::v1::ChannelBanInfo> bansOf(qint64 chatId) const;

    // ---- join requests ----
    // False when one is pending already.
    bool fileJoinRequest(qint64 chatId, qint64 accountId, const QDateTime& at);
    // Removes and returns the pending request.
    std::optional<zuno::v1::JoinRequestInfo> takeJoinRequest(qint64 chatId, qint64 accountId);
    std::vector<zuno::v1::JoinRequestInfo> joinRequestsOf(qint64 chatId) const;

    // ---- creation keys ----
    std::optional<qint64> createdWith(qint64 creatorId, const QString& key) const;
    void rememberCreation(qint64 creatorId, const QString& key, qint64 chatId);

    // The chat is gone: everything kept about it goes too.
    void forgetChat(qint64 chatId);

    // ---- what outlives the process (loopback_community_json.cpp) ----
    QJsonObject toJson() const;
    // What toJson wrote, of these accounts and chats; StateFileError (loopback_state_json.h) when it is not.
    static LoopbackCommunity fromJson(const QJsonObject& json, const std::set<qint64>& accounts,
                                      const std::set<qint64>& chats);
    // The pending ownership offers (LoopbackState::ownerOffers) under "ownerOffers" of the same object.
    using OwnerOffers = std::map<qint64, zuno::v1::OwnerTransferOffer>;
    static void offersToJson(const OwnerOffers& offers, QJsonObject& json);
    static OwnerOffers offersFromJson(const QJsonObject& json, const std::set<qint64>& accounts,
                                      const std::set<qint64>& chats);

private:
    std::vector<zuno::v1::InviteInfo> _invites; // oldest first
    std::map<std::pair<qint64, qint64>, zuno::v1::ChannelBanInfo> _bans;        // (chat, account)
    std::map<std::pair<qint64, qint64>, zuno::v1::JoinRequestInfo> _joinRequests; // (chat, account)
    std::map<std::pair<qint64, QString>, qint64> _created;                        // (creator, key) → chat
};

} // namespace testsupport
