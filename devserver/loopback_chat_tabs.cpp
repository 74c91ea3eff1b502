/*
 * Holds the folder lists in a map by account and converts that map to and from JSON. The version
 * alone decides whether a write lands, and both outcomes are answered through the read path, so a
 * reply shows what the map holds at that moment. Saving passes each folder through protobuf's JSON
 * converter. Loading checks the entries while it fills a separate map, which takes effect once it
 * is handed to restore.
 */
#include "devserver/loopback_chat_tabs.h"

#include "devserver/loopback_state_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <google/protobuf/util/json_util.h>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

// Never returning lets callers use it as a guard and carry on with a value known to be good. Both
// arguments go into one arg call, so a percent sign in a key taken from the file is not treated as
// a placeholder.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StateFileError(QStringLiteral("chatTabs.%1: %2").arg(where, what).toStdString());
}

QJsonObject tabToJson(const v1::ChatTab& tab) {
    std::string json;
    if (!google::protobuf::util::MessageToJsonString(tab, &json, {}).ok())
        throw StateFileError("a chat folder cannot be written as JSON");
    // Parsed back from text so that the folder nests as an object in the saved state instead of as
    // a quoted string.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

v1::ChatTab tabFromJson(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        fail(where, QStringLiteral("not an object"));
    v1::ChatTab tab;
    const QByteArray json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // With the converter's default options a field the message does not have is an error, so it is
    // refused here rather than dropped.
    if (!google::protobuf::util::JsonStringToMessage(json.toStdString(), &tab).ok())
        fail(where, QStringLiteral("not a chat folder"));
    return tab;
}

} // namespace

v1::ChatTabsResult LoopbackChatTabs::read(qint64 accountId) const {
    v1::ChatTabsResult result;
    // Looked up with find, because indexing would add an entry at version 0, which toJson would
    // write and fromJson would then refuse.
    const auto it = _accounts.find(accountId);
    result.set_version(it == _accounts.end() ? 0 : it->second.version);
    if (it != _accounts.end())
        for (const auto& tab : it->second.tabs)
            *result.add_tabs() = tab;
    return result;
}

// With version 3 stored, a write expecting 3 is kept as version 4, while one expecting 2 gets the
// list at 3 back. An account's first write has to expect 0.
v1::ChatTabsResult LoopbackChatTabs::write(qint64 accountId, qint64 expectedVersion, QList<v1::ChatTab> tabs) {
    const qint64 current = read(accountId).version();
    if (expectedVersion != current) {
        ++_conflicts;
        auto result = read(accountId);
        result.set_conflict(true);
        return result;
    }
    // The entry is made after the version check, so a refused write leaves none behind.
    auto& account = _accounts[accountId];
    account.version = current + 1;
    account.tabs = std::move(tabs);
    auto result = read(accountId);
    result.set_conflict(false);
    return result;
}

QJsonObject LoopbackChatTabs::toJson() const {
    QJsonObject out;
    for (const auto& [accountId, account] : _accounts) {
        QJsonArray tabs;
        for (const auto& tab : account.tabs)
            tabs.append(tabToJson(tab));
        out.insert(QString::number(accountId),
                   QJsonObject{{QStringLiteral("version"), QString::number(account.version)},
                               {QStringLiteral("tabs"), tabs}});
    }
    return out;
}

std::map<qint64, LoopbackChatTabs::Account> LoopbackChatTabs::fromJson(const QJsonObject& json,
                                                                       const std::set<qint64>& accounts) {
    std::map<qint64, Account> out;
    for (auto it = json.begin(); it != json.end(); ++it) {
        bool ok = false;
        const qint64 accountId = it.key().toLongLong(&ok);
        if (!ok || !accounts.count(accountId))
            fail(it.key(), QStringLiteral("not of a known account"));
        if (!it.value().isObject())
            fail(it.key(), QStringLiteral("not an object"));
        const QJsonObject item = it.value().toObject();
        Account account;
        // A version that is absent or a bare JSON number gives an empty string here, which fails
        // to parse and clears ok. Zero is refused too, since an entry exists from its first write
        // on, at version 1.
        account.version = item.value(QStringLiteral("version")).toString().toLongLong(&ok);
        if (!ok || account.version <= 0)
            fail(it.key(), QStringLiteral("the version is missing"));
        const QJsonValue tabs = item.value(QStringLiteral("tabs"));
        if (!tabs.isArray())
            fail(it.key(), QStringLiteral("\"tabs\" is not a list"));
        const QJsonArray list = tabs.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            account.tabs.append(tabFromJson(list[i], QStringLiteral("%1.tabs[%2]").arg(it.key()).arg(i)));
        out.emplace(accountId, std::move(account));
    }
    return out;
}

} // namespace testsupport
