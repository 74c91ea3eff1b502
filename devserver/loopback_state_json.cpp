/*
 * Turns the lasting part of a LoopbackState into one versioned JSON document and back. Writing
 * goes through writeLasting(), which adds chats and update logs to the sections of
 * writeSections(); the journal calls the same helpers piece by piece, so its entries match the
 * document's shapes. Reading has two steps, text to tree and tree to state, which leaves room to
 * replay a journal on the tree in between. The tree is read into local values first, accounts
 * before everything that names them and chats before what points at their messages, and the state
 * is changed only after all those readers have returned. A reader that finds something wrong
 * throws StateFileError through fail(), naming the place.
 */
#include "devserver/loopback_state_json.h"
#include "devserver/loopback_media.h"
#include "devserver/loopback_proto_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Both the text reader and the tree reader refuse a document with another value here.
const QString kFormat = QStringLiteral("zuno-devserver-state");
// Written into each document; files from kOldestVersion up to this are read. Parts added without a
// new version are recognized by their key being absent, so raise it only for a change that a
// reader of version 3 must refuse.
constexpr int kVersion = 3;
constexpr int kOldestVersion = 1; // before sign-in sessions were kept
constexpr int kFirstWithEmojiSets = 3;
constexpr qsizetype kHashBytes = LoopbackAccounts::kHashBytes;
// The journal that follows a file (loopback_state_journal.h); a file without one has none to follow it.
const QString kJournalGeneration = QStringLiteral("journalGeneration");

// Gives messages such as "sessions[2]: the session id is missing or used twice"; an empty place
// leaves only the second half. As it does not return, the readers go on after a check without an
// else.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StateFileError((where.isEmpty() ? what : where + QStringLiteral(": ") + what).toStdString());
}

// Builds the place for a message, counted from 0 as in the JSON: at("chats", 3) is chats[3], and
// nested calls give chats[3].messages[0].
QString at(const QString& where, qsizetype index) { return QStringLiteral("%1[%2]").arg(where).arg(index); }

// writeProtoJson() is tried first and protobuf's own printer takes what it turns down. The two
// have to agree on names and forms, because the journal compares sections as JSON and replay looks
// up fields such as "seq" and "updateId" by name.
QJsonObject toJson(const google::protobuf::Message& message) {
    if (auto object = writeProtoJson(message))
        return *std::move(object);
    std::string json;
    // Defaults left out; fields with presence are written when set, so reading back gives the same message.
    if (!google::protobuf::util::MessageToJsonString(message, &json, {}).ok())
        throw StateFileError("a stored record cannot be written as JSON");
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// Keeps the order of the input, which matters for messages and updates: their place in the list
// must match their number when read back.
QJsonArray toJsonArray(const auto& messages) {
    QJsonArray out;
    for (const auto& message : messages)
        out.append(toJson(message));
    return out;
}

QJsonObject objectOf(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        fail(where, QStringLiteral("not an object"));
    return value.toObject();
}

// A missing key is not an array either, so it fails as well. For a list that older files lack,
// test for the key first, as readSnapshots() does.
QJsonArray arrayOf(const QJsonObject& object, const QString& key, const QString& where) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        fail(where, QStringLiteral("\"%1\" is not a list").arg(key));
    return value.toArray();
}

// Reads one stored message: readProtoJson() first, then protobuf's own parser for what that could
// not read. Only when both give up is the record refused.
template <typename T>
T fromJson(const QJsonValue& value, const QString& where) {
    const QJsonObject object = objectOf(value, where);
    T out;
    if (readProtoJson(object, out))
        return out;
    // The first reader may have filled some fields before it gave up; they must not mix with what
    // the second one reads.
    out.Clear();
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    google::protobuf::util::JsonParseOptions options;
    // A field this server does not know is an error here. Skipping it would lose it without a word
    // at the next full write, which is made from the parsed messages.
    options.ignore_unknown_fields = false;
    // The parser's own text may quote the record's fields (a message's text), so only its kind is told.
    if (!google::protobuf::util::JsonStringToMessage(google::protobuf::StringPiece(json.constData(), json.size()), &out,
                                                     options)
             .ok())
        fail(where, QStringLiteral("not a %1 in protobuf JSON").arg(QString::fromStdString(T::descriptor()->name())));
    return out;
}

