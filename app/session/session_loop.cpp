// The connection loop: one pass per connection attempt and, once adopted, the
// whole life of that connection; then a reconnect after the back-off.

#include "session/session.h"

#include "core/completer.h"
#include "domain/auth_rules.h"
#include "protocol/connection.h"
#include "session/connection_guard.h"
#include "domain/backoff.h"
#include "store/diag_events.h"
#include "store/local_db.h"
#include "session/session_errors.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace zuno {

namespace {

// Keeps the session connected: a pass of _loop picks an endpoint, or takes a connection handed
// over, authenticates, goes online, runs the catch-up steps and then waits for that connection to
// end, after which _scheduleReconnect arms the next pass. _generation tells whether a pass still
// owns the session and _reconnectToken whether an armed reconnect still counts, so code resumed
// after a wait checks them before acting. A failed heartbeat or probe only closes the connection;
// its end is what drives the loop on. Failed attempts and short lives also steer the choice
// between WebSocket and long poll.
constexpr qint64 kHeartbeatPeriodMs = 20'000;
constexpr int kHeartbeatFailuresToClose = 2;
constexpr qint64 kOutboxCheckMs = 15'000;
constexpr qint64 kPresenceRefreshMs = 120'000;
constexpr qint64 kDiagFlushMs = 300'000;
constexpr qint64 kNetworkDebounceMs = 800;
constexpr auto kProbeTimeout = std::chrono::milliseconds(3000);
constexpr qint64 kShortLifeMs = 45'000;
constexpr qint64 kFlapWindowMs = 180'000;
constexpr int kShortLivesToLongPoll = 3;
constexpr qint64 kForcedLongPollMs = 600'000;
constexpr qint64 kLongPollFailuresToWs = 3;
constexpr qint64 kRoundsToLongPoll = 2;
constexpr int kGoingAwayCloseCode = 1001;

QCoro::Task<> sendDiagEvent(QPointer<ZunoConnection> connection, ZunoConnection::DiagEvent event) {
    // Throws instead of returning quietly, so the flush that called it does not take an event for
    // sent when there was no connection to send it on.
    if (!connection)
        throw StateError(texts::noConnection());
    co_await connection->diagEvent(std::move(event));
}

// Resumes at the next turn of the event loop. A transport that fails resumes its
// requests first and reports how it ended (the server's close code) right after.
QCoro::Task<> nextTurn() {
    core::Completer<bool> turned;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turned]() mutable { turned.complete(true); }, Qt::QueuedConnection);
    co_await turned.wait();
}

// Closes without waiting for the outcome: nobody needs it.
void closeSoon(ZunoConnection* connection) {
    if (connection)
        connection->close(); // not awaited
}

} // namespace

std::chrono::milliseconds ZunoSession::_backoff(qint64 attempt) {
    // The attempt count is 64 bits wide and backoffDelay gets an int, so the value is clamped
    // first; a plain cast could turn a huge count into a negative one.
    const int clamped = int(std::clamp<qint64>(attempt, 0, INT_MAX));
    return std::chrono::milliseconds(backoffDelay(clamped, _random()));
}

void ZunoSession::_beginLoopPass(qint64 generation) {
    _loop(generation); // not awaited: a pass ends by scheduling the next one
}

// Walks the endpoint list in turn and counts full rounds. With two endpoints the first four
// attempts take A, B, A, B; the fourth completes round two and switches to long poll, and that
// same attempt already uses it because the caller reads _longPoll afterwards. The list must not be
// empty, since its size is the divisor; _loop checks that before calling.
QString ZunoSession::_chooseEndpoint() {
    const qint64 count = _endpoints.size();
    const QString endpoint = _endpoints.at(int(_endpointAttempt % count));
    ++_endpointAttempt;
    if (_endpointAttempt % count == 0) {
        ++_endpointRounds;
        if (_endpointRounds >= kRoundsToLongPoll)
            _longPoll = true;
    }
    // Only long poll forced by _noteWsFlap has an end time. Long poll chosen after failed rounds
    // has none and lasts until its own failures switch it back.
    if (_longPoll && _longPollUntil && core::Clock::I().monotonicMs() >= *_longPollUntil) {
        _longPoll = false;
        _longPollUntil.reset();
        _longPollFailures = 0;
    }
    return endpoint;
}

