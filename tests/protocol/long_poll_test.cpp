// The long-poll transport of ZunoConnection against the loopback server's HTTP side.
#include "protocol/connection.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::Reply;
using testsupport::failureText;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;


// Builds a push: no request id is set, and the chat id serves as a marker by which the tests
// recognise which message arrived and in what order.
v1::Envelope newMessage(qint64 chatId) {
    v1::Envelope e;
    e.mutable_new_message()->mutable_message()->set_chat_id(chatId);
    return e;
}

// Makes a bare frame header, the four-byte little-endian length, with no body behind it. The
// buffer may start uninitialized because the write covers all four bytes: 0xFFFFFFF0 becomes F0 FF
// FF FF.
QByteArray lengthOnly(quint32 length) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(length, out.data());
    return out;
}

// The TLS variants end as https and the plain ones as http, and the whole path gives way to /lp,
// however deep it was. User info, port, query and fragment must come through unchanged. QUrl
// lowercases the scheme, which covers the "WSS" row.
TEST(LpUrlFor, MapsSchemeAndPathAndKeepsTheRest) {
    const std::vector<std::pair<QString, QString>> table = {
        {"wss://chat.example.com:8443/ws", "https://chat.example.com:8443/lp"},
        {"WSS://chat.example.com/ws", "https://chat.example.com/lp"},
        {"ws://127.0.0.1:9000/ws", "http://127.0.0.1:9000/lp"},
        {"https://chat.example.com/ws", "https://chat.example.com/lp"}, // TLS stays TLS
        {"http://chat.example.com/ws", "http://chat.example.com/lp"},
        {"ws://user:pw@h:1/deep/path?x=1#frag", "http://user:pw@h:1/lp?x=1#frag"},
    };
    for (const auto& [ws, lp] : table)
        EXPECT_EQ(ZunoConnection::lpUrlFor(QUrl(ws)).toString(), lp) << ws.toStdString();
}

// Holds the loopback server, the client under test and the pushes the client has emitted. Members
// are destroyed in reverse order, so pushes would go before conn; TearDown therefore cuts the link
// and drops the client while the vector and the server still exist.
class LongPollTest : public ::testing::Test {
protected:
    // Replaces any earlier connection, so a test may call it in a loop; a reference from a
    // previous call is then dangling. It returns once the handshake has completed.
    ZunoConnection& open() {
        conn = std::make_unique<ZunoConnection>(server.wsUrl(), true);
        // Connected before the handshake starts, so that a push arriving right behind it is not
        // missed.
        pushLink = QObject::connect(conn.get(), &ZunoConnection::pushes,
                                    [this](const v1::Envelope& e) { pushes.push_back(e); });
        runTask(conn->connect());
        return *conn;
    }
    void TearDown() override {
        QObject::disconnect(pushLink);
        conn.reset();
    }
    // Returns a fresh snapshot of the log on each call, which is what lets the waitUntil
    // predicates see new polls.
    std::vector<LoopbackServer::HttpRequest> polls() const { return server.httpRequestsTo("/lp/poll"); }

    LoopbackServer server;
    std::unique_ptr<ZunoConnection> conn;
    std::vector<v1::Envelope> pushes;
    QMetaObject::Connection pushLink;
};

TEST_F(LongPollTest, RequestsArePostsAndTheSessionIsPolled) {
    ZunoConnection& c = open();
    // The first poll goes out on its own after the handshake, so the test has to wait for it
    // instead of expecting it when open() returns.
    ASSERT_TRUE(waitUntil([&] { return !polls().empty(); }));
    const auto hello = server.httpRequestsTo("/lp").front();
    EXPECT_EQ(hello.method, "POST");
    EXPECT_EQ(hello.path, "/lp");
    EXPECT_EQ(hello.header("content-type"), "application/x-protobuf");
    // The session is only handed out in the answer to this hello, so the request itself cannot
    // carry one.
    EXPECT_FALSE(hello.hasHeader("x-zuno-session"));

    const QByteArray session = server.lpSessions().value(0);
    ASSERT_FALSE(session.isEmpty());
    EXPECT_EQ(polls().front().method, "GET");
    EXPECT_EQ(polls().front().path, "/lp/poll?wait=25");
    EXPECT_EQ(polls().front().header("x-zuno-session"), session);

    runTask(c.heartbeat());
    EXPECT_EQ(server.received().back().lpSession, session);

    server.push(newMessage(3)); // answers the waiting poll at once
    ASSERT_TRUE(waitUntil([&] { return pushes.size() == 1; }));
    EXPECT_EQ(pushes[0].new_message().message().chat_id(), 3);
}

