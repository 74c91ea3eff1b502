#include "store/prefs_store.h"

#include "store/attachment_json.h"

#include "core/preferences.h"
#include "core/errors.h"
#include "core/storage_errors.h"
#include "store/secure_vault.h"
#include "core/logging.h"
#include "core/secret_wipe.h"

#include <string_view>

namespace zuno {

namespace {

using Json = nlohmann::ordered_json;

// Marks an attachment content key that the vault sealed; a plain base64 key
// never contains ':'. Older versions sealed keys one by one; now the whole entry is.
const QString kSealedKeyPrefix = QStringLiteral("sealed:");
// Marks a value sealed bound to where it is stored; base64 never contains ':'.
// Stored JSON entries start with '{', so an older clear entry never carries it.
const QString kBoundPrefix = QStringLiteral("v2:");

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

QString* tokenOf(SavedAuth& auth, std::string_view member) {
    if (member == "access")
        return &auth.access;
    if (member == "refresh")
        return &auth.refresh;
    return &auth.resumeToken;
}

// A sealed token opens only in its own slot, for the account and the server it
// was issued by.
QByteArray tokenBinding(const char* slotKey, const SavedAuth& auth) {
    return QByteArray(slotKey) + '\x1f' + QByteArray::number(auth.accountId) + '\x1f' + auth.loginServer.toUtf8();
}

// An outbox entry opens only in the list, for the account at the server it was
// written for; the key names all three.
QByteArray entryBinding(const QString& listKey) { return listKey.toUtf8(); }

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
    SavedAuth auth;
    try {
        auth = SavedAuth::fromJson(json);
    } catch (const DecodeError& e) {
        qCWarning(lcSession).noquote() << "stored sign-in unreadable, treated as absent:" << e.text();
        co_return std::nullopt;
    }

