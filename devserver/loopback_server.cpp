// LoopbackServer: its replies, the WebSocket side, pushes and what both transports
// share; the plain-HTTP side and long polling are in loopback_server_http.cpp.
#include "devserver/loopback_server.h"

#include "devserver/loopback_accept.h"
#include "devserver/loopback_http_framing.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace testsupport {

Q_LOGGING_CATEGORY(lcLoopback, "zuno.devserver.server")

using zuno::v1::Envelope;

// --- Reply ------------------------------------------------------------------

Reply Reply::with(Envelope envelope) {
    Reply r;
    r.envelope = std::move(envelope);
    return r;
}

Reply Reply::ok() {
    Envelope e;
    e.mutable_ok();
    return with(std::move(e));
}

Reply Reply::helloAck(zuno::v1::HelloAck ack) {
    Envelope e;
    *e.mutable_hello_ack() = std::move(ack);
    return with(std::move(e));
}

Reply Reply::error(zuno::v1::ErrorCode code, const QString& message) {
    Envelope e;
    e.mutable_error()->set_code(code);
    e.mutable_error()->set_message(message.toStdString());
    return with(std::move(e));
}

Reply Reply::silence() {
    Reply r;
    r.kind = Kind::silence;
    return r;
}

Reply Reply::closeSocket(int code, const QString& reason) {
    Reply r;
    r.kind = Kind::closeSocket;
    r.closeCode = code;
    r.closeReason = reason;
    return r;
}

Reply Reply::drop() {
    Reply r;
    r.kind = Kind::drop;
    return r;
}

Reply Reply::httpStatus(int status, QByteArray body) {
    Reply r;
    r.kind = Kind::httpStatus;
    r.status = status;
    r.bytes = std::move(body);
    return r;
}

// The bytes field has two uses: here it is the frame sent as it stands, in httpStatus() it is the
// response body.
Reply Reply::raw(QByteArray bytes) {
    Reply r;
    r.kind = Kind::raw;
    r.bytes = std::move(bytes);
    return r;
}

Reply Reply::redirect(int status, const QUrl& location) {
    Reply r = httpStatus(status);
    r.httpHeaders.insert("Location", location.toEncoded());
    return r;
}

// --- server -------------------------------------------------------------------

LoopbackServer::LoopbackServer(QObject* parent, quint16 port)
    : QObject(parent),
      _tcp(new QTcpServer(this)),
      _ws(new QWebSocketServer(QStringLiteral("zuno-loopback"), QWebSocketServer::NonSecureMode, this)) {
    // Out of descriptors, the connection that waited longest for a request makes room.
    _accept = std::make_unique<PausingAccept>(_tcp, [this](QTcpSocket* socket) { _adopt(socket); },
                                              [this] { _dropStalest(QHostAddress()); });
    QObject::connect(_ws, &QWebSocketServer::newConnection, this, &LoopbackServer::_onWebSocket);
    if (!_tcp->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                                     .arg(port)
                                     .arg(_tcp->errorString())
                                     .toStdString());
    // Port 0 lets the system pick a free port, so the real number is read back. resumeListening()
    // binds to it again.
    _port = _tcp->serverPort();
    _accept->start();
}

LoopbackServer::~LoopbackServer() {
    // Accepting stops first, so no new connection is adopted while the present ones are being
    // aborted.
    _accept->stop();
    for (auto& s : _sockets)
        if (s)
            s->abort();
    for (auto& s : _echoSockets)
        if (s)
            s->abort();
}

quint16 LoopbackServer::port() const { return _port; } // kept while stopped, so the URLs stay the same

QUrl LoopbackServer::wsUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port())); }
QUrl LoopbackServer::lpBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/lp").arg(port())); }
QUrl LoopbackServer::echoUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/echo").arg(port())); }

void LoopbackServer::setHandler(Envelope::BodyCase body, Handler handler) { _handlers[body] = std::move(handler); }
void LoopbackServer::setFallbackHandler(Handler handler) { _fallback = std::move(handler); }

void LoopbackServer::resetHandlers() {
    _handlers.clear();
    _fallback = nullptr;
}

// The first match wins: the handler of this body case, then the fallback, then the built-in
// answers, a hello ack for a hello and a plain ok for the rest. An empty function stored for a
// body case counts as no handler. After resetHandlers() only the built-in answers remain.
Reply LoopbackServer::_decide(const Request& request) const {
    if (auto it = _handlers.find(request.envelope.body_case()); it != _handlers.end() && it->second)
        return it->second(request);
    if (_fallback)
        return _fallback(request);
    if (request.envelope.has_hello())
        return Reply::helloAck();
    return Reply::ok();
}

