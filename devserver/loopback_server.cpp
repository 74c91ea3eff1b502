#include "devserver/loopback_server.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace testsupport {

Q_LOGGING_CATEGORY(lcLoopback, "zuno.loopback")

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

Reply Reply::raw(QByteArray bytes) {
    Reply r;
    r.kind = Kind::raw;
    r.bytes = std::move(bytes);
    return r;
}

// --- HTTP connection state ----------------------------------------------------

// Rides on each plain-HTTP socket: the bytes not parsed yet, and whether an
// answer is still owed (requests on one connection are answered in order).
struct LoopbackServer::HttpConn {
    QByteArray buffer;
    bool busy = false;
};

namespace {

constexpr int kMaxHeaderBytes = 64 * 1024;

QByteArray reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Parses one complete request off the front of `buffer`; nullopt while incomplete.
std::optional<LoopbackServer::HttpRequest> takeRequest(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    LoopbackServer::HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const qsizetype total = headEnd + 4 + length;
    if (buffer.size() < total)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, total);
    return request;
}

} // namespace

// --- server -------------------------------------------------------------------

LoopbackServer::LoopbackServer(QObject* parent, quint16 port)
    : QObject(parent),
      _tcp(new QTcpServer(this)),
      _ws(new QWebSocketServer(QStringLiteral("zuno-loopback"), QWebSocketServer::NonSecureMode, this)) {
    QObject::connect(_tcp, &QTcpServer::newConnection, this, &LoopbackServer::_onNewTcp);
    QObject::connect(_ws, &QWebSocketServer::newConnection, this, &LoopbackServer::_onWebSocket);
    if (!_tcp->listen(QHostAddress::LocalHost, port))
        qFatal("loopback server: cannot listen: %s", qPrintable(_tcp->errorString()));
    _port = _tcp->serverPort();
}

LoopbackServer::~LoopbackServer() {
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

Reply LoopbackServer::_decide(const Request& request) const {
    if (auto it = _handlers.find(request.envelope.body_case()); it != _handlers.end() && it->second)
        return it->second(request);
    if (_fallback)
        return _fallback(request);
    if (request.envelope.has_hello())
        return Reply::helloAck();
    return Reply::ok();
}

QByteArray LoopbackServer::_newSessionId() { return "lp-session-" + QByteArray::number(++_sessionCounter); }

// A connection starts undecided: the request head tells a WebSocket upgrade
// (handed to QWebSocketServer untouched) from plain HTTP.
void LoopbackServer::_onNewTcp() {
    while (QTcpSocket* socket = _tcp->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onTcpData(socket); });
    }
}

void LoopbackServer::_onTcpData(QTcpSocket* socket) {
    auto found = _httpConns.find(socket);
    HttpConn* conn = found == _httpConns.end() ? nullptr : found->second.get();
    if (!conn) {
        const QByteArray head = socket->peek(kMaxHeaderBytes);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() >= kMaxHeaderBytes)
                socket->abort();
            return;
        }
        if (head.left(end).toLower().contains("upgrade: websocket")) {
            QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            _ws->handleConnection(socket);
            return;
        }
        conn = _httpConns.emplace(socket, std::make_unique<HttpConn>()).first->second.get();
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] { _httpConns.erase(socket); });
    }
    conn->buffer += socket->readAll();
    while (!conn->busy) {
        std::optional<HttpRequest> request = takeRequest(conn->buffer);
        if (!request)
            return;
        conn->busy = true;
        _handleHttp(socket, std::move(*request));
    }
}

void LoopbackServer::_respond(QTcpSocket* socket, int status, const QByteArray& body,
                              const QMap<QByteArray, QByteArray>& headers) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    if (status != 204)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!headers.contains("Content-Type"))
        out += "Content-Type: application/x-protobuf\r\n";
    out += "Connection: keep-alive\r\n";
    for (auto it = headers.begin(); it != headers.end(); ++it)
        out += it.key() + ": " + it.value() + "\r\n";
    out += "\r\n";
    if (status != 204)
        out += body;
    socket->write(out);
    if (auto it = _httpConns.find(socket); it != _httpConns.end()) {
        it->second->busy = false;
        if (!it->second->buffer.isEmpty())
            QMetaObject::invokeMethod(socket, [this, socket] { _onTcpData(socket); }, Qt::QueuedConnection);
    }
}