TEST_F(LongPollTest, HelloWithoutSessionNeverPolls) {
    // Has to be installed before open(), because the hello is answered during the handshake. An
    // empty session is the case in which there is nothing to poll with.
    server.setHandler(v1::Envelope::kHello, [](const auto&) { return Reply::helloAck().withSession({}); });
    ZunoConnection& c = open();
    // A poll would have been queued at the handshake, before these posts, on the connection already open.
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(runTask(c.heartbeat()));
    EXPECT_TRUE(polls().empty());
    EXPECT_FALSE(c.isClosed());
}

TEST_F(LongPollTest, PollBodiesAreSplitIntoFrames) {
    const QByteArray one = LoopbackServer::frame(newMessage(1));
    const QByteArray two = LoopbackServer::frame(newMessage(2));
    v1::Envelope reply = newMessage(3);
    // No call is waiting for id 77. With the id set, the envelope counts as a reply and must not
    // surface as a push, though the frame after it still has to be delivered.
    reply.set_request_id(77);
    struct Case {
        const char* name;
        LoopbackServer::PollAnswer answer;
        std::vector<qint64> delivered; // chat ids, in order
        bool fails;
    };
    // Two stray bytes are too few for a length prefix and are ignored, but a frame whose length
    // promises more than the body holds fails the connection. Frames ahead of the broken one are
    // still delivered, which is why the failing rows expect chat id 1.
    const std::vector<Case> cases = {
        {"two frames and two stray bytes", {200, one + two + QByteArray("\x01\x02", 2)}, {1, 2}, false},
        {"empty body", {200, {}}, {}, false},
        {"a reply id inside a poll is dropped", {200, LoopbackServer::frame(reply) + one}, {1}, false},
        {"second frame cut short", {200, one + two.left(two.size() - 1)}, {1}, true},
        {"a length of gigabytes", {200, one + lengthOnly(0xFFFFFFF0u) + "tiny"}, {1}, true},
        {"a frame that does not decode", {200, one + LoopbackServer::frame(QByteArray("\xff\xff\xff", 3))}, {1}, true},
        {"HTTP 500", {500, {}}, {}, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        pushes.clear();
        // Clears the log so that the poll count below starts at zero for each case. The answer is
        // queued before open() so that the very first poll receives it.
        server.clearLogs();
        server.queuePollAnswer(tc.answer);
        ZunoConnection& c = open();
        if (tc.fails) {
            // A transport failure carries no close code, unlike a close the peer announced.
            // Waiting for it also ensures that the poll body has been dealt with before the pushes
            // are compared.
            EXPECT_FALSE(runTask(c.closed()).closeCode.has_value());
            // Nothing more goes out on a failed long-poll connection.
            const auto posted = server.httpRequestsTo("/lp").size();
            EXPECT_EQ(failureText(c.heartbeat()), QStringLiteral("нет соединения"));
            EXPECT_EQ(server.httpRequestsTo("/lp").size(), posted);
        } else {
            // The next poll follows, and the connection still works.
            ASSERT_TRUE(waitUntil([&] { return polls().size() >= 2; }));
            EXPECT_NO_THROW(runTask(c.heartbeat()));
            EXPECT_FALSE(c.isClosed());
        }
        std::vector<qint64> got;
        for (const auto& e : pushes)
            got.push_back(e.new_message().message().chat_id());
        EXPECT_EQ(got, tc.delivered);
        // Runs for the failed cases too, so close() has to complete on a connection that is
        // already closed.
        runTask(c.close());
    }
}

TEST_F(LongPollTest, PostFailuresFailOnlyThatRequest) {
    ZunoConnection& c = open();
    struct Case {
        const char* name;
        Reply reply;
        QString text;
    };
    // An empty text marks the case that must end in a DecodeError; the HTTP statuses must end in a
    // StateError with exactly the given text, which leaves the response body out.
    const std::vector<Case> cases = {
        {"status 503", Reply::httpStatus(503), QStringLiteral("lp: HTTP 503")},
        {"status 502 with a body", Reply::httpStatus(502, "bad gateway"), QStringLiteral("lp: HTTP 502")},
        {"body is no envelope", Reply::raw(QByteArray("\xff\xff\xff", 3)), QString()},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The handler refers to tc by reference, which holds because the handlers are reset before
        // the loop moves on.
        server.setHandler(v1::Envelope::kHeartbeat, [&](const auto&) { return tc.reply; });
        try {
            runTask(c.heartbeat());
            ADD_FAILURE() << "no failure";
        } catch (const zuno::DecodeError&) {
            EXPECT_TRUE(tc.text.isEmpty());
        } catch (const zuno::StateError& e) {
            EXPECT_EQ(e.text(), tc.text);
        }
        server.resetHandlers();
        // The same connection must work again at once: a failed post, unlike a failed poll, does
        // not close it.
        EXPECT_NO_THROW(runTask(c.heartbeat()));
        EXPECT_FALSE(c.isClosed());
    }
}

TEST_F(LongPollTest, PostTimesOutOnTheAppClock) {
    ZunoConnection& c = open();
    testsupport::ScopedManualClock clock;
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::silence(); });
    auto call = c.heartbeat(3s);
    // Two envelopes, the hello and the heartbeat. Waiting for the second makes sure the request is
    // really on its way before time is moved.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    clock->advance(3000);
    EXPECT_THROW(runTask(std::move(call)), zuno::TimeoutError);
    EXPECT_FALSE(c.isClosed());
}

