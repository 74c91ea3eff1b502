// What the development server does with hostile or broken input on its ports:
// a request it cannot frame, an oversized body or WebSocket message, a request
// from a web page elsewhere, a guessed session. Each is refused with a 4xx, and
// the next client is served as before.
#include "devserver/loopback_server.h"

#include "core/wire_limits.h"
#include "devserver/loopback_media.h"
#include "protocol/connection.h"

#include "support/run_task.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::LoopbackServer;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

QByteArray helloBytes(qsizetype clientNameSize = 8) {
    v1::Envelope e;
    e.set_request_id(1);
    e.mutable_hello()->set_protocol_version(1);
    e.mutable_hello()->set_client_name(std::string(size_t(clientNameSize), 'x'));
    return QByteArray::fromStdString(e.SerializeAsString());
}

// A hello of exactly `size` bytes.
QByteArray helloOfSize(qint64 size) {
    const qsizetype overhead = helloBytes(1 << 22).size() - (1 << 22);
    const QByteArray bytes = helloBytes(qsizetype(size) - overhead);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

QByteArray lpPost(const QByteArray& body) {
    return "POST /lp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

// The head of the answer to `request` on a connection of its own and, when asked,
// whether the server closed that connection afterwards. Empty when no answer came.
struct Answer {
    QByteArray head;
    bool closed = false;
    int status() const { return head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0; }
};

Answer exchange(const LoopbackServer& server, const QByteArray& request, bool awaitClose = false) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(10'000))
        return {};
    socket.write(request);
    QByteArray received;
    const bool answered = waitUntil([&] {
        received += socket.readAll();
        return received.contains("\r\n\r\n");
    }, std::chrono::seconds(10));
    if (!answered)
        return {};
    Answer answer{received.left(received.indexOf("\r\n\r\n"))};
    if (awaitClose) {
        answer.closed = waitUntil([&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, std::chrono::seconds(10));
    }
    return answer;
}

// The long-poll session an answer opened, empty when none.
QByteArray sessionOf(const Answer& answer) {
    for (const QByteArray& line : answer.head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("x-zuno-session:"))
            return trimmed.mid(trimmed.indexOf(':') + 1).trimmed();
    }
    return {};
}

// A fresh client is still served: a hello over long polling opens a session.
void expectStillServing(const LoopbackServer& server, const char* after) {
    const Answer hello = exchange(server, lpPost(helloBytes()));
    EXPECT_EQ(hello.status(), 200) << "after " << after;
    EXPECT_FALSE(sessionOf(hello).isEmpty()) << "after " << after;
}

QByteArray upgrade(const QByteArray& extraHeaders) {
    return "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

TEST(LoopbackServerHttp, ARequestItCannotFrameGetsA4xxAndTheConnectionCloses) {
    LoopbackServer server;
    const QByteArray head = "POST /lp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Row {
        const char* name;
        QByteArray request;
        int status;
    };
    const Row rows[] = {
        {"a length near the top of 64 bits", head + "Content-Length: 9223372036854775800\r\n\r\n", 413},
        {"a length beyond every integer", head + "Content-Length: 99999999999999999999999999\r\n\r\n", 413},
        {"one byte beyond the body cap",
         head + "Content-Length: " + QByteArray::number(core::kMaxServerMessageBytes + 1) + "\r\n\r\n", 413},
        {"a negative length", head + "Content-Length: -5\r\n\r\nhello", 400},
        {"a length that is no number", head + "Content-Length: many\r\n\r\n", 400},
        {"a number with more after it", head + "Content-Length: 5x\r\n\r\nhello", 400},
        {"a signed length", head + "Content-Length: +5\r\n\r\nhello", 400},
        {"an empty length", head + "Content-Length: \r\n\r\n", 400},
        {"two lengths that differ", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
        {"a chunked body", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"no path", "POST\r\n\r\n", 400},
        {"a head that never ends", "GET /" + QByteArray(128 * 1024, 'a'), 431},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Answer answer = exchange(server, row.request, true);
        EXPECT_EQ(answer.status(), row.status) << answer.head.left(200).toStdString();
        EXPECT_TRUE(answer.closed);
        expectStillServing(server, row.name);
    }
    // Nothing of the refused requests reached the handlers.
    for (const auto& request : server.received())
        EXPECT_TRUE(request.envelope.has_hello());
}

TEST(LoopbackServerHttp, ABodyAtTheCapIsTakenAndTheSameLengthTwiceIsOne) {
    LoopbackServer server;
    const QByteArray atCap = helloOfSize(core::kMaxServerMessageBytes);
    const Answer answer = exchange(server, lpPost(atCap));
    EXPECT_EQ(answer.status(), 200);
    ASSERT_FALSE(server.received().empty());
    EXPECT_EQ(server.received().back().raw.size(), core::kMaxServerMessageBytes);

    const QByteArray body = helloBytes();
    const QByteArray twice = "POST /lp HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) +
                             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(exchange(server, twice).status(), 200);
}

TEST(LoopbackServerHttp, WebSocketUpgradesComeOnlyFromNoPageOrALoopbackOne) {
    LoopbackServer server;
    struct Row {
        const char* origin; // null: no Origin header
        int status;
    };
    const Row rows[] = {
        {nullptr, 101},
        {"http://127.0.0.1:8765", 101},
        {"http://localhost:3000", 101},
        {"http://[::1]:9", 101},
        {"http://localhost", 101},
        {"https://evil.example", 403},
        {"http://evil.example", 403},
        {"http://127.0.0.1.evil.example:80", 403},
        {"http://localhost.evil.example", 403},
        {"http://localhost:3000@evil.example", 403},
        {"http://localhost:3000/page", 403},
        {"https://localhost:3000", 403},
        {"null", 403},
        {"", 403},
    };
    for (const Row& row : rows) {
        const QByteArray origin = row.origin ? "Origin: " + QByteArray(row.origin) + "\r\n" : QByteArray();
        SCOPED_TRACE(row.origin ? row.origin : "(no Origin)");
        const Answer answer = exchange(server, upgrade(origin), row.status != 101);
        EXPECT_EQ(answer.status(), row.status) << answer.head.left(200).toStdString();
        if (row.status != 101)
            EXPECT_TRUE(answer.closed);
    }
    // Two Origin headers, one of them foreign, are refused as well.
    EXPECT_EQ(exchange(server, upgrade("Origin: http://localhost:1\r\nOrigin: https://evil.example\r\n")).status(), 403);

    zuno::ZunoConnection connection(server.wsUrl());
    runTask(connection.connect());
    runTask(connection.heartbeat());
}

// A page elsewhere, or one whose own name was rebound to 127.0.0.1, reaches no route:
// long polling would give it the whole API, as the WebSocket would.
TEST(LoopbackServerHttp, EveryRouteServesOnlyThisMachinesPagesAndNames) {
    LoopbackServer server;
    server.setHttpRoute("/version.json", [](const LoopbackServer::HttpRequest&) {
        return LoopbackServer::HttpAnswer{.body = "{}"};
    });
    const QByteArray session = sessionOf(exchange(server, lpPost(helloBytes())));
    ASSERT_FALSE(session.isEmpty());
    const QByteArray hello = helloBytes();
    const auto request = [&](const char* route, const QByteArray& headers) -> QByteArray {
        const QByteArray name(route);
        if (name == "hello")
            return "POST /lp HTTP/1.1\r\n" + headers + "Content-Length: " + QByteArray::number(hello.size()) +
                   "\r\n\r\n" + hello;
        if (name == "poll")
            return "GET /lp/poll?wait=25 HTTP/1.1\r\n" + headers + "x-zuno-session: " + session + "\r\n\r\n";
        if (name == "close")
            return "POST /lp/close HTTP/1.1\r\n" + headers + "x-zuno-session: nobody\r\nContent-Length: 0\r\n\r\n";
        if (name == "route")
            return "GET /version.json HTTP/1.1\r\n" + headers + "\r\n";
        return "GET /ws HTTP/1.1\r\n" + headers +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n";
    };
    struct Row {
        const char* name;
        QByteArray headers;
        bool served;
    };
    const Row rows[] = {
        {"the client's own", "Host: 127.0.0.1:8765\r\n", true},
        {"no Host at all", "", true},
        {"localhost", "Host: localhost:8765\r\n", true},
        {"IPv6 loopback", "Host: [::1]:8765\r\n", true},
        {"a page of this machine", "Host: 127.0.0.1:8765\r\nOrigin: http://localhost:3000\r\n", true},
        {"a rebound name", "Host: evil.example:8765\r\n", false},
        {"a rebound name without a port", "Host: evil.example\r\n", false},
        {"a name that only starts like ours", "Host: 127.0.0.1.evil.example:8765\r\n", false},
        {"two Hosts, one foreign", "Host: 127.0.0.1:8765\r\nHost: evil.example\r\n", false},
        {"a page elsewhere", "Host: 127.0.0.1:8765\r\nOrigin: https://evil.example\r\n", false},
        {"an opaque page", "Host: 127.0.0.1:8765\r\nOrigin: null\r\n", false},
    };
    const struct {
        const char* name;
        int served;
    } routes[] = {{"hello", 200}, {"poll", 204}, {"close", 200}, {"route", 200}, {"upgrade", 101}};
    for (const Row& row : rows) {
        for (const auto& route : routes) {
            if (row.headers.isEmpty() && route.served == 101)
                continue; // the WebSocket handshake itself needs a Host
            SCOPED_TRACE(std::string(row.name) + " to " + route.name);
            const Answer answer = exchange(server, request(route.name, row.headers), !row.served);
            if (row.served) {
                EXPECT_EQ(answer.status(), route.served) << answer.head.left(200).toStdString();
            } else {
                EXPECT_EQ(answer.status(), 403) << answer.head.left(200).toStdString();
                EXPECT_TRUE(answer.closed);
            }
        }
    }
    // None of the refused hellos opened a session or reached a handler.
    EXPECT_EQ(server.received().size(), 1u + 5u);
}

// The media port answers this machine's names only, as the main one does.
TEST(LoopbackServerHttp, TheMediaPortServesOnlyThisMachinesNamesAndPages) {
    testsupport::LoopbackMediaStore media;
    const auto status = [&](const QByteArray& headers) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, media.port());
        if (!socket.waitForConnected(10'000))
            return 0;
        socket.write("GET /media/get/nothing?t=x HTTP/1.1\r\n" + headers + "\r\n");
        QByteArray received;
        waitUntil([&] {
            received += socket.readAll();
            return received.contains("\r\n\r\n");
        }, std::chrono::seconds(10));
        return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
    };
    EXPECT_EQ(status("Host: 127.0.0.1:1\r\n"), 404);
    EXPECT_EQ(status("Host: evil.example:1\r\n"), 403);
    EXPECT_EQ(status("Host: 127.0.0.1:1\r\nOrigin: https://evil.example\r\n"), 403);
}

// Holding a session id is acting as its user: ids are random, never a count to guess.
TEST(LoopbackServerHttp, LongPollSessionIdsAreRandomAndAGuessedOneIsNobody) {
    LoopbackServer server;
    static const QRegularExpression shape(QStringLiteral("^lp-[0-9a-f]{32}$"));
    std::set<QByteArray> seen;
    std::set<QByteArray> prefixes;
    for (int i = 0; i < 64; ++i) {
        const QByteArray id = sessionOf(exchange(server, lpPost(helloBytes())));
        EXPECT_TRUE(shape.match(QString::fromLatin1(id)).hasMatch()) << id.toStdString();
        seen.insert(id);
        prefixes.insert(id.left(8));
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_GT(prefixes.size(), 48u) << "no shared stem to count on";
    for (const QByteArray guess : {QByteArray("lp-session-1"), QByteArray("lp-session-64"), QByteArray("1")}) {
        const Answer poll = exchange(server, "GET /lp/poll HTTP/1.1\r\nHost: 127.0.0.1\r\nx-zuno-session: " + guess +
                                                 "\r\n\r\n");
        EXPECT_EQ(poll.status(), 404) << guess.toStdString();
    }
}

TEST(LoopbackServerHttp, AWebSocketMessageBeyondTheCapClosesThatSocketOnly) {
    LoopbackServer server;
    zuno::ZunoConnection bystander(server.wsUrl());
    runTask(bystander.connect());
    struct Row {
        const char* name;
        quint64 frameSize; // 0: the whole message in one frame
        qint64 messageSize;
        bool taken;
    };
    const Row rows[] = {
        {"at the cap, one frame", 0, core::kMaxServerMessageBytes, true},
        {"beyond it, one frame", 0, core::kMaxServerMessageBytes + 1, false},
        {"beyond it, in small frames", 64 * 1024, core::kMaxServerMessageBytes + 1, false},
        {"far beyond it, one frame", 0, 4 * core::kMaxServerMessageBytes, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearLogs();
        QWebSocket socket;
        bool ended = false;
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { ended = true; });
        socket.open(server.wsUrl());
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        const QByteArray message = helloOfSize(row.messageSize);
        socket.setOutgoingFrameSize(row.frameSize ? row.frameSize : quint64(message.size()));
        socket.sendBinaryMessage(message);
        if (row.taken) {
            ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
            EXPECT_EQ(server.received().back().raw.size(), row.messageSize);
            socket.close();
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        EXPECT_TRUE(server.received().empty());
    }
    // The other client and a new one are served as before.
    runTask(bystander.heartbeat());
    zuno::ZunoConnection next(server.wsUrl());
    runTask(next.connect());
    runTask(next.heartbeat());
}

} // namespace