void LoopbackServer::_handleHttp(QTcpSocket* socket, HttpRequest request) {
    _httpRequests.push_back(request);
    Q_EMIT httpRequestReceived(request);
    const QByteArray path = request.path.left(request.path.indexOf('?') < 0 ? request.path.size()
                                                                             : request.path.indexOf('?'));
    if (request.method == "POST" && path == "/lp") {
        _handleLpPost(socket, request);
    } else if (request.method == "GET" && path == "/lp/poll") {
        _handlePoll(socket, request);
    } else if (request.method == "POST" && path == "/lp/close") {
        _closeLpSession(request.header("x-zuno-session"));
        _respond(socket, 200, {});
    } else if (const HttpRoute* route = _routeFor(path)) {
        const HttpAnswer answer = (*route)(request);
        auto send = [this, socket = QPointer<QTcpSocket>(socket), answer] { _respond(socket, answer.status, answer.body, answer.headers); };
        if (answer.delay.count() > 0)
            _later(answer.delay, socket, send);
        else
            send();
    } else {
        _respond(socket, 404, {});
    }
}

void LoopbackServer::setHttpRoute(QByteArray pathPrefix, HttpRoute route) { _routes[pathPrefix] = std::move(route); }

const LoopbackServer::HttpRoute* LoopbackServer::_routeFor(const QByteArray& path) const {
    const HttpRoute* best = nullptr;
    qsizetype bestLength = -1;
    for (const auto& [prefix, route] : _routes) {
        if (path.startsWith(prefix) && prefix.size() > bestLength) {
            best = &route;
            bestLength = prefix.size();
        }
    }
    return best;
}

void LoopbackServer::_handleLpPost(QTcpSocket* socket, const HttpRequest& http) {
    Request request;
    request.transport = Transport::longPoll;
    request.raw = http.body;
    request.lpSession = http.header("x-zuno-session");
    if (!request.envelope.ParseFromArray(http.body.constData(), int(http.body.size()))) {
        qCWarning(lcLoopback) << "long-poll POST body is not an envelope," << http.body.size() << "bytes";
        _respond(socket, 400, {});
        return;
    }
    const bool isHello = request.envelope.has_hello();
    // A hello opens a fresh session; its id is known before the answer so the
    // handler can tell which client it is talking to.
    const QByteArray helloSession = isHello ? _newSessionId() : QByteArray();
    request.connection = isHello ? helloSession : request.lpSession;
    _received.push_back(request);
    Q_EMIT requestReceived(request);
    const Reply reply = _decide(request);
    const quint64 requestId = request.envelope.request_id();

    auto answer = [this, socket = QPointer<QTcpSocket>(socket), reply, helloSession, requestId] {
        if (!socket)
            return;
        switch (reply.kind) {
        case Reply::Kind::silence:
            return;
        case Reply::Kind::closeSocket:
        case Reply::Kind::drop:
            socket->abort();
            return;
        case Reply::Kind::httpStatus:
            _respond(socket, reply.status, reply.bytes);
            return;
        case Reply::Kind::raw:
        case Reply::Kind::envelope:
            break;
        }
        QByteArray session = reply.lpSession.value_or(helloSession);
        QMap<QByteArray, QByteArray> headers;
        if (!session.isEmpty()) {
            _sessions.try_emplace(session);
            headers.insert("x-zuno-session", session);
        }
        if (reply.kind == Reply::Kind::raw) {
            _respond(socket, 200, reply.bytes, headers);
            return;
        }
        Envelope out = reply.envelope;
        out.set_request_id(requestId);
        _respond(socket, 200, QByteArray::fromStdString(out.SerializeAsString()), headers);
    };
    if (reply.delay.count() > 0)
        _later(reply.delay, socket, answer, reply.realTimeDelay);
    else
        answer();
}

