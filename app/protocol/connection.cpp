#include "protocol/connection.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/no_connection_error.h"
#include "core/wire_limits.h"
#include "protocol/envelope_limits.h"
#include "protocol/ws_channel_io.h"
#include "protocol/traffic_sink.h"

#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

namespace zuno {

using namespace std::chrono_literals;

namespace {

constexpr auto kOpenLimit = 10s;
constexpr auto kCloseLimit = 2s;
constexpr std::size_t kEarlyPushLimit = 32;

std::exception_ptr stateError(const QString& text) { return std::make_exception_ptr(StateError(text)); }

std::exception_ptr tooLarge() {
    return std::make_exception_ptr(TooLargeError(texts::serverMessageTooLarge(core::kMaxServerMessageBytes)));
}

bool isEarlyCallPush(const v1::Envelope& e) {
    return e.has_call_ringing() || e.has_call_ended() || e.has_call_answered_on_device();
}

} // namespace

ZunoConnection::ZunoConnection(QUrl url, bool longPoll, QObject* parent)
    : QObject(parent), _url(std::move(url)), _longPoll(longPoll) {
    static const int registered = [] {
        qRegisterMetaType<v1::Envelope>();
        qRegisterMetaType<ConnectionClosed>();
        return 0;
    }();
    Q_UNUSED(registered);
}

ZunoConnection::~ZunoConnection() {
    // Whoever still waits is resumed with a failure and finds the connection gone.
    _life.end();
    for (const auto& c : _socketSubscription)
        QObject::disconnect(c);
    _socketSubscription.clear();
    _lpStop = true;
    _failPending(stateError(texts::connectionClosed()));
    if (_http) {
        for (QNetworkReply* reply : _http->findChildren<QNetworkReply*>())
            reply->abort();
    }
    if (!_closed.isCompleted())
        _closed.complete(ConnectionClosed{});
}

// --- connect ------------------------------------------------------------------

QCoro::Task<v1::HelloAck> ZunoConnection::connect(std::optional<QString> resumeToken) {
    v1::Hello hello;
    hello.set_protocol_version(client::protocolVersion);
    hello.set_client_name(core::kClientName);
    hello.set_client_version(core::kClientVersion);
    if (resumeToken && !resumeToken->isEmpty())
        hello.set_session_resume(resumeToken->toStdString());

    if (_longPoll)
        co_return co_await _connectLp(std::move(hello));

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt would take up to 2 GiB; beyond the cap it closes with 1009 before buffering the rest.
    socket->setMaxAllowedIncomingMessageSize(quint64(core::kMaxServerMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(core::kMaxServerMessageBytes));
    _socket = socket;
    const auto life = _life.watch();
    try {
        co_await ws_channel::open(socket, _url, kOpenLimit);
    } catch (...) {
        if (life.alive() && _socket == socket)
            _socket = nullptr;
        // Closing runs on by itself: the caller hears about the failed open now.
        ws_channel::closeAndDelete(socket, kCloseLimit);
        throw;
    }
    if (!life.alive() || _socket != socket) // closed while opening
        throw StateError(texts::connectionClosed());

    _subscribe(socket);
    co_return co_await _handshake(std::move(hello));
}

QCoro::Task<v1::HelloAck> ZunoConnection::_handshake(v1::Hello hello) {
    v1::Envelope request;
    *request.mutable_hello() = std::move(hello);
    const auto life = _life.watch();
    v1::Envelope reply = co_await _call(std::move(request));
    if (!reply.has_hello_ack())
        throw StateError(texts::notHelloAck());
    if (life.alive())
        _helloAck = reply.hello_ack();
    co_return reply.hello_ack();
}

void ZunoConnection::_subscribe(QWebSocket* socket) {
    _closeFrameSeen = false;
    _socketSubscription = {
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &ZunoConnection::_onSocketFrame),
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [](const QString& text) {
                             qCDebug(lcConnection) << "text frame ignored," << text.size() << "characters";
                         }),
        // We never close a subscribed socket ourselves, so this is the server's close frame,
        // or Qt's own after a message beyond the cap.
        QObject::connect(socket, &QWebSocket::aboutToClose, this, [this] { _closeFrameSeen = true; }),
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this, socket](QAbstractSocket::SocketError error) {
                             if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                                 return _fail(tooLarge());
                             // The peer hanging up is the end of the stream, not a fault.
                             if (error == QAbstractSocket::RemoteHostClosedError)
                                 return _fail(stateError(texts::connectionClosed()));
                             _fail(std::make_exception_ptr(TransportError(int(error), socket->errorString())));
                         }),
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                return _fail(tooLarge());
            _fail(stateError(texts::connectionClosed()));
        }),
    };
}