    const auto alive = _life.watch();
    bool hadClearToken = false;
    _outOfReach = false;
    for (const auto& slot : kTokenSlots) {
        const QString slotKey = QString::fromLatin1(slot.sealedKey);
        const QByteArray bound = tokenBinding(slot.sealedKey, auth);
        QString* token = tokenOf(auth, slot.member);
        // A token left in the clear by an older version: taken for this run and
        // sealed; "zuno.auth" is stripped of it whether sealing worked or not.
        if (!token->isEmpty()) {
            hadClearToken = true;
            const auto sealed = co_await _vault.sealSecret(*token, bound);
            if (!alive)
                co_return std::nullopt;
            if (sealed)
                prefs.setString(slotKey, kBoundPrefix + *sealed);
            else
                prefs.remove(slotKey);
            continue;
        }
        const auto sealed = prefs.getString(slotKey);
        if (!sealed || sealed->isEmpty())
            continue;
        if (sealed->startsWith(kBoundPrefix)) {
            const auto opened = co_await _vault.openSecret(sealed->mid(kBoundPrefix.size()), bound);
            if (!alive)
                co_return std::nullopt;
            if (!opened) {
                // Never sent, and never removed either: a secure store that is missing,
                // locked or another one opens nothing, and the next start that reaches
                // the right one opens it all.
                _outOfReach = true;
                continue;
            }
            *token = *opened;
            continue;
        }
        // Sealed by an older version, bound to nothing: read once, then bound.
        const auto opened = co_await _vault.openSecret(*sealed);
        if (!alive)
            co_return std::nullopt;
        if (!opened)
            continue;
        *token = *opened;
        const auto resealed = co_await _vault.sealSecret(*opened, bound);
        if (!alive)
            co_return std::nullopt;
        if (resealed)
            prefs.setString(slotKey, kBoundPrefix + *resealed);
    }
    if (_outOfReach)
        qCWarning(lcSession)
            << "stored sign-in: its tokens do not open with this secure store; kept for a start that can";
    if (hadClearToken)
        prefs.setString(QString::fromLatin1(kAuthKey), strippedAuthText(json));
    co_return auth;
}

QCoro::Task<> PrefsZunoStore::saveAuth(SavedAuth auth) {
    auto& prefs = core::Preferences::I();
    const Json json = auth.toJson();
    // Bound to the sign-in as a load reads it back (a missing login server reads as the URL).
    const SavedAuth asLoaded = SavedAuth::fromJson(json);
    const auto alive = _life.watch();
    if (_outOfReach) {
        // What is kept cannot be replaced by what would not be remembered anyway.
        const bool sealable = co_await canSeal();
        if (!alive)
            co_return;
        if (!sealable) {
            qCWarning(lcSession) << "stored sign-in kept: this sign-in cannot be sealed here";
            co_return;
        }
        _outOfReach = false;
    }
    for (const auto& slot : kTokenSlots) {
        const QString slotKey = QString::fromLatin1(slot.sealedKey);
        const QByteArray bound = tokenBinding(slot.sealedKey, asLoaded);
        const auto sealed = co_await _vault.sealSecret(*tokenOf(auth, slot.member), bound);
        if (!alive)
            co_return;
        // A token that does not seal is kept in memory only, never in the clear;
        // an earlier sign-in's token must not stay behind in its place.
        const bool written = sealed ? prefs.setString(slotKey, kBoundPrefix + *sealed) : prefs.remove(slotKey);
        if (!written)
            qCWarning(lcSession) << slot.member << "token slot was not written";
    }
    if (!prefs.setString(QString::fromLatin1(kAuthKey), strippedAuthText(json)))
        qCWarning(lcSession) << "stored sign-in was not written";
}

void PrefsZunoStore::clearAuth() {
    // Signing out of this run's session leaves a kept sign-in it never used.
    if (_outOfReach)
        return;
    auto& prefs = core::Preferences::I();
    prefs.remove(QString::fromLatin1(kAuthKey));
    prefs.remove(QString::fromLatin1(kRefreshKey));
    prefs.remove(QString::fromLatin1(kAccessKey));
    prefs.remove(QString::fromLatin1(kResumeKey));
}

std::optional<qint64> PrefsZunoStore::loadCursor(const StoreScope& scope) {
    return core::Preferences::I().getInt(_cursorKey(scope));
}

bool PrefsZunoStore::saveCursor(const StoreScope& scope, qint64 cursor) {
    return core::Preferences::I().setInt(_cursorKey(scope), cursor);
}

QCoro::Task<std::vector<OutboxItem>> PrefsZunoStore::loadOutbox(StoreScope scope) {
    return _loadList(_outboxKey(scope));
}

QCoro::Task<std::vector<OutboxItem>> PrefsZunoStore::loadFailed(StoreScope scope) {
    return _loadList(_failedKey(scope));
}

QCoro::Task<StoredOutbox> PrefsZunoStore::loadLists(StoreScope scope) {
    StoredOutbox lists;
    // Asked first: a vault that can seal now opens every entry just after (it keeps its key).
    const bool sealable = co_await canSeal();
    lists.queued = co_await _loadList(_outboxKey(scope));
    lists.failed = co_await _loadList(_failedKey(scope));
    auto& prefs = core::Preferences::I();
    const auto holds = [&prefs](const QString& key) { return !prefs.getStringList(key).value_or(QStringList()).isEmpty(); };
    lists.readWhole = sealable || (!holds(_outboxKey(scope)) && !holds(_failedKey(scope)));
    co_return lists;
}

QCoro::Task<> PrefsZunoStore::saveOutbox(StoreScope scope, std::vector<OutboxItem> items) {
    const QString key = _outboxKey(scope);
    const auto encoded = co_await _encodeList(key, std::move(items));
    if (!encoded)
        throw StateError(QStringLiteral("Could not persist the outbox"));
    if (!core::Preferences::I().setStringList(key, *encoded))
        throw StorageRefused(QStringLiteral("Could not persist the outbox"));
}

QCoro::Task<> PrefsZunoStore::saveFailed(StoreScope scope, std::vector<OutboxItem> items) {
    const QString key = _failedKey(scope);
    const auto encoded = co_await _encodeList(key, std::move(items));
    if (!encoded || !core::Preferences::I().setStringList(key, *encoded))
        qCWarning(lcSession) << "failed list was not written";
}

QCoro::Task<> PrefsZunoStore::saveLists(StoreScope scope, std::vector<OutboxItem> queued,
                                        std::vector<OutboxItem> failed) {
    const QString queuedKey = _outboxKey(scope);
    const QString failedKey = _failedKey(scope);
    const auto alive = _life.watch();
    const auto encodedQueued = co_await _encodeList(queuedKey, std::move(queued));
    if (!alive || !encodedQueued)
        throw StateError(QStringLiteral("Could not persist the outbox"));
    const auto encodedFailed = co_await _encodeList(failedKey, std::move(failed));
    if (!alive || !encodedFailed)
        throw StateError(QStringLiteral("Could not persist the outbox"));
    if (!core::Preferences::I().setStringLists({{queuedKey, *encodedQueued}, {failedKey, *encodedFailed}}))
        throw StorageRefused(QStringLiteral("Could not persist the outbox"));
}

QCoro::Task<bool> PrefsZunoStore::canSeal() {
    std::optional<QByteArray> key = co_await _vault.masterKey();
    if (!key)
        co_return false;
    core::wipeSecret(*key); // only its presence is asked for
    co_return true;
}

QString PrefsZunoStore::loadDbKey(const StoreScope& scope) {
    return core::Preferences::I().getString(_dbKey(scope)).value_or(QString());
}

void PrefsZunoStore::wipeDbKey(const StoreScope& scope) { core::Preferences::I().remove(_dbKey(scope)); }

QString PrefsZunoStore::_cursorKey(const StoreScope& scope) { return QStringLiteral("zuno.cursor.") + scope.tag(); }
QString PrefsZunoStore::_outboxKey(const StoreScope& scope) { return QStringLiteral("zuno.outbox.") + scope.tag(); }
QString PrefsZunoStore::_failedKey(const StoreScope& scope) { return QStringLiteral("zuno.failed.") + scope.tag(); }
QString PrefsZunoStore::_dbKey(const StoreScope& scope) { return QStringLiteral("zuno.dbkey.") + scope.tag(); }

QString PrefsZunoStore::_oldCursorKey(qint64 accountId) {
    return QStringLiteral("zuno.cursor.") + QString::number(accountId);
}
QString PrefsZunoStore::_oldOutboxKey(qint64 accountId) {
    return QStringLiteral("zuno.outbox.") + QString::number(accountId);
}
QString PrefsZunoStore::_oldFailedKey(qint64 accountId) {
    return QStringLiteral("zuno.failed.") + QString::number(accountId);
}
QString PrefsZunoStore::_oldDbKey(qint64 accountId) {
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
    const auto alive = _life.watch();
    const QByteArray bound = entryBinding(key);
    bool clearEntries = false;
    for (qsizetype i = 0; i < stored->size(); ++i) {
        QString text = stored->at(i);
        if (text.startsWith(kBoundPrefix)) {
            const auto opened = co_await _vault.openSecret(text.mid(kBoundPrefix.size()), bound);
            if (!alive)
                co_return items;
            if (!opened) {
                qCWarning(lcSession).noquote() << "skipped entry" << i << "of" << key << ": it does not open";
                continue;
            }
            text = *opened;
        } else {
            clearEntries = true;
        }
        std::optional<OutboxItem> item;
        try {
            item = OutboxItem::fromJson(Json::parse(text.toStdString()));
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
            if (!alive)
                co_return items;
            if (!opened) {
                // Without its content key the attachment could never be read by anyone.
                qCWarning(lcSession).noquote() << "skipped entry" << i << "of" << key << ": content key does not open";
                continue;
            }
            item->attachment->set_key(opened->toStdString());
        }
        items.push_back(std::move(*item));
    }
    if (clearEntries) {
        auto sealing = _sealClearEntries(key, *stored);
        co_await std::move(sealing);
    }
    co_return items;
}

QCoro::Task<> PrefsZunoStore::_sealClearEntries(QString key, QStringList stored) {
    // Each clear entry is sealed as it stands, readable or not: nothing is lost,
    // and no message text stays in the clear.
    const auto alive = _life.watch();
    const QByteArray bound = entryBinding(key);
    QStringList sealedList;
    sealedList.reserve(stored.size());
    for (const QString& entry : stored) {
        if (entry.startsWith(kBoundPrefix)) {
            sealedList.append(entry);
            continue;
        }
        const auto sealed = co_await _vault.sealSecret(entry, bound);
        if (!alive)
            co_return;
        if (!sealed) {
            qCWarning(lcSession).noquote() << key << "stays in the old form: the vault cannot seal";
            co_return;
        }
        sealedList.append(kBoundPrefix + *sealed);
    }
    auto& prefs = core::Preferences::I();
    // A write that came in meanwhile holds newer lists; it is sealed already.
    if (prefs.getStringList(key) != stored)
        co_return;
    if (!prefs.setStringList(key, sealedList))
        qCWarning(lcSession).noquote() << key << "was not rewritten sealed";
}

QCoro::Task<std::optional<QStringList>> PrefsZunoStore::_encodeList(QString key, std::vector<OutboxItem> items) {
    const auto alive = _life.watch();
    const QByteArray bound = entryBinding(key);
    QStringList encoded;
    encoded.reserve(qsizetype(items.size()));
    for (const auto& item : items) {
        const auto sealed = co_await _vault.sealSecret(QString::fromStdString(item.toJson().dump()), bound);
        if (!alive)
            co_return std::nullopt;
        if (!sealed) {
            // Never in the clear: unsent text is private.
            qCWarning(lcSession).noquote() << "vault cannot seal;" << key << "not written";
            co_return std::nullopt;
        }
        encoded.append(kBoundPrefix + *sealed);
    }
    co_return encoded;
}

} // namespace zuno