QByteArray bytesOf(const QJsonObject& object, const QString& key, const QString& where) {
    // Without the abort flag Qt skips characters that are not base64 and returns the rest, so a
    // damaged hash would come out as other bytes instead of being refused.
    const auto decoded =
        QByteArray::fromBase64Encoding(object.value(key).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Also refuses a value that decodes to nothing, so a salt or a hash read here has at least one
    // byte.
    if (!object.value(key).isString() || !decoded || decoded.decoded.isEmpty())
        fail(where, QStringLiteral("\"%1\" is not base64").arg(key));
    return decoded.decoded;
}

// UTC to the millisecond, which is as fine as QDateTime goes, so timeOf() gives the same moment
// back. An invalid time becomes an empty text, which timeOf() refuses; an optional time must
// therefore be left out instead of written.
QString timeText(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

QDateTime timeOf(const QJsonObject& object, const QString& key, const QString& where) {
    const QDateTime at = QDateTime::fromString(object.value(key).toString(), Qt::ISODateWithMs);
    if (!object.value(key).isString() || !at.isValid())
        fail(where, QStringLiteral("\"%1\" is not a time").arg(key));
    return at;
}

// Used for password and token hashes alike; a shorter or longer one is refused at load instead of
// failing each comparison later.
QByteArray hashOf(const QJsonObject& object, const QString& key, const QString& where) {
    const QByteArray hash = bytesOf(object, key, where);
    if (hash.size() != kHashBytes)
        fail(where, QStringLiteral("\"%1\" is not %2 bytes").arg(key).arg(kHashBytes));
    return hash;
}

// Its ids become the set of known accounts that nearly all later readers check against, so it has
// to come first. The sets gathered here catch an id, user name or e-mail used twice in the list.
std::vector<LoopbackAccounts::Record> readAccounts(const QJsonArray& list) {
    std::vector<LoopbackAccounts::Record> out;
    std::set<qint64> ids;
    std::set<QString> usernames, emails;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = at(QStringLiteral("accounts"), i);
        const QJsonObject item = objectOf(list[i], where);
        LoopbackAccounts::Record record;
        record.account = fromJson<v1::Account>(item.value(QStringLiteral("account")), where + QStringLiteral(".account"));
        record.email = item.value(QStringLiteral("email")).toString();
        const QString username = QString::fromStdString(record.account.username());
        // insert() both records the id and tells whether it was there already; the sign is tested
        // first.
        if (record.account.id() <= 0 || !ids.insert(record.account.id()).second)
            fail(where, QStringLiteral("the account id is missing or used twice"));
        // A name that normalizing would change is refused; otherwise two spellings of one name
        // could get past the test for duplicates.
        if (username.isEmpty() || LoopbackAccounts::normalizedUsername(username) != username
            || !usernames.insert(username).second)
            fail(where, QStringLiteral("the user name is missing, not in its plain form, or used twice"));
        // Compared in lower case, so two addresses that differ only in case count as one, while
        // the record keeps the spelling of the file.
        if (!record.email.contains(QLatin1Char('@')) || !emails.insert(record.email.toLower()).second)
            fail(where, QStringLiteral("the e-mail is missing or used twice"));
        // A hash made by another scheme could not be compared with anything this server computes.
        // Changing the scheme's name thus makes existing files unreadable unless they are
        // converted.
        if (item.value(QStringLiteral("passwordScheme")).toString() != LoopbackAccounts::passwordScheme())
            fail(where, QStringLiteral("the password hash is not of the scheme %1").arg(LoopbackAccounts::passwordScheme()));
        record.salt = bytesOf(item, QStringLiteral("passwordSalt"), where);
        record.passwordHash = hashOf(item, QStringLiteral("passwordHash"), where);
        // A bot's owner; an older file has none.
        record.ownerId = item.value(QStringLiteral("ownerId")).toInteger(0);
        // 0 stands for no owner and is what a missing key gives. A bot without an owner passes;
        // any other type of account with one does not.
        if (record.ownerId < 0 || (record.ownerId && record.account.type() != v1::ACCOUNT_TYPE_BOT))
            fail(where, QStringLiteral("only a bot has an owner"));
        out.push_back(std::move(record));
    }
    return out;
}

// Tokens are there only as hashes; a session's access tokens were signed by the process that made them.
QJsonObject sessionToJson(const LoopbackAccounts::SignIn& session) {
    // The account id goes out as a JSON number, unlike the text ids inside protobuf records, and
    // readSessions() insists on a number. The scheme's name is stored beside the hashes so that a
    // later server can tell whether it can check them.
    return QJsonObject{
        {QStringLiteral("sessionId"), session.sessionId},
        {QStringLiteral("accountId"), session.accountId},
        {QStringLiteral("device"), toJson(session.device)},
        {QStringLiteral("createdAt"), timeText(session.createdAt)},
        {QStringLiteral("lastUsedAt"), timeText(session.lastUsedAt)},
        {QStringLiteral("revoked"), session.revoked},
        {QStringLiteral("tokenHashScheme"), LoopbackAccounts::tokenHashScheme()},
        {QStringLiteral("refreshHash"), QString::fromLatin1(session.refreshHash.toBase64())},
        {QStringLiteral("refreshExpiresAt"), timeText(session.refreshExpiresAt)},
        {QStringLiteral("resumeHash"), QString::fromLatin1(session.resumeHash.toBase64())},
        {QStringLiteral("resumeExpiresAt"), timeText(session.resumeExpiresAt)},
        {QStringLiteral("resumeEpoch"), session.resumeEpoch},
    };
}

// `accounts` holds the ids readAccounts() accepted; a session of any other account makes the whole
// document fail rather than being skipped.
std::vector<LoopbackAccounts::SignIn> readSessions(const QJsonArray& list, const std::set<qint64>& accounts) {
    std::vector<LoopbackAccounts::SignIn> out;
    std::set<QString> ids;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = at(QStringLiteral("sessions"), i);
        const QJsonObject item = objectOf(list[i], where);
        LoopbackAccounts::SignIn session;
        session.sessionId = item.value(QStringLiteral("sessionId")).toString();
        if (session.sessionId.isEmpty() || !ids.insert(session.sessionId).second)
            fail(where, QStringLiteral("the session id is missing or used twice"));
        const QJsonValue accountId = item.value(QStringLiteral("accountId"));
        session.accountId = accountId.toInteger();
        // toInteger() gives 0 for a value that is no number, so the type is tested on its own;
        // isDouble() holds for whole numbers too.
        if (!accountId.isDouble() || !accounts.count(session.accountId))
            fail(where, QStringLiteral("not the session of a known account"));
        session.device =
            fromJson<v1::DeviceInfo>(item.value(QStringLiteral("device")), where + QStringLiteral(".device"));
        session.createdAt = timeOf(item, QStringLiteral("createdAt"), where);
        session.lastUsedAt = timeOf(item, QStringLiteral("lastUsedAt"), where);
        // No default is taken: a missing value read as false would bring a revoked session back to
        // life.
        if (!item.value(QStringLiteral("revoked")).isBool())
            fail(where, QStringLiteral("\"revoked\" is not true or false"));
        session.revoked = item.value(QStringLiteral("revoked")).toBool();
        const QString scheme = LoopbackAccounts::tokenHashScheme();
        if (item.value(QStringLiteral("tokenHashScheme")).toString() != scheme)
            fail(where, QStringLiteral("the token hashes are not of the scheme %1").arg(scheme));
        // An empty hash would fail here, which is why writeSections() leaves out sessions that
        // were never given tokens.
        session.refreshHash = hashOf(item, QStringLiteral("refreshHash"), where);
        session.refreshExpiresAt = timeOf(item, QStringLiteral("refreshExpiresAt"), where);
        session.resumeHash = hashOf(item, QStringLiteral("resumeHash"), where);
        session.resumeExpiresAt = timeOf(item, QStringLiteral("resumeExpiresAt"), where);
        // The text may be empty, but it has to be there.
        if (!item.value(QStringLiteral("resumeEpoch")).isString())
            fail(where, QStringLiteral("\"resumeEpoch\" is not a text"));
        session.resumeEpoch = item.value(QStringLiteral("resumeEpoch")).toString();
        out.push_back(std::move(session));
    }
    return out;
}