TEST_F(LongPollTest, NewSessionFromAnAnswerIsUsedByTheNextPoll) {
    // A short idle wait ends the poll that still carries the old session, so the next one, with
    // the new session, follows soon.
    server.setPollIdleWait(50ms);
    ZunoConnection& c = open();
    server.setHandler(v1::Envelope::kHeartbeat, [](const auto&) { return Reply::ok().withSession("renamed"); });
    runTask(c.heartbeat());
    ASSERT_TRUE(waitUntil([&] { return polls().back().header("x-zuno-session") == "renamed"; }));
    // From here on the server's answers no longer name the session, so the second heartbeat proves
    // that the client remembered it.
    server.resetHandlers();
    runTask(c.heartbeat());
    EXPECT_EQ(server.received().back().lpSession, "renamed");
}

TEST_F(LongPollTest, CloseWhileAPollWaits) {
    // Long enough that the poll is still open when close() is called.
    server.setPollIdleWait(10s);
    ZunoConnection& c = open();
    ASSERT_TRUE(waitUntil([&] { return server.waitingPolls() == 1; }));
    const QByteArray session = server.lpSessions().value(0);
    int notified = 0;
    QObject::connect(&c, &ZunoConnection::closedNotified, [&](const auto&) { ++notified; });

    runTask(c.close());
    EXPECT_FALSE(runTask(c.closed()).closeCode.has_value());
    EXPECT_EQ(failureText(c.heartbeat()), QStringLiteral("нет соединения"));
    ASSERT_TRUE(waitUntil([&] { return !server.httpRequestsTo("/lp/close").empty(); }));
    EXPECT_EQ(server.httpRequestsTo("/lp/close").front().method, "POST");
    EXPECT_EQ(server.httpRequestsTo("/lp/close").front().header("x-zuno-session"), session);
    // Once the client's HTTP connections are gone, its poll has ended one way or the other.
    ASSERT_TRUE(waitUntil([&] { return server.httpConnectionCount() == 0; }));
    // Delivers events that are still queued, so a late second notification would be counted before
    // the check.
    testsupport::processQueuedEvents();
    EXPECT_EQ(notified, 1); // the poll ended quietly, no failure after the close
}

TEST_F(LongPollTest, PollSilentForFortySecondsFailsTheConnection) {
    server.setPollIdleWait(std::chrono::hours(1));
    testsupport::ScopedManualClock clock; // before the first poll starts its wait
    ZunoConnection& c = open();
    ASSERT_TRUE(waitUntil([&] { return server.waitingPolls() == 1; }));
    auto closed = c.closed();
    // One millisecond short of the limit. The queued events are processed before the check, so a
    // timer that fired too early would show.
    clock->advance(39'999);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(c.isClosed());
    clock->advance(1);
    EXPECT_FALSE(runTask(std::move(closed)).closeCode.has_value());
}

} // namespace
