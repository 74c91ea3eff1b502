#include "store/prefs_store.h"

#include "store/attachment_json.h"

#include "core/preferences.h"
#include "core/errors.h"
#include "store/secure_vault.h"
#include "core/logging.h"

namespace zuno {

namespace {

using Json = nlohmann::ordered_json;

// Marks an attachment content key that the vault sealed; a plain base64 key
// never contains ':'.
const QString kSealedKeyPrefix = QStringLiteral("sealed:");

struct TokenSlot {
    const char* member;
    const char* sealedKey;
};
constexpr TokenSlot kTokenSlots[] = {
    {"access", PrefsZunoStore::kAccessKey},
    {"refresh", PrefsZunoStore::kRefreshKey},
    {"resumeToken", PrefsZunoStore::kResumeKey},
};

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "zuno.auth" never holds a token: access and refresh empty, no resume token.
QString strippedAuthText(Json json) {
    json["access"] = "";
    json["refresh"] = "";
    json.erase("resumeToken");
    return qs(json.dump());
}

QString stringMember(const Json& json, const char* name) {
    auto it = json.find(name);
    return (it != json.end() && it->is_string()) ? qs(it->get<std::string>()) : QString();
}

QString requiredString(const Json& json, const char* name) {
    auto it = json.find(name);
    if (it == json.end() || !it->is_string())
        throw DecodeError(QStringLiteral("stored sign-in: ") + QString::fromLatin1(name));
    return qs(it->get<std::string>());
}

} // namespace

Json SavedAuth::toJson() const {
    Json json = Json::object();
    json["url"] = url().toStdString();
    Json list = Json::array();
    for (const auto& u : urls)
        list.push_back(u.toStdString());
    json["urls"] = std::move(list);
    if (!loginServer.isEmpty())
        json["loginServer"] = loginServer.toStdString();
    if (!serverEpoch.isEmpty())
        json["serverEpoch"] = serverEpoch.toStdString();
    json["access"] = access.toStdString();
    json["refresh"] = refresh.toStdString();
    json["accountId"] = accountId;
    json["username"] = username.toStdString();
    json["displayName"] = displayName.toStdString();
    if (!resumeToken.isEmpty())
        json["resumeToken"] = resumeToken.toStdString();
    if (!sessionId.isEmpty())
        json["sessionId"] = sessionId.toStdString();
    return json;
}

SavedAuth SavedAuth::fromJson(const Json& json) {
    if (!json.is_object())
        throw DecodeError(QStringLiteral("stored sign-in: not an object"));
    SavedAuth auth;
    if (auto it = json.find("urls"); it != json.end() && it->is_array()) {
        for (const auto& entry : *it) {
            if (entry.is_string())
                auth.urls.append(qs(entry.get<std::string>()));
        }
    }
    const QString single = stringMember(json, "url");
    if (!single.isEmpty())
        auth.urls.append(single);
    auth.urls.removeDuplicates(); // keeps each URL's first position

    // An empty one is never written: read it as none, so what loads saves back the same.
    if (auto it = json.find("loginServer"); it != json.end() && it->is_string() && !it->get<std::string>().empty())
        auth.loginServer = qs(it->get<std::string>());
    else if (auto u = json.find("url"); u != json.end() && u->is_string())
        auth.loginServer = qs(u->get<std::string>());
    else
        auth.loginServer = auth.url();

    auth.serverEpoch = stringMember(json, "serverEpoch");
    auth.resumeToken = stringMember(json, "resumeToken");
    auth.sessionId = stringMember(json, "sessionId");

    auth.access = requiredString(json, "access");
    auth.refresh = requiredString(json, "refresh");
    auth.username = requiredString(json, "username");
    auth.displayName = requiredString(json, "displayName");
    auto id = json.find("accountId");
    if (id == json.end() || !id->is_number_integer())
        throw DecodeError(QStringLiteral("stored sign-in: accountId"));
    auth.accountId = id->get<qint64>();
    return auth;
}

PrefsZunoStore::PrefsZunoStore(SecureVault& vault) : _vault(vault) {}

QCoro::Task<std::optional<SavedAuth>> PrefsZunoStore::loadAuth() {
    auto& prefs = core::Preferences::I();
    const auto stored = prefs.getString(QString::fromLatin1(kAuthKey));
    if (!stored)
        co_return std::nullopt;

    Json json;
    try {
        json = Json::parse(stored->toStdString());
    } catch (const Json::exception& e) {
        qCWarning(lcSession).noquote() << "stored sign-in is not JSON, treated as absent:" << describeJsonFailure(e);
        co_return std::nullopt;
    }
    if (!json.is_object()) {
        qCWarning(lcSession) << "stored sign-in is not an object, treated as absent";
        co_return std::nullopt;
    }

    // Tokens left in the clear by an older version: take them for this run,
    // seal them, and strip them from "zuno.auth" whether sealing worked or not.
    bool hadClearToken = false;
    for (const auto& slot : kTokenSlots) {
        const QString clear = stringMember(json, slot.member);
        if (clear.isEmpty())
            continue;
        hadClearToken = true;
        const auto sealed = co_await _vault.sealSecret(clear);
        if (sealed)
            prefs.setString(QString::fromLatin1(slot.sealedKey), *sealed);
    }
    if (hadClearToken)
        prefs.setString(QString::fromLatin1(kAuthKey), strippedAuthText(json));

    for (const auto& slot : kTokenSlots) {
        auto it = json.find(slot.member);
        if (it != json.end() && it->is_string() && !it->get<std::string>().empty())
            continue;
        const auto sealed = prefs.getString(QString::fromLatin1(slot.sealedKey));
        if (!sealed || sealed->isEmpty())
            continue;
        const auto opened = co_await _vault.openSecret(*sealed);
        if (opened && !opened->isEmpty())
            json[slot.member] = opened->toStdString();
    }

    try {
        co_return SavedAuth::fromJson(json);
    } catch (const DecodeError& e) {
        qCWarning(lcSession).noquote() << "stored sign-in unreadable, treated as absent:" << e.text();
        co_return std::nullopt;
    }
}

QCoro::Task<> PrefsZunoStore::saveAuth(SavedAuth auth) {
    auto& prefs = core::Preferences::I();
    const Json json = auth.toJson();
    const QString tokens[] = {auth.access, auth.refresh, auth.resumeToken};
    for (size_t i = 0; i < std::size(kTokenSlots); ++i) {
        // A token that does not seal is kept in memory only, never in the clear.
        const auto sealed = co_await _vault.sealSecret(tokens[i]);
        if (sealed)
            prefs.setString(QString::fromLatin1(kTokenSlots[i].sealedKey), *sealed);
    }
    if (!prefs.setString(QString::fromLatin1(kAuthKey), strippedAuthText(json)))
        qCWarning(lcSession) << "stored sign-in was not written";
}

void PrefsZunoStore::clearAuth() {
    auto& prefs = core::Preferences::I();
    prefs.remove(QString::fromLatin1(kAuthKey));
    prefs.remove(QString::fromLatin1(kRefreshKey));
    prefs.remove(QString::fromLatin1(kAccessKey));
    prefs.remove(QString::fromLatin1(kResumeKey));
}

std::optional<qint64> PrefsZunoStore::loadCursor(qint64 accountId) {
    return core::Preferences::I().getInt(_cursorKey(accountId));
}

bool PrefsZunoStore::saveCursor(qint64 accountId, qint64 cursor) {
    return core::Preferences::I().setInt(_cursorKey(accountId), cursor);
}

QCoro::Task<std::vector<OutboxItem>> PrefsZunoStore::loadOutbox(qint64 accountId) {
    return _loadList(_outboxKey(accountId));
}

QCoro::Task<std::vector<OutboxItem>> PrefsZunoStore::loadFailed(qint64 accountId) {
    return _loadList(_failedKey(accountId));
}

QCoro::Task<> PrefsZunoStore::saveOutbox(qint64 accountId, std::vector<OutboxItem> items) {
    const auto encoded = co_await _encodeList(std::move(items));
    if (!encoded || !core::Preferences::I().setStringList(_outboxKey(accountId), *encoded))
        throw StateError(QStringLiteral("Could not persist the outbox"));
}

QCoro::Task<> PrefsZunoStore::saveFailed(qint64 accountId, std::vector<OutboxItem> items) {
    const auto encoded = co_await _encodeList(std::move(items));
    if (!encoded || !core::Preferences::I().setStringList(_failedKey(accountId), *encoded))
        qCWarning(lcSession) << "failed list was not written";
}

QString PrefsZunoStore::loadDbKey(qint64 accountId) {
    return core::Preferences::I().getString(_dbKey(accountId)).value_or(QString());
}

void PrefsZunoStore::wipeDbKey(qint64 accountId) { core::Preferences::I().remove(_dbKey(accountId)); }

QString PrefsZunoStore::_cursorKey(qint64 accountId) {
    return QStringLiteral("zuno.cursor.") + QString::number(accountId);
}
QString PrefsZunoStore::_outboxKey(qint64 accountId) {
    return QStringLiteral("zuno.outbox.") + QString::number(accountId);
}
QString PrefsZunoStore::_failedKey(qint64 accountId) {
    return QStringLiteral("zuno.failed.") + QString::number(accountId);
}
QString PrefsZunoStore::_dbKey(qint64 accountId) {
    return QStringLiteral("zuno.dbkey.") + QString::number(accountId);
}

QCoro::Task<std::vector<OutboxItem>> PrefsZunoStore::_loadList(QString key) {
    std::vector<OutboxItem> items;
    auto& prefs = core::Preferences::I();
    const auto stored = prefs.getStringList(key);
    if (!stored) {
        if (prefs.contains(key))
            qCWarning(lcSession).noquote() << key << "is not a list, read as empty";
        co_return items;
    }
    for (qsizetype i = 0; i < stored->size(); ++i) {
        std::optional<OutboxItem> item;
        try {
            item = OutboxItem::fromJson(Json::parse(stored->at(i).toStdString()));
        } catch (const Json::exception& e) {
            qCWarning(lcSession).noquote() << "skipped unreadable entry" << i << "of" << key << ":" << describeJsonFailure(e);
            continue;
        } catch (const DecodeError& e) {
            qCWarning(lcSession).noquote() << "skipped unreadable entry" << i << "of" << key << ":" << e.text();
            continue;
        }
        if (item->attachment && QString::fromStdString(item->attachment->key()).startsWith(kSealedKeyPrefix)) {
            const QString sealed = QString::fromStdString(item->attachment->key()).mid(kSealedKeyPrefix.size());
            const auto opened = co_await _vault.openSecret(sealed);
            if (!opened) {
                // Without its content key the attachment could never be read by anyone.
                qCWarning(lcSession).noquote() << "skipped entry" << i << "of" << key << ": content key does not open";
                continue;
            }
            item->attachment->set_key(opened->toStdString());
        }
        items.push_back(std::move(*item));
    }
    co_return items;
}

QCoro::Task<std::optional<QStringList>> PrefsZunoStore::_encodeList(std::vector<OutboxItem> items) {
    QStringList encoded;
    encoded.reserve(qsizetype(items.size()));
    for (auto& item : items) {
        if (item.attachment && !item.attachment->key().empty()) {
            const auto sealed = co_await _vault.sealSecret(QString::fromStdString(item.attachment->key()));
            if (!sealed) {
                qCWarning(lcSession) << "vault cannot seal a content key; outbox list not written";
                co_return std::nullopt;
            }
            item.attachment->set_key((kSealedKeyPrefix + *sealed).toStdString());
        }
        encoded.append(QString::fromStdString(item.toJson().dump()));
    }
    co_return encoded;
}

} // namespace zuno
