// The plain-HTTP side of LoopbackServer: request parsing, the routes, and long
// polling ("/lp", "/lp/poll", "/lp/close").
#include "devserver/loopback_server.h"

#include "devserver/loopback_http_framing.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace testsupport {

// Turns raw bytes on a TCP socket into requests and answers them one at a time per connection.
// _adopt registers a socket and starts its deadline; _onTcpData hands WebSocket upgrades on and
// cuts whole requests from the buffer, which _handleHttp routes. _respond closes the cycle: it
// clears `busy`, restarts the deadline and resumes parsing, so an ordinary request has to end
// there for its connection to serve another. Long-poll state lives in _sessions, apart from the
// connections, so a session outlasts the sockets that poll for it.
Q_DECLARE_LOGGING_CATEGORY(lcLoopback)

using zuno::v1::Envelope;

namespace {

// A refused connection's last bytes still drain this long before it is dropped.
constexpr qint64 kLingerMs = 2000;

// A status without an entry still gives a well-formed status line: 418 goes out as "HTTP/1.1 418
// Status".
QByteArray reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Admission comes before registration, so the newcomer is not counted among the connections its
// peer holds and cannot be picked as the stalest one.
void LoopbackServer::_adopt(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const QHostAddress peer = socket->peerAddress();
    if (!_admit(peer)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Answers go out whole at once, never held for the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Never more than one request's worth waits unread; the rest stays with TCP.
    socket->setReadBufferSize(http_framing::kMaxRequestBytes);
    // The map owns each HttpConn through a pointer, so this reference stays valid while other
    // connections come and go, until this socket's entry is erased.
    HttpConn& conn = *_httpConns.emplace(socket, std::make_unique<HttpConn>()).first->second;
    conn.peer = peer;
    conn.deadline = std::make_unique<QTimer>();
    conn.deadline->setSingleShot(true);
    QObject::connect(conn.deadline.get(), &QTimer::timeout, this, [this, socket] { _onDeadline(socket); });
    _armDeadline(conn);
    // The pointer serves only as a key here and is not dereferenced, since the socket is already
    // being destroyed. Erasing is a no-op when an upgrade or a drop has removed the entry before.
    QObject::connect(socket, &QObject::destroyed, this, [this, socket] { _httpConns.erase(socket); });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onTcpData(socket); });
}

// Connections are counted by address alone, without the port. With the limit at 128 and 128 held,
// one free connection is dropped and the newcomer becomes the 128th; if all 128 are busy, the
// newcomer is turned away.
bool LoopbackServer::_admit(const QHostAddress& peer) {
    int held = 0;
    for (const auto& [socket, conn] : _httpConns)
        held += conn->peer == peer ? 1 : 0;
    if (held < _maxConnectionsPerPeer)
        return true;
    // Each waiting for an answer (long polls): the newcomer waits for the peer to close one.
    if (!_dropStalest(peer)) {
        qCInfo(lcLoopback) << "turned a connection away: its peer holds" << held << "already";
        return false;
    }
    return true;
}

// Busy connections are passed over, which covers waiting polls and also refused connections still
// draining. Returns false when that leaves no candidate.
bool LoopbackServer::_dropStalest(const QHostAddress& peer) {
    auto stalest = _httpConns.end();
    for (auto it = _httpConns.begin(); it != _httpConns.end(); ++it) {
        const HttpConn& conn = *it->second;
        if (conn.busy || (!peer.isNull() && conn.peer != peer))
            continue;
        // freeSince is a running number, not a time: of connections freed as 5, 9 and 12, the one
        // with 5 goes.
        if (stalest == _httpConns.end() || conn.freeSince < stalest->second->freeSince)
            stalest = it;
    }
    if (stalest == _httpConns.end())
        return false;
    qCInfo(lcLoopback) << "dropped the connection that waited longest for a request, to make room";
    QTcpSocket* socket = stalest->first;
    _httpConns.erase(stalest); // counted no more, whenever the socket itself goes
    socket->abort();
    return true;
}

// Runs on accept and after an answer, but not when bytes arrive, so a client sending its request
// one byte at a time gains no extra time.
void LoopbackServer::_armDeadline(HttpConn& conn) {
    conn.freeSince = ++_freeCounter;
    conn.deadline->start(int(_requestTimeout.count()));
}

// A connection that owes an answer is left alone however long the answer takes. A refused one is
// marked busy too, yet it must still end here, hence the second flag.
void LoopbackServer::_onDeadline(QTcpSocket* socket) {
    auto it = _httpConns.find(socket);
    if (it == _httpConns.end() || (it->second->busy && !it->second->refused))
        return;
    qCInfo(lcLoopback) << "dropped a connection that sent no whole request in time";
    it->second->deadline.release()->deleteLater(); // it is the one calling
    _httpConns.erase(it);
    socket->abort();
}

