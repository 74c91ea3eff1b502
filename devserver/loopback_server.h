#pragma once

// A Zuno server on 127.0.0.1 for tests and local runs: real envelopes over a
// real WebSocket ("/ws") and real HTTP long polling ("/lp", "/lp/poll",
// "/lp/close"), both on one port, so ZunoConnection::lpUrlFor(wsUrl()) works.
//
// Scripting:
//   LoopbackServer server;                       // listens at once on a free port
//   ZunoConnection conn(server.wsUrl());         // or (server.wsUrl(), true) for long polling
//   server.setHandler(v1::Envelope::kSync, [](const LoopbackServer::Request& r) {
//       v1::Envelope e; e.mutable_update_batch();
//       return Reply::with(e).delayed(50ms);      // the server copies the request id
//   });
//   server.setFallbackHandler(...);              // every request without its own handler
//   Reply::error(code, text), Reply::silence(), Reply::closeSocket(1001), Reply::drop(),
//   Reply::httpStatus(503), Reply::raw(bytes), Reply::ok().withSession("s2"),
//   Reply::redirect(307, otherServer.lpBase())
//   server.push(envelope);                       // every client: a frame, or the next poll's batch
//   server.sendBinary(bytes) / sendText(text);   // raw messages to every WebSocket client
//   server.sendBinaryFrame(bytes)                // a message in one frame, however large
//   server.queuePollAnswer({200, rawBody});      // the next poll gets exactly this
//   server.setHttpRoute("/qr/", handler);         // other plain HTTP paths (see loopback_qr.h)
//   server.received(), server.httpRequests()     // what came in, in order (the last kLogLimit)
//   server.pushTo(request.connection, envelope)  // one client only (see Request::connection)
//   server.stopListening() / resumeListening()   // refuse new clients and drop the open ones; same port after
//
// A stateful service (accounts, chats, sync) rides on top: see loopback_service.h.
//
// Defaults: hello → an empty HelloAck (over long polling its answer carries a
// fresh "x-zuno-session"), any other request → ok; a poll with nothing queued
// waits pollIdleWait (200 ms) and answers 204. "/echo" is a raw WebSocket echo
// (benchmarks compare against it).
//
// Bounded as the client is: a request head of 64 KiB, a long-poll body and a
// WebSocket message of core::kMaxServerMessageBytes. Every request, an upgrade as
// well, names this machine as its Host and comes without an Origin or from a page
// on this machine. Anything else gets a 4xx (or a close with 1009) and only that
// connection ends. Long-poll session ids are 128 random bits.
//
// A connection owes its next whole request within requestTimeout (30 s) of the
// last answer, or it ends; one peer holds at most maxConnectionsPerPeer (128)
// plain-HTTP connections, a newcomer taking the place of the one idle longest;
// out of descriptors, accepting pauses a moment instead of spinning. These are
// real time, as the WebSocket handshake's own timeout: a test that moves the
// manual clock by hours keeps its connections.
//
// Every wait of the server (reply and answer delays, the idle poll) is app time,
// core::Clock, as the client's own timers are: on the manual clock a test moves
// both sides with one advance().

#include "core/clock.h"

#include "zuno/v1/envelope.pb.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTimer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace testsupport {

class PausingAccept;

// What the server does with one request.
struct Reply {
    enum class Kind {
        envelope,    // the envelope, with the request's id
        silence,     // no answer at all
        closeSocket, // WebSocket: close frame with `closeCode`; long poll: like drop
        drop,        // abort the TCP connection, no close frame, no HTTP answer
        httpStatus,  // long poll only: this status and `httpHeaders` (WebSocket: like silence)
        raw,         // these bytes as they are: a binary frame, or the POST's 200 body
    };

    Kind kind = Kind::envelope;
    zuno::v1::Envelope envelope;
    int closeCode = 1000;
    QString closeReason;
    int status = 200;
    QByteArray bytes;
    std::chrono::milliseconds delay{0};
    // Long poll: nullopt → the default (a fresh session for hello, none otherwise);
    // an empty value → no header; anything else → that header, and the session is opened.
    std::optional<QByteArray> lpSession;
    QMap<QByteArray, QByteArray> httpHeaders; // httpStatus only

    static Reply with(zuno::v1::Envelope envelope);
    static Reply ok();
    static Reply helloAck(zuno::v1::HelloAck ack = {});
    static Reply error(zuno::v1::ErrorCode code, const QString& message);
    static Reply silence();
    static Reply closeSocket(int code, const QString& reason = {});
    static Reply drop();
    static Reply httpStatus(int status, QByteArray body = {});
    static Reply raw(QByteArray bytes);
    // Long poll only: a 3xx pointing at `location`.
    static Reply redirect(int status, const QUrl& location);

