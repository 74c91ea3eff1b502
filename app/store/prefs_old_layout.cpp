// Taking over what older versions stored under the account id alone: only the
// account at the server of the sign-in stored back then gets it.
#include "store/prefs_store.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "store/secure_vault.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuno {

namespace {

using Json = nlohmann::ordered_json;

const QString kBoundPrefix = QStringLiteral("v2:");

// The stored sign-in's scope, without opening any token.
std::optional<StoreScope> storedSignInScope() {
    const auto stored = core::Preferences::I().getString(QString::fromLatin1(PrefsZunoStore::kAuthKey));
    if (!stored)
        return std::nullopt;
    try {
        const SavedAuth auth = SavedAuth::fromJson(Json::parse(stored->toStdString()));
        return StoreScope::of(auth.accountId, auth.loginServer);
    } catch (...) {
        return std::nullopt; // unreadable: it owns nothing
    }
}

QString ownerText(const std::optional<StoreScope>& owner) {
    if (!owner)
        return QStringLiteral("[]");
    const QJsonArray pair{QString::number(owner->accountId), owner->server};
    return QString::fromUtf8(QJsonDocument(pair).toJson(QJsonDocument::Compact));
}

std::optional<StoreScope> ownerFrom(const QString& text) {
    const QJsonArray pair = QJsonDocument::fromJson(text.toUtf8()).array();
    if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
        return std::nullopt;
    bool ok = false;
    const qint64 id = pair[0].toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return StoreScope{id, pair[1].toString()};
}

// Writes `value` under `to` unless something is there already (an earlier,
// interrupted move), then forgets `from`.
template <typename Read, typename Write>
void moveKey(const QString& from, const QString& to, Read read, Write write) {
    auto& prefs = core::Preferences::I();
    const auto value = read(from);
    if (!value)
        return;
    if (!prefs.contains(to) && !write(to, *value)) {
        qCWarning(lcSession).noquote() << from << "stays in the old form: the new key was not written";
        return;
    }
    prefs.remove(from);
}

} // namespace

std::optional<StoreScope> PrefsZunoStore::oldLayoutOwner() {
    auto& prefs = core::Preferences::I();
    const QString key = QString::fromLatin1(kOldLayoutOwnerKey);
    if (const auto fixed = prefs.getString(key))
        return ownerFrom(*fixed);
    const auto owner = storedSignInScope();
    if (!prefs.setString(key, ownerText(owner))) {
        // Not fixed: nothing is taken over this time, so nothing can go to the wrong owner later.
        qCWarning(lcSession) << "the owner of older stored data was not written";
        return std::nullopt;
    }
    return owner;
}

QCoro::Task<> PrefsZunoStore::adoptOldLayout(StoreScope scope) {
    if (oldLayoutOwner() != scope)
        co_return;
    auto& prefs = core::Preferences::I();
    const qint64 id = scope.accountId;
    const auto readInt = [&prefs](const QString& key) { return prefs.getInt(key); };
    const auto writeInt = [&prefs](const QString& key, qint64 value) { return prefs.setInt(key, value); };
    const auto readString = [&prefs](const QString& key) { return prefs.getString(key); };
    const auto writeString = [&prefs](const QString& key, const QString& value) { return prefs.setString(key, value); };
    moveKey(_oldCursorKey(id), _cursorKey(scope), readInt, writeInt);
    moveKey(_oldDbKey(id), _dbKey(scope), readString, writeString);
    const QString oldAborts = _oldMediaAbortPrefix(id);
    for (const QString& key : prefs.keys()) {
        if (key.startsWith(oldAborts) && key.size() > oldAborts.size())
            moveKey(key, _mediaAbortPrefix(scope) + key.mid(oldAborts.size()), readString, writeString);
    }
    auto lists = _adoptOldLists(std::move(scope));
    co_await std::move(lists);
}

QCoro::Task<> PrefsZunoStore::_adoptOldLists(StoreScope scope) {
    auto& prefs = core::Preferences::I();
    const QString oldQueued = _oldOutboxKey(scope.accountId);
    const QString oldFailed = _oldFailedKey(scope.accountId);
    if (!prefs.contains(oldQueued) && !prefs.contains(oldFailed))
        co_return;
    const QString queuedKey = _outboxKey(scope);
    const QString failedKey = _failedKey(scope);
    // Written already by a move that stopped before forgetting the old lists.
    if (!prefs.contains(queuedKey) && !prefs.contains(failedKey)) {
        const auto alive = _life.watch();
        // Without the vault nothing can be resealed: the lists wait for a later call.
        auto asking = canSeal();
        const bool sealable = co_await std::move(asking);
        if (!alive || !sealable)
            co_return;
        // Entries are sealed bound to their list's key: they are opened and sealed again for the new one.
        auto resealingQueued = _resealList(oldQueued, queuedKey, prefs.getStringList(oldQueued).value_or(QStringList()));
        const auto queued = co_await std::move(resealingQueued);
        if (!alive || !queued)
            co_return;
        auto resealingFailed = _resealList(oldFailed, failedKey, prefs.getStringList(oldFailed).value_or(QStringList()));
        const auto failed = co_await std::move(resealingFailed);
        if (!alive || !failed)
            co_return;
        if (!prefs.setStringLists({{queuedKey, *queued}, {failedKey, *failed}})) {
            qCWarning(lcSession) << "older outbox lists stay in the old form: the new ones were not written";
            co_return;
        }
    }
    prefs.remove(oldQueued);
    prefs.remove(oldFailed);
}

QCoro::Task<std::optional<QStringList>> PrefsZunoStore::_resealList(QString from, QString to, QStringList stored) {
    const auto alive = _life.watch();
    const QByteArray oldBinding = from.toUtf8();
    const QByteArray newBinding = to.toUtf8();
    QStringList resealed;
    resealed.reserve(stored.size());
    for (const QString& entry : stored) {
        QString text = entry; // an older clear entry is sealed as it stands
        if (entry.startsWith(kBoundPrefix)) {
            const auto opened = co_await _vault.openSecret(entry.mid(kBoundPrefix.size()), oldBinding);
            if (!alive)
                co_return std::nullopt;
            if (!opened) {
                // The vault can seal, so it holds its key: this entry is damaged and would be skipped on load.
                qCWarning(lcSession).noquote() << "dropped an entry of" << from << "that does not open";
                continue;
            }
            text = *opened;
        }
        const auto sealed = co_await _vault.sealSecret(text, newBinding);
        if (!alive)
            co_return std::nullopt;
        if (!sealed) {
            qCWarning(lcSession).noquote() << from << "stays in the old form: the vault cannot seal";
            co_return std::nullopt;
        }
        resealed.append(kBoundPrefix + *sealed);
    }
    co_return resealed;
}

} // namespace zuno