void LoopbackServer::_onTcpData(QTcpSocket* socket) {
    auto found = _httpConns.find(socket);
    if (found == _httpConns.end())
        return; // upgraded, refused or dropped
    HttpConn* conn = found->second.get();
    if (!conn->framing) {
        // Peeking leaves the bytes in the socket, because the WebSocket server has to read the
        // handshake itself. The 4 extra bytes make room for the blank line after a head of exactly
        // kMaxHeadBytes.
        const QByteArray head = socket->peek(http_framing::kMaxHeadBytes + 4);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() >= http_framing::kMaxHeadBytes + 4)
                _refuse(socket, 431);
            return;
        }
        if (head.left(end).toLower().contains("upgrade: websocket")) {
            // A web page may point a WebSocket anywhere; only pages of this machine reach us.
            if (!http_framing::fromThisMachine(head.left(end))) {
                _refuse(socket, 403);
                return;
            }
            // The entry goes before the handover, and its deadline timer with it; otherwise the
            // timer would later abort a live WebSocket. `conn` dangles from here on.
            _httpConns.erase(found); // the WebSocket's own handshake timeout holds from here
            QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            socket->setReadBufferSize(0); // the WebSocket's own caps hold from here
            _ws->handleConnection(socket);
            return;
        }
        // Decided once per connection: later requests on it skip the upgrade check and go straight
        // to the parser.
        conn->framing = true;
    }
    // Several requests may already be buffered. If the first is answered at once, _respond clears
    // `busy` and the loop takes the next; if its answer is delayed, the loop stops and the rest
    // waits in order.
    while (!conn->busy) {
        if (const qint64 room = http_framing::kMaxRequestBytes - conn->buffer.size(); room > 0)
            conn->buffer += socket->read(room);
        // Every route answers only this machine's pages, as the WebSocket does: a page
        // elsewhere could otherwise sign in and read chats through long polling.
        if (const qsizetype headEnd = conn->buffer.indexOf("\r\n\r\n");
            headEnd >= 0 && !http_framing::fromThisMachine(conn->buffer.left(headEnd))) {
            _refuse(socket, 403);
            return;
        }
        http_framing::Taken taken = http_framing::takeRequest(conn->buffer);
        if (taken.refusal) {
            _refuse(socket, taken.refusal);
            return;
        }
        // The request is still incomplete: what has come so far stays buffered and the deadline
        // keeps running until the next readyRead.
        if (!taken.request)
            return;
        // Must be set before the handler runs, since _respond may clear it within that call. Set
        // afterwards, it would mark an answered connection as busy and nothing more would be read
        // from it.
        conn->busy = true;
        conn->deadline->stop();
        _handleHttp(socket, std::move(*taken.request));
    }
}

// Writes its own answer instead of using _respond, which would clear `busy` and let parsing go on.
void LoopbackServer::_refuse(QTcpSocket* socket, int status) {
    qCInfo(lcLoopback) << "refused a request with" << status;
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (auto it = _httpConns.find(socket); it != _httpConns.end()) {
        it->second->busy = true; // nothing more is parsed on it
        it->second->refused = true; // and its deadline still ends it, should it never close
        it->second->buffer.clear();
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    // Closing with unread bytes would reset the connection and could take the answer
    // with it: what the client still sends is read and dropped until it closes too.
    socket->readAll();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
#ifdef Q_OS_UNIX
    // Half-closes: the client sees the end of the answer while this side can still read. This is
    // done only once Qt's write buffer is empty, as bytes still in it could not be sent after the
    // shutdown; otherwise disconnectFromHost() below writes them out first.
    if (socket->bytesToWrite() == 0 && ::shutdown(int(socket->socketDescriptor()), SHUT_WR) == 0) {
        // The linger is app time, so on a manual clock that stands still it does not fire; the
        // connection's real-time deadline covers that case.
        _later(std::chrono::milliseconds(kLingerMs), socket, [socket] { socket->abort(); });
        return;
    }
#endif
    socket->disconnectFromHost();
}

// Delayed answers may come after the client has left, so a null or no longer connected socket is
// simply ignored.
void LoopbackServer::_respond(QTcpSocket* socket, int status, const QByteArray& body,
                              const QMap<QByteArray, QByteArray>& headers, bool closeDelimited) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    // A 204 has no body by definition, so neither a length nor the given `body` is sent with it.
    if (status != 204 && !closeDelimited)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!headers.contains("Content-Type"))
        out += "Content-Type: application/x-protobuf\r\n";
    out += closeDelimited ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (auto it = headers.begin(); it != headers.end(); ++it)
        out += it.key() + ": " + it.value() + "\r\n";
    out += "\r\n";
    if (status != 204)
        out += body;
    socket->write(out);
    if (closeDelimited) {
        // `busy` stays set on this path, so further requests on the closing connection are not
        // parsed.
        socket->disconnectFromHost(); // after what is written
        return;
    }
    if (auto it = _httpConns.find(socket); it != _httpConns.end()) {
        it->second->busy = false;
        _armDeadline(*it->second);
        // Bytes already received may raise no new readyRead, so parsing has to be restarted by
        // hand. The call is queued because _respond often runs inside _onTcpData's own loop and
        // would otherwise re-enter it.
        if (!it->second->buffer.isEmpty() || socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, [this, socket] { _onTcpData(socket); }, Qt::QueuedConnection);
    }
}