// --- requests -------------------------------------------------------------------

QCoro::Task<v1::Envelope> ZunoConnection::_call(v1::Envelope envelope, std::chrono::milliseconds timeout) {
    v1::Envelope reply;
    if (_longPoll) {
        if (!_http || _lpFailed)
            throw NoConnectionError();
        reply = co_await _lpPost(std::move(envelope), timeout);
    } else {
        if (!_socket)
            throw NoConnectionError();
        const qint64 id = ++_requestCounter;
        envelope.set_request_id(quint64(id));
        core::Completer<v1::Envelope> completion;
        _pending.emplace(id, completion);

        const QByteArray bytes = QByteArray::fromStdString(envelope.SerializeAsString());
        _count(envelope, bytes.size());
        _socket->sendBinaryMessage(bytes);
        // Out now, not when the event loop next turns: a catch-up asks for the next
        // page before it stores this one, so the server builds it meanwhile.
        _socket->flush();

        const auto life = _life.watch();
        try {
            // The only waiter: the reply moves out, a catch-up page is not copied.
            auto taking = completion.take(timeout, [] { return std::make_exception_ptr(TimeoutError()); });
            reply = co_await std::move(taking);
        } catch (const TimeoutError&) {
            if (life.alive())
                _pending.erase(id);
            throw;
        }
    }
    if (reply.has_error())
        throw ZunoApiError(reply.error());
    co_return reply;
}

QCoro::Task<v1::HeartbeatAck> ZunoConnection::heartbeat(std::chrono::milliseconds timeout) {
    v1::Envelope request;
    request.mutable_heartbeat();
    const v1::Envelope reply = co_await _call(std::move(request), timeout);
    co_return reply.has_heartbeat_ack() ? reply.heartbeat_ack() : v1::HeartbeatAck();
}

void ZunoConnection::_count(const v1::Envelope& envelope, qsizetype bytes) {
    // Counting must never disturb the traffic itself.
    try {
        if (TrafficSink* sink = TrafficSink::current())
            sink->countFrame(envelope, bytes);
    } catch (...) {
    }
}

// --- incoming -------------------------------------------------------------------

// One frame waiting in line; `parsing` while the pool decodes it.
struct ZunoConnection::Arrival {
    QByteArray bytes;
    bool parsing = false;
    std::shared_ptr<Parsed> parsed;
};

void ZunoConnection::_onSocketFrame(const QByteArray& bytes) {
    const bool large = bytes.size() >= kParseAwayBytes;
    if (!large && _arrivals.empty()) {
        _takeFrame(bytes, nullptr);
        return;
    }
    auto arrival = std::make_shared<Arrival>();
    arrival->bytes = bytes;
    _arrivals.push_back(arrival);
    if (!large)
        return;
    arrival->parsing = true;
    // The continuation runs on this object's thread, and not at all once it is gone.
    QtConcurrent::run([bytes] { return std::make_shared<Parsed>(_parse(bytes)); })
        .then(this, [this, arrival](std::shared_ptr<Parsed> parsed) {
            arrival->parsed = std::move(parsed);
            arrival->parsing = false;
            _takeArrivals();
        });
}

