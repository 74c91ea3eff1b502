/*
 * Tests how the session collects delivered and read marks and sends them to the server. A received
 * message or an opened chat arms a timer; when the 300 ms window ends, each chat whose mark is
 * news to the server gets one request with its highest seq, and the mark goes away once it is
 * acknowledged. A failed request, or a reply that leaves the read seq behind, is followed by
 * another try 2 seconds later. The fixture's handler records requests in sent, and the manual
 * clock decides when windows, retries and delayed replies fall due.
 */
#include "sync_test_peer.h"

#include <QSignalSpy>

#include <set>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;
constexpr qint64 kOther = 11;

// The field order is what the braces in the expectations rely on: {kChat, 3, 0} is delivered up to
// 3 and nothing read.
struct Sent {
    qint64 chat, delivered, read;
    bool operator==(const Sent&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Sent.
void PrintTo(const Sent& s, std::ostream* os) { *os << "{" << s.chat << ", " << s.delivered << ", " << s.read << "}"; }

class ReadMarksTest : public ::testing::Test {
protected:
    ReadMarksTest() {
        server.setHandler(v1::Envelope::kUpdateReadState, [this](const LoopbackServer::Request& r) {
            const auto& m = r.envelope.update_read_state();
            // Recorded before the failure branch, so a refused request counts in sent too.
            sent.push_back({m.chat_id(), m.delivered_seq(), m.read_seq()});
            // Fails one request only: the flag clears itself and the retry gets through.
            if (failNext) {
                failNext = false;
                return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("busy"));
            }
            v1::Envelope reply;
            reply.mutable_update_read_state_ack()->set_delivered_seq(m.delivered_seq());
            reply.mutable_update_read_state_ack()->set_read_seq(m.read_seq());
            // replyDelay is read for each request, so a test can change it after the fixture is
            // built.
            return Reply::with(reply).delayed(replyDelay);
        });
        rig.adopt(server.wsUrl());
    }

    void receive(qint64 chatId, qint64 seq) { s._private().applier.ingestServerMessage(message(chatId, seq, kBob)); }
    // Moves the client and the server on together; what fell due has run, and what it queued.
    void elapse(qint64 ms) {
        clock->advance(ms);
        testsupport::processQueuedEvents();
    }

    testsupport::ScopedManualClock clock;
    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::vector<Sent> sent;
    bool failNext = false;
    std::chrono::milliseconds replyDelay{0};
};

TEST_F(ReadMarksTest, MessagesWithinTheWindowBecomeOneRequestPerChatWithTheHighestSeq) {
    // The seqs arrive out of order: the highest, 3, has to win and not the last, 2.
    receive(kChat, 1);
    receive(kChat, 3);
    receive(kChat, 2);
    receive(kOther, 7);
    elapse(299);
    EXPECT_TRUE(Peer::markTimerActive(s)) << "the window is still open";
    EXPECT_TRUE(sent.empty());
    elapse(1);
    // The clock only makes the send fall due; the request still has to travel to the server
    // through the event loop, which is why the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    // Not open and no focus: delivery only.
    EXPECT_EQ(sent, (std::vector<Sent>{{kChat, 3, 0}, {kOther, 7, 0}}));
    EXPECT_TRUE(waitUntil([&] { return Peer::pendingMarks(s).empty(); }));
    EXPECT_EQ(Peer::model(s).readStates.at(kChat).at(kMe).delivered_seq(), 3);
}

TEST_F(ReadMarksTest, TheOpenChatInTheFocusedWindowIsMarkedRead) {
    s.setAppOnScreen(true);
    receive(kChat, 4);
    s.markChatOpen(kChat);
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent.front(), (Sent{kChat, 4, 4}));
}

TEST_F(ReadMarksTest, WithoutFocusTheOpenChatIsOnlyDeliveredUntilTheWindowComesBack) {
    s.markChatOpen(kChat);
    receive(kChat, 5);
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1 && Peer::pendingMarks(s).empty(); }));
    EXPECT_EQ(sent.front(), (Sent{kChat, 5, 0}));

    s.setAppOnScreen(true);
    // Delivery of 5 is acknowledged already; what is new is the read seq, and that alone is enough
    // for a second request.
    s.markOpenChatRead();
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent.back(), (Sent{kChat, 5, 5}));
}