void LoopbackServer::_handleHttp(QTcpSocket* socket, HttpRequest request) {
    _logInto(_httpRequests, request);
    Q_EMIT httpRequestReceived(request);
    // Routing ignores the query: "/lp/poll?wait=25" is matched as "/lp/poll". The log and the
    // handlers keep the full path.
    const QByteArray path = request.path.left(request.path.indexOf('?') < 0 ? request.path.size()
                                                                             : request.path.indexOf('?'));
    if (request.method == "POST" && path == "/lp") {
        _handleLpPost(socket, request);
    } else if (request.method == "GET" && path == "/lp/poll") {
        _handlePoll(socket, request);
    } else if (request.method == "POST" && path == "/lp/close") {
        // An unknown or already closed session is no error here; the client gets its 200 either
        // way.
        _closeLpSession(request.header("x-zuno-session"));
        _respond(socket, 200, {});
    } else if (const HttpRoute* route = _routeFor(path)) {
        // The route runs now even when its answer is delayed; only the sending waits.
        const HttpAnswer answer = (*route)(request);
        auto send = [this, socket = QPointer<QTcpSocket>(socket), answer] {
            _respond(socket, answer.status, answer.body, answer.headers, answer.closeDelimited);
        };
        if (answer.delay.count() > 0)
            _later(answer.delay, socket, send);
        else
            send();
    } else {
        _respond(socket, 404, {});
    }
}

// Setting the same prefix again replaces its route.
void LoopbackServer::setHttpRoute(QByteArray pathPrefix, HttpRoute route) { _routes[pathPrefix] = std::move(route); }

// For "/qr/a" with routes "/" and "/qr/", the lengths are 1 and 4, so "/qr/" wins. The result
// points into _routes and is null when no prefix matches.
const LoopbackServer::HttpRoute* LoopbackServer::_routeFor(const QByteArray& path) const {
    const HttpRoute* best = nullptr;
    // Starting below zero lets an empty prefix, of length 0, match as a catch-all.
    qsizetype bestLength = -1;
    for (const auto& [prefix, route] : _routes) {
        if (path.startsWith(prefix) && prefix.size() > bestLength) {
            best = &route;
            bestLength = prefix.size();
        }
    }
    return best;
}

// The handler is asked once, on arrival; `answer` then carries its reply by value, so a delayed
// answer does not depend on `request` or on handlers changed meanwhile.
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
    _logInto(_received, request);
    Q_EMIT requestReceived(request);
    const Reply reply = _decide(request);
    const quint64 requestId = request.envelope.request_id();

    auto answer = [this, socket = QPointer<QTcpSocket>(socket), reply, helloSession, requestId] {
        if (!socket)
            return;
        switch (reply.kind) {
        // Without _respond the connection stays busy with its deadline stopped: it is held open,
        // and no later request on it is read, until the client gives up or the server drops it.
        case Reply::Kind::silence:
            return;
        case Reply::Kind::closeSocket:
        case Reply::Kind::drop:
            socket->abort();
            return;
        // Returns before the session is opened, so a hello answered with a bare status leaves no
        // session behind.
        case Reply::Kind::httpStatus:
            _respond(socket, reply.status, reply.bytes, reply.httpHeaders);
            return;
        case Reply::Kind::raw:
        case Reply::Kind::envelope:
            break;
        }
        QByteArray session = reply.lpSession.value_or(helloSession);
        QMap<QByteArray, QByteArray> headers;
        if (!session.isEmpty()) {
            // An id that already exists keeps its queue and its waiting poll; only a new one gets
            // an empty session.
            _sessions.try_emplace(session);
            headers.insert("x-zuno-session", session);
        }
        if (reply.kind == Reply::Kind::raw) {
            _respond(socket, 200, reply.bytes, headers);
            return;
        }
        Envelope out = reply.envelope;
        // The handler's envelope need not carry an id: the request's own is put in, overwriting
        // whatever was there.
        out.set_request_id(requestId);
        _respond(socket, 200, QByteArray::fromStdString(out.SerializeAsString()), headers);
    };
    if (reply.delay.count() > 0)
        _later(reply.delay, socket, answer);
    else
        answer();
}