// The order inside matters: read states are checked against the members, and read states and
// reactions against the last message number, so both must have been read by then. That the chat's
// own id is positive and unique is checked by the caller.
LoopbackChats::ChatRecord readChat(const QJsonObject& item, const QString& where, const std::set<qint64>& accounts) {
    LoopbackChats::ChatRecord record;
    record.chat = fromJson<v1::Chat>(item.value(QStringLiteral("chat")), where + QStringLiteral(".chat"));
    const qint64 id = record.chat.id();

    const QJsonArray members = arrayOf(item, QStringLiteral("members"), where);
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QString place = at(where + QStringLiteral(".members"), i);
        auto member = fromJson<v1::Member>(members[i], place);
        // Each member repeats the id of its chat, which has to agree with the chat it is listed
        // under.
        if (member.chat_id() != id || !accounts.count(member.account_id()))
            fail(place, QStringLiteral("names another chat or an unknown account"));
        if (!record.members.emplace(member.account_id(), member).second)
            fail(place, QStringLiteral("the account is a member twice"));
    }
    // The count is stored in the chat as well as given by the list: memberCount 3 beside two
    // members is refused.
    if (record.chat.member_count() != qint64(record.members.size()))
        fail(where, QStringLiteral("memberCount does not match the members"));

    const QJsonArray messages = arrayOf(item, QStringLiteral("messages"), where);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString place = at(where + QStringLiteral(".messages"), i);
        auto message = fromJson<v1::Message>(messages[i], place);
        // The service finds a message by its position.
        if (message.chat_id() != id || message.seq() != qint64(i) + 1)
            fail(place, QStringLiteral("is not message %1 of chat %2").arg(i + 1).arg(id));
        record.messages.push_back(std::move(message));
    }
    // Numbers run from 1 without gaps, so the last one equals the length of the list, and 0 goes
    // with an empty chat. The checks below use last_seq() as their upper bound.
    if (record.chat.last_seq() != qint64(record.messages.size()))
        fail(where, QStringLiteral("lastSeq does not match the messages"));

    const QJsonArray readStates = arrayOf(item, QStringLiteral("readStates"), where);
    for (qsizetype i = 0; i < readStates.size(); ++i) {
        const QString place = at(where + QStringLiteral(".readStates"), i);
        auto state = fromJson<v1::ReadState>(readStates[i], place);
        const qint64 last = record.chat.last_seq();
        // Both positions may be 0, before the first message, up to the last: in a chat of 5
        // messages 5 passes and 6 does not. The two are not compared with each other.
        if (state.chat_id() != id || !record.isMember(state.account_id()) || state.delivered_seq() < 0
            || state.delivered_seq() > last || state.read_seq() < 0 || state.read_seq() > last)
            fail(place, QStringLiteral("names another chat, no member, or a message the chat has not"));
        if (!record.readStates.emplace(state.account_id(), state).second)
            fail(place, QStringLiteral("the member's read state is there twice"));
    }

    // Files from before reactions were kept have none.
    const QJsonArray reactions = item.value(QStringLiteral("reactions")).toArray();
    // The accounts named need to be known but not to be members, so a reaction from someone
    // outside the chat's member list is accepted. Entries are keyed by message number, one for
    // each message.
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        const QString place = at(where + QStringLiteral(".reactions"), i);
        auto entry = fromJson<v1::MessageReactions>(reactions[i], place);
        if (entry.chat_id() != id || entry.seq() < 1 || entry.seq() > record.chat.last_seq())
            fail(place, QStringLiteral("names another chat or a message the chat has not"));
        for (const auto& group : entry.groups())
            for (qint64 accountId : group.account_ids())
                if (!accounts.count(accountId))
                    fail(place, QStringLiteral("names an unknown account"));
        if (!record.reactions.emplace(entry.seq(), entry).second)
            fail(place, QStringLiteral("the message's reactions are there twice"));
    }
    return record;
}

std::map<qint64, LoopbackChats::UpdateLog> readLogs(const QJsonObject& logs, const std::set<qint64>& accounts) {
    std::map<qint64, LoopbackChats::UpdateLog> out;
    for (auto it = logs.begin(); it != logs.end(); ++it) {
        const QString where = QStringLiteral("updateLogs.%1").arg(it.key());
        bool ok = false;
        const qint64 accountId = it.key().toLongLong(&ok);
        if (!ok || !accounts.count(accountId))
            fail(where, QStringLiteral("not the log of a known account"));
        if (!it.value().isArray())
            fail(where, QStringLiteral("not a list"));
        const QJsonArray list = it.value().toArray();
        // Taking the reference creates the entry, so an account whose stored log is empty still
        // has a log afterwards.
        auto& updates = out[accountId];
        for (qsizetype i = 0; i < list.size(); ++i) {
            auto update = fromJson<v1::Update>(list[i], at(where, i));
            // Update ids are positions in the log: sync pages by them.
            if (update.update_id() != qint64(i) + 1)
                fail(at(where, i), QStringLiteral("is not update %1").arg(i + 1));
            updates.push_back(std::move(update));
        }
    }
    return out;
}

// `current` supplies only the default set, which writeSections() does not store. Its emoji ids and
// install token are taken as used from the start, so a stored set cannot claim them.
std::vector<v1::EmojiSet> readEmojiSets(const QJsonArray& list, const LoopbackEmojiSets& current,
                                        const std::set<qint64>& accounts) {
    std::vector<v1::EmojiSet> out;
    std::set<qint64> ids;
    // Shared by all sets: an emoji id has to be unique across the default set and each stored one,
    // not just within its own.
    std::set<qint64> emojiIds;
    std::set<std::string> tokens{current.defaultSet().install_token()};
    for (const auto& item : current.defaultSet().items())
        emojiIds.insert(item.id());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = at(QStringLiteral("emojiSets"), i);
        auto set = fromJson<v1::EmojiSet>(list[i], where);
        // Ids up to and including the default set's are refused, so a stored set cannot stand in
        // for it.
        if (set.id() <= LoopbackEmojiSets::kDefaultSetId || !ids.insert(set.id()).second)
            fail(where, QStringLiteral("the set id is missing, taken by the default set, or used twice"));
        if (set.is_default() || !accounts.count(set.owner_id()))
            fail(where, QStringLiteral("not the set of a known account"));
        if (set.install_token().empty() || !tokens.insert(set.install_token()).second)
            fail(where, QStringLiteral("the install token is missing or used twice"));
        for (int k = 0; k < set.items_size(); ++k) {
            const auto& emoji = set.items(k);
            if (emoji.set_id() != set.id() || emoji.id() <= 0 || !emojiIds.insert(emoji.id()).second)
                fail(at(where + QStringLiteral(".items"), k),
                     QStringLiteral("names another set, or its id is missing or used twice"));
        }
        // Per viewer, never stored.
        set.clear_installed();
        set.clear_owner_name();
        out.push_back(std::move(set));
    }
    return out;
}

