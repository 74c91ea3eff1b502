/*
 * Reads the call history from the server, keeps the last answer in memory and counts the badge
 * from that copy. callHistory() asks and fills `_history`, missedCallsCount() compares its entries
 * with the seen mark, and markMissedCallsSeen() moves the mark to now. The mark lives in
 * ModelState with a copy in the database's meta table, so a count needs no server. A delayed
 * refresh goes through callHistory() too, so it obeys the same checks on connection and account.
 */
#include "session/calls_link/call_history.h"

#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_session.h"
#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "store/local_db.h"

#include <QPointer>

namespace zuno {

namespace {

// kSeenQuery spells the same key out again. Change both together, or a stored mark is never read
// back.
const QString kSeenKey = QStringLiteral("missed_calls_seen_ms");
const QString kSeenQuery = QStringLiteral("SELECT value FROM meta WHERE key = 'missed_calls_seen_ms'");

} // namespace

QCoro::Task<QList<v1::CallHistoryEntry>> CallHistory::callHistory() {
    // The account and the connection are noted before the wait, because either can change while
    // the request is under way.
    QPointer<ZunoConnection> connection(&_connection.require());
    const auto alive = _life.watch();
    const auto account = _scope.myAccountId();
    auto request = connection->listCalls();
    const v1::CallHistory reply = co_await std::move(request);
    // An empty list would read as "no calls yet"; the screen offers a retry instead.
    if (!alive || !_connection.isCurrent(connection.data()) || _scope.myAccountId() != account)
        throw StateError(L::theServiceIsTemporarilyUnavailablePlease());
    QList<v1::CallHistoryEntry> entries(reply.entries().begin(), reply.entries().end());
    _history = entries;
    _notifier.notify();
    co_return entries;
}

int CallHistory::missedCallsCount() {
    if (!_history)
        return 0;
    const qint64 seen = _loadMissedSeen();
    const auto me = _scope.myAccountId();
    // Strictly later than the mark: with a mark of 1000, missed incoming calls at 900 and 1000 are
    // seen and one at 1500 counts, giving 1. A call from my own account is left out once that
    // account is known.
    int count = 0;
    for (const auto& entry : *_history) {
        if (!entry.outgoing() && entry.reason() == v1::CALL_END_REASON_MISSED && (!me || entry.peer_id() != *me)
            && entry.created_at_ms() > seen)
            ++count;
    }
    return count;
}

// Zero doubles as "not known yet", so without a stored mark each call asks the database again.
// Text that does not parse as a number also ends up as 0.
qint64 CallHistory::_loadMissedSeen() {
    if (_state.missedSeenMs() > 0)
        return _state.missedSeenMs();
    auto* db = _scope.db();
    if (!db)
        return 0;
    try {
        const auto rows = db->queryMeta(kSeenQuery);
        if (!rows.isEmpty()) {
            bool ok = false;
            const qint64 stored = rows.first().value(QStringLiteral("value")).toString().toLongLong(&ok);
            _state.setMissedSeenMs(ok ? stored : 0);
        }
    } catch (const std::exception& e) {
        // Every missed call counts until the tab is looked at again.
        qCWarning(lcLocalDb) << "reading the missed-calls mark failed:" << e.what();
    }
    return _state.missedSeenMs();
}

void CallHistory::markMissedCallsSeen() {
    // Memory first: the badge clears even without a database or when the write fails.
    _state.setMissedSeenMs(core::Clock::I().nowMs());
    if (auto* db = _scope.db()) {
        try {
            db->executeMeta(kSeenKey, QString::number(_state.missedSeenMs()));
        } catch (const std::exception& e) {
            // The mark still holds in memory for this run.
            qCWarning(lcLocalDb) << "storing the missed-calls mark failed:" << e.what();
        }
    }
    _notifier.notify();
}

void CallHistory::_scheduleCallHistoryRefresh() {
    _refreshTimer = core::Clock::I().singleShot(kRefreshDelayMs, [this] {
        _refreshTimer.reset();
        if (_connection.online())
            _refresh(); // not awaited: it logs its own failure
    });
}

// Catches everything, because the timer drops this task and nobody would receive the exception.
QCoro::Task<> CallHistory::_refresh() {
    try {
        auto reading = callHistory();
        co_await std::move(reading);
    } catch (...) {
        qCDebug(lcCalls).noquote() << QStringLiteral("фоновое обновление истории: ")
                                          + failureText(std::current_exception());
    }
}

void CallHistory::reset() {
    _refreshTimer.reset();
    _history.reset();
}

} // namespace zuno
