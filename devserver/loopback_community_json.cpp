// The community part of the state file:
//   {"invites": [InviteInfo…], "bans": [{"chatId": 5001, "ban": ChannelBanInfo}],
//    "joinRequests": [JoinRequestInfo…], "creationKeys": [{"accountId": 1001, "key": "…", "chatId": 5001}],
//    "ownerOffers": [OwnerTransferOffer…]}
// Bans and join requests name their accounts by id only.
#include "devserver/loopback_community.h"

#include "devserver/loopback_state_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <google/protobuf/util/json_util.h>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Puts the place before the reason: invites[2] and "not a list" give "community.invites[2]: not a
// list". It doesn't return, so callers go on with the checked value without an else.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StateFileError(QStringLiteral("community.%1: %2").arg(where, what).toStdString());
}

// Uses protobuf's JSON mapping with default options: 64-bit integers become strings, and plain
// fields at their default value are left out. The text is parsed again to get an object that can
// be nested in the state file.
QJsonObject protoJson(const google::protobuf::Message& message) {
    std::string json;
    if (!google::protobuf::util::MessageToJsonString(message, &json, {}).ok())
        throw StateFileError("a community record cannot be written as JSON");
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

template <typename T>
T protoOf(const QJsonValue& value, const QString& where) {
    T message;
    // toObject turns a value that is no object into an empty one, which would parse as an empty
    // message; that is why isObject is tested as well.
    const QByteArray json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (!value.isObject() || !google::protobuf::util::JsonStringToMessage(json.toStdString(), &message).ok())
        fail(where, QStringLiteral("not a %1").arg(QString::fromStdString(T::descriptor()->name())));
    return message;
}

// The list under `key`; an older file without it has none.
QJsonArray listOf(const QJsonObject& json, const QString& key) {
    // A missing key is undefined and gives an empty list; null is a defined value, so it fails
    // like any other non-list.
    const QJsonValue value = json.value(key);
    if (!value.isUndefined() && !value.isArray())
        fail(key, QStringLiteral("not a list"));
    return value.toArray();
}

} // namespace

// Owner offers are not in this object; offersToJson adds them.
QJsonObject LoopbackCommunity::toJson() const {
    QJsonArray invites, bans, requests, keys;
    for (const auto& invite : _invites)
        invites.append(protoJson(invite));
    // The chat id comes from the map key, because the reader looks for it beside the ban; the
    // account id is inside the ban already.
    for (const auto& [key, ban] : _bans)
        bans.append(QJsonObject{{QStringLiteral("chatId"), key.first}, {QStringLiteral("ban"), protoJson(ban)}});
    for (const auto& [key, request] : _joinRequests)
        requests.append(protoJson(request));
    // These ids are plain JSON numbers, unlike the 64-bit ones inside the protobuf records, and
    // are read back with toInteger.
    for (const auto& [key, chatId] : _created)
        keys.append(QJsonObject{{QStringLiteral("accountId"), key.first},
                                {QStringLiteral("key"), key.second},
                                {QStringLiteral("chatId"), chatId}});
    return {{QStringLiteral("invites"), invites},
            {QStringLiteral("bans"), bans},
            {QStringLiteral("joinRequests"), requests},
            {QStringLiteral("creationKeys"), keys}};
}