    // Answers `wait` of app time later; on the manual clock, once the test has advanced that far.
    Reply& delayed(std::chrono::milliseconds wait) { delay = wait; return *this; }
    Reply& withSession(QByteArray id) { lpSession = std::move(id); return *this; }
};

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    enum class Transport { webSocket, longPoll };

    struct Request {
        zuno::v1::Envelope envelope;
        QByteArray raw;
        Transport transport = Transport::webSocket;
        QByteArray lpSession; // the request's "x-zuno-session", long poll only
        // Which client sent it: "ws-N" for a WebSocket; over long polling the session id,
        // for a hello the id its answer opens (unless the reply names another).
        QByteArray connection;
    };
    using Handler = std::function<Reply(const Request&)>;

    struct HttpRequest {
        QByteArray method;
        QByteArray path;                   // with the query, e.g. "/lp/poll?wait=25"
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    // An answer of an HTTP route (setHttpRoute).
    struct HttpAnswer {
        int status = 200;
        QByteArray body = {};
        QMap<QByteArray, QByteArray> headers = {}; // a "Content-Type" here replaces the default
        std::chrono::milliseconds delay = std::chrono::milliseconds(0);
        // No Content-Length: the body ends where the server closes the connection, so
        // the client learns its size only while reading.
        bool closeDelimited = false;
    };
    using HttpRoute = std::function<HttpAnswer(const HttpRequest&)>;

    struct PollAnswer {
        int status = 200;
        QByteArray body = {};
        std::chrono::milliseconds delay = std::chrono::milliseconds(0);
        QMap<QByteArray, QByteArray> headers = {};
    };

    // Port 0: any free port. Throws std::runtime_error when the port cannot be had.
    explicit LoopbackServer(QObject* parent = nullptr, quint16 port = 0);
    ~LoopbackServer() override;

    quint16 port() const;
    QUrl wsUrl() const;   // ws://127.0.0.1:P/ws
    QUrl lpBase() const;  // http://127.0.0.1:P/lp
    QUrl echoUrl() const; // ws://127.0.0.1:P/echo

    void setHandler(zuno::v1::Envelope::BodyCase body, Handler handler);
    void setFallbackHandler(Handler handler);
    void resetHandlers(); // back to the defaults

    // To every connected client: a frame per WebSocket, queued per long-poll session.
    void push(const zuno::v1::Envelope& envelope);
    // To one client, by Request::connection; false when it is gone.
    bool pushTo(const QByteArray& connection, const zuno::v1::Envelope& envelope);
    void sendBinary(const QByteArray& bytes); // split into frames of Qt's usual size
    void sendBinaryFrame(const QByteArray& bytes); // one frame, however large
    void sendText(const QString& text);
    void closeWebSockets(int code, const QString& reason = {});
    void dropWebSockets();

    // The next poll (of any session) is answered with this instead of the queue.
    void queuePollAnswer(PollAnswer answer);
    // Plain HTTP requests outside "/lp" whose path starts with `pathPrefix` go to
    // `route` (the longest matching prefix wins); others answer 404.
    void setHttpRoute(QByteArray pathPrefix, HttpRoute route);
    void setPollIdleWait(std::chrono::milliseconds wait) { _pollIdleWait = wait; }
    // A connection that owes no answer gets this long (real time, as the WebSocket's
    // handshake) for its next whole request, then it ends: a stalled or idle request
    // holds no descriptor for ever. 30 s by default.
    void setRequestTimeout(std::chrono::milliseconds timeout) { _requestTimeout = timeout; }
    // Plain-HTTP connections one peer may hold; at the limit a newcomer takes the place
    // of that peer's connection free the longest. 128 by default.
    void setMaxConnectionsPerPeer(int max) { _maxConnectionsPerPeer = max; }

    // The frames of a poll batch: 32-bit little-endian length, then the bytes.
    static QByteArray frame(const QByteArray& bytes);
    static QByteArray frame(const zuno::v1::Envelope& envelope);

    // A long run (the development server, a benchmark) keeps only the newest.
    static constexpr size_t kLogLimit = 10'000;
    const std::deque<Request>& received() const { return _received; }
    const std::deque<HttpRequest>& httpRequests() const { return _httpRequests; }
    std::vector<HttpRequest> httpRequestsTo(const QByteArray& pathPrefix) const;
    int webSocketCount() const;
    int httpConnectionCount() const { return int(_httpConns.size()); } // open plain-HTTP connections
    int waitingPolls() const;
    QList<QByteArray> lpSessions() const;
    void clearLogs();

    // Closes the listening port (new clients are refused) and drops every open
    // WebSocket, HTTP connection and long-poll session; resumeListening() takes the same port again.
    void stopListening();
    bool resumeListening();
    bool isListening() const;

Q_SIGNALS:
    void requestReceived(const testsupport::LoopbackServer::Request& request);
    void httpRequestReceived(const testsupport::LoopbackServer::HttpRequest& request);
    // A client of Request::connection is gone: its WebSocket ended, or its long-poll session closed.
    void connectionClosed(const QByteArray& connection);

private:
    // Rides on each plain-HTTP socket: the bytes not parsed yet, and whether an
    // answer is still owed (requests on one connection are answered in order).
    // Every plain-HTTP connection is one from its accept until it upgrades or ends.
    struct HttpConn {
        QByteArray buffer;
        bool busy = false;
        bool framing = false; // its first head said plain HTTP, not an upgrade
        bool refused = false;
        QHostAddress peer;
        // Ends the connection when no whole request came in time while no answer is owed.
        std::unique_ptr<QTimer> deadline;
        quint64 freeSince = 0; // order in which connections last became free (owed nothing)
    };
    struct LpSession {
        std::deque<QByteArray> queued; // serialised envelopes
        QPointer<QTcpSocket> waitingPoll;
        core::TimerHandle idle; // the waiting poll's 204; cancelled once it is answered otherwise
    };

    // Whether a new connection of `peer` fits, making room when it can.
    bool _admit(const QHostAddress& peer);
    void _armDeadline(HttpConn& conn);
    void _onDeadline(QTcpSocket* socket);
    void _adopt(QTcpSocket* socket);
    // The connection free the longest (of `peer`, or of anyone when null); dropped at once.
    bool _dropStalest(const QHostAddress& peer);
    void _onTcpData(QTcpSocket* socket);
    // A 4xx for what cannot be served, then the connection ends.
    void _refuse(QTcpSocket* socket, int status);
    void _onWebSocket();
    void _onWsFrame(QWebSocket* socket, const QByteArray& bytes);
    void _handleHttp(QTcpSocket* socket, HttpRequest request);
    void _handleLpPost(QTcpSocket* socket, const HttpRequest& request);
    void _handlePoll(QTcpSocket* socket, const HttpRequest& request);
    void _answerPoll(const QByteArray& sessionId);
    void _respond(QTcpSocket* socket, int status, const QByteArray& body,
                  const QMap<QByteArray, QByteArray>& headers = {}, bool closeDelimited = false);
    Reply _decide(const Request& request) const;
    const HttpRoute* _routeFor(const QByteArray& path) const;
    QByteArray _newSessionId();

    void _closeLpSession(const QByteArray& id);
    // Runs `fn` after `wait` of app time, unless `guard` is gone by then; no wait is a queued call.
    void _later(std::chrono::milliseconds wait, QObject* guard, std::function<void()> fn);

    QTcpServer* _tcp = nullptr;
    std::unique_ptr<PausingAccept> _accept;
    quint16 _port = 0;
    QWebSocketServer* _ws = nullptr;
    std::vector<QPointer<QWebSocket>> _sockets;
    std::vector<QPointer<QWebSocket>> _echoSockets;
    std::map<QTcpSocket*, std::unique_ptr<HttpConn>> _httpConns;
    std::map<QByteArray, LpSession> _sessions;
    std::map<zuno::v1::Envelope::BodyCase, Handler> _handlers;
    Handler _fallback;
    std::deque<PollAnswer> _pollScript;
    std::map<QByteArray, HttpRoute> _routes;
    std::chrono::milliseconds _pollIdleWait{200};
    std::chrono::milliseconds _requestTimeout{30'000};
    int _maxConnectionsPerPeer = 128;
    quint64 _freeCounter = 0;
    template <typename T>
    static void _logInto(std::deque<T>& log, const T& entry) {
        if (log.size() >= kLogLimit)
            log.pop_front();
        log.push_back(entry);
    }

    std::deque<Request> _received;
    std::deque<HttpRequest> _httpRequests;
    int _wsCounter = 0;
    std::map<QByteArray, QPointer<QWebSocket>> _wsByConnection;
    std::map<quint64, core::TimerHandle> _timers; // delayed answers; dropped (cancelled) with the server
    quint64 _timerCounter = 0;
};

} // namespace testsupport
