// What the connection refuses to take from a server: redirects that would carry
// the session elsewhere, and messages beyond the size and count limits.
#include "protocol/connection.h"

#include "core/http_exchange.h"
#include "core/wire_limits.h"
#include "protocol/envelope_limits.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;
namespace limits = zuno::envelope_limits;

// Each update is a message of its own and the batch is one more, so a count of 3 makes 4 objects
// inside the envelope. A count of 0 leaves the body unset.
v1::Envelope updatesPush(int count) {
    v1::Envelope e;
    for (int i = 0; i < count; ++i)
        e.mutable_update_batch()->add_updates();
    return e;
}

QByteArray bytesOf(const v1::Envelope& e) { return QByteArray::fromStdString(e.SerializeAsString()); }

// A push whose serialised form is exactly `size` bytes: one long text.
QByteArray pushOfSize(qsizetype size) {
    // The first try, with a text of `size` bytes, is too long by the tags and length prefixes. If
    // those take 9 bytes, a size of 1000 first gives 1009, and the second try uses a text of 991.
    // The size must be larger than that overhead.
    v1::Envelope e;
    e.mutable_new_message()->mutable_message()->set_text(std::string(std::size_t(size), 'x'));
    const qsizetype over = qsizetype(e.ByteSizeLong()) - size;
    e.mutable_new_message()->mutable_message()->set_text(std::string(std::size_t(size - over), 'x'));
    // The length prefixes may have shrunk by a byte or two; pad back up.
    while (qsizetype(e.ByteSizeLong()) < size)
        e.mutable_new_message()->mutable_message()->mutable_text()->push_back('x');
    return bytesOf(e);
}

// open() may be called again within a test and replaces the connection, but it leaves the recorded
// pushes, so a test that repeats itself clears them.
class TransportLimitsTest : public ::testing::Test {
protected:
    void open(bool longPoll, std::optional<QString> resume = std::nullopt) {
        conn = std::make_unique<ZunoConnection>(server.wsUrl(), longPoll);
        // Linked before connect(), so that a push arriving right after the hello is recorded too.
        pushLink = QObject::connect(conn.get(), &ZunoConnection::pushes,
                                    [this](const v1::Envelope& e) { pushes.push_back(e); });
        runTask(conn->connect(resume));
    }
    // The failure the connection ended with, as a pending request sees it.
    std::exception_ptr failureOf(QCoro::Task<v1::HeartbeatAck> request) {
        try {
            runTask(std::move(request));
        } catch (...) {
            return std::current_exception();
        }
        // An empty pointer means the request succeeded.
        return {};
    }
    // Members are destroyed in reverse order, which would end `pushes` before `conn`. The link is
    // cut and the connection destroyed here, while the vector its lambda writes to still exists.
    void TearDown() override {
        QObject::disconnect(pushLink);
        conn.reset();
    }

    LoopbackServer server;
    LoopbackServer elsewhere; // records whatever a followed redirect would bring
    std::unique_ptr<ZunoConnection> conn;
    std::vector<v1::Envelope> pushes;
    QMetaObject::Connection pushLink;
};

// Also true for a type derived from E. It is false for an empty pointer, which must not be
// rethrown, and for a failure of another type.
template <typename E>
bool failsWith(std::exception_ptr failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// --- redirects -------------------------------------------------------------------------

TEST_F(TransportLimitsTest, ARedirectedHelloIsRefusedAndCarriesNothingElsewhere) {
    // A client that follows 307 or 308 repeats the method and the body, and the body here would
    // carry the resume value; after 301 or 302 many clients turn a POST into a GET. None of them
    // may be followed.
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        server.setHandler(v1::Envelope::kHello, [&](const LoopbackServer::Request&) {
            return Reply::redirect(status, elsewhere.lpBase());
        });
        conn = std::make_unique<ZunoConnection>(server.wsUrl(), true);
        try {
            runTask(conn->connect(QStringLiteral("resume-secret")));
            ADD_FAILURE() << "connected through a redirect";
        } catch (const core::RedirectRefusedError& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_TRUE(e.text().contains(QString::number(status))) << e.text().toStdString();
        }
        // Checks for no request at all, not merely for one without the resume value.
        EXPECT_TRUE(elsewhere.httpRequests().empty());
    }
}

TEST_F(TransportLimitsTest, ARedirectedPollEndsTheConnectionAndCarriesNoSession) {
    for (const int status : {302, 307, 308}) {
        SCOPED_TRACE(status);
        open(true);
        // The target keeps the poll path, so a followed redirect would look like an ordinary poll
        // to the other server and be logged there.
        QUrl target = elsewhere.lpBase();
        target.setPath(QStringLiteral("/lp/poll"));
        server.queuePollAnswer({.status = status, .headers = {{"Location", target.toEncoded()}}});
        const auto closed = runTask(conn->closed());
        // The connection ended by a failure, so there is no close code to report.
        EXPECT_FALSE(closed.closeCode);
        EXPECT_TRUE(conn->isClosed());
        // Also a request after the failure reaches nobody.
        EXPECT_TRUE(failsWith<zuno::StateError>(failureOf(conn->heartbeat())));
        EXPECT_TRUE(elsewhere.httpRequests().empty());
    }
}

// Here the request itself is redirected, so its caller gets the redirect error directly, whereas a
// request made after a redirected poll gets a StateError.
TEST_F(TransportLimitsTest, ARedirectedRequestFailsWithTheRedirectError) {
    open(true);
    server.setHandler(v1::Envelope::kHeartbeat, [&](const LoopbackServer::Request&) {
        return Reply::redirect(307, elsewhere.lpBase());
    });
    EXPECT_TRUE(failsWith<core::RedirectRefusedError>(failureOf(conn->heartbeat())));
    EXPECT_TRUE(elsewhere.httpRequests().empty());
}

