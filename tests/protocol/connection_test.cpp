// ZunoConnection over a real WebSocket (and, where the behaviour is shared,
// over long polling) against the loopback server.
#include "protocol/connection.h"
#include "store/traffic_meter.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::Reply;
using testsupport::failureText;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ConnectionClosed;
using zuno::StateError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;


// In the replay test an expiry of 0 means the ring does not expire: such a ring is kept, while one
// expiring at the current second is dropped.
v1::Envelope ringing(qint64 callId, qint64 expiresAtUnix = 0) {
    v1::Envelope e;
    e.mutable_call_ringing()->mutable_call()->set_id(callId);
    e.mutable_call_ringing()->set_expires_at_unix(expiresAtUnix);
    return e;
}

v1::Envelope ended(qint64 callId) {
    v1::Envelope e;
    e.mutable_call_ended()->mutable_call()->set_id(callId);
    return e;
}

v1::Envelope answeredOnDevice(qint64 callId) {
    v1::Envelope e;
    e.mutable_call_answered_on_device()->set_call_id(callId);
    return e;
}

v1::Envelope newMessage(qint64 chatId) {
    v1::Envelope e;
    e.mutable_new_message()->mutable_message()->set_chat_id(chatId);
    return e;
}

// Collects what `pushes` delivers.
struct PushLog {
    // Call listen once per log, since link holds a single connection and the destructor cuts only
    // that one. The lambda captures this, so a log must not be moved while it listens.
    std::vector<v1::Envelope> got;
    QMetaObject::Connection link;
    void listen(ZunoConnection& conn) {
        link = QObject::connect(&conn, &ZunoConnection::pushes, [this](const v1::Envelope& e) { got.push_back(e); });
    }
    // Without this a later push would write into a destroyed log. Disconnecting is harmless when
    // listen was never called or the connection has already gone.
    ~PushLog() { QObject::disconnect(link); }
};

class ConnectionTest : public ::testing::Test {
protected:
    // The meter has to be installed before a connection opens, because the hello is part of the
    // traffic the counting test adds up.
    void SetUp() override { zuno::TrafficMeter::setInstance(&meter); }
    void TearDown() override {
        // The connection goes first, so that it never outlives the meter's registration. The
        // instance is then cleared because the meter is a member and dies with the fixture.
        conn.reset();
        zuno::TrafficMeter::setInstance(nullptr);
    }

    // Returns once the handshake is done; a failed connect surfaces as an exception from runTask.
    // A second call replaces the connection, so a reference from an earlier call dangles
    // afterwards.
    ZunoConnection& open(std::optional<QString> resume = std::nullopt) {
        conn = std::make_unique<ZunoConnection>(server.wsUrl());
        runTask(conn->connect(resume));
        return *conn;
    }
    // Every frame before this round trip has reached the client (one ordered stream).
    void roundTrip() { runTask(conn->heartbeat()); }

    // Members are destroyed in reverse order: the connection before the server it talks to, and
    // the meter last.
    zuno::TrafficMeter meter;
    LoopbackServer server;
    std::unique_ptr<ZunoConnection> conn;
};

// --- handshake and numbering ---------------------------------------------------------

class BothTransports : public ConnectionTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter selects the transport: true is long polling, false is WebSocket. As with open,
    // a new call destroys the previous connection.
    ZunoConnection& openWith(std::optional<QString> resume = std::nullopt) {
        conn = std::make_unique<ZunoConnection>(server.wsUrl(), GetParam());
        runTask(conn->connect(resume));
        return *conn;
    }
};

TEST_P(BothTransports, HelloIsRequestOneAndTheNextRequestTwo) {
    ZunoConnection& c = openWith(QStringLiteral("resume-1"));
    runTask(c.heartbeat());
    // The log includes the hello, so waits in other tests expect one entry more than the requests
    // they make: three heartbeats give a size of 4.
    ASSERT_EQ(server.received().size(), 2u);
    const v1::Envelope& hello = server.received()[0].envelope;
    EXPECT_EQ(hello.request_id(), 1u);
    ASSERT_TRUE(hello.has_hello());
    EXPECT_EQ(hello.hello().protocol_version(), 1u);
    EXPECT_EQ(hello.hello().client_name(), "zuno_client");
    EXPECT_EQ(hello.hello().client_version(), "1.0.91");
    EXPECT_EQ(hello.hello().session_resume(), "resume-1");
    EXPECT_EQ(server.received()[1].envelope.request_id(), 2u);
    EXPECT_TRUE(server.received()[1].envelope.has_heartbeat());
    ASSERT_TRUE(c.helloAck().has_value());
}

