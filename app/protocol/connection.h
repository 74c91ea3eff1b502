#pragma once

#include "kit/completer.h"
#include "protocol/api_error.h"
#include "protocol/errors.h"

#include "zuno/v1/envelope.pb.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QWebSocket;

namespace zuno {

using namespace std::chrono_literals;

struct ConnectionClosed {
    std::optional<int> closeCode; // the server's WebSocket close code, when it sent one
};

// One transport life of the server connection: open, handshake, requests
// matched by id, pushes, and one `closed`. It never reconnects by itself.
class ZunoConnection : public QObject {
    Q_OBJECT
public:
    explicit ZunoConnection(QUrl url, bool longPoll = false, QObject* parent = nullptr);
    ~ZunoConnection() override;

    const QUrl& url() const { return _url; }
    bool longPoll() const { return _longPoll; }
    const std::optional<v1::HelloAck>& helloAck() const { return _helloAck; }

    QCoro::Task<v1::HelloAck> connect(std::optional<QString> resumeToken = std::nullopt);
    QCoro::Task<v1::Envelope> _call(v1::Envelope envelope, std::chrono::milliseconds timeout = 15s);
    QCoro::Task<v1::HeartbeatAck> heartbeat(std::chrono::milliseconds timeout = 10s);
    QCoro::Task<> close();

    // Completes once, by the first of a transport failure and close().
    QCoro::Task<ConnectionClosed> closed();
    bool isClosed() const { return _closed.isCompleted(); }

    static QUrl lpUrlFor(const QUrl& wsUrl);
    QUrl _lpBase() const { return lpUrlFor(_url); }

    // ---- typed requests (one per request kind) --------------------------

Q_SIGNALS:
    // Push envelopes (request id 0) in arrival order. Call pushes that come
    // before the first connection to this signal are held and replayed to it.
    void pushes(const zuno::v1::Envelope& push);
    // Emitted once, with the same value `closed()` yields.
    void closedNotified(const zuno::ConnectionClosed& info);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void _onData(const QByteArray& bytes);
    void _fail(std::exception_ptr failure);
    void _publish(const v1::Envelope& push);
    void _replayEarlyPushes(qint64 nowUnix);
    void _completeClosed(ConnectionClosed info);

    // Long polling.
    QCoro::Task<v1::HelloAck> _connectLp(v1::Hello hello);
    QCoro::Task<v1::Envelope> _lpPost(v1::Envelope envelope, std::chrono::milliseconds timeout);
    QCoro::Task<> _pollLoop();
    QCoro::Task<> _closeLp();

    const QUrl _url;
    const bool _longPoll;
    std::optional<v1::HelloAck> _helloAck;

    QWebSocket* _socket = nullptr;          // owned; none before connect and after a failure or close
    std::vector<QMetaObject::Connection> _socketSubscription;
    qint64 _requestCounter = 0;
    std::map<qint64, kit::Completer<v1::Envelope>> _pending;

    std::vector<v1::Envelope> _earlyPushes; // at most 32
    bool _listened = false;
    bool _replayQueued = false;
    kit::Completer<ConnectionClosed> _closed;

    QNetworkAccessManager* _http = nullptr; // long polling only
    QByteArray _lpSessionId;
    bool _lpStop = false;
};

} // namespace zuno

Q_DECLARE_METATYPE(zuno::v1::Envelope)
Q_DECLARE_METATYPE(zuno::ConnectionClosed)
