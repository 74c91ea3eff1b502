/*
 * Runs the session's connection as a chain of coroutine passes: beginPass starts _run, which gets
 * a signed-in connection from _open, hands it to _live to adopt and wait out, and lets _close tidy
 * up and arm the timer for the next pass. Code that resumes after a co_await may be out of date,
 * so it asks again: the life watch tells whether the loop still exists, the host's generation
 * whether the pass still counts, and _reconnectToken whether an armed reconnect was replaced.
 * Ownership moves from the pass to _connection on adoption; coroutines that outlast it hold a
 * QPointer.
 */
#include "session/sync/connection_loop.h"

#include "core/logging.h"
#include "core/next_turn.h"
#include "domain/backoff.h"
#include "protocol/connection.h"
#include "session/sync/connection_guard.h"
#include "session/sync/endpoint_list.h"
#include "session/session_errors.h"
#include "store/diag_events.h"

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace zuno {

namespace {

// The WebSocket close code of an endpoint that is going away, such as a server shutting down;
// _watchLife turns it into a reconnect without back-off.
constexpr int kGoingAwayCloseCode = 1001;

// The coroutine frame owns the connection while the close is under way, so the caller need not
// wait. A close that throws is ignored, because the object has to be freed either way.
QCoro::Task<> closeAndFree(std::unique_ptr<ZunoConnection> connection) {
    try {
        co_await connection->close();
    } catch (...) {
    }
    connection.release()->deleteLater();
}

} // namespace

// What one pass knows about its connection.
struct ConnectionLoop::Pass {
    qint64 generation = 0;
    // Filled until _live moves it into _connection; if the pass ends before that, the guard in
    // _run frees it.
    std::unique_ptr<ZunoConnection> owned;
    // Still finds the connection after `owned` was moved out, and turns null once it is deleted.
    QPointer<ZunoConnection> connection;
    bool handedOver = false;
    bool longPoll = false;
    // Set when the pass starts and again on going online, so a connection that never got online is
    // measured from the start of the pass.
    qint64 lifeStartMs = 0;
};

ConnectionLoop::ConnectionLoop(LoopHost& host, EndpointList& endpoints)
    : _host(host), _endpoints(endpoints), _random([] { return QRandomGenerator::global()->generateDouble(); }) {}

ConnectionLoop::~ConnectionLoop() { stop(); }

// The clamp comes before the cast: -1 counts as attempt 0, and a number beyond INT_MAX becomes
// INT_MAX instead of wrapping.
std::chrono::milliseconds ConnectionLoop::backoff(qint64 attempt) {
    const int clamped = int(std::clamp<qint64>(attempt, 0, INT_MAX));
    return std::chrono::milliseconds(backoffDelay(clamped, _random()));
}

void ConnectionLoop::retire(std::unique_ptr<ZunoConnection> connection) {
    if (connection)
        closeAndFree(std::move(connection)); // not awaited: nobody waits for a retired connection
}

void ConnectionLoop::beginPass(qint64 generation) {
    _run(generation); // not awaited: a pass ends by scheduling the next one
}

void ConnectionLoop::handOff(std::unique_ptr<ZunoConnection> connection) { _handoff = std::move(connection); }

void ConnectionLoop::adoptOpen(std::unique_ptr<ZunoConnection> connection) {
    QObject::disconnect(_pushSubscription);
    _connection = std::move(connection);
    _pushSubscription = QObject::connect(_connection.get(), &ZunoConnection::pushes, _connection.get(),
                                         [this](const v1::Envelope& push) { _host.dispatchPush(push); });
}

// The push handler captures this loop, so it is cut before the connection leaves; otherwise the
// new owner's pushes would still reach the host.
std::unique_ptr<ZunoConnection> ConnectionLoop::release() {
    QObject::disconnect(_pushSubscription);
    _pushSubscription = {};
    return std::move(_connection);
}

// _stopping is true only during this call, for code that runs from inside it. A pass suspended
// beyond it is retired by the host's generation instead. The heartbeat and diagnostics timers end
// themselves at their next tick, when their connection is no longer the current one.
void ConnectionLoop::stop() {
    _stopping = true;
    _reconnectTimer.reset();
    _outboxTimer.reset();
    _networkTimer.reset();
    // Outdates an _armReconnect that is still waiting for its connectivity check and has no timer
    // yet to cancel.
    ++_reconnectToken;
    retire(std::move(_handoff));
    _reconnectNow = false;
    _presenceTimer.reset();
    _presenceConnection = nullptr;
    // Moved out first, so code resumed by the close already finds no current connection.
    auto taken = std::move(_connection);
    QObject::disconnect(_pushSubscription);
    _pushSubscription = {};
    retire(std::move(taken));
    _stopping = false;
}

bool ConnectionLoop::_retired(qint64 generation) const { return _host.generation() != generation || _stopping; }

// ---- one pass ----------------------------------------------------------------

QCoro::Task<> ConnectionLoop::_run(qint64 generation) {
    // The watch lives in the coroutine frame and can be asked after the loop is gone; once it is
    // false, no member may be touched.
    const auto alive = _life.watch();
    if (_retired(generation))
        co_return;
    Pass pass;
    pass.generation = generation;
    pass.owned = std::move(_handoff);
    // Declared after `pass`, so it is destroyed first and its reference still holds. It finds null
    // when the connection was adopted or retired.
    const DeleteLater ownedGuard{pass.owned};
    pass.handedOver = bool(pass.owned);
    pass.connection = pass.owned.get();
    pass.longPoll = pass.owned && pass.owned->longPoll();
    pass.lifeStartMs = core::Clock::I().monotonicMs();

    std::exception_ptr failure;
    bool authRefused = false;
    try {
        auto opening = _open(pass);
        const Opened opened = co_await std::move(opening);
        // _open has set the state already. No reconnect is scheduled, so the chain of passes rests
        // until somebody begins a new one.
        if (opened == Opened::authRequired)
            co_return;
        if (opened == Opened::retired || !alive || _retired(generation)) {
            // This way out skips _close, so an opened connection that came too late is closed
            // here.
            if (alive && pass.owned)
                co_await pass.owned->close();
            co_return;
        }
        auto living = _live(pass);
        co_await std::move(living);
    } catch (const SessionAuthRequired&) {
        // A catch block cannot co_await, so the outcome is only noted here and _close acts on it.
        authRefused = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    auto closing = _close(pass, authRefused, failure);
    co_await std::move(closing);
}

QCoro::Task<ConnectionLoop::Opened> ConnectionLoop::_open(Pass& pass) {
    const auto alive = _life.watch();
    if (pass.handedOver) {
        // Sign-in already applied the hello reply.
        if (!pass.owned->helloAck())
            co_await _host.checkTokens(*pass.owned);
        co_return Opened::signedIn;
    }
    if (_endpoints.isEmpty() || !_host.hasCredentials()) {
        _host.setState(SessionState::authRequired, true);
        co_return Opened::authRequired;
    }
    _host.setState(SessionState::connecting, true);
    // choose() may also switch the transport, so longPoll() is read after it, for this same
    // attempt.
    const QString endpoint = _endpoints.choose();
    pass.owned = std::make_unique<ZunoConnection>(QUrl(endpoint), _endpoints.longPoll());
    pass.connection = pass.owned.get();
    pass.longPoll = _endpoints.longPoll();
    const std::optional<QString> resume = _host.resumeToken();
    const std::optional<v1::HelloAck> ack = co_await pass.owned->connect(resume);
    if (!alive)
        co_return Opened::retired;
    // Moving the connection out leaves `owned` null, so _run does not close it a second time.
    if (_retired(pass.generation)) {
        retire(std::move(pass.owned));
        co_return Opened::retired;
    }
    _endpoints.reachedServer();
    // A granted resume needs no sign-in. Otherwise the host drops the spent token before the
    // tokens are checked, so it is gone even if that check throws.
    if (!ack->resume_granted()) {
        _host.resumeRefused();
        co_await _host.checkTokens(*pass.owned);
    }
    if (!alive || _retired(pass.generation))
        co_return Opened::retired;
    co_await _host.adoptHello(ack, endpoint);
    co_return Opened::signedIn;
}

QCoro::Task<> ConnectionLoop::_live(Pass& pass) {
    const auto alive = _life.watch();
    const auto retired = [&] { return !alive || _retired(pass.generation); };
    // A signed-in connection shows that the network is up; a leftover false would keep
    // _armReconnect from setting its timer.
    _networkUp = true;
    // _connection owns it from here. `life` completes when it closes, even during the steps below,
    // and then the wait at the end returns at once.
    auto life = _adopt(std::move(pass.owned));
    _endpoints.adopted();
    _host.setState(SessionState::online, false);
    pass.lifeStartMs = core::Clock::I().monotonicMs();
    _host.wentOnline();

    const QPointer<ZunoConnection> connection = pass.connection;
    co_await _host.catchUp(connection);
    // The back-off starts over only after a catch-up. A server that accepts connections and drops
    // them right away thus still meets growing attempt numbers.
    if (!retired() && connection && connection == _connection.get())
        _reconnectAttempt = 0;
    if (!retired() && connection)
        co_await _host.reconcile(connection);
    if (!retired() && connection)
        co_await _host.flushOutbox(connection);
    if (!retired() && connection && connection == _connection.get())
        _startTimers(connection, pass.longPoll);
    co_await life->wait();
}

QCoro::Task<> ConnectionLoop::_close(Pass& pass, bool authRefused, std::exception_ptr failure) {
    const auto alive = _life.watch();
    if (authRefused || failure) {
        if (pass.connection) {
            // A failing transport resumes its requests first and tells how it ended
            // (the server's close code) on the next turn.
            co_await core::nextTurn();
            if (!alive)
                co_return;
            if (pass.connection)
                co_await pass.connection->close();
            if (!alive)
                co_return;
        }
    }
    // The same tokens would be refused again, so this branch ends without a reconnect.
    if (authRefused) {
        if (_retired(pass.generation))
            co_return;
        _host.connectionLost();
        _host.dropResumeToken();
        _endPass(pass.connection, pass.longPoll, pass.lifeStartMs, false);
        _host.setState(SessionState::authRequired, true);
        co_return;
    }
    if (failure && !_retired(pass.generation)) {
        qCWarning(lcSession).noquote() << QStringLiteral("цикл соединения упал: ") + failureText(failure);
        // A handed-over connection did not get its transport from choose(), so its failure does
        // not count towards leaving long polling.
        if (!pass.handedOver)
            _endpoints.longPollFailed();
    }
    const bool isRetired = _retired(pass.generation);
    // A retired pass still has to stop its timers, though its life is not counted and nothing
    // follows it.
    _endPass(pass.connection, pass.longPoll, pass.lifeStartMs, isRetired);
    if (!isRetired)
        _scheduleReconnect();
}

void ConnectionLoop::_endPass(const QPointer<ZunoConnection>& connection, bool longPoll, qint64 lifeStartMs,
                              bool retired) {
    if (!retired) {
        // Gives a value only when this short life tips the list into long polling; 8400 ms is then
        // reported as 8 s.
        if (const auto lifeMs = _endpoints.noteLifeEnded(longPoll, lifeStartMs)) {
            const QString seconds = QString::number(*lifeMs / 1000);
            qCInfo(lcSession).noquote() << QStringLiteral("WS флапит (") + seconds
                                                + QStringLiteral(" с жизни) — LP на 10 минут");
            DiagEvents::record(QStringLiteral("ws_flap_lp_escalation"), QStringLiteral("ws_life_") + seconds + u's');
        }
    }
    // Null must return here: it would equal an empty QPointer member below and stop a timer of no
    // concern to this pass.
    if (!connection)
        return;
    // A newer connection may have started its own timers by now, so each is stopped only if it
    // belongs to this one.
    if (_heartbeatConnection == connection)
        _heartbeatTimer.reset();
    if (_diagConnection == connection)
        _diagTimer.reset();
    if (_presenceConnection == connection) {
        _presenceTimer.reset();
        _presenceConnection = nullptr;
    }
}

// ---- adoption ------------------------------------------------------------------

std::shared_ptr<core::Completer<bool>> ConnectionLoop::_adopt(std::unique_ptr<ZunoConnection> connection) {
    retire(std::move(_connection));
    _host.connectionLost(); // a retry timer of the previous connection must not hold back this one
    _connection = std::move(connection);
    QObject::disconnect(_pushSubscription);
    _pushSubscription = QObject::connect(_connection.get(), &ZunoConnection::pushes, _connection.get(),
                                         [this](const v1::Envelope& push) { _host.dispatchPush(push); });
    auto life = std::make_shared<core::Completer<bool>>();
    _watchLife(_connection.get(), life); // not awaited: completes `life`
    return life;
}

QCoro::Task<> ConnectionLoop::_watchLife(QPointer<ZunoConnection> connection,
                                         std::shared_ptr<core::Completer<bool>> life) {
    const auto alive = _life.watch();
    ConnectionClosed info;
    if (connection)
        info = co_await connection->closed();
    if (alive) {
        if (info.closeCode == kGoingAwayCloseCode)
            _reconnectNow = true;
        // If the connection was replaced, released or stopped meanwhile, it has another owner and
        // must not be freed here.
        if (connection && connection == _connection.get()) {
            _host.connectionLost();
            QObject::disconnect(_pushSubscription);
            _pushSubscription = {};
            _connection.release()->deleteLater(); // it has closed; whoever still holds it sees it go
        }
    }
    // Completed also when the loop is gone or the connection was replaced; otherwise _live would
    // wait forever and its pass would never end.
    life->complete(true);
}

// ---- reconnect -----------------------------------------------------------------

void ConnectionLoop::_scheduleReconnect() {
    // A new token outdates any reconnect armed before, so only the latest can begin a pass.
    const qint64 token = ++_reconnectToken;
    const qint64 generation = _host.generation();
    if (_stopping)
        return;
    qint64 delayMs = 0;
    // After a "going away" the delay is 0 and the attempt is not counted.
    if (!_reconnectNow) {
        delayMs = backoff(_reconnectAttempt).count();
        ++_reconnectAttempt;
    }
    _reconnectNow = false;
    // _networkUp is empty until something is known, and an empty optional does not equal false.
    // Only a known outage or a real wait shows as offline.
    _host.setState(delayMs != 0 || _networkUp == false ? SessionState::offline : SessionState::connecting, true);
    _armReconnect(token, generation, delayMs); // not awaited
}

QCoro::Task<> ConnectionLoop::_armReconnect(qint64 token, qint64 generation, qint64 delayMs) {
    const auto alive = _life.watch();
    // Without a network a connectivity change restarts the loop.
    if (_networkUp == false)
        co_return;
    // A known outage has returned above, so !_networkUp means unknown here and the platform is
    // asked.
    if (delayMs != 0 && !_networkUp) {
        try {
            const ConnectivityResults results = co_await Connectivity::I().check();
            if (!alive)
                co_return;
            // An empty answer counts as unknown, not as an outage, and the reconnect goes on; so
            // it does when the check throws.
            const bool noneUp = !results.isEmpty() && std::all_of(results.begin(), results.end(), [](auto r) {
                return r == ConnectivityResult::none;
            });
            if (!_networkUp && noneUp)
                co_return;
        } catch (...) {
            if (!alive)
                co_return;
        }
    }
    // During the check a newer reconnect, stop() or a connectivity change may have taken over.
    if (token != _reconnectToken)
        co_return;
    _reconnectTimer = core::Clock::I().singleShot(delayMs, [this, token, generation] {
        _reconnectTimer.reset();
        if (token == _reconnectToken)
            beginPass(generation);
    });
}

// ---- connectivity ------------------------------------------------------------------

void ConnectionLoop::connectivityChanged(const ConnectivityResults& results) {
    const bool up = std::any_of(results.begin(), results.end(), [](auto r) { return r != ConnectivityResult::none; });
    _networkUp = up;
    // While a connection is held, even a report of no network leads to a probe rather than to
    // giving it up.
    if (up || _connection) {
        if (!_connection || _host.state() != SessionState::online) {
            networkCameBack();
            return;
        }
        // Online: make sure the connection survived the change.
        _networkTimer.reset();
        // A later change outdates a probe that is still running, and resetting the timer merges
        // changes less than 800 ms apart into one probe.
        const qint64 probe = ++_probeToken;
        QPointer<ZunoConnection> watched(_connection.get());
        _networkTimer = core::Clock::I().singleShot(800, [this, watched, probe] {
            if (watched && watched == _connection.get())
                _probe(watched, probe); // not awaited
        });
        return;
    }
    _networkTimer.reset();
    // Read before the reset, since reconnectPending() asks the timer.
    const bool wasPending = reconnectPending();
    _reconnectTimer.reset();
    ++_reconnectToken;
    // With its reconnect cancelled, "connecting" would stay on show while nothing tries.
    if (wasPending && _host.state() == SessionState::connecting)
        _host.setState(SessionState::offline, true);
}

QCoro::Task<> ConnectionLoop::_probe(QPointer<ZunoConnection> connection, qint64 probe) {
    const auto alive = _life.watch();
    bool answered = true;
    try {
        co_await connection->heartbeat(std::chrono::milliseconds(3000));
    } catch (...) {
        answered = false;
    }
    // The answer counts only for the latest probe of the connection that is still current.
    if (!alive || !connection || connection != _connection.get() || probe != _probeToken)
        co_return;
    if (answered) {
        // An answer outweighs a report that said there was no network.
        _networkUp = true;
        _host.flushOutbox(connection); // not awaited
        co_return;
    }
    co_await connection->close(); // the loop then reconnects
}

void ConnectionLoop::networkCameBack() {
    // In any other state a pass is under way, the session is online or it waits for a sign-in.
    if (_host.state() != SessionState::offline)
        return;
    _networkTimer.reset();
    _networkTimer = core::Clock::I().singleShot(800, [this] {
        if (_host.state() != SessionState::offline || _stopping || _networkUp == false)
            return;
        // Drops the reconnect that was waiting out its back-off, so that only this pass starts,
        // with the attempts counted from 0 again.
        ++_reconnectToken;
        _reconnectAttempt = 0;
        _reconnectTimer.reset();
        beginPass(_host.generation());
    });
}

} // namespace zuno