void ZunoConnection::_takeArrivals() {
    const auto life = _life.watch();
    // A listener may close the connection, which empties the line.
    while (life.alive() && !_arrivals.empty() && !_arrivals.front()->parsing) {
        const std::shared_ptr<Arrival> arrival = std::move(_arrivals.front());
        _arrivals.pop_front();
        _takeFrame(arrival->bytes, arrival->parsed.get());
    }
}

void ZunoConnection::_takeFrame(const QByteArray& bytes, Parsed* parsed) {
    try {
        if (parsed)
            _onParsed(bytes, std::move(*parsed));
        else
            _onData(bytes);
    } catch (const TooLargeError& e) {
        // A server that sends this much is broken or hostile: nothing more is taken from it.
        qCWarning(lcConnection) << "connection failed:" << e.what();
        _fail(std::current_exception());
    } catch (const std::exception& e) {
        // One bad frame is lost; the connection carries on.
        qCWarning(lcConnection) << "frame dropped:" << e.what();
    }
}

ZunoConnection::Parsed ZunoConnection::_parse(const QByteArray& bytes) {
    Parsed parsed;
    try {
        parsed.envelope = parseServerEnvelope(bytes);
    } catch (...) {
        parsed.failure = std::current_exception();
    }
    return parsed;
}

void ZunoConnection::_onData(const QByteArray& bytes) { _onParsed(bytes, _parse(bytes)); }

void ZunoConnection::_onParsed(const QByteArray& bytes, Parsed parsed) {
    if (parsed.failure) {
        try {
            std::rethrow_exception(parsed.failure);
        } catch (const RefusedEnvelopeError&) {
            _refuse(bytes, std::current_exception());
            return;
        }
    }
    _count(parsed.envelope, bytes.size());
    _dispatch(std::move(parsed.envelope));
}

void ZunoConnection::_refuse(const QByteArray& bytes, std::exception_ptr failure) {
    // The connection stays: only the request this answers fails, and a push is lost.
    const quint64 id = envelope_limits::requestIdOf(bytes);
    if (const auto held = _refusalLog.pass()) {
        qCWarning(lcConnection).noquote() << QStringLiteral("envelope of %1 bytes for request %2 refused%3")
                                                 .arg(bytes.size())
                                                 .arg(id)
                                                 .arg(*held > 0 ? QStringLiteral(" (%1 more not logged)").arg(*held)
                                                                : QString());
    }
    if (id == 0)
        return;
    auto it = _pending.find(qint64(id));
    if (it == _pending.end())
        return;
    core::Completer<v1::Envelope> completion = std::move(it->second);
    _pending.erase(it);
    completion.fail(std::move(failure));
}

v1::Envelope ZunoConnection::parseServerEnvelope(const QByteArray& bytes) {
    if (bytes.size() > core::kMaxServerMessageBytes)
        std::rethrow_exception(tooLarge());
    if (const auto excess = envelope_limits::excess(bytes, v1::Envelope::descriptor()))
        throw RefusedEnvelopeError(QStringLiteral("ответ сервера: %1").arg(*excess));
    v1::Envelope envelope;
    if (!envelope.ParseFromArray(bytes.constData(), int(bytes.size())))
        throw DecodeError(QStringLiteral("Envelope: %1 bytes do not decode").arg(bytes.size()));
    return envelope;
}

void ZunoConnection::_dispatch(v1::Envelope envelope) {
    const quint64 id = envelope.request_id();
    if (id != 0) {
        auto it = _pending.find(qint64(id));
        if (it == _pending.end())
            return; // late, or answered on another path: dropped
        core::Completer<v1::Envelope> completion = std::move(it->second);
        _pending.erase(it);
        completion.complete(std::move(envelope));
        return;
    }
    if ((!_listened && isEarlyCallPush(envelope)) || _replayQueued)
        _bufferEarlyPush(std::move(envelope));
    else
        _publish(envelope);
}

void ZunoConnection::_publish(const v1::Envelope& push) { Q_EMIT pushes(push); }

