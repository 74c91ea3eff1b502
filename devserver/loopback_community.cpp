/*
 * Keeps invitations in a list, and bans, join requests and creation keys in maps keyed by pairs of
 * ids or of id and key. The methods store and look up; whether a link has expired or been used up,
 * or whether a banned account may ask to join, is left to the caller. The collections meet in two
 * places: a ban drops the account's pending request, and forgetting a chat sweeps all four.
 */
#include "devserver/loopback_community.h"

#include "devserver/loopback_chats.h"
#include "devserver/loopback_state_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <google/protobuf/util/json_util.h>

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Draws 16 random bytes from the system generator, which make 22 characters that can stand in a
// URL unescaped.
std::string newToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Fits maps whose key starts with the chat id, so not _created, whose key starts with the creator.
// Results come in ascending account id, the map's own order.
template <typename Records>
auto ofChat(const Records& records, qint64 chatId) {
    std::vector<typename Records::mapped_type> out;
    for (const auto& [key, record] : records)
        if (key.first == chatId)
            out.push_back(record);
    return out;
}

} // namespace

// ---- invitation links ----

const v1::InviteInfo& LoopbackCommunity::createInvite(qint64 chatId, qint32 durationSeconds, qint32 maxUses,
                                                      const QDateTime& now) {
    v1::InviteInfo invite;
    invite.set_chat_id(chatId);
    invite.set_token(newToken());
    setTimestamp(invite.mutable_created_at(), now);
    invite.set_revoked(false);
    // Zero or a negative duration leaves expires_at unset, which is how a link without an end is
    // told apart.
    if (durationSeconds > 0)
        setTimestamp(invite.mutable_expires_at(), now.addSecs(durationSeconds));
    invite.set_max_uses(maxUses);
    invite.set_uses(0);
    _invites.push_back(std::move(invite));
    // The reference points into a vector: copy what is needed before another invitation is made or
    // a chat forgotten. The same holds for the pointer that invite returns.
    return _invites.back();
}

v1::InviteInfo* LoopbackCommunity::invite(const QString& token) {
    const std::string wanted = token.toStdString();
    for (auto& invite : _invites)
        if (invite.token() == wanted)
            return &invite;
    return nullptr;
}

std::vector<v1::InviteInfo> LoopbackCommunity::invitesOf(qint64 chatId) const {
    std::vector<v1::InviteInfo> out;
    std::copy_if(_invites.begin(), _invites.end(), std::back_inserter(out),
                 [chatId](const v1::InviteInfo& invite) { return invite.chat_id() == chatId; });
    return out;
}

// ---- bans ----

void LoopbackCommunity::ban(qint64 chatId, qint64 accountId, qint64 bannedBy, const QString& reason,
                            const QDateTime& at) {
    v1::ChannelBanInfo info;
    info.mutable_account()->set_id(accountId);
    info.set_reason(reason.toStdString());
    setTimestamp(info.mutable_created_at(), at);
    info.mutable_banned_by()->set_id(bannedBy);
    // Banning again replaces the earlier reason, time and banning account.
    _bans[{chatId, accountId}] = std::move(info);
    // Otherwise the banned account's request would still be listed and could be taken later.
    _joinRequests.erase({chatId, accountId});
}

void LoopbackCommunity::unban(qint64 chatId, qint64 accountId) { _bans.erase({chatId, accountId}); }

bool LoopbackCommunity::isBanned(qint64 chatId, qint64 accountId) const {
    return _bans.count({chatId, accountId}) > 0;
}

std::vector<v1::ChannelBanInfo> LoopbackCommunity::bansOf(qint64 chatId) const { return ofChat(_bans, chatId); }

// ---- join requests ----

bool LoopbackCommunity::fileJoinRequest(qint64 chatId, qint64 accountId, const QDateTime& at) {
    v1::JoinRequestInfo request;
    request.set_chat_id(chatId);
    request.mutable_account()->set_id(accountId);
    setTimestamp(request.mutable_created_at(), at);
    // A repeated request changes nothing: the first one stays, with its original time.
    return _joinRequests.try_emplace({chatId, accountId}, std::move(request)).second;
}

std::optional<v1::JoinRequestInfo> LoopbackCommunity::takeJoinRequest(qint64 chatId, qint64 accountId) {
    auto it = _joinRequests.find({chatId, accountId});
    if (it == _joinRequests.end())
        return std::nullopt;
    // Moved out first, because erasing destroys the entry.
    auto request = std::move(it->second);
    _joinRequests.erase(it);
    return request;
}

std::vector<v1::JoinRequestInfo> LoopbackCommunity::joinRequestsOf(qint64 chatId) const {
    return ofChat(_joinRequests, chatId);
}

// ---- creation keys ----

std::optional<qint64> LoopbackCommunity::createdWith(qint64 creatorId, const QString& key) const {
    auto it = _created.find({creatorId, key});
    // An empty key means no key was given: it is neither stored nor matched, so two creations
    // without one are not taken for the same request.
    if (key.isEmpty() || it == _created.end())
        return std::nullopt;
    return it->second;
}

void LoopbackCommunity::rememberCreation(qint64 creatorId, const QString& key, qint64 chatId) {
    if (!key.isEmpty())
        _created[{creatorId, key}] = chatId;
}

void LoopbackCommunity::forgetChat(qint64 chatId) {
    std::erase_if(_invites, [chatId](const v1::InviteInfo& invite) { return invite.chat_id() == chatId; });
    std::erase_if(_bans, [chatId](const auto& entry) { return entry.first.first == chatId; });
    std::erase_if(_joinRequests, [chatId](const auto& entry) { return entry.first.first == chatId; });
    // Matched by value, since the key holds no chat id. A key left behind would answer a repeated
    // creation request with a chat that is gone.
    std::erase_if(_created, [chatId](const auto& entry) { return entry.second == chatId; });
}

} // namespace testsupport
