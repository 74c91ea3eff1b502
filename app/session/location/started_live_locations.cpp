/*
 * Keeps a set of keys in memory and mirrors it to one comma-joined meta value per account. Every
 * public call runs _follow() first, so the set belongs to the current account and database before
 * it is read or changed; _save() relies on that and writes to the pair recorded there.
 */
#include "session/location/started_live_locations.h"

#include "core/logging.h"
#include "session/session_context.h"
#include "store/local_db.h"
#include "store/local_db_meta.h"

#include <QStringList>

namespace zuno {

namespace {

// One row per account, should a database ever hold more than one.
QString metaKey(qint64 accountId) { return QStringLiteral("live_locations_started:%1").arg(accountId); }

} // namespace

bool StartedLiveLocations::contains(const QString& key) {
    _follow();
    return _keys.contains(key);
}

void StartedLiveLocations::remember(const QString& key) {
    _follow();
    // Written only when the set really changed; remembering a key twice costs no second write.
    if (_keys.insert(key).second)
        _save();
}

void StartedLiveLocations::forget(const QString& key) {
    _follow();
    if (_keys.erase(key) > 0)
        _save();
}

void StartedLiveLocations::_follow() {
    LocalDb* db = _scope.db();
    const auto accountId = _scope.myAccountId();
    if (_loaded && db == _db && accountId == _accountId)
        return;
    _loaded = true;
    _db = db;
    _accountId = accountId;
    // Cleared before the early returns, so the previous account's keys never answer for the next
    // one, even when there is no database or the read fails.
    _keys.clear();
    if (!db || !accountId)
        return;
    try {
        const std::optional<QString> stored = readMetaValue(*db, metaKey(*accountId));
        if (!stored)
            return;
        for (const QString& key : stored->split(u',', Qt::SkipEmptyParts))
            _keys.insert(key);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "live locations started here: read failed:" << e.what();
    }
}

void StartedLiveLocations::_save() {
    if (!_db || !_accountId)
        return;
    try {
        const QStringList keys(_keys.begin(), _keys.end());
        _db->executeMeta(metaKey(*_accountId), keys.join(u','));
    } catch (const std::exception& e) {
        // The sender still runs; only a restart would not resume it.
        qCWarning(lcSession) << "live locations started here: write failed:" << e.what();
    }
}

} // namespace zuno