void ZunoConnection::_bufferEarlyPush(v1::Envelope push) {
    if (_replayQueued) {
        // A listener exists and the replay is due: keep arrival order behind it.
        _earlyPushes.push_back(std::move(push));
        return;
    }
    if (push.has_call_ended()) {
        const qint64 callId = push.call_ended().call().id();
        std::erase_if(_earlyPushes, [callId](const v1::Envelope& e) {
            return e.has_call_ringing() && e.call_ringing().call().id() == callId;
        });
    }
    if (_earlyPushes.size() >= kEarlyPushLimit)
        _earlyPushes.erase(_earlyPushes.begin());
    _earlyPushes.push_back(std::move(push));
}

void ZunoConnection::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&ZunoConnection::pushes))
        _onFirstListener();
}

void ZunoConnection::_onFirstListener() {
    if (_listened)
        return;
    _listened = true;
    const qint64 nowUnix = core::Clock::I().now().toSecsSinceEpoch();
    std::erase_if(_earlyPushes, [nowUnix](const v1::Envelope& e) {
        if (!e.has_call_ringing())
            return false;
        const qint64 expires = e.call_ringing().expires_at_unix();
        return expires > 0 && expires <= nowUnix;
    });
    if (_earlyPushes.empty())
        return;
    // Replayed from the event loop, so the listener is fully connected first.
    _replayQueued = true;
    QMetaObject::invokeMethod(this, &ZunoConnection::_replayEarlyPushes, Qt::QueuedConnection);
}

void ZunoConnection::_replayEarlyPushes() {
    _replayQueued = false;
    const auto life = _life.watch();
    // Taken one at a time: a listener may close the connection, which empties the buffer.
    while (life.alive() && !_earlyPushes.empty()) {
        v1::Envelope push = std::move(_earlyPushes.front());
        _earlyPushes.erase(_earlyPushes.begin());
        _publish(push);
    }
}

// --- the end ------------------------------------------------------------------

void ZunoConnection::_failPending(std::exception_ptr failure) {
    auto pending = std::exchange(_pending, {});
    for (auto& [id, completion] : pending)
        completion.fail(failure);
}

void ZunoConnection::_fail(std::exception_ptr failure) {
    _earlyPushes.clear();
    _arrivals.clear(); // like a frame that never came: its request fails below
    QWebSocket* socket = std::exchange(_socket, nullptr);
    _lpSessionId.clear();
    if (_longPoll)
        _lpFailed = true;
    for (const auto& c : _socketSubscription)
        QObject::disconnect(c);
    _socketSubscription.clear();

    ConnectionClosed info;
    if (socket) {
        // Qt takes the code from the close frame before it says it is closing, and
        // the peer hanging up may be reported in between: a code other than Qt's
        // default is the frame's even without aboutToClose.
        if (_closeFrameSeen || socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
            info.closeCode = int(socket->closeCode());
        socket->deleteLater();
    }
    const auto life = _life.watch();
    _failPending(failure);
    if (!life.alive() || _closed.isCompleted())
        return;
    _completeClosed(info);
}

QCoro::Task<> ZunoConnection::close() {
    if (_longPoll) {
        co_await _closeLp();
        co_return;
    }
    _earlyPushes.clear();
    for (const auto& c : _socketSubscription)
        QObject::disconnect(c);
    _socketSubscription.clear();
    QPointer<QWebSocket> socket = std::exchange(_socket, nullptr);

    const auto life = _life.watch();
    _failPending(stateError(texts::connectionClosed()));
    if (socket)
        co_await ws_channel::closeAndDelete(socket, kCloseLimit);
    if (!life.alive())
        co_return;
    _completeClosed(ConnectionClosed{});
}

QCoro::Task<ConnectionClosed> ZunoConnection::closed() {
    core::Completer<ConnectionClosed> closed = _closed; // shares the state; outlives us if need be
    co_return co_await closed.wait();
}

void ZunoConnection::_completeClosed(ConnectionClosed info) {
    if (_closed.isCompleted())
        return;
    const auto life = _life.watch();
    _closed.complete(info);
    if (life.alive())
        Q_EMIT closedNotified(info);
}

} // namespace zuno