TEST_F(ReadMarksTest, FocusGainedDuringADeliveryOnlyRequestSendsTheReadSeqTwoSecondsLater) {
    // On the clock: the request leaves at 300 ms, its reply lands at 420 and the retry is due at
    // 2,420.
    replyDelay = std::chrono::milliseconds(120);
    s.markChatOpen(kChat);
    receive(kChat, 6);
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    s.setAppOnScreen(true); // while the reply is on its way
    testsupport::processQueuedEvents();
    EXPECT_FALSE(Peer::markTimerActive(s)) << "the reply is 120 ms away";
    elapse(120); // 0.42 s: the reply lands and the read seq waits for the retry
    ASSERT_TRUE(waitUntil([&] { return Peer::markTimerActive(s); }));
    // The reply confirmed a read seq of 0, so the mark for 6 stays pending although its delivery
    // is known.
    EXPECT_EQ(Peer::pendingMarks(s).at(kChat), 6);
    elapse(1999);
    EXPECT_TRUE(Peer::markTimerActive(s));
    EXPECT_EQ(sent.size(), 1u);
    elapse(1); // 2 s after the reply
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent.back(), (Sent{kChat, 6, 6}));
}

TEST_F(ReadMarksTest, AFailedRequestKeepsTheMarkAndRetriesAfterTwoSeconds) {
    failNext = true;
    receive(kChat, 2);
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1 && Peer::markTimerActive(s); }));
    EXPECT_EQ(Peer::pendingMarks(s).at(kChat), 2);
    elapse(1999);
    EXPECT_TRUE(Peer::markTimerActive(s)) << "the retry is 1 ms away";
    EXPECT_EQ(sent.size(), 1u);
    elapse(1);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2 && Peer::pendingMarks(s).empty(); }));
}

TEST_F(ReadMarksTest, OfflineMarksWaitAndGoOutWhenOnline) {
    auto connection = Peer::release(s);
    receive(kChat, 1);
    receive(kChat, 9);
    elapse(300);
    EXPECT_FALSE(Peer::markTimerActive(s)) << "the send has run and found no connection";
    EXPECT_TRUE(sent.empty());
    // The mark is kept, but no timer retries it while offline; the test starts the sending itself
    // once the connection is back.
    EXPECT_EQ(Peer::pendingMarks(s).at(kChat), 9);
    Peer::adopt(s, std::move(connection));
    runTask(s._private().marks.send());
    EXPECT_EQ(sent, (std::vector<Sent>{{kChat, 9, 0}}));
}

TEST_F(ReadMarksTest, OpeningAChatRecordsItAndNotifiesOnTheNextTurn) {
    // A hidden chat gives the opening two changes to report, which makes the single notification
    // below worth checking.
    s.hideChatLocally(kChat);
    ASSERT_TRUE(testsupport::waitChangesTold(s));
    QSignalSpy changed(&s, &ZunoSession::changed);
    s.markChatOpen(kChat);
    EXPECT_FALSE(s.isChatHidden(kChat)); // opening unhides
    EXPECT_EQ(changed.count(), 0) << "not while the call runs";
    EXPECT_EQ(s.openChatId(), kChat);
    EXPECT_TRUE(Peer::markTimerActive(s)); // armed even with nothing loaded
    EXPECT_TRUE(Peer::pendingMarks(s).empty());
    elapse(0);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1) << "the unhiding and the opening, told once";

    s.markChatOpen(kChat); // already open: no second notification
    elapse(0);
    EXPECT_EQ(changed.count(), 1);

    // With the chat closed again, the window that its opening started ends with nothing to send,
    // and the timer stays off.
    s.markChatOpen(std::nullopt);
    EXPECT_FALSE(s.openChatId());
    elapse(300);
    EXPECT_FALSE(Peer::markTimerActive(s));
    EXPECT_TRUE(Peer::pendingMarks(s).empty()) << "nothing to send";
    EXPECT_TRUE(sent.empty());
}