TEST_P(BothTransports, ResumeTokenIsSentOnlyWhenNotEmpty) {
    // The second token is present but empty. It must leave the field unset, just as a missing one
    // does, rather than send an empty string.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        // Clears the previous round, so that entry 0 is the hello of this one.
        server.clearLogs();
        openWith(token);
        ASSERT_FALSE(server.received().empty());
        EXPECT_FALSE(server.received()[0].envelope.hello().has_session_resume());
        runTask(conn->close());
    }
}

TEST_P(BothTransports, HelloErrorAndWrongMemberFailConnect) {
    server.setHandler(v1::Envelope::kHello, [](const auto&) {
        return Reply::error(v1::ERROR_CODE_PROTOCOL_UNSUPPORTED, QStringLiteral("too old"));
    });
    conn = std::make_unique<ZunoConnection>(server.wsUrl(), GetParam());
    try {
        runTask(conn->connect());
        ADD_FAILURE() << "connect succeeded";
    } catch (const zuno::ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_PROTOCOL_UNSUPPORTED);
        // The text starts with the name of the error code in brackets, followed by the server's
        // own message.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("[ERROR_CODE_PROTOCOL_UNSUPPORTED] ")));
    }
    runTask(conn->close());

    // A plain ok is a successful reply but not a HelloAck, so connect must still fail, this time
    // with a handshake error, and leave no ack behind.
    server.setHandler(v1::Envelope::kHello, [](const auto&) { return Reply::ok(); });
    conn = std::make_unique<ZunoConnection>(server.wsUrl(), GetParam());
    EXPECT_EQ(failureText(conn->connect()), QStringLiteral("рукопожатие: сервер ответил не HelloAck"));
    EXPECT_FALSE(conn->helloAck().has_value());
}

TEST_P(BothTransports, ErrorReplyFailsOnlyThatRequest) {
    ZunoConnection& c = openWith();
    // Handlers are set per request kind, so this one affects heartbeats and not the hello.
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) {
        return Reply::error(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("no such thing"));
    });
    EXPECT_EQ(failureText(c.heartbeat()), QStringLiteral("[ERROR_CODE_NOT_FOUND] no such thing"));
    server.resetHandlers();
    EXPECT_NO_THROW(runTask(c.heartbeat()));
    EXPECT_FALSE(c.isClosed());
}

TEST_P(BothTransports, RequestTimesOutOnTheAppClock) {
    ZunoConnection& c = openWith();
    // Created after the handshake, so only the heartbeat's timeout and the delayed reply depend on
    // the manual clock.
    testsupport::ScopedManualClock clock;
    PushLog pushes;
    pushes.listen(c);
    // The reply is due 1 ms after the 3 s timeout. Advancing by 3000 expires the request, and one
    // more millisecond releases the answer.
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::ok().delayed(3001ms); });
    auto late = c.heartbeat(3s);
    // The server must hold the request before the clock moves; otherwise the reply's delay would
    // start from a later time and the last step of 1 ms would not release it.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    clock->advance(3000);
    EXPECT_THROW(runTask(std::move(late)), zuno::TimeoutError);

    // The late reply (a WebSocket frame, or the answer of an abandoned POST) finds nothing
    // pending; the next request gets its own answer, which comes after it on the stream.
    clock->advance(1);
    server.resetHandlers();
    EXPECT_NO_THROW(runTask(c.heartbeat()));
    // The hello used 1 and the expired heartbeat 2. The id of a timed-out request is not used
    // again, so its late reply cannot be taken for the answer to a newer request.
    EXPECT_EQ(server.received().back().envelope.request_id(), 3u);
    EXPECT_TRUE(pushes.got.empty());
}

TEST_P(BothTransports, RequestBeforeConnectFailsWithoutUsingAnId) {
    conn = std::make_unique<ZunoConnection>(server.wsUrl(), GetParam());
    // This heartbeat fails locally with "no connection" and must not advance the counter, or the
    // hello below would no longer be request 1.
    EXPECT_EQ(failureText(conn->heartbeat()), QStringLiteral("нет соединения"));
    runTask(conn->connect());
    EXPECT_EQ(server.received()[0].envelope.request_id(), 1u);
}