// The id alone lets its holder act as the signed-in user: 128 random bits, never a count.
QByteArray LoopbackServer::_newSessionId() {
    QByteArray bytes(16, Qt::Uninitialized);
    // The 16 bytes are filled as four 32-bit words. In hex they make 32 characters, so an id is 35
    // long with its prefix.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return "lp-" + bytes.toHex();
}

// A connection starts undecided: the request head tells a WebSocket upgrade
// (handed to QWebSocketServer untouched) from plain HTTP.

void LoopbackServer::_onWebSocket() {
    while (QWebSocket* socket = _ws->nextPendingConnection()) {
        socket->setParent(this);
        // Messages are held whole: no more than the client itself takes at once.
        socket->setMaxAllowedIncomingFrameSize(quint64(http_framing::kMaxBodyBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(http_framing::kMaxBodyBytes));
        // The socket deletes itself once disconnected. Other code holds it through a QPointer,
        // which then reads null, hence the checks before each use.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->requestUrl().path() == QLatin1String("/echo")) {
            // Echo sockets stay out of _sockets and get no connection name, so pushes, closes and
            // webSocketCount() pass them by; only the destructor aborts them.
            _echoSockets.emplace_back(socket);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [socket](const QByteArray& bytes) { socket->sendBinaryMessage(bytes); });
            continue;
        }
        _sockets.emplace_back(socket);
        // The counter only goes up, so a name such as "ws-1" is not given to a later connection.
        // The prefix keeps it apart from the "lp-" ids of long-poll sessions, which pushTo()
        // accepts as well.
        const QByteArray connection = "ws-" + QByteArray::number(++_wsCounter);
        socket->setProperty("zunoConnection", connection);
        _wsByConnection.emplace(connection, socket);
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, connection] {
            // Erasing tells whether the connection was still known, so its closing is announced
            // once at most.
            if (_wsByConnection.erase(connection) > 0)
                Q_EMIT connectionClosed(connection);
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, socket](const QByteArray& bytes) { _onWsFrame(socket, bytes); });
    }
}

// Answers one WebSocket frame. One that does not parse is only warned about: it is not logged as
// received, signalled or answered. Otherwise the request is logged and signalled before a handler
// decides the reply.
void LoopbackServer::_onWsFrame(QWebSocket* socket, const QByteArray& bytes) {
    Request request;
    request.raw = bytes;
    request.connection = socket->property("zunoConnection").toByteArray();
    if (!request.envelope.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        qCWarning(lcLoopback) << "WebSocket frame is not an envelope," << bytes.size() << "bytes";
        return;
    }
    _logInto(_received, request);
    Q_EMIT requestReceived(request);
    Reply reply = _decide(request);
    const quint64 requestId = request.envelope.request_id();
    // Copied out now, because the reply is moved into the closure below and must not be read from
    // here afterwards.
    const std::chrono::milliseconds delay = reply.delay;
    // Answered once: the reply is moved in and sent from there, a page of updates never copied.
    auto answer = [socket = QPointer<QWebSocket>(socket), reply = std::move(reply), requestId]() mutable {
        // The socket may have gone while a delayed answer waited.
        if (!socket)
            return;
        switch (reply.kind) {
        // An HTTP status means nothing on an open WebSocket, so it is treated like silence.
        case Reply::Kind::silence:
        case Reply::Kind::httpStatus:
            return;
        case Reply::Kind::closeSocket:
            socket->close(QWebSocketProtocol::CloseCode(reply.closeCode), reply.closeReason);
            return;
        case Reply::Kind::drop:
            socket->abort();
            return;
        case Reply::Kind::raw:
            socket->sendBinaryMessage(reply.bytes);
            return;
        case Reply::Kind::envelope: {
            // Overwrites whatever id the handler left, so the client can match the answer to its
            // request. Raw bytes go out without this step.
            reply.envelope.set_request_id(requestId);
            socket->sendBinaryMessage(QByteArray::fromStdString(reply.envelope.SerializeAsString()));
            return;
        }
        }
    };
    // An undelayed answer is sent before this method returns. A delayed one can be overtaken: if
    // the first request waits 50 ms and the second not at all, the second is answered first.
    if (delay.count() > 0)
        _later(delay, socket, std::move(answer));
    else
        answer();
}

// Serialised once, with the same bytes for every receiver. WebSockets get them at once; a
// long-poll session queues them, and a poll already waiting is answered straight away.
void LoopbackServer::push(const Envelope& envelope) {
    const QByteArray bytes = QByteArray::fromStdString(envelope.SerializeAsString());
    sendBinary(bytes);
    for (auto& [id, session] : _sessions) {
        session.queued.push_back(bytes);
        if (session.waitingPoll)
            _answerPoll(id);
    }
}

