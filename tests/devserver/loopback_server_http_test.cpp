// What the development server does with hostile or broken input on its one
// port: a request it cannot frame, an oversized body or WebSocket message, an
// upgrade from a web page. Each is refused with a 4xx, and the next client is
// served as before.
#include "devserver/loopback_server.h"

#include "core/wire_limits.h"
#include "protocol/connection.h"

#include "support/run_task.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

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

// A fresh client is still served: a hello over long polling opens a session.
void expectStillServing(const LoopbackServer& server, const char* after) {
    const Answer hello = exchange(server, lpPost(helloBytes()));
    EXPECT_EQ(hello.status(), 200) << "after " << after;
    EXPECT_TRUE(hello.head.toLower().contains("x-zuno-session: lp-session-")) << "after " << after;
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