// Installations may name the sets just read and nothing else; the default set is not among them
// and is refused. The order of each account's list is kept, and an account with an empty list gets
// no entry.
std::map<qint64, std::vector<qint64>> readEmojiInstalls(const QJsonObject& installs, const std::set<qint64>& accounts,
                                                        const std::vector<v1::EmojiSet>& sets) {
    std::set<qint64> known;
    for (const auto& set : sets)
        known.insert(set.id());
    std::map<qint64, std::vector<qint64>> out;
    for (auto it = installs.begin(); it != installs.end(); ++it) {
        const QString where = QStringLiteral("emojiInstalls.%1").arg(it.key());
        bool ok = false;
        const qint64 accountId = it.key().toLongLong(&ok);
        if (!ok || !accounts.count(accountId))
            fail(where, QStringLiteral("not the installations of a known account"));
        if (!it.value().isArray())
            fail(where, QStringLiteral("not a list"));
        std::set<qint64> seen;
        for (const QJsonValue& value : it.value().toArray()) {
            const qint64 setId = value.toInteger();
            // The type is tested because toInteger() would make 0 of a text; the insert catches
            // one set listed twice.
            if (!value.isDouble() || !known.count(setId) || !seen.insert(setId).second)
                fail(where, QStringLiteral("names a set that is not stored, or one set twice"));
            out[accountId].push_back(setId);
        }
    }
    return out;
}

// ---- call histories and notification settings, per account ----
// Both keys came after version 3 without changing it: a file without them has nobody's.

QJsonObject callHistoriesToJson(const LoopbackCallHistory& history) {
    QJsonObject out;
    for (const auto& [accountId, entries] : history.all())
        out.insert(QString::number(accountId), toJsonArray(entries));
    return out;
}

// Each account gets an object with "mutes" and "rules", both written even when empty because the
// reader demands both lists.
QJsonObject notifySettingsToJson(const LoopbackNotifySettings& settings) {
    QJsonObject out;
    for (const auto& [accountId, account] : settings.all()) {
        QJsonArray mutes, rules;
        for (const auto& [chatId, until] : account.mutedUntil) {
            // The request message serves as a ready-made record for the pair of chat id and time;
            // nothing is sent.
            v1::SetChatMuteRequest mute;
            mute.set_chat_id(chatId);
            mute.set_muted_until_unix(until);
            mutes.append(toJson(mute));
        }
        for (const auto& [chatId, rule] : account.rules)
            rules.append(toJson(rule));
        QJsonObject item{{QStringLiteral("mutes"), mutes}, {QStringLiteral("rules"), rules}};
        // Left out when not set, so that after loading "no preferences" stays different from
        // preferences that all have default values.
        if (account.prefs)
            item.insert(QStringLiteral("prefs"), toJson(*account.prefs));
        out.insert(QString::number(accountId), item);
    }
    return out;
}

// The accounts of an optional per-account object: none when the key is absent.
std::vector<std::pair<qint64, QJsonValue>> perAccount(const QJsonObject& root, const QString& key,
                                                      const std::set<qint64>& accounts) {
    // An absent key gives an empty result, but a key with the wrong type, null included, is an
    // error: undefined and null are different in Qt's JSON.
    std::vector<std::pair<qint64, QJsonValue>> out;
    const QJsonValue value = root.value(key);
    if (value.isUndefined())
        return out;
    if (!value.isObject())
        fail({}, QStringLiteral("\"%1\" is not an object").arg(key));
    const QJsonObject byAccount = value.toObject();
    for (auto it = byAccount.begin(); it != byAccount.end(); ++it) {
        bool ok = false;
        const qint64 accountId = it.key().toLongLong(&ok);
        // Keys of a JSON object are text, so the id has to be parsed; a key that is no number
        // fails in the same way as an unknown account.
        if (!ok || !accounts.count(accountId))
            fail(QStringLiteral("%1.%2").arg(key, it.key()), QStringLiteral("not of a known account"));
        out.emplace_back(accountId, it.value());
    }
    return out;
}

std::map<qint64, std::vector<v1::CallHistoryEntry>> readCallHistories(const QJsonObject& root,
                                                                       const std::set<qint64>& accounts) {
    std::map<qint64, std::vector<v1::CallHistoryEntry>> out;
    for (const auto& [accountId, value] : perAccount(root, QStringLiteral("callHistory"), accounts)) {
        const QString where = QStringLiteral("callHistory.%1").arg(accountId);
        if (!value.isArray())
            fail(where, QStringLiteral("not a list"));
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            auto entry = fromJson<v1::CallHistoryEntry>(list[i], at(where, i));
            if (entry.call_id() <= 0)
                fail(at(where, i), QStringLiteral("the call id is missing"));
            // The entry comes into being with the first call, so an account with an empty list has
            // none. The order of the list is kept.
            out[accountId].push_back(std::move(entry));
        }
    }
    return out;
}