// False means the connection is unknown or its WebSocket is no longer connected. For a long-poll
// session true may mean only queued, to be collected by a later poll.
bool LoopbackServer::pushTo(const QByteArray& connection, const Envelope& envelope) {
    const QByteArray bytes = QByteArray::fromStdString(envelope.SerializeAsString());
    if (auto ws = _wsByConnection.find(connection); ws != _wsByConnection.end()) {
        // An entry stays in the map until the disconnected signal, so a socket that is still
        // closing has to be ruled out by its state.
        if (!ws->second || ws->second->state() != QAbstractSocket::ConnectedState)
            return false;
        ws->second->sendBinaryMessage(bytes);
        return true;
    }
    auto lp = _sessions.find(connection);
    if (lp == _sessions.end())
        return false;
    lp->second.queued.push_back(bytes);
    if (lp->second.waitingPoll)
        _answerPoll(connection);
    return true;
}

void LoopbackServer::stopListening() {
    _accept->stop();
    _tcp->close();
    dropWebSockets();
    // Aborting a socket can change _httpConns through its own handlers, so the loop runs over a
    // copy. The QPointers cover sockets deleted along the way.
    std::vector<QPointer<QTcpSocket>> http;
    for (const auto& [socket, conn] : _httpConns)
        http.emplace_back(socket);
    for (auto& socket : http)
        if (socket)
            socket->abort();
    // Ids are copied for the same reason: sessions are erased inside the loop. Each is erased
    // before its signal, so a slot no longer finds it. WebSockets need no such step, as their
    // disconnected handler announces them.
    const QList<QByteArray> sessions = lpSessions();
    for (const QByteArray& id : sessions) {
        _sessions.erase(id);
        Q_EMIT connectionClosed(id);
    }
}

// Binds the old port again, so URLs given out earlier work as before. Already listening counts as
// success; if the port cannot be bound, nothing is changed and the call may be repeated.
bool LoopbackServer::resumeListening() {
    if (_tcp->isListening())
        return true;
    if (!_tcp->listen(QHostAddress::LocalHost, _port)) {
        qCWarning(lcLoopback) << "cannot listen again on port" << _port << ':' << _tcp->errorString();
        return false;
    }
    _accept->start();
    return true;
}

bool LoopbackServer::isListening() const { return _tcp->isListening(); }

void LoopbackServer::sendBinary(const QByteArray& bytes) {
    for (auto& s : _sockets)
        if (s)
            s->sendBinaryMessage(bytes);
}

void LoopbackServer::sendBinaryFrame(const QByteArray& bytes) {
    for (auto& s : _sockets) {
        if (!s)
            continue;
        // Sends the message as one frame by raising the frame size to its full length, then
        // restores the size. With a limit of 1000, a message of 2500 bytes would otherwise go out
        // as three frames. The minimum of 1 keeps the size above zero for an empty message.
        const quint64 usual = s->outgoingFrameSize();
        s->setOutgoingFrameSize(quint64(qMax<qsizetype>(bytes.size(), 1)));
        s->sendBinaryMessage(bytes);
        s->setOutgoingFrameSize(usual);
    }
}

void LoopbackServer::sendText(const QString& text) {
    for (auto& s : _sockets)
        if (s)
            s->sendTextMessage(text);
}

// Goes through the closing handshake, so the client sees the code and reason; dropWebSockets()
// cuts the connection without one.
void LoopbackServer::closeWebSockets(int code, const QString& reason) {
    for (auto& s : _sockets)
        if (s)
            s->close(QWebSocketProtocol::CloseCode(code), reason);
}

void LoopbackServer::dropWebSockets() {
    for (auto& s : _sockets)
        if (s)
            s->abort();
}

// Runs fn later unless guard is destroyed first. Without a wait it is queued on the event loop, so
// it never runs inside the caller. A positive wait goes by core::Clock, so a manual clock decides
// when it ends.
void LoopbackServer::_later(std::chrono::milliseconds wait, QObject* guard, std::function<void()> fn) {
    if (wait.count() <= 0) {
        QMetaObject::invokeMethod(guard, std::move(fn), Qt::QueuedConnection);
        return;
    }
    const quint64 id = ++_timerCounter;
    // The handle is stored under an id of its own, by which the callback can remove it when it
    // fires.
    _timers[id] = core::Clock::I().singleShot(wait.count(), [this, id, guard = QPointer<QObject>(guard), fn = std::move(fn)] {
        _timers.erase(id); // already taken off the clock; only the handle goes
        if (guard)
            fn();
    });
}

// Entries of deleted sockets stay in the list as null pointers, so its size would count too many.
// Sockets still connecting or closing are left out too.
int LoopbackServer::webSocketCount() const {
    int n = 0;
    for (const auto& s : _sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

// Clears the records only: handlers, connections and queued pushes stay as they are.
void LoopbackServer::clearLogs() {
    _received.clear();
    _httpRequests.clear();
}

} // namespace testsupport
