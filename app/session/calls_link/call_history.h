#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include "zuno/v1/calls.pb.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;

// The calls tab's history, read from the server on demand and a few seconds
// after each call ends, and its badge: the missed incoming calls that came
// after the user last looked at the tab (a mark kept in the local database).
class CallHistory {
public:
    static constexpr qint64 kRefreshDelayMs = 3000;

    CallHistory(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state) {}

    // Fails offline, and when the connection changed before the answer came: an
    // answer of another connection may belong to another account.
    QCoro::Task<QList<v1::CallHistoryEntry>> callHistory();
    // None before the first read.
    const std::optional<QList<v1::CallHistoryEntry>>& cached() const { return _history; }

    int missedCallsCount();
    void markMissedCallsSeen();
    // Each call end restarts the wait, so several ends close together cost one read.
    void _scheduleCallHistoryRefresh();
    bool refreshPending() const { return _refreshTimer != nullptr; }
    // The seen mark, read from the database until one is known; 0 when none.
    qint64 _loadMissedSeen();

    // The history and a pending refresh go with the session's lifecycle.
    void reset();

private:
    QCoro::Task<> _refresh();

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    std::optional<QList<v1::CallHistoryEntry>> _history;
    core::TimerHandle _refreshTimer;
    core::LifeToken _life;
};

} // namespace zuno