// accountId says whose marks moved; the tests pass the session's own account, as when another of
// its devices reported them.
v1::Envelope readStatePush(qint64 chatId, qint64 accountId, qint64 delivered, qint64 read) {
    v1::Envelope push;
    auto* u = push.mutable_update_batch()->add_updates();
    *u = update(0, v1::UPDATE_KIND_READ_STATE, chatId);
    u->mutable_read_state()->set_chat_id(chatId);
    u->mutable_read_state()->set_account_id(accountId);
    u->mutable_read_state()->set_delivered_seq(delivered);
    u->mutable_read_state()->set_read_seq(read);
    return push;
}

TEST_F(ReadMarksTest, TheEchoOfAnAcknowledgedMarkIsANoOp) {
    receive(kChat, 3);
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return Peer::pendingMarks(s).empty(); }));
    ASSERT_TRUE(testsupport::waitChangesTold(s)); // what the acknowledgement changed
    QSignalSpy changed(&s, &ZunoSession::changed);

    s._private().pushes.route(readStatePush(kChat, kMe, 3, 0)); // what the server tells every device
    // Seqs only move up, so 2 after 3 changes nothing.
    s._private().pushes.route(readStatePush(kChat, kMe, 2, 0)); // an older one arriving late
    testsupport::processQueuedEvents();
    EXPECT_EQ(changed.count(), 0);
    // Long enough for both the 300 ms window and the 2 second retry.
    elapse(2000);
    EXPECT_EQ(sent, (std::vector<Sent>{{kChat, 3, 0}})) << "nothing goes out again";

    s._private().pushes.route(readStatePush(kChat, kMe, 3, 3)); // read on another device: that one counts
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
}

TEST_F(ReadMarksTest, AMarkTheServerAlreadyHoldsIsNotSent) {
    // A new device catching up: my marks from the other device came with the log.
    s._private().applier.mergeReadState(kChat, kMe, 5, 4);
    receive(kChat, 4);
    receive(kChat, 5);
    receive(kOther, 2);
    s.setAppOnScreen(true);
    s.markChatOpen(kChat); // read seq 5 goes out: the server has only 4
    elapse(300);
    ASSERT_TRUE(waitUntil([&] { return Peer::pendingMarks(s).empty(); }));
    EXPECT_EQ(sent, (std::vector<Sent>{{kChat, 5, 5}, {kOther, 2, 0}}));

    sent.clear();
    s.markChatOpen(std::nullopt);
    receive(kChat, 3); // history below what the server has: delivery of it is known
    elapse(300);
    // The mark is dropped without a request, so an empty pending set does not by itself mean that
    // something was sent.
    ASSERT_TRUE(waitUntil([&] { return Peer::pendingMarks(s).empty(); }));
    testsupport::processQueuedEvents();
    EXPECT_TRUE(sent.empty());
}

// The references have to outlive the task. The flag tells the test that the catch-up has ended
// without making it block in runTask, so it can move the clock in between.
QCoro::Task<> catchUpThenFlag(ZunoSession& s, bool& done) {
    auto catchingUp = s._private().catchUp(s.connection());
    co_await std::move(catchingUp);
    done = true;
}