TEST_P(BothTransports, DestroyingTheConnectionReleasesEveryWaiter) {
    ZunoConnection& c = openWith();
    // The server never answers, so only the destruction of the connection can finish the call.
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::silence(); });
    auto call = c.heartbeat();
    auto closed = c.closed();
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    // From here on c dangles, but both tasks are still awaited: the call has to fail and closed
    // has to complete without a close code. The 2 s limit turns a forgotten waiter into a failure
    // instead of a hang.
    conn.reset();
    EXPECT_THROW(runTask(std::move(call), 2s), zuno::Error);
    EXPECT_FALSE(runTask(std::move(closed), 2s).closeCode.has_value());
    // Every socket of it closes on the server's side too; nothing left behind touches the dead connection.
    EXPECT_TRUE(waitUntil([&] { return server.webSocketCount() == 0 && server.httpConnectionCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Transports, BothTransports, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "longPoll" : "webSocket"; });

// --- replies and pushes -------------------------------------------------------------

TEST_F(ConnectionTest, HeartbeatYieldsItsAckOrAnEmptyOne) {
    ZunoConnection& c = open();
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) {
        v1::Envelope e;
        e.mutable_heartbeat_ack();
        return Reply::with(e);
    });
    EXPECT_NO_THROW(runTask(c.heartbeat()));
    // An ok carries no ack, so the connection has to supply an empty one instead of failing the
    // call.
    server.resetHandlers(); // answers `ok`
    EXPECT_NO_THROW(runTask(c.heartbeat()));
}