void LoopbackServer::_handlePoll(QTcpSocket* socket, const HttpRequest& http) {
    if (!_pollScript.empty()) {
        PollAnswer scripted = _pollScript.front();
        _pollScript.pop_front();
        _later(scripted.delay, socket, [this, socket = QPointer<QTcpSocket>(socket), scripted] {
            _respond(socket, scripted.status, scripted.body);
        });
        return;
    }
    const QByteArray id = http.header("x-zuno-session");
    auto it = _sessions.find(id);
    if (it == _sessions.end()) {
        _respond(socket, 404, {});
        return;
    }
    LpSession& session = it->second;
    if (session.waitingPoll && session.waitingPoll != socket)
        _respond(session.waitingPoll, 204, {});
    session.waitingPoll = socket;
    session.idle.reset();
    if (!session.queued.empty()) {
        _answerPoll(id);
        return;
    }
    // The session's handle: a later poll, an answer or the session's end cancels it.
    session.idle = core::Clock::I().singleShot(_pollIdleWait.count(), [this, id, socket = QPointer<QTcpSocket>(socket)] {
        auto it = _sessions.find(id);
        if (it == _sessions.end() || !socket || it->second.waitingPoll != socket)
            return;
        it->second.waitingPoll = nullptr;
        _respond(socket, 204, {});
    });
}

void LoopbackServer::_answerPoll(const QByteArray& sessionId) {
    auto it = _sessions.find(sessionId);
    if (it == _sessions.end() || !it->second.waitingPoll)
        return;
    LpSession& session = it->second;
    QByteArray body;
    for (const QByteArray& bytes : session.queued)
        body += frame(bytes);
    session.queued.clear();
    QPointer<QTcpSocket> socket = std::exchange(session.waitingPoll, nullptr);
    session.idle.reset();
    _respond(socket, 200, body);
}

void LoopbackServer::_onWebSocket() {
    while (QWebSocket* socket = _ws->nextPendingConnection()) {
        socket->setParent(this);
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->requestUrl().path() == QLatin1String("/echo")) {
            _echoSockets.emplace_back(socket);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [socket](const QByteArray& bytes) { socket->sendBinaryMessage(bytes); });
            continue;
        }
        _sockets.emplace_back(socket);
        const QByteArray connection = "ws-" + QByteArray::number(++_wsCounter);
        socket->setProperty("zunoConnection", connection);
        _wsByConnection.emplace(connection, socket);
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, connection] {
            if (_wsByConnection.erase(connection) > 0)
                Q_EMIT connectionClosed(connection);
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, socket](const QByteArray& bytes) { _onWsFrame(socket, bytes); });
    }
}

void LoopbackServer::_onWsFrame(QWebSocket* socket, const QByteArray& bytes) {
    Request request;
    request.raw = bytes;
    request.connection = socket->property("zunoConnection").toByteArray();
    if (!request.envelope.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        qCWarning(lcLoopback) << "WebSocket frame is not an envelope," << bytes.size() << "bytes";
        return;
    }
    _received.push_back(request);
    Q_EMIT requestReceived(request);
    const Reply reply = _decide(request);
    const quint64 requestId = request.envelope.request_id();
    auto answer = [socket = QPointer<QWebSocket>(socket), reply, requestId] {
        if (!socket)
            return;
        switch (reply.kind) {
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
            Envelope out = reply.envelope;
            out.set_request_id(requestId);
            socket->sendBinaryMessage(QByteArray::fromStdString(out.SerializeAsString()));
            return;
        }
        }
    };
    if (reply.delay.count() > 0)
        _later(reply.delay, socket, answer, reply.realTimeDelay);
    else
        answer();
}