// ---- one pass ----------------------------------------------------------------

QCoro::Task<> ZunoSession::_loop(qint64 generation) {
    QPointer<ZunoSession> self(this);
    // True once the session is gone, is stopping, or has started a newer generation. The pass asks
    // again after its waits, because each of them can let a logout or another sign-in run. The
    // pointer is tested first, as the other two read members.
    const auto retired = [this, self, generation] { return !self || _generation != generation || _stopping; };

    // 1.
    if (retired())
        co_return;
    // Taken only after the retired check, so a stale pass leaves the handed-over connection for
    // the pass it belongs to. Moving it out also means that the next pass connects for itself.
    std::unique_ptr<ZunoConnection> owned = std::move(_handoff);
    const DeleteLater ownedGuard{owned};
    const bool handedOver = bool(owned);
    QPointer<ZunoConnection> connection = owned.get();
    bool longPoll = owned && owned->longPoll();
    // Counted from the start of the pass for now and set again on going online, so an attempt that
    // fails before that is also measured by _noteWsFlap.
    qint64 lifeStartMs = core::Clock::I().monotonicMs();

    // C++ does not allow co_await inside a catch handler, so the handlers only record how the pass
    // ended and the closing and reconnecting happen after the try block.
    std::exception_ptr failure;
    bool authRefused = false;
    bool endedRetired = false;
    try {
        std::optional<v1::HelloAck> ack;
        if (!handedOver) {
            // 2.1
            // An empty access token still gets a refresh when a refresh token is held.
            const bool anyToken = (_accessToken && !_accessToken->isEmpty()) || (_refreshToken && !_refreshToken->isEmpty());
            if (_endpoints.isEmpty() || !anyToken) {
                // This return goes past _scheduleReconnect, so no retry is armed: the loop rests
                // until something else begins a pass.
                _setState(SessionState::authRequired);
                co_return;
            }
            // 2.2
            _setState(SessionState::connecting);
            // 2.3
            const QString endpoint = _chooseEndpoint();
            // 2.4
            owned = std::make_unique<ZunoConnection>(QUrl(endpoint), _longPoll);
            // The QPointer outlives the move of owned into _adopt and turns null when the
            // connection is destroyed, so the later steps can test it after each wait.
            connection = owned.get();
            // Read after _chooseEndpoint, which may have just switched the transport, and kept in
            // a local because _longPoll can change while this connection lives.
            longPoll = _longPoll;
            const std::optional<QString> resume =
                _resumeToken.isEmpty() ? std::nullopt : std::optional<QString>(_resumeToken);
            ack = co_await owned->connect(resume);
            // 2.5
            if (retired()) {
                _retire(std::move(owned));
                co_return;
            }
            // 2.6
            _longPollFailures = 0;
            // 2.7
            if (!ack->resume_granted()) {
                // Without a granted resume the old token is dropped and the connection has to
                // authenticate. A granted resume skips this whole block, including _authenticate.
                _resumeToken.clear();
                if (_savedAuth) {
                    _savedAuth->resumeToken.clear();
                    _savedAuth->loginServer = _loginServer;
                    _savedAuth->serverEpoch = _serverEpoch;
                    // Not awaited: the pass does not depend on it. A pair that another process
                    // stored for this sign-in meanwhile is kept, so the refresh below can use it.
                    [](QPointer<ZunoSession> session, SavedAuth copy) -> QCoro::Task<> {
                        std::optional<SavedAuth> stored;
                        try {
                            stored = co_await session->_store->loadAuth();
                        } catch (...) {
                            // Ours serves.
                        }
                        // A save made meanwhile is newer than this one.
                        if (!session || session->_savedAuth != copy)
                            co_return;
                        // A stored record without a login server is compared by its url() instead,
                        // so it can still match this sign-in.
                        const QString storedServer = !stored                       ? QString()
                                                     : stored->loginServer.isEmpty() ? stored->url()
                                                                                     : stored->loginServer;
                        // The stored pair replaces ours only for the same account on the same
                        // login server and with a refresh token present. Otherwise the tokens of
                        // another sign-in would be written into this record.
                        if (stored && stored->accountId == copy.accountId && !stored->refresh.isEmpty()
                            && storedServer == copy.loginServer) {
                            copy.access = stored->access;
                            copy.refresh = stored->refresh;
                        }
                        co_await session->_saveAuth(std::move(copy));
                    }(self, *_savedAuth);
                }
                co_await _authenticate(*owned);
            }
            // 2.8
            if (retired()) {
                endedRetired = true;
            } else {
                // 2.9
                co_await _applyServerEpoch(ack);
                // Applying the epoch may wait for a save or an outbox write, so the pass can be
                // overtaken there; the endpoint list is then left to the newer owner.
                if (!retired()) {
                    _adoptServerEndpoints(*ack);
                    // Done after the merge, so the address that just answered leads the list
                    // whatever order the merge produced.
                    _promoteEndpoint(endpoint);
                }
            }
        } else {
            // 3. Sign-in already applied the hello reply.
            ack = owned->helloAck();
            if (!ack)
                co_await _authenticate(*owned);
        }

        // 4.
        if (endedRetired || retired()) {
            // Covers a handed-over connection too. It was not adopted, so owned still holds it and
            // it is closed after the try block.
            endedRetired = true;
        } else {
            // 5.
            _networkUp = true;
            // From here owned is empty and the session holds the connection, so the rest of the
            // pass goes through the QPointer. Pushes are dispatched from this point on, before the
            // catch-up has finished.
            auto life = _adopt(std::move(owned));
            // The next rotation starts at the front of the list again, and rounds that failed
            // before this connection no longer count towards long poll.
            _endpointAttempt = 0;
            _endpointRounds = 0;
            _setState(SessionState::online, false);
            lifeStartMs = core::Clock::I().monotonicMs();

            // 6. Composer drafts reconnect and chat folders sync with refresh here once they exist.
            _notify();
            // Push registration has nothing to synchronise on the desktop.
            _model.onlineAccounts.clear();

            // 7.
            co_await _onOnlineCatchUp(connection);
            // Reset only once the catch-up has succeeded on the connection still in use. A server
            // that accepts connections but fails the catch-up would otherwise be retried at the
            // shortest delay each time.
            if (!retired() && connection && connection == _connection.get())
                _reconnectAttempt = 0;
            // 8.–10.
            if (!retired() && connection)
                co_await _onOnlineReconcile(connection);
            // 11.
            if (!retired() && connection)
                co_await _onOnlineFlushOutbox(connection);
            if (!retired()) {
                // 12.
                if (!_outboxTimer) {
                    // Created once and kept across reconnects, unlike the timers started below,
                    // which belong to one connection. Each tick therefore checks for itself that
                    // there is a connection and that the session is online.
                    _outboxTimer = core::Clock::I().periodic(kOutboxCheckMs, [this] {
                        if (_connection && _state == SessionState::online)
                            _onOutboxTick(_connection.get());
                    });
                }
                // 13. None of these is awaited.
                if (connection && connection == _connection.get()) {
                    _onOnlineBackground(connection);
                    _flushDiagnostics(connection); // crash reports join once they are collected
                    _startDiagFlush(connection);
                    _startPresenceRefresh(connection);
                    if (_callEvents)
                        _callEvents->onSignalingRestored(connection);
                    if (!longPoll)
                        _startHeartbeat(connection);
                }
            }
            // 14.
            co_await life->wait();
        }
    } catch (const SessionAuthRequired&) {
        authRefused = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    // A newer owner has the session now: the pass closes the connection it never adopted and
    // leaves the timers, the state and the reconnect alone.
    if (endedRetired) {
        if (owned)
            co_await owned->close();
        co_return;
    }
    if (authRefused || failure) {
        if (connection) {
            // Gives _watchLife the chance to see the close code before _scheduleReconnect runs.
            // Without this turn a going-away close could be met with the usual back-off instead of
            // an immediate reconnect.
            co_await nextTurn();
            if (!self)
                co_return;
            if (connection)
                co_await connection->close();
            if (!self)
                co_return;
        }
    }
    if (authRefused) {
        if (retired())
            co_return;
        _onConnectionLost();
        _resumeToken.clear();
        _endPass(connection, longPoll, lifeStartMs, false);
        _setState(SessionState::authRequired);
        co_return;
    }
    if (failure && !retired()) {
        qCWarning(lcSession).noquote() << QStringLiteral("цикл соединения упал: ") + failureText(failure);
        // A handed-over connection did not take its transport from _longPoll, so its failure says
        // nothing about that choice. A hello reply resets the count, so a failure after it starts
        // again at 1, and only attempts that never got a reply add up to the three that return to
        // WebSocket.
        if (!handedOver && _longPoll) {
            if (++_longPollFailures >= kLongPollFailuresToWs) {
                _longPoll = false;
                _longPollFailures = 0;
                _endpointRounds = 0;
            }
        }
    }
    // Asked once, so that the flap count and the reconnect follow the same answer. A retired pass
    // still stops its own timers but arms nothing.
    const bool isRetired = retired();
    _endPass(connection, longPoll, lifeStartMs, isRetired);
    if (!isRetired)
        _scheduleReconnect();
}

// Stops the timers of the pass's connection. Each is compared with its owner first, because a
// newer pass may have started its own by now and those must keep running. When the connection is
// already destroyed nothing is stopped here; the heartbeat, presence and diagnostics ticks find
// their pointer null and stop themselves.
void ZunoSession::_endPass(const QPointer<ZunoConnection>& connection, bool longPoll, qint64 lifeStartMs,
                           bool retired) {
    if (!retired)
        _noteWsFlap(longPoll, lifeStartMs);
    if (!connection)
        return;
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

std::shared_ptr<core::Completer<bool>> ZunoSession::_adopt(std::unique_ptr<ZunoConnection> connection) {
    _retire(std::move(_connection));
    _clearSendRetry();
    _connection = std::move(connection);
    QObject::disconnect(_pushSubscription);
    _pushSubscription = QObject::connect(_connection.get(), &ZunoConnection::pushes, this,
                                         [this](const v1::Envelope& push) { _dispatchPush(push); });
    auto life = std::make_shared<core::Completer<bool>>();
    _watchLife(_connection.get(), life); // not awaited: completes `life`
    return life;
}

// Waits for the connection to close and then clears it from the session, but only if it is still
// the current one: _adopt may have replaced it meanwhile, and the replacement must stay.
QCoro::Task<> ZunoSession::_watchLife(QPointer<ZunoConnection> connection, std::shared_ptr<core::Completer<bool>> life) {
    QPointer<ZunoSession> self(this);
    ConnectionClosed info;
    if (connection)
        info = co_await connection->closed();
    if (self) {
        // Set before life completes, because that completion resumes the loop, whose
        // _scheduleReconnect reads the flag.
        if (info.closeCode == kGoingAwayCloseCode)
            _reconnectNow = true;
        if (connection && connection == _connection.get()) {
            _onConnectionLost();
            QObject::disconnect(_pushSubscription);
            _pushSubscription = {};
            _connection.release()->deleteLater(); // it has closed; whoever still holds it sees it go
        }
    }
    // Completed on every path, also when the session is gone; otherwise the pass waiting on it
    // would never end.
    life->complete(true);
}

// ---- reconnect -----------------------------------------------------------------

void ZunoSession::_scheduleReconnect() {
    // 1.
    const qint64 token = ++_reconnectToken;
    const qint64 generation = _generation;
    // 2.
    if (_stopping)
        return;
    // 3.
    qint64 delayMs = 0;
    if (!_reconnectNow) {
        delayMs = _backoff(_reconnectAttempt).count();
        ++_reconnectAttempt;
    }
    _reconnectNow = false;
    // 4.
    _setState(delayMs != 0 || _networkUp == false ? SessionState::offline : SessionState::connecting);
    // 5.–6.
    _armReconnect(token, generation, delayMs); // not awaited
}

QCoro::Task<> ZunoSession::_armReconnect(qint64 token, qint64 generation, qint64 delayMs) {
    QPointer<ZunoSession> self(this);
    // 5. Without a network a connectivity change restarts the loop.
    if (_networkUp == false)
        co_return;
    // _networkUp has three states: up, down and not yet known. Only the unknown one gets here, and
    // only a delayed reconnect asks the system; an immediate one goes ahead.
    if (delayMs != 0 && !_networkUp) {
        try {
            const ConnectivityResults results = co_await Connectivity::I().check();
            if (!self)
                co_return;
            // An empty answer does not count as being without a network, and neither does a failed
            // check: in both cases the timer is armed as usual.
            const bool noneUp = !results.isEmpty() && std::all_of(results.begin(), results.end(), [](auto r) {
                return r == ConnectivityResult::none;
            });
            // _networkUp is read again because connectivityChanged may have run during the check,
            // and its news is fresher. With nothing armed, the loop waits for networkCameBack.
            if (!_networkUp && noneUp)
                co_return;
        } catch (...) {
            if (!self)
                co_return;
        }
    }
    // 6.
    if (token != _reconnectToken)
        co_return;
    _reconnectTimer = core::Clock::I().singleShot(delayMs, [this, token, generation] {
        _reconnectTimer.reset();
        if (token == _reconnectToken)
            _beginLoopPass(generation);
    });
}

// ---- per-connection timers -------------------------------------------------------

void ZunoSession::_startHeartbeat(ZunoConnection* connection) {
    _heartbeatTimer.reset();
    _heartbeatConnection = connection;
    // A new counter for each connection, shared by its ticks. Two failures in a row close the
    // connection, and one answer in between sets the count back to 0, so failure, success, failure
    // keeps it open.
    auto failures = std::make_shared<int>(0);
    QPointer<ZunoConnection> watched(connection);
    _heartbeatTimer = core::Clock::I().periodic(kHeartbeatPeriodMs, [this, watched, failures] {
        // The timer ends itself when its connection is gone or replaced, so a heartbeat never goes
        // to a connection it was not started for.
        if (!watched || watched != _connection.get()) {
            _heartbeatTimer.reset();
            return;
        }
        _heartbeatOnce(watched, failures); // not awaited
    });
}

QCoro::Task<> ZunoSession::_heartbeatOnce(QPointer<ZunoConnection> connection, std::shared_ptr<int> failures) {
    QPointer<ZunoSession> self(this);
    try {
        co_await connection->heartbeat();
        *failures = 0;
    } catch (...) {
        if (!self || !connection)
            co_return;
        // Its life then ends and the loop reconnects.
        if (++*failures >= kHeartbeatFailuresToClose && connection == _connection.get())
            closeSoon(connection);
    }
}

// Repeats the catch-up every two minutes while this connection is current and online. The first
// tick that finds otherwise ends the timer.
void ZunoSession::_startPresenceRefresh(ZunoConnection* connection) {
    _presenceTimer.reset();
    _presenceConnection = connection;
    QPointer<ZunoConnection> watched(connection);
    _presenceTimer = core::Clock::I().periodic(kPresenceRefreshMs, [this, watched] {
        if (watched && watched == _connection.get() && _state == SessionState::online) {
            _refreshPresenceOnce(); // not awaited
            return;
        }
        _presenceTimer.reset();
        _presenceConnection = nullptr;
    });
}

QCoro::Task<> ZunoSession::_refreshPresenceOnce() {
    if (!_connection || _state != SessionState::online)
        co_return;
    try {
        co_await _onOnlineCatchUp(_connection.get()); // the catch-up carries presence
    } catch (...) {
        // The next refresh or reconnect tries again.
    }
}

void ZunoSession::_startDiagFlush(ZunoConnection* connection) {
    _diagConnection = connection;
    _diagTimer.reset();
    QPointer<ZunoConnection> watched(connection);
    _diagTimer = core::Clock::I().periodic(kDiagFlushMs, [this, watched] {
        if (watched && watched == _connection.get()) {
            _flushDiagnostics(watched); // not awaited
            return;
        }
        _diagTimer.reset();
    });
}

QCoro::Task<> ZunoSession::_flushDiagnostics(QPointer<ZunoConnection> connection) {
    DiagEvents::Send send = [connection](ZunoConnection::DiagEvent event) {
        return sendDiagEvent(connection, std::move(event));
    };
    co_await DiagEvents::flush(std::move(send));
}

// ---- transport choice --------------------------------------------------------------

void ZunoSession::_noteWsFlap(bool longPoll, qint64 lifeStartMs) {
    if (longPoll)
        return;
    // 1.
    const qint64 nowMs = core::Clock::I().monotonicMs();
    const qint64 lifeMs = nowMs - lifeStartMs;
    if (lifeMs > kShortLifeMs) {
        _wsShortLives.clear();
        return;
    }
    // 2.
    _wsShortLives.append(nowMs);
    _wsShortLives.removeIf([nowMs](qint64 end) { return end < nowMs - kFlapWindowMs; });
    // 3.
    if (_wsShortLives.size() < kShortLivesToLongPoll)
        return;
    // Emptied so that a later switch needs three new short lives, not one more on top of the old
    // ones.
    _wsShortLives.clear();
    _longPoll = true;
    _longPollUntil = nowMs + kForcedLongPollMs;
    _endpointRounds = 0;
    _longPollFailures = 0;
    const QString seconds = QString::number(lifeMs / 1000);
    qCInfo(lcSession).noquote() << QStringLiteral("WS флапит (") + seconds + QStringLiteral(" с жизни) — LP на 10 минут");
    DiagEvents::record(QStringLiteral("ws_flap_lp_escalation"), QStringLiteral("ws_life_") + seconds + u's');
}

// ---- endpoints -------------------------------------------------------------------

bool ZunoSession::_endpointTrusted(const QString& url) const {
    const QUrl candidate(url);
    const QUrl signIn(_loginServer);
    if (!candidate.isValid() || candidate.host().isEmpty())
        return false;
    const QString scheme = candidate.scheme().toLower();
    const bool plainSignIn = signIn.scheme().toLower() == u"ws";
    if (scheme != u"wss" && !(scheme == u"ws" && plainSignIn))
        return false;
    const QString host = candidate.host().toLower();
    if (host == signIn.host().toLower())
        return true;
    // Signed in to the service itself: its own hosts are one service.
    QSet<QString> serviceHosts;
    for (const QString& builtIn : defaultEndpoints())
        serviceHosts.insert(QUrl(builtIn).host().toLower());
    // Both hosts have to be built-in ones. Someone signed in to a server outside that list gets
    // only that server's own host accepted.
    return serviceHosts.contains(signIn.host().toLower()) && serviceHosts.contains(host);
}

void ZunoSession::_adoptServerEndpoints(const v1::HelloAck& ack) {
    v1::HelloAck trusted;
    for (const v1::Endpoint& endpoint : ack.endpoints()) {
        const QString url = QString::fromStdString(endpoint.url()).trimmed();
        if (url.isEmpty())
            continue;
        if (!_endpointTrusted(url)) {
            qCWarning(lcSession).noquote() << QStringLiteral("endpoint from the server not taken (another host or an unencrypted scheme):") << url;
            continue;
        }
        *trusted.add_endpoints() = endpoint;
    }
    // The current first endpoint goes into the merge. No result means the list stays as it is and
    // nothing is saved.
    const auto merged = mergedEndpoints(trusted, _endpoints.isEmpty() ? QString() : _endpoints.first());
    if (!merged)
        return;
    _endpoints = *merged;
    _persistAuthUrls();
}

// Moves a working address to the front, so that [A, B, C] with C becomes [C, A, B]. An address
// that is already first, or is not in the list, changes nothing and causes no save.
void ZunoSession::_promoteEndpoint(const QString& url) {
    if (_endpoints.isEmpty() || _endpoints.first() == url || !_endpoints.contains(url))
        return;
    _endpoints.removeAll(url);
    _endpoints.prepend(url);
    _persistAuthUrls();
}

void ZunoSession::_persistAuthUrls() {
    // A stopping session writes nothing, so a late change to the list cannot bring back a sign-in
    // record that is being removed.
    if (!_savedAuth || !_account || _stopping)
        return;
    SavedAuth auth = *_savedAuth;
    auth.urls = _endpoints;
    auth.loginServer = _loginServer;
    auth.serverEpoch = _serverEpoch;
    _saveAuth(std::move(auth)); // not awaited: the list is written whenever the store gets to it
}

// ---- the server epoch ---------------------------------------------------------------

QCoro::Task<> ZunoSession::_applyServerEpoch(std::optional<v1::HelloAck> ack) {
    // 1.
    const QString epoch = ack ? QString::fromStdString(ack->server_epoch()) : QString();
    // A server that sends no epoch gives nothing to compare, so the remembered one and the local
    // data stay.
    if (epoch.isEmpty())
        co_return;
    // 2. Media-open records of the old epoch are removed here once they exist.
    const QString previous = std::exchange(_serverEpoch, epoch);
    const qint64 generation = _generation;
    // 3.
    if (_savedAuth && _savedAuth->serverEpoch != epoch) {
        SavedAuth copy = *_savedAuth;
        copy.serverEpoch = epoch;
        copy.loginServer = _loginServer;
        try {
            co_await _saveAuth(std::move(copy));
        } catch (const std::exception& e) {
            qCWarning(lcSession) << "storing the server epoch failed:" << e.what();
        }
        if (_generation != generation)
            co_return;
    }
    // 4. Writes here must not fail the connection: a failed one is logged and the loop goes on.
    if (!_db) {
        // Without the offline cache a cursor of the old data still must not be used.
        if (serverEpochChanged(previous, epoch))
            _cursor = 0;
        co_return;
    }
    std::optional<QString> stored;
    try {
        stored = _db->loadServerEpoch();
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "reading the server epoch failed:" << e.what();
    }
    // A database without an epoch takes this one and keeps its contents, as there is no older
    // value to differ from.
    if (!stored || stored->isEmpty()) {
        try {
            _db->saveServerEpoch(epoch);
        } catch (const std::exception& e) {
            qCWarning(lcLocalDb) << "storing the server epoch failed:" << e.what();
        }
        co_return;
    }
    // Compared with the database's own epoch, not with the remembered one: the sign-in record may
    // already hold the new value while the database still has data from the old.
    if (!serverEpochChanged(*stored, epoch))
        co_return;

    qCInfo(lcSession) << "the server's data was reset; the local copy starts over";
    // 4.1
    try {
        _db->clearAll();
        _db->saveCursor(0);
        // Written last. If clearing throws, this line is not reached, so the new epoch is not
        // recorded for data that was not cleared.
        _db->saveServerEpoch(epoch);
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "clearing for the new server epoch failed:" << e.what();
    }
    // Outside the try on purpose: the cursor and the model in memory belong to the old data even
    // when the database could not be cleared.
    _cursor = 0;
    _clearModel();
    // 4.2
    if (_account && !_outbox.empty()) {
        // The status is set before the move, because the item's id is the key and the move may
        // leave it empty.
        for (auto& item : _outbox) {
            _model.sendStatuses[item.clientMsgId] = SendStatus::failed;
            _failedItems.push_back(std::move(item));
        }
        _outbox.clear();
        const qint64 accountId = _account->id();
        // The write works on its own copy, since _failedItems can change while the write is still
        // waiting.
        std::vector<OutboxItem> failed = _failedItems;
        // Built outside the await: GCC 12 destroys temporaries of an await expression twice.
        std::function<QCoro::Task<>()> write = [this, accountId, failed]() {
            return _writeOutboxLists(accountId, {}, failed);
        };
        auto ordered = _orderOutboxWrite(accountId, std::move(write));
        try {
            co_await std::move(ordered);
        } catch (...) {
            // Logged by the store; the lists in memory are right.
        }
        if (_generation != generation)
            co_return;
    }
    // 4.3
    try {
        _loadFromLocalDb();
    } catch (const std::exception& e) {
        qCWarning(lcLocalDb) << "reloading after the epoch change failed:" << e.what();
    }
    _notify();
}

// Tries both lists even if the first save fails, so one fault does not keep the failed items from
// being stored. The first error is rethrown at the end; if the second save throws as well, its
// error is the one the caller sees.
QCoro::Task<> ZunoSession::_writeOutboxLists(qint64 accountId, std::vector<OutboxItem> queued,
                                             std::vector<OutboxItem> failed) {
    std::exception_ptr first;
    try {
        co_await _store->saveOutbox(accountId, std::move(queued));
    } catch (...) {
        first = std::current_exception();
    }
    co_await _store->saveFailed(accountId, std::move(failed));
    if (first)
        std::rethrow_exception(first);
}

// ---- connectivity ------------------------------------------------------------------

void ZunoSession::connectivityChanged(const ConnectivityResults& results) {
    // One usable interface is enough for up. An empty list counts as down here.
    const bool up = std::any_of(results.begin(), results.end(), [](auto r) { return r != ConnectivityResult::none; });
    _networkUp = up;
    // A connection that still exists is not dropped on the report of a lost network: if online, it
    // is probed and the answer decides.
    if (up || _connection) {
        if (!_connection || _state != SessionState::online) {
            networkCameBack();
            return;
        }
        // Online: make sure the connection survived the change.
        _networkTimer.reset();
        // A later change raises the token, so the result of an older probe is ignored. Replacing
        // the timer also turns a burst of changes within 800 ms into one probe.
        const qint64 probe = ++_probeToken;
        QPointer<ZunoConnection> watched(_connection.get());
        _networkTimer = core::Clock::I().singleShot(kNetworkDebounceMs, [this, watched, probe] {
            if (watched && watched == _connection.get())
                _probeConnection(watched, probe); // not awaited
        });
        return;
    }
    _networkTimer.reset();
    const bool wasPending = _reconnectTimer && _reconnectTimer->isActive();
    _reconnectTimer.reset();
    // Stopping the timer is not enough: an _armReconnect still waiting for its connectivity check
    // would arm a new one, and the raised token prevents that.
    ++_reconnectToken;
    // networkCameBack acts only from offline, so a reconnect cancelled while the state was
    // connecting has to be shown as offline, or the returning network would not restart the loop.
    if (wasPending && _state == SessionState::connecting)
        _setState(SessionState::offline);
}

QCoro::Task<> ZunoSession::_probeConnection(QPointer<ZunoConnection> connection, qint64 probe) {
    QPointer<ZunoSession> self(this);
    bool answered = true;
    try {
        co_await connection->heartbeat(kProbeTimeout);
    } catch (...) {
        answered = false;
    }
    // The answer counts only if the same connection is still current and no newer probe was
    // ordered during the wait of up to 3 s.
    if (!self || !connection || connection != _connection.get() || probe != _probeToken)
        co_return;
    if (answered) {
        _networkUp = true;
        _onOnlineFlushOutbox(connection); // not awaited
        co_return;
    }
    co_await connection->close(); // the loop then reconnects
}

// Restarts the loop 800 ms after the network returns, without waiting out the back-off. The
// conditions are checked again when the timer fires, because the state or the network may have
// changed by then.
void ZunoSession::networkCameBack() {
    if (_state != SessionState::offline)
        return;
    _networkTimer.reset();
    _networkTimer = core::Clock::I().singleShot(kNetworkDebounceMs, [this] {
        if (_state != SessionState::offline || _stopping || _networkUp == false)
            return;
        // Voids a reconnect that is armed or still being armed; otherwise it could begin a second
        // pass of the same generation beside this one.
        ++_reconnectToken;
        _reconnectAttempt = 0;
        _reconnectTimer.reset();
        _beginLoopPass(_generation);
    });
}

} // namespace zuno