std::map<qint64, LoopbackNotifySettings::Account> readNotifySettings(const QJsonObject& root,
                                                                     const std::set<qint64>& accounts) {
    std::map<qint64, LoopbackNotifySettings::Account> out;
    for (const auto& [accountId, value] : perAccount(root, QStringLiteral("notifySettings"), accounts)) {
        const QString where = QStringLiteral("notifySettings.%1").arg(accountId);
        const QJsonObject item = objectOf(value, where);
        LoopbackNotifySettings::Account account;
        const QJsonArray mutes = arrayOf(item, QStringLiteral("mutes"), where);
        for (qsizetype i = 0; i < mutes.size(); ++i) {
            const auto mute = fromJson<v1::SetChatMuteRequest>(mutes[i], at(where + QStringLiteral(".mutes"), i));
            // 0 and anything below -1 are refused, so -1 and positive times are what can be
            // stored. The emplace in the same condition both stores the mute and catches a second
            // one for the same chat.
            if (mute.chat_id() <= 0 || mute.muted_until_unix() == 0 || mute.muted_until_unix() < -1
                || !account.mutedUntil.emplace(mute.chat_id(), mute.muted_until_unix()).second)
                fail(at(where + QStringLiteral(".mutes"), i), QStringLiteral("no chat, no mute, or a chat twice"));
        }
        const QJsonArray rules = arrayOf(item, QStringLiteral("rules"), where);
        for (qsizetype i = 0; i < rules.size(); ++i) {
            auto rule = fromJson<v1::ChatNotifyRule>(rules[i], at(where + QStringLiteral(".rules"), i));
            if (rule.chat_id() <= 0 || !account.rules.emplace(rule.chat_id(), rule).second)
                fail(at(where + QStringLiteral(".rules"), i), QStringLiteral("no chat, or a chat twice"));
        }
        if (item.contains(QStringLiteral("prefs")))
            account.prefs =
                fromJson<v1::NotificationPrefs>(item.value(QStringLiteral("prefs")), where + QStringLiteral(".prefs"));
        // Stored even if the account had no mutes, rules or preferences.
        out.emplace(accountId, std::move(account));
    }
    return out;
}

// ---- polls, task lists and locations: lists that older files lack ----

template <typename T>
std::vector<T> readSnapshots(const QJsonObject& root, const QString& key,
                             const std::vector<LoopbackChats::ChatRecord>& chats) {
    std::vector<T> out;
    // An absent key is the mark of an older file; a key that is there must hold a list.
    if (!root.contains(key))
        return out; // a file from before these were kept
    const QJsonArray list = arrayOf(root, key, {});
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = at(key, i);
        T snapshot = fromJson<T>(list[i], where);
        // The chats are in file order, which is not checked to be sorted, so each snapshot
        // searches them from the front.
        const auto chat = std::find_if(chats.begin(), chats.end(),
                                       [&](const auto& record) { return record.chat.id() == snapshot.chat_id(); });
        // Numbers start at 1, so in a chat of 5 messages 1 to 5 are accepted. The length of the
        // list is a sound bound because readChat() has made sure that number and position agree.
        if (chat == chats.end() || snapshot.seq() < 1 || snapshot.seq() > qint64(chat->messages.size()))
            fail(where, QStringLiteral("names no stored message"));
        out.push_back(std::move(snapshot));
    }
    return out;
}

// Writes the values without their keys: each snapshot carries its own chat id and message number,
// which is what readSnapshots() goes by.
QJsonArray snapshotsToJson(const auto& byKey) {
    QJsonArray out;
    for (const auto& [key, snapshot] : byKey)
        out.append(toJson(snapshot));
    return out;
}

// ---- channels: join requests, pending posts and the admin log (absent from older files) ----

QJsonObject pendingPostToJson(const PendingPost& post) {
    // Ids are plain JSON numbers here and the kind is its enum number, so renumbering the kinds
    // would change the meaning of stored posts.
    QJsonObject out{
        {QStringLiteral("id"), post.id},
        {QStringLiteral("chatId"), post.chatId},
        {QStringLiteral("authorId"), post.authorId},
        {QStringLiteral("kind"), int(post.kind)},
        {QStringLiteral("text"), QString::fromStdString(post.text)},
        {QStringLiteral("createdAt"), timeText(post.createdAt)},
    };
    if (post.attachment)
        out.insert(QStringLiteral("attachment"), toJson(*post.attachment));
    // Written only for a post with a time set; an invalid one would become an empty text, which
    // readPendingPosts() refuses for a scheduled post.
    if (post.publishAt.isValid())
        out.insert(QStringLiteral("publishAt"), timeText(post.publishAt));
    return out;
}

// `state` may be the live state or a copy of it; both offer adminLog and channelPosts under these
// names.
QJsonObject channelsToJson(const auto& state) {
    QJsonObject adminLog;
    for (const auto& [chatId, entries] : state.adminLog.all())
        adminLog.insert(QString::number(chatId), toJsonArray(entries));
    QJsonArray scheduled, suggested;
    for (const auto* post : state.channelPosts.allScheduled())
        scheduled.append(pendingPostToJson(*post));
    for (const auto* post : state.channelPosts.allSuggested())
        suggested.append(pendingPostToJson(*post));
    return QJsonObject{
        {QStringLiteral("scheduledPosts"), scheduled},
        {QStringLiteral("suggestedPosts"), suggested},
        {QStringLiteral("adminLog"), adminLog},
    };
}

// Holds what was read until the whole document has passed; the state gets it only at the end of
// lastingStateFromJson().
struct ChannelsRead {
    std::vector<PendingPost> scheduled, suggested;
    std::map<qint64, std::vector<v1::AdminLogEntry>> adminLog;
};

qint64 chatKey(const QString& key, const QString& where, const std::set<qint64>& chats) {
    bool ok = false;
    const qint64 chatId = key.toLongLong(&ok);
    if (!ok || !chats.count(chatId))
        fail(where, QStringLiteral("not a known chat"));
    return chatId;
}