void LoopbackServer::push(const Envelope& envelope) {
    const QByteArray bytes = QByteArray::fromStdString(envelope.SerializeAsString());
    sendBinary(bytes);
    for (auto& [id, session] : _sessions) {
        session.queued.push_back(bytes);
        if (session.waitingPoll)
            _answerPoll(id);
    }
}

bool LoopbackServer::pushTo(const QByteArray& connection, const Envelope& envelope) {
    const QByteArray bytes = QByteArray::fromStdString(envelope.SerializeAsString());
    if (auto ws = _wsByConnection.find(connection); ws != _wsByConnection.end()) {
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

void LoopbackServer::_closeLpSession(const QByteArray& id) {
    auto it = _sessions.find(id);
    if (it == _sessions.end())
        return;
    if (it->second.waitingPoll)
        _respond(it->second.waitingPoll, 204, {});
    _sessions.erase(it);
    Q_EMIT connectionClosed(id);
}

void LoopbackServer::stopListening() {
    _tcp->close();
    dropWebSockets();
    std::vector<QPointer<QTcpSocket>> http;
    for (const auto& [socket, conn] : _httpConns)
        http.emplace_back(socket);
    for (auto& socket : http)
        if (socket)
            socket->abort();
    const QList<QByteArray> sessions = lpSessions();
    for (const QByteArray& id : sessions) {
        _sessions.erase(id);
        Q_EMIT connectionClosed(id);
    }
}

bool LoopbackServer::resumeListening() {
    if (_tcp->isListening())
        return true;
    if (!_tcp->listen(QHostAddress::LocalHost, _port)) {
        qCWarning(lcLoopback) << "cannot listen again on port" << _port << ':' << _tcp->errorString();
        return false;
    }
    return true;
}

bool LoopbackServer::isListening() const { return _tcp->isListening(); }

void LoopbackServer::sendBinary(const QByteArray& bytes) {
    for (auto& s : _sockets)
        if (s)
            s->sendBinaryMessage(bytes);
}

void LoopbackServer::sendText(const QString& text) {
    for (auto& s : _sockets)
        if (s)
            s->sendTextMessage(text);
}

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

void LoopbackServer::queuePollAnswer(PollAnswer answer) { _pollScript.push_back(std::move(answer)); }

void LoopbackServer::_later(std::chrono::milliseconds wait, QObject* guard, std::function<void()> fn,
                            bool realTime) {
    if (wait.count() <= 0) {
        QMetaObject::invokeMethod(guard, std::move(fn), Qt::QueuedConnection);
        return;
    }
    if (realTime && !_wallClock)
        _wallClock = std::make_unique<core::RealClock>();
    core::Clock& clock = realTime ? *_wallClock : core::Clock::I();
    const quint64 id = ++_timerCounter;
    _timers[id] = clock.singleShot(wait.count(), [this, id, guard = QPointer<QObject>(guard), fn = std::move(fn)] {
        _timers.erase(id); // already taken off the clock; only the handle goes
        if (guard)
            fn();
    });
}

QByteArray LoopbackServer::frame(const QByteArray& bytes) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

QByteArray LoopbackServer::frame(const Envelope& envelope) {
    return frame(QByteArray::fromStdString(envelope.SerializeAsString()));
}

std::vector<LoopbackServer::HttpRequest> LoopbackServer::httpRequestsTo(const QByteArray& pathPrefix) const {
    std::vector<HttpRequest> out;
    for (const auto& r : _httpRequests)
        if (r.path.startsWith(pathPrefix))
            out.push_back(r);
    return out;
}

int LoopbackServer::webSocketCount() const {
    int n = 0;
    for (const auto& s : _sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

int LoopbackServer::waitingPolls() const {
    int n = 0;
    for (const auto& [id, session] : _sessions)
        if (session.waitingPoll)
            ++n;
    return n;
}

QList<QByteArray> LoopbackServer::lpSessions() const {
    QList<QByteArray> out;
    for (const auto& [id, session] : _sessions)
        out.push_back(id);
    return out;
}

void LoopbackServer::clearLogs() {
    _received.clear();
    _httpRequests.clear();
}

} // namespace testsupport