// Scripted answers come first and skip the session lookup, so even a poll with an unknown session
// id uses one up.
void LoopbackServer::_handlePoll(QTcpSocket* socket, const HttpRequest& http) {
    if (!_pollScript.empty()) {
        PollAnswer scripted = _pollScript.front();
        _pollScript.pop_front();
        _later(scripted.delay, socket, [this, socket = QPointer<QTcpSocket>(socket), scripted] {
            _respond(socket, scripted.status, scripted.body, scripted.headers);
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
    // A session has one waiting poll at most. When a second arrives on another connection, the
    // first is released with 204 so its client is not left hanging.
    if (session.waitingPoll && session.waitingPoll != socket)
        _respond(session.waitingPoll, 204, {});
    session.waitingPoll = socket;
    session.idle.reset();
    if (!session.queued.empty()) {
        // Envelopes queued between polls go out at once, without the idle wait.
        _answerPoll(id);
        return;
    }
    // The session's handle: a later poll, an answer or the session's end cancels it.
    session.idle = core::Clock::I().singleShot(_pollIdleWait.count(), [this, id, socket = QPointer<QTcpSocket>(socket)] {
        // Everything is looked up again, as the session or the socket may be gone by now, or
        // another poll may have taken the place.
        auto it = _sessions.find(id);
        if (it == _sessions.end() || !socket || it->second.waitingPoll != socket)
            return;
        // Cleared before answering, so that a later push is queued for the next poll instead of
        // being sent to one already answered.
        it->second.waitingPoll = nullptr;
        _respond(socket, 204, {});
    });
}

// Sends the whole queue as one batch. With no poll waiting it returns early and the queue is kept
// for the next one.
void LoopbackServer::_answerPoll(const QByteArray& sessionId) {
    auto it = _sessions.find(sessionId);
    if (it == _sessions.end() || !it->second.waitingPoll)
        return;
    LpSession& session = it->second;
    QByteArray body;
    for (const QByteArray& bytes : session.queued)
        body += frame(bytes);
    session.queued.clear();
    // The session is detached from the poll before the answer is written, so the same request
    // cannot be answered twice.
    QPointer<QTcpSocket> socket = std::exchange(session.waitingPoll, nullptr);
    session.idle.reset();
    _respond(socket, 200, body);
}

// `id` is still used after the erase, so callers must not pass a reference to the map's own key.
void LoopbackServer::_closeLpSession(const QByteArray& id) {
    auto it = _sessions.find(id);
    if (it == _sessions.end())
        return;
    // The poll is answered while the session still exists; erasing it then drops the queue and the
    // idle timer with it.
    if (it->second.waitingPoll)
        _respond(it->second.waitingPoll, 204, {});
    _sessions.erase(it);
    // Emitted last, so receivers already find the session gone. An unknown id emits nothing.
    Q_EMIT connectionClosed(id);
}

void LoopbackServer::queuePollAnswer(PollAnswer answer) { _pollScript.push_back(std::move(answer)); }

// A payload of 300 bytes becomes 2C 01 00 00 and then the payload, 304 bytes in all. Frames simply
// follow one another in a batch, and the length tells where the next begins.
QByteArray LoopbackServer::frame(const QByteArray& bytes) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

QByteArray LoopbackServer::frame(const Envelope& envelope) {
    return frame(QByteArray::fromStdString(envelope.SerializeAsString()));
}

// Compares with the logged path including its query, so "/lp/poll" finds "/lp/poll?wait=25", and
// "/lp" finds posts, polls and closes alike. The results are copies and outlive clearing the log.
std::vector<LoopbackServer::HttpRequest> LoopbackServer::httpRequestsTo(const QByteArray& pathPrefix) const {
    std::vector<HttpRequest> out;
    for (const auto& r : _httpRequests)
        if (r.path.startsWith(pathPrefix))
            out.push_back(r);
    return out;
}

// waitingPoll turns null when its socket is destroyed, so a poll whose client has left stops
// counting then.
int LoopbackServer::waitingPolls() const {
    int n = 0;
    for (const auto& [id, session] : _sessions)
        if (session.waitingPoll)
            ++n;
    return n;
}

// The ids come in byte order, as the map sorts them, not in the order the sessions were opened.
QList<QByteArray> LoopbackServer::lpSessions() const {
    QList<QByteArray> out;
    for (const auto& [id, session] : _sessions)
        out.push_back(id);
    return out;
}

} // namespace testsupport
