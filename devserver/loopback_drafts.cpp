/*
 * Keeps versioned drafts in one map keyed by account and chat, and converts that map to and from
 * JSON. A write compares the caller's version with what read() reports, changes the map only on a
 * match, and answers through read() either way, so both outcomes have the same shape. fromJson()
 * builds a separate map and throws on the first bad entry, so the live state changes only when a
 * complete result is handed to restore().
 */
#include "devserver/loopback_drafts.h"

#include "devserver/loopback_state_json.h"

#include <QJsonDocument>

#include <google/protobuf/util/json_util.h>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// The message carries the path of the bad entry, such as "drafts.1001.7: not an object" for chat 7
// of account 1001.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StateFileError(QStringLiteral("drafts.%1: %2").arg(where, what).toStdString());
}

QJsonObject draftToJson(const v1::ComposerDraft& draft) {
    std::string json;
    if (!google::protobuf::util::MessageToJsonString(draft, &json, {}).ok())
        throw StateFileError("a composer draft cannot be written as JSON");
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

v1::ComposerDraft draftFromJson(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        fail(where, QStringLiteral("\"content\" is not an object"));
    v1::ComposerDraft draft;
    const QByteArray json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (!google::protobuf::util::JsonStringToMessage(json.toStdString(), &draft).ok())
        fail(where, QStringLiteral("not a composer draft"));
    return draft;
}

// A key counts only if it is a whole number and also in `known`: "12x" fails the first test, the
// id of an account that is not there fails the second.
qint64 idOf(const QString& key, const std::set<qint64>& known, const QString& where, const QString& what) {
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok || !known.count(id))
        fail(where, QStringLiteral("not of a known %1").arg(what));
    return id;
}

} // namespace

v1::ComposerDraftResult LoopbackDrafts::read(qint64 accountId, qint64 chatId) const {
    v1::ComposerDraftResult result;
    result.set_chat_id(chatId);
    const auto it = _drafts.find({accountId, chatId});
    result.set_version(it == _drafts.end() ? 0 : it->second.version);
    if (it != _drafts.end() && it->second.content)
        *result.mutable_content() = *it->second.content;
    return result;
}

v1::ComposerDraftResult LoopbackDrafts::write(qint64 accountId, qint64 chatId, qint64 expectedVersion,
                                              std::optional<v1::ComposerDraft> content) {
    const qint64 current = read(accountId, chatId).version();
    if (expectedVersion != current) {
        ++_conflicts;
        auto result = read(accountId, chatId);
        result.set_conflict(true);
        return result;
    }
    // Creates the entry on a first write: expecting 0, it becomes version 1. A second device that
    // also expected 0 then gets a conflict carrying version 1.
    auto& draft = _drafts[{accountId, chatId}];
    draft.version = current + 1;
    // A removal keeps the entry without content; erasing it would put the version back to 0.
    draft.content = std::move(content);
    auto result = read(accountId, chatId);
    result.set_conflict(false);
    return result;
}

QJsonObject LoopbackDrafts::toJson() const {
    QJsonObject out;
    for (const auto& [key, draft] : _drafts) {
        const QString account = QString::number(key.first);
        // value() gives a copy, so the account's object is taken out, extended and put back for
        // each chat.
        QJsonObject chats = out.value(account).toObject();
        QJsonObject item{{QStringLiteral("version"), QString::number(draft.version)}};
        if (draft.content)
            item.insert(QStringLiteral("content"), draftToJson(*draft.content));
        chats.insert(QString::number(key.second), item);
        out.insert(account, chats);
    }
    return out;
}

std::map<LoopbackDrafts::Key, LoopbackDrafts::Draft>
LoopbackDrafts::fromJson(const QJsonObject& json, const std::set<qint64>& accounts, const std::set<qint64>& chats) {
    std::map<Key, Draft> out;
    for (auto a = json.begin(); a != json.end(); ++a) {
        const qint64 accountId = idOf(a.key(), accounts, a.key(), QStringLiteral("account"));
        if (!a.value().isObject())
            fail(a.key(), QStringLiteral("not an object"));
        const QJsonObject byChat = a.value().toObject();
        for (auto c = byChat.begin(); c != byChat.end(); ++c) {
            const QString where = a.key() + u'.' + c.key();
            const qint64 chatId = idOf(c.key(), chats, where, QStringLiteral("chat"));
            if (!c.value().isObject())
                fail(where, QStringLiteral("not an object"));
            const QJsonObject item = c.value().toObject();
            Draft draft;
            bool ok = false;
            // Only a string is read: toString() of a JSON number is empty, so a bare 3 fails here
            // while "3" passes.
            draft.version = item.value(QStringLiteral("version")).toString().toLongLong(&ok);
            if (!ok || draft.version <= 0)
                fail(where, QStringLiteral("the version is missing"));
            const QJsonValue content = item.value(QStringLiteral("content"));
            // An absent key is a removed draft; an explicit null is present, so it goes on to
            // draftFromJson and is refused.
            if (!content.isUndefined())
                draft.content = draftFromJson(content, where);
            out.emplace(Key{accountId, chatId}, std::move(draft));
        }
    }
    return out;
}

} // namespace testsupport