// `ids` belongs to the caller and is passed for both lists, so an id used by a scheduled post
// cannot appear again among the suggested ones.
std::vector<PendingPost> readPendingPosts(const QJsonArray& list, const QString& where, bool scheduled,
                                          const std::set<qint64>& accounts, const std::set<qint64>& chats,
                                          std::set<qint64>& ids) {
    std::vector<PendingPost> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString place = at(where, i);
        const QJsonObject item = objectOf(list[i], place);
        PendingPost post;
        post.id = item.value(QStringLiteral("id")).toInteger();
        post.chatId = item.value(QStringLiteral("chatId")).toInteger();
        post.authorId = item.value(QStringLiteral("authorId")).toInteger();
        // A missing or unfit kind becomes -1 instead of 0, so it is not mistaken for the enum's
        // first value.
        const int kind = item.value(QStringLiteral("kind")).toInt(-1);
        if (post.id <= 0 || !ids.insert(post.id).second)
            fail(place, QStringLiteral("the post id is missing or used twice"));
        if (!chats.count(post.chatId) || !accounts.count(post.authorId) || !v1::MessageKind_IsValid(kind))
            fail(place, QStringLiteral("names an unknown chat, author or kind"));
        post.kind = v1::MessageKind(kind);
        post.text = item.value(QStringLiteral("text")).toString().toStdString();
        if (item.contains(QStringLiteral("attachment")))
            post.attachment = fromJson<v1::Attachment>(item.value(QStringLiteral("attachment")),
                                                       place + QStringLiteral(".attachment"));
        post.createdAt = timeOf(item, QStringLiteral("createdAt"), place);
        // A scheduled post must have its time. For a suggested one the key is not looked at, and
        // publishAt stays invalid.
        if (scheduled)
            post.publishAt = timeOf(item, QStringLiteral("publishAt"), place);
        out.push_back(std::move(post));
    }
    return out;
}

ChannelsRead readChannels(const QJsonObject& root, const std::set<qint64>& accounts, const std::set<qint64>& chats) {
    ChannelsRead out;
    if (!root.contains(QStringLiteral("channels")))
        return out;
    const QJsonObject channels = objectOf(root.value(QStringLiteral("channels")), QStringLiteral("channels"));
    // One set for both calls below, which makes post ids unique across the two lists.
    std::set<qint64> postIds;
    out.scheduled = readPendingPosts(arrayOf(channels, QStringLiteral("scheduledPosts"), QStringLiteral("channels")),
                                     QStringLiteral("channels.scheduledPosts"), true, accounts, chats, postIds);
    out.suggested = readPendingPosts(arrayOf(channels, QStringLiteral("suggestedPosts"), QStringLiteral("channels")),
                                     QStringLiteral("channels.suggestedPosts"), false, accounts, chats, postIds);
    // More lenient than the lists above: a log that is absent or not an object counts as empty,
    // while each entry that is there must still parse and its chat must be known.
    const QJsonObject adminLog = channels.value(QStringLiteral("adminLog")).toObject();
    for (auto it = adminLog.begin(); it != adminLog.end(); ++it) {
        const QString where = QStringLiteral("channels.adminLog.%1").arg(it.key());
        auto& entries = out.adminLog[chatKey(it.key(), where, chats)];
        const QJsonArray list = it.value().toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            entries.push_back(fromJson<v1::AdminLogEntry>(list[i], at(where, i)));
    }
    return out;
}

// `state` is a LoopbackState or a LastingStateCopy: the same members by the same names.
// Everything but the chats and the update logs, the bulk of a large world.
QJsonObject writeSections(const auto& state, const std::optional<QJsonObject>& media) {
    // The journal treats each top-level key made here as one unit: if anything inside changes,
    // record() writes that whole section again. Something that grows large is better kept apart,
    // as chats and update logs are.
    QJsonArray accounts;
    for (const auto* record : state.accounts.records()) {
        QJsonObject item{
            {QStringLiteral("account"), toJson(record->account)},
            {QStringLiteral("email"), record->email},
            {QStringLiteral("passwordScheme"), LoopbackAccounts::passwordScheme()},
            {QStringLiteral("passwordSalt"), QString::fromLatin1(record->salt.toBase64())},
            {QStringLiteral("passwordHash"), QString::fromLatin1(record->passwordHash.toBase64())},
        };
        // Left out for 0, which is also what readAccounts() takes a missing key for.
        if (record->ownerId)
            item.insert(QStringLiteral("ownerId"), record->ownerId);
        accounts.append(item);
    }
    QJsonArray sessions;
    for (const auto* session : state.accounts.sessions())
        // A session never given tokens cannot be signed in with (and has nothing to write).
        if (!session->refreshHash.isEmpty())
            sessions.append(sessionToJson(*session));
    QJsonArray emojiSets;
    for (const auto* set : state.emojiSets.custom())
        emojiSets.append(toJson(*set));
    // Order within each account's list is kept, and the ids are JSON numbers, as
    // readEmojiInstalls() demands.
    QJsonObject emojiInstalls;
    for (const auto& [accountId, setIds] : state.emojiSets.installations()) {
        QJsonArray ids;
        for (qint64 id : setIds)
            ids.append(id);
        emojiInstalls.insert(QString::number(accountId), ids);
    }
    QJsonObject community = state.community.toJson();
    // The ownership offers are added to the community's own object, so one key holds both, and the
    // reader hands the same object to both of its readers.
    LoopbackCommunity::offersToJson(state.ownerOffers, community);
    QJsonObject root{
        {QStringLiteral("community"), community},
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("serverEpoch"), state.epoch},
        {QStringLiteral("accounts"), accounts},
        {QStringLiteral("sessions"), sessions},
        {QStringLiteral("emojiSets"), emojiSets},
        {QStringLiteral("emojiInstalls"), emojiInstalls},
        {QStringLiteral("social"), state.social.toJson()},
        {QStringLiteral("polls"), snapshotsToJson(state.polls.polls)},
        {QStringLiteral("taskLists"), snapshotsToJson(state.polls.taskLists)},
        {QStringLiteral("taskEvents"), toJsonArray(state.polls.eventLists())},
        {QStringLiteral("locations"), snapshotsToJson(state.polls.locations)},
    };
    root.insert(QStringLiteral("callHistory"), callHistoriesToJson(state.callHistory));
    root.insert(QStringLiteral("notifySettings"), notifySettingsToJson(state.notifySettings));
    root.insert(QStringLiteral("channels"), channelsToJson(state));
    root.insert(QStringLiteral("chatTabs"), state.chatTabs.toJson());
    root.insert(QStringLiteral("drafts"), state.drafts.toJson());
    root.insert(QStringLiteral("diagEvents"), toJsonArray(state.diagEvents));
    // Uploaded media: the records; the bytes stay in the store's folder.
    if (media)
        root.insert(QStringLiteral("media"), *media);
    return root;
}

