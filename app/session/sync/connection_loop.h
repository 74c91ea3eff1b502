#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "core/connectivity.h"
#include "core/life_token.h"
#include "session/session_state.h"

#include "zuno/v1/auth.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuno {

class EndpointList;
class ZunoConnection;

// What the connection loop needs of the rest of the session.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    virtual qint64 generation() const = 0;
    virtual SessionState state() const = 0;
    virtual void setState(SessionState state, bool notify) = 0;

    // A token to sign in with.
    virtual bool hasCredentials() const = 0;
    virtual std::optional<QString> resumeToken() const = 0;
    // The server did not resume the session: its resume token is spent, also where it is stored.
    virtual void resumeRefused() = 0;
    // The tokens were refused: the resume token goes from memory.
    virtual void dropResumeToken() = 0;
    // Signs the connection in; throws SessionAuthRequired when the tokens are refused.
    virtual QCoro::Task<> checkTokens(ZunoConnection& connection) = 0;
    // The hello reply's server epoch and endpoints; `endpoint` is the one that answered.
    virtual QCoro::Task<> adoptHello(std::optional<v1::HelloAck> ack, QString endpoint) = 0;

    virtual void dispatchPush(const v1::Envelope& push) = 0;
    // The connection is adopted and online.
    virtual void wentOnline() = 0;
    virtual QCoro::Task<> catchUp(ZunoConnection* connection) = 0;
    // After the first catch-up: the chat list follows the server's listing, and
    // what follows from that starts without being waited for.
    virtual QCoro::Task<> reconcile(ZunoConnection* connection) = 0;
    virtual QCoro::Task<> flushOutbox(ZunoConnection* connection) = 0;
    virtual void outboxTick(ZunoConnection* connection) = 0;
    // Everything that follows going online without being waited for.
    virtual void startBackground(ZunoConnection* connection) = 0;
    // The current connection has ended.
    virtual void connectionLost() = 0;
};

// One connection at a time: a pass connects, signs in unless resumed, goes
// online and then lives as long as that connection does; afterwards a
// reconnect after the back-off, at once after a server's "going away", and
// only while the network is up. Every timer runs on the app's clock.
class ConnectionLoop {
public:
    ConnectionLoop(LoopHost& host, EndpointList& endpoints);
    ~ConnectionLoop();

    ZunoConnection* connection() const { return _connection.get(); }
    bool reconnectPending() const { return _reconnectTimer && _reconnectTimer->isActive(); }
    bool heartbeatRunning() const { return _heartbeatTimer && _heartbeatTimer->isActive(); }
    qint64 reconnectAttempt() const { return _reconnectAttempt; }

    // Starts a pass for `generation` (not awaited: a pass ends by scheduling the next one).
    void beginPass(qint64 generation);
    // A sign-in made this connection: the next pass adopts it as it is.
    void handOff(std::unique_ptr<ZunoConnection> connection);
    // Makes an open, signed-in connection current with its pushes, outside any
    // pass: nothing watches its life. For driving the session's parts directly.
    void adoptOpen(std::unique_ptr<ZunoConnection> connection);
    // The current connection leaves the loop, still open.
    std::unique_ptr<ZunoConnection> release();
    // Everything stops: timers, the pending reconnect, the connection.
    void stop();
    // The wait before reconnect (or send retry) attempt `attempt`, jittered.
    std::chrono::milliseconds backoff(qint64 attempt);
    void setRandom(std::function<double()> random) { _random = std::move(random); }
    void resetBackoff() { _reconnectAttempt = 0; }

    void connectivityChanged(const ConnectivityResults& results);
    void networkCameBack();
    // One catch-up while online (it carries presence); failures are ignored.
    QCoro::Task<> _refreshPresenceOnce();

    // Closes a connection that is no longer anybody's and frees it afterwards.
    static void retire(std::unique_ptr<ZunoConnection> connection);

private:
    struct Pass;
    enum class Opened { signedIn, authRequired, retired };

    QCoro::Task<> _run(qint64 generation);
    QCoro::Task<Opened> _open(Pass& pass);
    QCoro::Task<> _live(Pass& pass);
    QCoro::Task<> _close(Pass& pass, bool authRefused, std::exception_ptr failure);
    bool _retired(qint64 generation) const;

    std::shared_ptr<core::Completer<bool>> _adopt(std::unique_ptr<ZunoConnection> connection);
    QCoro::Task<> _watchLife(QPointer<ZunoConnection> connection, std::shared_ptr<core::Completer<bool>> life);
    void _endPass(const QPointer<ZunoConnection>& connection, bool longPoll, qint64 lifeStartMs, bool retired);
    void _scheduleReconnect();
    QCoro::Task<> _armReconnect(qint64 token, qint64 generation, qint64 delayMs);

    void _startTimers(ZunoConnection* connection, bool longPoll);
    void _startHeartbeat(ZunoConnection* connection);
    QCoro::Task<> _heartbeatOnce(QPointer<ZunoConnection> connection, std::shared_ptr<int> failures);
    void _startPresenceRefresh(ZunoConnection* connection);
    void _startDiagFlush(ZunoConnection* connection);
    static QCoro::Task<> _flushDiagnostics(QPointer<ZunoConnection> connection);
    static QCoro::Task<> _flushCrashReports(QPointer<ZunoConnection> connection);
    QCoro::Task<> _probe(QPointer<ZunoConnection> connection, qint64 probe);

    LoopHost& _host;
    EndpointList& _endpoints;
    core::LifeToken _life;
    std::unique_ptr<ZunoConnection> _connection;
    std::unique_ptr<ZunoConnection> _handoff;
    QMetaObject::Connection _pushSubscription;
    bool _stopping = false;
    bool _reconnectNow = false;
    qint64 _reconnectAttempt = 0;
    qint64 _reconnectToken = 0;
    qint64 _probeToken = 0;
    std::optional<bool> _networkUp;
    core::TimerHandle _reconnectTimer, _networkTimer, _heartbeatTimer, _presenceTimer, _diagTimer, _outboxTimer;
    QPointer<ZunoConnection> _heartbeatConnection, _presenceConnection, _diagConnection;
    // Jitter of the back-off, uniform in [0, 1); tests replace it.
    std::function<double()> _random;
};

} // namespace zuno