// --- sizes -------------------------------------------------------------------------------

TEST_F(TransportLimitsTest, WebSocketMessagesUpToTheCapArrive) {
    open(false);
    // Exactly at the cap: the limit is inclusive.
    server.sendBinary(pushOfSize(core::kMaxServerMessageBytes));
    ASSERT_TRUE(waitUntil([&] { return !pushes.empty(); }));
    EXPECT_FALSE(conn->isClosed());
}

// One byte beyond the cap, sent once in many frames and once in a single one, because a limit on
// single frames alone would let the first through.
TEST_F(TransportLimitsTest, AWebSocketMessageOrFrameBeyondTheCapEndsTheConnection) {
    const QByteArray over = pushOfSize(core::kMaxServerMessageBytes + 1);
    for (const bool oneFrame : {false, true}) {
        SCOPED_TRACE(oneFrame ? "one frame" : "many frames");
        pushes.clear();
        open(false);
        // The heartbeat must stay unanswered, so that it is still pending when the oversized
        // message arrives and ends with that failure. Were the message ignored, the five seconds
        // would run out with a different error.
        server.setHandler(v1::Envelope::kHeartbeat, [](const LoopbackServer::Request&) { return Reply::silence(); });
        auto waiting = conn->heartbeat(5s);
        if (oneFrame)
            server.sendBinaryFrame(over);
        else
            server.sendBinary(over);
        EXPECT_TRUE(failsWith<zuno::TooLargeError>(failureOf(std::move(waiting))));
        EXPECT_TRUE(conn->isClosed());
        EXPECT_TRUE(pushes.empty());
        server.resetHandlers();
    }
}

TEST_F(TransportLimitsTest, LongPollAnswersBeyondTheCapEndTheConnection) {
    open(true);
    // A batch whose one frame is within the cap while the body is not.
    const QByteArray big = LoopbackServer::frame(pushOfSize(core::kMaxServerMessageBytes - 2));
    ASSERT_GT(big.size(), core::kMaxServerMessageBytes);
    server.queuePollAnswer({200, big});
    runTask(conn->closed());
    EXPECT_TRUE(pushes.empty());

    // The first connection has ended, so the second half opens a new one. This time the answer to
    // a request is too big, by one byte, and the request must fail with that reason.
    open(true);
    server.setHandler(v1::Envelope::kHeartbeat,
                      [](const LoopbackServer::Request&) { return Reply::raw(pushOfSize(core::kMaxServerMessageBytes + 1)); });
    EXPECT_TRUE(failsWith<zuno::TooLargeError>(failureOf(conn->heartbeat())));
    EXPECT_TRUE(conn->isClosed());
}

// --- counts --------------------------------------------------------------------------------

TEST_F(TransportLimitsTest, AnEnvelopeBeyondTheObjectBoundFailsItsRequestAndTheConnectionStays) {
    for (const bool longPoll : {false, true}) {
        SCOPED_TRACE(longPoll ? "long poll" : "WebSocket");
        pushes.clear();
        open(longPoll);
        server.push(updatesPush(limits::kMaxMessages)); // with the batch, one beyond
        // One update fewer makes the total equal to the bound. It is sent after the refused push,
        // so once it arrives the other can't still be on its way.
        server.push(updatesPush(limits::kMaxMessages - 1));
        ASSERT_TRUE(waitUntil([&] { return !pushes.empty(); }));
        ASSERT_EQ(pushes.size(), 1u) << "the refused push is lost alone";
        EXPECT_EQ(pushes.back().update_batch().updates_size(), limits::kMaxMessages - 1);

        // The handler reads this flag at each request, so the same handler first sends a refused
        // reply and then an accepted one.
        bool refuse = true;
        server.setHandler(v1::Envelope::kHeartbeat, [&](const LoopbackServer::Request& r) {
            // Refused before it is parsed, whatever its body.
            v1::Envelope reply = updatesPush(limits::kMaxMessages);
            if (!refuse)
                reply.mutable_heartbeat_ack();
            // The bytes go out as they are, so the handler sets the id that ties the reply to its
            // request. With `refuse` off, choosing heartbeat_ack has already dropped the big
            // batch, as the body holds one member at a time.
            reply.set_request_id(r.envelope.request_id());
            return Reply::raw(bytesOf(reply));
        });
        EXPECT_TRUE(failsWith<zuno::RefusedEnvelopeError>(failureOf(conn->heartbeat())));
        EXPECT_FALSE(conn->isClosed()) << "a protocol error of one reply, not a broken connection";
        refuse = false;
        EXPECT_FALSE(failureOf(conn->heartbeat()));
        // The handler refers to the local `refuse`, so it must go before this round ends.
        server.resetHandlers();
    }
}

// Every frame is small and valid on its own, so only their number can be the reason. One frame too
// many loses them all, including those within the limit; exactly kMaxBatchFrames on a new
// connection all arrive.
TEST_F(TransportLimitsTest, APollBatchOfTooManyFramesIsRefusedWhole) {
    QByteArray batch;
    for (int i = 0; i < limits::kMaxBatchFrames + 1; ++i)
        batch += LoopbackServer::frame(updatesPush(1));
    open(true);
    server.queuePollAnswer({200, batch});
    runTask(conn->closed());
    EXPECT_TRUE(pushes.empty());

    batch.clear();
    for (int i = 0; i < limits::kMaxBatchFrames; ++i)
        batch += LoopbackServer::frame(updatesPush(1));
    open(true);
    server.queuePollAnswer({200, batch});
    ASSERT_TRUE(waitUntil([&] { return int(pushes.size()) == limits::kMaxBatchFrames; }));
    EXPECT_FALSE(conn->isClosed());
}

} // namespace
