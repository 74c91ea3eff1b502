// What the development server holds for clients that never finish: a request
// that stalls, a connection that stays idle, one peer opening connection after
// connection, a process out of descriptors. Each is bounded, and the next
// client is served.
#include "devserver/loopback_server.h"

#include "support/run_task.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

QByteArray helloRequest() {
    v1::Envelope e;
    e.set_request_id(1);
    e.mutable_hello()->set_protocol_version(1);
    const QByteArray body = QByteArray::fromStdString(e.SerializeAsString());
    return "POST /lp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

const QByteArray kStalledHead = "POST /lp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Len";

std::unique_ptr<QTcpSocket> connected(const LoopbackServer& server, const QByteArray& send = {}) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server.port());
    EXPECT_TRUE(socket->waitForConnected(10'000));
    if (!send.isEmpty())
        socket->write(send);
    return socket;
}

bool closedByServer(QTcpSocket& socket) {
    socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Everything the socket received until `pred` holds on it, or 30 s passed.
QByteArray receivedUntil(QTcpSocket& socket, const std::function<bool(const QByteArray&)>& pred) {
    QByteArray received;
    waitUntil([&] {
        received += socket.readAll();
        return pred(received);
    });
    return received;
}

// A fresh client on a connection of its own is answered.
bool serves(const LoopbackServer& server) {
    auto client = connected(server, helloRequest());
    return receivedUntil(*client, [](const QByteArray& r) { return r.contains("\r\n\r\n"); }).startsWith("HTTP/1.1 200");
}

TEST(LoopbackServerLimits, ARequestThatNeverEndsOrNeverComesIsDroppedButAWaitingPollIsNot) {
    LoopbackServer server;
    server.setRequestTimeout(300ms);
    server.setPollIdleWait(1500ms);
    auto stalled = connected(server, kStalledHead);
    auto silent = connected(server);
    auto idle = connected(server, helloRequest());
    const QByteArray hello = receivedUntil(*idle, [](const QByteArray& r) { return r.contains("\r\n\r\n"); });
    ASSERT_TRUE(hello.startsWith("HTTP/1.1 200"));
    const qsizetype at = hello.toLower().indexOf("x-zuno-session: ") + 16;
    const QByteArray session = hello.mid(at, hello.indexOf('\r', at) - at);
    // A poll owed an answer outlives the timeout and gets its answer before it ends.
    auto poll = connected(server, "GET /lp/poll HTTP/1.1\r\nHost: 127.0.0.1\r\nx-zuno-session: " + session + "\r\n\r\n");

    EXPECT_TRUE(waitUntil([&] { return closedByServer(*stalled); }, 20s)) << "a head that never ends";
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*silent); }, 20s)) << "a connection that never speaks";
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*idle); }, 20s)) << "a keep-alive that stays idle";
    const QByteArray answer = receivedUntil(*poll, [](const QByteArray& r) { return r.contains("\r\n\r\n"); });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 204")) << answer.left(100).toStdString();
    EXPECT_TRUE(waitUntil([&] { return server.httpConnectionCount() <= 1; }, 20s));
    EXPECT_TRUE(serves(server));
}

TEST(LoopbackServerLimits, APeerAtItsLimitLosesItsLongestIdleConnectionNotTheService) {
    LoopbackServer server;
    server.setMaxConnectionsPerPeer(8);
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 8; ++i)
        stalled.push_back(connected(server, kStalledHead));
    ASSERT_TRUE(waitUntil([&] { return server.httpConnectionCount() == 8; }));
    for (int i = 0; i < 24; ++i)
        stalled.push_back(connected(server, kStalledHead));
    // The first ones stalled longest and made room; the peer never holds more than its limit.
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*stalled[0]) && closedByServer(*stalled[15]); }));
    EXPECT_TRUE(serves(server));
    EXPECT_LE(server.httpConnectionCount(), 8);
    EXPECT_EQ(stalled.back()->state(), QAbstractSocket::ConnectedState) << "the newest keep their place";
}

TEST(LoopbackServerLimits, OutOfDescriptorsTheServerMakesRoomAndServesTheNextClient) {
    LoopbackServer server;
    server.setRequestTimeout(10min); // only the full table may make room here
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 6; ++i)
        stalled.push_back(connected(server, kStalledHead));
    ASSERT_TRUE(waitUntil([&] { return server.httpConnectionCount() == 6; }));
    // Room for the next client's own socket and nothing more: the server's accept of it fails.
    int firstFree = 0;
    while (fcntl(firstFree, F_GETFD) != -1)
        ++firstFree;
    rlimit tight = before;
    tight.rlim_cur = rlim_t(firstFree + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &before); });

    auto next = connected(server, helloRequest());
    QByteArray answer;
    waitUntil([&] {
        answer += next->readAll();
        return answer.contains("\r\n\r\n");
    }, 10s);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(100).toStdString();
    EXPECT_TRUE(waitUntil([&] { return closedByServer(*stalled[0]); })) << "the longest stalled made room";
}

} // namespace