TEST_F(ConnectionTest, FramesLeaveAtOnceOnBothSides) {
    ZunoConnection& c = open();
    // Nagle's algorithm would hold a small frame until the peer's delayed ACK.
    const auto sockets = c.findChildren<QAbstractSocket*>();
    // With no sockets found the loop below would check nothing and still pass.
    ASSERT_FALSE(sockets.isEmpty());
    for (auto* socket : sockets)
        EXPECT_EQ(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    // A bare TCP connection that never asks for an upgrade shows that the server sets the option
    // on accepting, not during the WebSocket handshake.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(plain.waitForConnected(5000));
    ASSERT_TRUE(waitUntil([&] { return server.findChildren<QTcpSocket*>().size() >= 2; }));
    for (auto* accepted : server.findChildren<QTcpSocket*>())
        EXPECT_EQ(accepted->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

TEST_F(ConnectionTest, TheServerKeepsOnlyTheNewestRequests) {
    ZunoConnection& c = open();
    // With the hello, kLogLimit + 6 requests arrive, so the six oldest, the hello among them, must
    // have left the log.
    for (size_t i = 0; i < LoopbackServer::kLogLimit + 5; ++i)
        runTask(c.heartbeat());
    ASSERT_EQ(server.received().size(), LoopbackServer::kLogLimit);
    EXPECT_TRUE(server.received().back().envelope.has_heartbeat());
    EXPECT_EQ(server.received().back().envelope.request_id(), LoopbackServer::kLogLimit + 6); // hello was 1
}

TEST_F(ConnectionTest, StrayIdsAndPushesCompleteNothing) {
    ZunoConnection& c = open();
    PushLog pushes;
    pushes.listen(c);
    testsupport::ScopedManualClock clock;
    v1::Envelope push;
    push.mutable_heartbeat_ack(); // id 0: a push, never a reply
    v1::Envelope stray = push;
    stray.set_request_id(999);
    // The server sends the push first and then the raw bytes as its reply. They carry id 999
    // instead of the heartbeat's own id, so neither frame may complete the call.
    server.setHandler(v1::Envelope::kHeartbeat, [&](const auto&) {
        server.push(push);
        return Reply::raw(QByteArray::fromStdString(stray.SerializeAsString()));
    });
    auto call = c.heartbeat(1s);
    // The push and then the stray reply have arrived once the meter has counted both.
    const qint64 sent = meter.totalOf(zuno::TrafficSlice::total);
    // The baseline above is read before the event loop can deliver either frame, so exactly these
    // two sizes have to be added to it.
    const qint64 incoming = qint64(push.ByteSizeLong() + stray.ByteSizeLong());
    ASSERT_TRUE(waitUntil([&] { return meter.totalOf(zuno::TrafficSlice::total) == sent + incoming; }));
    // Only now may the timeout fire. Had the clock moved before both frames arrived, the test
    // would not show that they were ignored.
    clock->advance(1000);
    EXPECT_THROW(runTask(std::move(call)), zuno::TimeoutError);
    ASSERT_EQ(pushes.got.size(), 1u);
    EXPECT_EQ(pushes.got[0].request_id(), 0u);
}

TEST_F(ConnectionTest, BadFramesAreDroppedAndTheConnectionStays) {
    ZunoConnection& c = open();
    PushLog pushes;
    pushes.listen(c);
    // One frame of the wrong kind and one that does not parse. The push behind them shows that
    // reading goes on, and the round trip that requests still work.
    server.sendText(QStringLiteral("hello?"));
    server.sendBinary(QByteArray("\xff\xff\xff\xff\x0f", 5));
    server.push(newMessage(5));
    roundTrip();
    ASSERT_EQ(pushes.got.size(), 1u);
    EXPECT_EQ(pushes.got[0].new_message().message().chat_id(), 5);
    EXPECT_FALSE(c.isClosed());
}

// Writes into the same list as the push handler, so the place of its entry shows when the waiter
// was resumed relative to the pushes around it. Both references must outlive the coroutine; the
// test awaits it in their own scope.
QCoro::Task<> noteWhenListed(ZunoConnection& c, std::vector<std::string>& order) {
    auto listing = c.listChats();
    const v1::ChatList list = co_await std::move(listing);
    order.push_back("listing of " + std::to_string(list.items_size()));
}

// A frame large enough to be parsed away from the connection's thread is still
// taken in its place among the others, and one that is no envelope is dropped
// like a small one while the connection stays.
TEST_F(ConnectionTest, FramesAroundALargeOneAreTakenInTheOrderSent) {
    ZunoConnection& c = open();
    std::vector<std::string> order;
    QObject::connect(&c, &ZunoConnection::pushes, [&](const v1::Envelope& e) {
        order.push_back("push " + std::to_string(e.new_message().message().chat_id()));
    });
    v1::Envelope listing;
    // Adds chats until the encoded listing reaches the size from which frames are parsed away from
    // the connection's thread. The request id set later only makes it larger.
    while (listing.ByteSizeLong() < size_t(ZunoConnection::kParseAwayBytes)) {
        auto* chat = listing.mutable_chat_list()->add_items()->mutable_chat();
        chat->set_id(listing.chat_list().items_size());
        chat->set_title(std::string(200, 't'));
    }
    const int items = listing.chat_list().items_size();
    // The handler sends all five frames itself and then returns silence, so the server adds no
    // reply of its own.
    server.setHandler(v1::Envelope::kListChats, [&](const LoopbackServer::Request& request) {
        server.push(newMessage(1));
        // Copying the id makes the hand-sent frame count as the reply to this request; without it
        // the listing would never complete.
        listing.set_request_id(request.envelope.request_id());
        server.sendBinaryFrame(QByteArray::fromStdString(listing.SerializeAsString()));
        server.push(newMessage(2));
        // As long as the threshold, so the broken frame takes the same path as the listing.
        server.sendBinaryFrame(QByteArray(int(ZunoConnection::kParseAwayBytes), '\xff'));
        server.push(newMessage(3));
        return Reply::silence();
    });

    runTask(noteWhenListed(c, order));
    // The listing can complete before the frames behind it have been handled. The round trip waits
    // for them, so that pushes 2 and 3 are in the list.
    roundTrip();

    const std::vector<std::string> expected = {"push 1", "listing of " + std::to_string(items), "push 2", "push 3"};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(c.isClosed());
}

TEST_F(ConnectionTest, EarlyCallPushesWaitForTheFirstListener) {
    // Time stands still during all cases, so a ring that expires at now stays exactly on the
    // boundary.
    testsupport::ScopedManualClock clock;
    const qint64 now = clock->now().toSecsSinceEpoch();
    struct Case {
        const char* name;
        std::vector<v1::Envelope> before;
        std::vector<qint64> expectedCallIds; // of what the first listener receives, in order
    };
    // An answered push carries the call id directly, while the ringing and ended ones carry a
    // whole call.
    auto callIdOf = [](const v1::Envelope& e) {
        if (e.has_call_ringing())
            return e.call_ringing().call().id();
        if (e.has_call_ended())
            return e.call_ended().call().id();
        return e.call_answered_on_device().call_id();
    };
    std::vector<v1::Envelope> many;
    std::vector<qint64> last32;
    // Of ids 1 to 33 the oldest is pushed out, which leaves 2 to 33, exactly 32.
    for (qint64 id = 1; id <= 33; ++id) {
        many.push_back(answeredOnDevice(id));
        if (id > 1)
            last32.push_back(id);
    }
    // An end removes the waiting ring of its call and is itself kept: rings 7 and 8 followed by
    // the end of 7 leave 8, then 7. A ring expiring at now is already too late, and one at now +
    // 60 is kept.
    const std::vector<Case> cases = {
        {"ring then end of the same call", {ringing(7), ringing(8), ended(7)}, {8, 7}},
        {"33 pushes keep the last 32", many, last32},
        {"expired rings are dropped", {ringing(1, 0), ringing(2, now), ringing(3, now - 5), ringing(4, now + 60)}, {1, 4}},
        {"other pushes before a listener are lost", {newMessage(1), ended(9)}, {9}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ZunoConnection& c = open();
        for (const auto& e : tc.before)
            server.push(e);
        // The pushes must have arrived before anyone listens. Otherwise they would be delivered
        // live and the replay would not be tested.
        roundTrip();
        PushLog first;
        first.listen(c);
        EXPECT_TRUE(first.got.empty()) << "replayed only from the event loop";
        server.push(newMessage(42)); // after the listener: delivered, behind the replay
        roundTrip();
        // One more than the replayed calls: the message for chat 42, which has to come last.
        ASSERT_EQ(first.got.size(), tc.expectedCallIds.size() + 1);
        for (std::size_t i = 0; i < tc.expectedCallIds.size(); ++i)
            EXPECT_EQ(callIdOf(first.got[i]), tc.expectedCallIds[i]) << "at " << i;
        EXPECT_TRUE(first.got.back().has_new_message());

        // A second listener, or one coming back, gets no replay.
        PushLog second;
        // Attached while the first listener is still connected; the stored pushes were handed out
        // once and are gone.
        second.listen(c);
        roundTrip();
        EXPECT_TRUE(second.got.empty());
        runTask(c.close());
    }
}

// --- the end ------------------------------------------------------------------------

TEST_F(ConnectionTest, CloseFailsOutstandingRequests) {
    ZunoConnection& c = open();
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::silence(); });
    std::vector<QCoro::Task<v1::HeartbeatAck>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(c.heartbeat());
    // The hello and three heartbeats. Waiting for all four makes sure that each call is
    // outstanding at the server when the connection closes.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 4; }));
    int notified = 0;
    QObject::connect(&c, &ZunoConnection::closedNotified, [&](const ConnectionClosed& info) {
        ++notified;
        EXPECT_FALSE(info.closeCode.has_value());
    });

    runTask(c.close());
    // Calls cut off by the close fail with "connection closed", whereas a request made afterwards
    // fails with "no connection".
    for (auto& call : calls)
        EXPECT_EQ(failureText(std::move(call)), QStringLiteral("соединение закрыто"));
    EXPECT_FALSE(runTask(c.closed()).closeCode.has_value());
    EXPECT_EQ(failureText(c.heartbeat()), QStringLiteral("нет соединения"));
    runTask(c.close()); // a second close changes nothing
    // Closing twice and awaiting closed must still give a single notification.
    EXPECT_EQ(notified, 1);
}

TEST_F(ConnectionTest, ServerEndingTheSocketFailsRequestsAndCompletesClosed) {
    struct Case {
        const char* name;
        std::function<void(LoopbackServer&)> end;
        std::optional<int> closeCode;
    };
    const std::vector<Case> cases = {
        {"close frame 1001", [](LoopbackServer& s) { s.closeWebSockets(1001); }, 1001},
        {"close frame 4000", [](LoopbackServer& s) { s.closeWebSockets(4000, QStringLiteral("bye")); }, 4000},
        {"dropped without a close frame", [](LoopbackServer& s) { s.dropWebSockets(); }, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Removes the silent heartbeat handler of the previous case.
        server.resetHandlers();
        ZunoConnection& c = open();
        server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::silence(); });
        auto call = c.heartbeat();
        // The open has already logged a hello, so back is not called on an empty log, and it turns
        // into a heartbeat only once this case's request has arrived.
        ASSERT_TRUE(waitUntil([&] { return server.received().back().envelope.has_heartbeat(); }));
        int notified = 0;
        QObject::connect(&c, &ZunoConnection::closedNotified, [&](const ConnectionClosed&) { ++notified; });
        tc.end(server);

        EXPECT_EQ(failureText(std::move(call)), QStringLiteral("соединение закрыто"));
        // The code from the server's close frame comes through unchanged, 1001 or 4000. A socket
        // dropped without a frame has none.
        EXPECT_EQ(runTask(c.closed()).closeCode, tc.closeCode);
        EXPECT_EQ(failureText(c.heartbeat()), QStringLiteral("нет соединения"));
        runTask(c.close()); // close after a failure keeps the failure's value
        EXPECT_EQ(runTask(c.closed()).closeCode, tc.closeCode);
        // The server's end and the local close after it count as one closing.
        EXPECT_EQ(notified, 1);
        server.clearLogs();
    }
}

TEST_F(ConnectionTest, ServerClosingBeforeTheHelloIsAnsweredFailsConnect) {
    server.setHandler(v1::Envelope::kHello, [](const auto&) { return Reply::closeSocket(1001); });
    conn = std::make_unique<ZunoConnection>(server.wsUrl());
    // The socket did open here, so closed completes with the server's code even though connect
    // fails. In the next test it never opens and closed stays uncompleted.
    EXPECT_EQ(failureText(conn->connect()), QStringLiteral("соединение закрыто"));
    EXPECT_EQ(runTask(conn->closed()).closeCode, 1001);
}

TEST_F(ConnectionTest, FailedOpenLeavesClosedUncompleted) {
    // Refused: a port nobody listens on.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe leaves a number that nobody
    // listens on.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = probe.serverPort();
    probe.close();
    conn = std::make_unique<ZunoConnection>(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(freePort)));
    EXPECT_THROW(runTask(conn->connect()), zuno::TransportError);
    // A connection that never opened has not been closed, though requests on it fail just as they
    // do after a close.
    EXPECT_FALSE(conn->isClosed());
    EXPECT_EQ(failureText(conn->heartbeat()), QStringLiteral("нет соединения"));

    // Silent: accepts TCP and never answers the upgrade; 10 s on the app clock.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Must exist before connect starts, so that the open timeout is measured on it.
    testsupport::ScopedManualClock clock;
    conn = std::make_unique<ZunoConnection>(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort())));
    auto connecting = conn->connect();
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    clock->advance(9999);
    // Gives a timeout that fired too early the chance to complete the task, so that not being
    // ready at 9,999 ms means something. One more millisecond reaches the 10 s.
    testsupport::processQueuedEvents();
    EXPECT_FALSE(connecting.isReady());
    clock->advance(1);
    EXPECT_THROW(runTask(std::move(connecting)), zuno::TimeoutError);
    EXPECT_FALSE(conn->isClosed());
}

TEST_F(ConnectionTest, EveryFrameIsCountedAsTraffic) {
    ZunoConnection& c = open();
    runTask(c.heartbeat());
    // The client's half is the raw size of the hello and the heartbeat as the server received
    // them.
    qint64 expected = 0;
    for (const auto& r : server.received())
        expected += r.raw.size();
    // Rebuilds the server's two default replies with ids 1 and 2 to learn their encoded sizes. A
    // further field in either default reply would have to be added here as well.
    v1::Envelope ack;
    ack.mutable_hello_ack();
    ack.set_request_id(1);
    v1::Envelope ok;
    ok.mutable_ok();
    ok.set_request_id(2);
    expected += qint64(ack.ByteSizeLong() + ok.ByteSizeLong());
    EXPECT_EQ(meter.totalOf(zuno::TrafficSlice::total), expected);
    // Neither request belongs to a more specific category, so other has to hold the whole total.
    EXPECT_EQ(meter.countOf(zuno::TrafficSlice::total, zuno::TrafficCategory::other), expected);
}

} // namespace