TEST_F(ReadMarksTest, MarksOfACatchUpGoOutOnceAfterItWithEachChatsHighestSeq) {
    int asked = 0;
    server.setHandler(v1::Envelope::kSync, [&asked](const LoopbackServer::Request& r) {
        ++asked;
        v1::Envelope reply;
        auto* page = reply.mutable_update_batch();
        // The cursor tells the pages apart: 0 asks for the first, which sets has_more and so draws
        // a second request.
        if (r.envelope.sync().last_update_id() == 0) {
            page->set_next_cursor(2);
            page->set_has_more(true);
            *page->add_updates() = newMessage(1, message(kChat, 1, kBob));
            *page->add_updates() = newMessage(2, message(kOther, 1, kBob));
            return Reply::with(reply);
        }
        page->set_next_cursor(4);
        *page->add_updates() = newMessage(3, message(kChat, 2, kBob));
        *page->add_updates() = newMessage(4, message(kOther, 5, kBob));
        // The first page's marks fall due while this one is on its way.
        return Reply::with(reply).delayed(std::chrono::milliseconds(2 * ReadMarks::kCoalesceMs));
    });
    bool done = false;
    auto catchingUp = catchUpThenFlag(s, done);
    // The first page applied, the second asked for (its answer waits for the clock).
    ASSERT_TRUE(waitUntil([&] { return asked == 2 && Peer::markTimerActive(s); }));
    // One window passes with the first page's marks due, yet they have to wait; the second window
    // brings the delayed page.
    elapse(ReadMarks::kCoalesceMs);
    EXPECT_FALSE(done);
    elapse(ReadMarks::kCoalesceMs);
    ASSERT_TRUE(waitUntil([&] { return done; }));

    elapse(ReadMarks::kCoalesceMs);
    // Every request answered: none is still on its way.
    ASSERT_TRUE(waitUntil([&] { return !sent.empty() && Peer::pendingMarks(s).empty(); }));
    // The seqs are those of the second page: the first page's seq 1 of each chat did not go out by
    // itself.
    EXPECT_EQ(sent, (std::vector<Sent>{{kChat, 2, 0}, {kOther, 5, 0}})) << "one request per chat, after the catch-up";
}

// Ten thousand chats caught up waited one round trip per chat: the marks go out
// together, as many on the wire at once as the pass allows, the rest as replies come.
TEST_F(ReadMarksTest, MarksOfACatchUpGoOutTogetherWithoutWaitingForEachReply) {
    // Three more than may be in flight, so the last three can leave only when replies free their
    // places.
    constexpr int kChats = int(ReadMarks::kMarksInFlight) + 3;
    server.setHandler(v1::Envelope::kSync, [](const LoopbackServer::Request&) {
        v1::Envelope reply;
        auto* page = reply.mutable_update_batch();
        page->set_next_cursor(kChats);
        for (int c = 0; c < kChats; ++c)
            *page->add_updates() = newMessage(c + 1, message(100 + c, 1, kBob));
        return Reply::with(reply);
    });
    replyDelay = std::chrono::milliseconds(50);
    bool done = false;
    auto catchingUp = catchUpThenFlag(s, done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(sent.empty()) << "nothing goes out while the catch-up runs";

    elapse(ReadMarks::kCoalesceMs);
    // Every reply is still 50 ms away: what reached the server went without one.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == ReadMarks::kMarksInFlight; }));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent.size(), ReadMarks::kMarksInFlight) << "no more on the wire than the pass allows";
    // A mark leaves the pending set on its reply, not on sending, so all of them are still here.
    EXPECT_EQ(Peer::pendingMarks(s).size(), size_t(kChats));

    elapse(replyDelay.count()); // the replies land and the last marks follow them
    ASSERT_TRUE(waitUntil([&] { return sent.size() == size_t(kChats); }));
    // The second advance brings the replies to the last three.
    elapse(replyDelay.count());
    ASSERT_TRUE(waitUntil([&] { return Peer::pendingMarks(s).empty(); }));
    std::set<qint64> chats;
    for (const Sent& mark : sent) {
        EXPECT_EQ(mark.delivered, 1);
        EXPECT_EQ(mark.read, 0);
        chats.insert(mark.chat);
    }
    // The total is already kChats, so as many different ids means that no chat was sent twice.
    EXPECT_EQ(chats.size(), size_t(kChats)) << "one request per chat";
    EXPECT_EQ(Peer::model(s).readStates.at(100 + kChats - 1).at(kMe).delivered_seq(), 1);
    EXPECT_FALSE(Peer::markTimerActive(s)) << "nothing left to retry";
}

} // namespace
} // namespace zuno