// Builds the complete document from a live state or a copy. Chats have the shape of
// chatCoreToJson() with "messages" added, the same one a replayed journal builds up chat by chat.
QByteArray writeLasting(const auto& state, const std::optional<QJsonObject>& media,
                        std::optional<qint64> journalGeneration = std::nullopt) {
    QJsonObject root = writeSections(state, media);
    QJsonArray chats;
    for (const auto* record : state.chats.all()) {
        QJsonObject chat = chatCoreToJson(*record);
        chat.insert(QStringLiteral("messages"), toJsonArray(record->messages));
        chats.append(chat);
    }
    root.insert(QStringLiteral("chats"), chats);
    QJsonObject logs;
    for (const auto& [accountId, updates] : state.chats.logs())
        logs.insert(QString::number(accountId), toJsonArray(updates));
    root.insert(QStringLiteral("updateLogs"), logs);
    // Written as text, which is what journalGenerationOf() reads. It must be the generation
    // started when this state was copied, or replay would begin with the wrong changes.
    if (journalGeneration)
        root.insert(kJournalGeneration, QString::number(*journalGeneration));
    // Line breaks do no harm here, as the document is parsed in one go; the journal's records,
    // split by line, have to be compact.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

// Lets the journal write messages and updates by the same conversion as the full document, so a
// replayed entry cannot be told from a written one.
QJsonObject recordToJson(const google::protobuf::Message& record) { return toJson(record); }

// All of a chat except its messages. writeLasting() adds those, while in the journal this is the
// "core" entry, whose fields replace the chat's fields of the same names; a field added here is
// thus replayed without further work.
QJsonObject chatCoreToJson(const LoopbackChats::ChatRecord& record) {
    QJsonArray members, readStates, reactions;
    for (const auto& [seq, entry] : record.reactions)
        reactions.append(toJson(entry));
    for (const auto& [id, member] : record.members)
        members.append(toJson(member));
    for (const auto& [id, readState] : record.readStates)
        readStates.append(toJson(readState));
    return {
        {QStringLiteral("chat"), toJson(record.chat)},
        {QStringLiteral("members"), members},
        {QStringLiteral("readStates"), readStates},
        {QStringLiteral("reactions"), reactions},
    };
}

// record() calls this each time and compares the result key by key with the previous one. A
// section must therefore come out the same as long as nothing lasting changed; a time of writing
// put in here, say, would make every call write a record.
QJsonObject lastingSectionsToJson(const LoopbackState& state) {
    return writeSections(state, state.media ? std::optional(state.media->toJson()) : std::nullopt);
}

// Gives nothing when the key is missing, is not text, or is not a number above 0. Generations
// start at 1, so "0" is no journal's name.
std::optional<qint64> journalGenerationOf(const QJsonObject& root) {
    bool ok = false;
    const qint64 generation = root.value(kJournalGeneration).toString().toLongLong(&ok);
    return ok && generation > 0 ? std::optional(generation) : std::nullopt;
}

// Taken on the service's thread, so that writing can happen on another. The chats come from
// lastingCopy(), which shares their records instead of duplicating them; the other parts are
// copied as members.
LastingStateCopy::LastingStateCopy(const LoopbackState& state)
    : accounts(state.accounts), chats(state.chats.lastingCopy()), emojiSets(state.emojiSets),
      callHistory(state.callHistory), notifySettings(state.notifySettings), social(state.social), polls(state.polls),
      chatTabs(state.chatTabs), drafts(state.drafts), community(state.community), ownerOffers(state.ownerOffers),
      channelPosts(state.channelPosts), adminLog(state.adminLog), diagEvents(state.diagEvents), epoch(state.epoch) {
    // Turned into JSON right away: `state.media` points to the live store, and the thread that
    // writes the copy must not read from it.
    if (state.media)
        media = state.media->toJson();
}

// Names no journal, unlike the version for a copy below: a document made this way stands by
// itself, and journalGenerationOf() finds nothing in it.
QByteArray lastingStateToJson(const LoopbackState& state) {
    return writeLasting(state, state.media ? std::optional(state.media->toJson()) : std::nullopt);
}

QByteArray lastingStateToJson(const LastingStateCopy& copy) {
    return writeLasting(copy, copy.media, copy.journalGeneration);
}

// Takes the text by value so that a caller who moves it in has its memory freed once parsed; a
// large world's text and tree need not exist side by side. Only the format is checked here, the
// content by lastingStateFromJson().
QJsonObject lastingStateTree(QByteArray json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    json = {}; // the text is not needed beside its tree
    if (error.error != QJsonParseError::NoError)
        fail({}, QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject() || document.object().value(QStringLiteral("format")).toString() != kFormat)
        fail({}, QStringLiteral("not a state file of the development server"));
    return document.object();
}

void lastingStateFromJson(QByteArray json, LoopbackState& state) { lastingStateFromJson(lastingStateTree(std::move(json)), state); }

void lastingStateFromJson(const QJsonObject& root, LoopbackState& state) {
    // Tested again although lastingStateTree() does so too: a tree can be passed in directly, and
    // a replayed journal may have replaced any top-level entry.
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        fail({}, QStringLiteral("not a state file of the development server"));
    // A missing version reads as 0, which is below the oldest and refused.
    const int version = root.value(QStringLiteral("version")).toInt();
    if (version < kOldestVersion || version > kVersion)
        fail({}, QStringLiteral("state file version %1; this server reads versions %2 to %3")
                     .arg(root.value(QStringLiteral("version")).toVariant().toString())
                     .arg(kOldestVersion)
                     .arg(kVersion));

    const QString epoch = root.value(QStringLiteral("serverEpoch")).toString();
    if (epoch.isEmpty())
        fail({}, QStringLiteral("\"serverEpoch\" is missing"));
    // First, because the ids gathered from it are what sessions, chats, logs and the other parts
    // are checked against.
    auto accounts = readAccounts(arrayOf(root, QStringLiteral("accounts"), {}));
    std::set<qint64> accountIds;
    for (const auto& record : accounts)
        accountIds.insert(record.account.id());
    // An older file has no sessions: everyone signs in again, once.
    std::vector<LoopbackAccounts::SignIn> sessions;
    // From version 2 on the list has to be there; its absence is then an error and not an empty
    // list.
    if (version >= 2)
        sessions = readSessions(arrayOf(root, QStringLiteral("sessions"), {}), accountIds);

    std::vector<LoopbackChats::ChatRecord> chats;
    std::set<qint64> chatIds;
    const QJsonArray chatList = arrayOf(root, QStringLiteral("chats"), {});
    for (qsizetype i = 0; i < chatList.size(); ++i) {
        const QString where = at(QStringLiteral("chats"), i);
        auto chat = readChat(objectOf(chatList[i], where), where, accountIds);
        // Checked after readChat(), which compares members and messages with the id but does not
        // ask whether the id itself is usable.
        if (chat.chat.id() <= 0 || !chatIds.insert(chat.chat.id()).second)
            fail(where, QStringLiteral("the chat id is missing or used twice"));
        chats.push_back(std::move(chat));
    }
    if (!root.value(QStringLiteral("updateLogs")).isObject())
        fail({}, QStringLiteral("\"updateLogs\" is not an object"));
    auto logs = readLogs(root.value(QStringLiteral("updateLogs")).toObject(), accountIds);
    // An older file has no emoji sets: everyone starts with the default set alone.
    std::vector<v1::EmojiSet> emojiSets;
    std::map<qint64, std::vector<qint64>> emojiInstalls;
    if (version >= kFirstWithEmojiSets) {
        // From version 3 on both emoji keys are required. The state's own sets are only read here,
        // for the default set; they are replaced further down.
        emojiSets = readEmojiSets(arrayOf(root, QStringLiteral("emojiSets"), {}), state.emojiSets, accountIds);
        if (!root.value(QStringLiteral("emojiInstalls")).isObject())
            fail({}, QStringLiteral("\"emojiInstalls\" is not an object"));
        // Needs the sets read just before, since an installation may name only one of those.
        emojiInstalls = readEmojiInstalls(root.value(QStringLiteral("emojiInstalls")).toObject(), accountIds, emojiSets);
    }

    auto callHistories = readCallHistories(root, accountIds);
    auto notifySettings = readNotifySettings(root, accountIds);
    // An older file has no contacts, blocks or account settings: everyone starts without them.
    std::map<qint64, LoopbackSocial::Ties> social;
    if (const QJsonValue ties = root.value(QStringLiteral("social")); !ties.isUndefined()) {
        if (!ties.isObject())
            fail({}, QStringLiteral("\"social\" is not an object"));
        social = LoopbackSocial::fromJson(ties.toObject(), accountIds);
    }
    // These look into `chats` for the messages they name, so they must come before it is moved
    // into the state below.
    auto polls = readSnapshots<v1::PollResults>(root, QStringLiteral("polls"), chats);
    auto taskLists = readSnapshots<v1::TaskListSnapshot>(root, QStringLiteral("taskLists"), chats);
    auto taskEvents = readSnapshots<v1::TaskHistory>(root, QStringLiteral("taskEvents"), chats);
    auto locations = readSnapshots<v1::LocationSnapshot>(root, QStringLiteral("locations"), chats);

    auto channels = readChannels(root, accountIds, chatIds);

    // Invitations, bans, join requests and ownership offers; an older file has none.
    const QJsonValue communityValue = root.value(QStringLiteral("community"));
    if (!communityValue.isUndefined() && !communityValue.isObject())
        fail({}, QStringLiteral("\"community\" is not an object"));
    // For an absent key toObject() gives an empty object, so older files take the same path. Both
    // readers get the same object, since offers are stored inside the community's.
    auto community = LoopbackCommunity::fromJson(communityValue.toObject(), accountIds, chatIds);
    auto ownerOffers = LoopbackCommunity::offersFromJson(communityValue.toObject(), accountIds, chatIds);

    // The chat folders; an older file has nobody's.
    const QJsonValue chatTabsValue = root.value(QStringLiteral("chatTabs"));
    if (!chatTabsValue.isUndefined() && !chatTabsValue.isObject())
        fail({}, QStringLiteral("\"chatTabs\" is not an object"));
    auto chatTabs = LoopbackChatTabs::fromJson(chatTabsValue.toObject(), accountIds);
    // The composer drafts; an older file has none.
    const QJsonValue draftsValue = root.value(QStringLiteral("drafts"));
    if (!draftsValue.isUndefined() && !draftsValue.isObject())
        fail({}, QStringLiteral("\"drafts\" is not an object"));
    auto drafts = LoopbackDrafts::fromJson(draftsValue.toObject(), accountIds, chatIds);
    // The clients' diagnostic reports; an older file has none.
    std::vector<v1::DiagEventRequest> diagEvents;
    if (root.contains(QStringLiteral("diagEvents"))) {
        const QJsonArray list = arrayOf(root, QStringLiteral("diagEvents"), {});
        for (qsizetype i = 0; i < list.size(); ++i)
            diagEvents.push_back(fromJson<v1::DiagEventRequest>(list[i], at(QStringLiteral("diagEvents"), i)));
    }
    // Uploaded media; an older file has none.
    const QJsonValue mediaValue = root.value(QStringLiteral("media"));
    // Only the type is tested at this point; the store reads the content itself in the last step.
    if (!mediaValue.isUndefined() && !mediaValue.isObject())
        fail({}, QStringLiteral("\"media\" is not an object"));

    // Only a document read whole replaces anything.
    state.epoch = epoch;
    // Everything is moved from the local values, which are empty afterwards: checks that need them
    // belong above this point.
    state.accounts.restore(std::move(accounts), std::move(sessions));
    state.chats.restore(std::move(chats), std::move(logs));
    state.emojiSets.restore(std::move(emojiSets), std::move(emojiInstalls));
    state.callHistory.restore(std::move(callHistories));
    state.notifySettings.restore(std::move(notifySettings));
    state.social.restore(std::move(social));
    state.polls.restore(std::move(polls), std::move(taskLists), std::move(taskEvents), std::move(locations));
    state.channelPosts.restore(std::move(channels.scheduled), std::move(channels.suggested));
    state.adminLog.restore(std::move(channels.adminLog));
    state.community = std::move(community);
    state.ownerOffers = std::move(ownerOffers);
    state.chatTabs.restore(std::move(chatTabs));
    state.drafts.restore(std::move(drafts));
    state.diagEvents = std::move(diagEvents);
    // A server without a media store leaves the section unread. With one, restore() is called even
    // if the file has no media, and is then given an empty object.
    if (state.media)
        state.media->restore(mediaValue.toObject());
}

} // namespace testsupport
