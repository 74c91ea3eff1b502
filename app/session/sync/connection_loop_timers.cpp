// The timers that live as long as one adopted connection: heartbeat, presence
// refresh, diagnostics flush and the outbox check; crash reports go once per connection.
#include "session/sync/connection_loop.h"

#include "core/errors.h"
#include "core/no_connection_error.h"
#include "protocol/connection.h"
#include "store/crash_reporter.h"
#include "store/diag_events.h"

namespace zuno {

namespace {

constexpr qint64 kHeartbeatPeriodMs = 20'000;
// Failures in a row: a heartbeat that gets through sets the count back to 0.
constexpr int kHeartbeatFailuresToClose = 2;
constexpr qint64 kOutboxCheckMs = 15'000;
constexpr qint64 kPresenceRefreshMs = 120'000;
constexpr qint64 kDiagFlushMs = 300'000;

// Takes the event by value, so the coroutine frame keeps it alive across the send. A vanished
// connection throws instead of returning, since a plain return would look like a sent event.
QCoro::Task<> sendDiagEvent(QPointer<ZunoConnection> connection, ZunoConnection::DiagEvent event) {
    if (!connection)
        throw NoConnectionError();
    co_await connection->diagEvent(std::move(event));
}

QCoro::Task<> sendCrashReport(QPointer<ZunoConnection> connection, ZunoConnection::CrashReport report) {
    if (!connection)
        throw NoConnectionError();
    co_await connection->crashReport(std::move(report));
}

} // namespace

void ConnectionLoop::_startTimers(ZunoConnection* connection, bool longPoll) {
    // Unlike the others, this timer is not tied to one connection: it is made once, looks up the
    // current connection at each tick and runs until stop().
    if (!_outboxTimer) {
        _outboxTimer = core::Clock::I().periodic(kOutboxCheckMs, [this] {
            if (_connection && _host.state() == SessionState::online)
                _host.outboxTick(_connection.get());
        });
    }
    _host.startBackground(connection);
    _flushDiagnostics(connection); // not awaited
    _flushCrashReports(connection); // not awaited; only here, never on the timer
    _startDiagFlush(connection);
    _startPresenceRefresh(connection);
    // Long polling has its own liveness: every poll is an answer.
    if (!longPoll)
        _startHeartbeat(connection);
}

void ConnectionLoop::_startHeartbeat(ZunoConnection* connection) {
    _heartbeatTimer.reset();
    _heartbeatConnection = connection;
    // Shared by the heartbeats of this connection only, so a late failure on an earlier one cannot
    // count against it.
    auto failures = std::make_shared<int>(0);
    QPointer<ZunoConnection> watched(connection);
    _heartbeatTimer = core::Clock::I().periodic(kHeartbeatPeriodMs, [this, watched, failures] {
        // Also ends the timer when no pass did, for instance after release() or stop().
        if (!watched || watched != _connection.get()) {
            _heartbeatTimer.reset();
            return;
        }
        _heartbeatOnce(watched, failures); // not awaited
    });
}

// Counts consecutive failures: fail, success, fail leaves 1, while fail, fail reaches 2 and closes
// the connection. The success path touches no member, so only the failure path has to ask whether
// the loop still exists.
QCoro::Task<> ConnectionLoop::_heartbeatOnce(QPointer<ZunoConnection> connection, std::shared_ptr<int> failures) {
    const auto alive = _life.watch();
    try {
        co_await connection->heartbeat();
        *failures = 0;
    } catch (...) {
        if (!alive || !connection)
            co_return;
        // Its life then ends and the loop reconnects.
        if (++*failures >= kHeartbeatFailuresToClose && connection == _connection.get())
            connection->close(); // not awaited
    }
}

void ConnectionLoop::_startPresenceRefresh(ZunoConnection* connection) {
    _presenceTimer.reset();
    _presenceConnection = connection;
    QPointer<ZunoConnection> watched(connection);
    _presenceTimer = core::Clock::I().periodic(kPresenceRefreshMs, [this, watched] {
        // The first tick that finds the connection replaced or the session not online ends the
        // timer for good; the next adopted connection starts its own.
        if (watched && watched == _connection.get() && _host.state() == SessionState::online) {
            _refreshPresenceOnce(); // not awaited
            return;
        }
        _presenceTimer.reset();
        _presenceConnection = nullptr;
    });
}

// Needs no life watch, because nothing of the loop is touched after the co_await.
QCoro::Task<> ConnectionLoop::_refreshPresenceOnce() {
    if (!_connection || _host.state() != SessionState::online)
        co_return;
    try {
        co_await _host.catchUp(_connection.get()); // the catch-up carries presence
    } catch (...) {
        // The next refresh or reconnect tries again.
    }
}

void ConnectionLoop::_startDiagFlush(ZunoConnection* connection) {
    _diagConnection = connection;
    _diagTimer.reset();
    QPointer<ZunoConnection> watched(connection);
    // The tick compares with the current connection, so diagnostics never go out from here through
    // one that was replaced.
    _diagTimer = core::Clock::I().periodic(kDiagFlushMs, [this, watched] {
        if (watched && watched == _connection.get()) {
            _flushDiagnostics(watched); // not awaited
            return;
        }
        _diagTimer.reset();
    });
}

// Static, and the sender captures only the QPointer, so a flush may outlast the loop. If the
// connection goes in the middle, the next send throws NoConnectionError.
QCoro::Task<> ConnectionLoop::_flushDiagnostics(QPointer<ZunoConnection> connection) {
    DiagEvents::Send send = [connection](ZunoConnection::DiagEvent event) {
        return sendDiagEvent(connection, std::move(event));
    };
    co_await DiagEvents::flush(std::move(send));
}

// Works like _flushDiagnostics: each report looks at the QPointer anew before it is sent.
QCoro::Task<> ConnectionLoop::_flushCrashReports(QPointer<ZunoConnection> connection) {
    CrashReporter::Send send = [connection](ZunoConnection::CrashReport report) {
        return sendCrashReport(connection, std::move(report));
    };
    co_await CrashReporter::flush(std::move(send));
}

} // namespace zuno
