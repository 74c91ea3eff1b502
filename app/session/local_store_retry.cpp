/*
 * Tracks writes the local database refused: each refusal is counted and marks the store as behind,
 * and one timer at a time starts the catch-up after a growing wait. The state clears through
 * caughtUp only if the count has not moved since the catch-up began.
 */
#include "session/local_store_retry.h"

#include "core/logging.h"
#include "store/diag_events.h"

#include <sqlite3.h>

#include <algorithm>

namespace zuno {

qint64 LocalStoreRetry::delayMs(int attempt) {
    qint64 delay = kFirstDelayMs;
    // Doubling stops once the cap is reached, so a large attempt cannot overflow: 0 gives 1000 ms,
    // 4 gives 16000, and 5 reaches 32000, cut to 30000.
    for (int i = 0; i < attempt && delay < kLongestDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kLongestDelayMs);
}

QString LocalStoreRetry::reason(int code) {
    // Extended SQLite codes keep the primary code in the low byte: 517 & 0xff is 5, SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("locked");
    case SQLITE_FULL:
        return QStringLiteral("full");
    default:
        return QStringLiteral("failed");
    }
}

void LocalStoreRetry::refused(int code) {
    ++_refusals;
    if (!_behind) {
        // Once per spell: the log and the diagnostics are not flooded while it lasts.
        qCWarning(lcSession).noquote() << QStringLiteral("the local database refuses writes (%1); kept in memory, "
                                                         "stored on a retry")
                                              .arg(reason(code));
        DiagEvents::record(QStringLiteral("local_db_refused"), reason(code));
    }
    _setBehind(true);
    if (retryPending())
        return;
    const qint64 delay = delayMs(_attempt++);
    _timer = core::Clock::I().singleShot(delay, [this] {
        // Dropped before the retry runs, so a refusal during it can arm the next, longer wait.
        _timer.reset();
        _retry();
    });
}

void LocalStoreRetry::caughtUp(qint64 refusalsBefore) {
    if (_refusals != refusalsBefore)
        return; // what was refused meanwhile may not be in what the catch-up stored
    _timer.reset();
    _attempt = 0;
    if (_behind)
        qCInfo(lcSession) << "the local database takes writes again; caught up";
    _setBehind(false);
}

// The refusal count is not zeroed, so one taken before the reset can still be compared.
void LocalStoreRetry::reset() {
    _timer.reset();
    _attempt = 0;
    _setBehind(false);
}

void LocalStoreRetry::_setBehind(bool behind) {
    if (_behind == behind)
        return;
    _behind = behind;
    if (_changed)
        _changed();
}

} // namespace zuno