// Fills a local object and throws at the first bad record, so the caller gets a complete community
// or none. `accounts` and `chats` hold the known ids and must be filled before the call.
LoopbackCommunity LoopbackCommunity::fromJson(const QJsonObject& json, const std::set<qint64>& accounts,
                                              const std::set<qint64>& chats) {
    LoopbackCommunity out;
    const auto where = [](const char* list, qsizetype i) { return QStringLiteral("%1[%2]").arg(QLatin1String(list)).arg(i); };
    const QJsonArray invites = listOf(json, QStringLiteral("invites"));
    for (qsizetype i = 0; i < invites.size(); ++i) {
        auto invite = protoOf<v1::InviteInfo>(invites[i], where("invites", i));
        // The token is looked up among the invites loaded so far: with tokens a, b, a the error
        // names invites[2].
        if (!chats.count(invite.chat_id()) || invite.token().empty() || out.invite(QString::fromStdString(invite.token())))
            fail(where("invites", i), QStringLiteral("names no stored chat, or its token is missing or used twice"));
        out._invites.push_back(std::move(invite));
    }
    const QJsonArray bans = listOf(json, QStringLiteral("bans"));
    for (qsizetype i = 0; i < bans.size(); ++i) {
        const QJsonObject item = bans[i].toObject();
        // A missing or non-numeric id reads as 0 and is refused unless 0 is a known chat.
        const qint64 chatId = item.value(QStringLiteral("chatId")).toInteger();
        auto ban = protoOf<v1::ChannelBanInfo>(item.value(QStringLiteral("ban")), where("bans", i));
        if (!chats.count(chatId) || !accounts.count(ban.account().id()) || !accounts.count(ban.banned_by().id()))
            fail(where("bans", i), QStringLiteral("names no stored chat or an unknown account"));
        // std::move is only a cast here, so the key is read from the intact ban before the
        // assignment moves it. A second ban of the same account in the same chat replaces the
        // first.
        out._bans[{chatId, ban.account().id()}] = std::move(ban);
    }
    const QJsonArray requests = listOf(json, QStringLiteral("joinRequests"));
    for (qsizetype i = 0; i < requests.size(); ++i) {
        auto request = protoOf<v1::JoinRequestInfo>(requests[i], where("joinRequests", i));
        if (!chats.count(request.chat_id()) || !accounts.count(request.account().id()))
            fail(where("joinRequests", i), QStringLiteral("names no stored chat or an unknown account"));
        out._joinRequests[{request.chat_id(), request.account().id()}] = std::move(request);
    }
    const QJsonArray keys = listOf(json, QStringLiteral("creationKeys"));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonObject item = keys[i].toObject();
        const qint64 accountId = item.value(QStringLiteral("accountId")).toInteger();
        const QString key = item.value(QStringLiteral("key")).toString();
        const qint64 chatId = item.value(QStringLiteral("chatId")).toInteger();
        if (!accounts.count(accountId) || key.isEmpty() || !chats.count(chatId))
            fail(where("creationKeys", i), QStringLiteral("names an unknown account or chat, or has no key"));
        // Keys count per account: two accounts may use the same key for different chats.
        out._created[{accountId, key}] = chatId;
    }
    return out;
}

// Writes into the object it is given and replaces a list already under that key.
void LoopbackCommunity::offersToJson(const OwnerOffers& offers, QJsonObject& json) {
    QJsonArray list;
    for (const auto& [chatId, offer] : offers)
        list.append(protoJson(offer));
    json.insert(QStringLiteral("ownerOffers"), list);
}

LoopbackCommunity::OwnerOffers LoopbackCommunity::offersFromJson(const QJsonObject& json,
                                                                 const std::set<qint64>& accounts,
                                                                 const std::set<qint64>& chats) {
    OwnerOffers out;
    const QJsonArray offers = listOf(json, QStringLiteral("ownerOffers"));
    for (qsizetype i = 0; i < offers.size(); ++i) {
        const QString where = QStringLiteral("ownerOffers[%1]").arg(i);
        auto offer = protoOf<v1::OwnerTransferOffer>(offers[i], where);
        // A chat can have one offer, so a second one is an error, not a replacement as with bans.
        if (!chats.count(offer.chat_id()) || !accounts.count(offer.from_account()) || !accounts.count(offer.to_account())
            || out.count(offer.chat_id()))
            fail(where, QStringLiteral("names no stored chat or an unknown account, or its chat has two"));
        out[offer.chat_id()] = std::move(offer);
    }
    return out;
}

} // namespace testsupport
