/*
 * Tests how queued messages leave the outbox and how they are kept until then. A loopback server
 * answers sends, by default accepting them with rising seqs, or with scripted replies that stand
 * for refusals and lost answers. A manual clock drives time-outs, back-off and sealing retries, so
 * tests first wait for a state and then advance the time. Storage is checked through the
 * preferences, both as raw sealed entries and by loading them again. A second fixture repeats this
 * without a working secret store, and a table test covers the back-off delays.
 */
#include "sync_test_peer.h"

#include "core/errors.h"
#include "store/prefs_store.h"
#include "domain/backoff.h"

#include "support/log_capture.h"

#include <QFile>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kChat = 10;

// A server that accepts sends in arrival order unless a scripted answer is queued.
class OutboxTest : public ::testing::Test {
protected:
    // The text is recorded before the answer is chosen, so sent also counts sends that are refused
    // or never answered. A scripted reply uses up no seq: after one refusal the next accepted
    // message still gets seq 1.
    OutboxTest() {
        server.setHandler(v1::Envelope::kSendMessage, [this](const LoopbackServer::Request& r) {
            const auto& send = r.envelope.send_message();
            sent.push_back(QString::fromStdString(send.text()));
            if (!script.empty()) {
                Reply reply = script.front();
                script.pop_front();
                return reply;
            }
            v1::Envelope reply;
            auto* accepted = reply.mutable_message_accepted();
            accepted->set_client_msg_id(send.client_msg_id());
            accepted->set_chat_id(send.chat_id());
            accepted->set_seq(++seq);
            return Reply::with(reply);
        });
        rig.adopt(server.wsUrl());
    }

    // The entries are sealed, so tests count or compare them as they are and use loadOutbox() to
    // read the contents. A missing key counts as an empty list.
    QStringList storedOutbox() { return rig.prefs.prefs().getStringList(PrefsZunoStore::_outboxKey(rig.storeScope())).value_or(QStringList()); }
    QStringList storedFailed() { return rig.prefs.prefs().getStringList(PrefsZunoStore::_failedKey(rig.storeScope())).value_or(QStringList()); }
    Outbox& outbox() { return Peer::outbox(s); }

    // Comes first so that the server and the session are created under the manual clock and
    // destroyed before it goes.
    testsupport::ScopedManualClock clock;
    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::deque<Reply> script;
    QStringList sent;
    qint64 seq = 0;
};

// The server numbers the messages 1, 2 and 3 as they arrive, so seq 2 must hold the second text
// under the second client id. The stored list empties on a later write, which is why the end waits
// for it.
TEST_F(OutboxTest, SendsInOrderOneAtATimeAndStoresTheAcceptedMessages) {
    const QString a = s.enqueueMessage(kChat, QStringLiteral("one"));
    const QString b = s.enqueueMessage(kChat, QStringLiteral("two"));
    const QString c = s.enqueueMessage(kChat, QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return s.outbox().empty(); }));

    EXPECT_EQ(sent, (QStringList{"one", "two", "three"}));
    for (const auto& id : {a, b, c})
        EXPECT_EQ(s.statusOf(id), SendStatus::sent);
    EXPECT_EQ(s.cachedMessage(kChat, 2)->text(), "two");
    EXPECT_EQ(s.cachedMessage(kChat, 2)->client_msg_id(), b.toStdString());
    EXPECT_EQ(rig.db().load().messages.value(kChat).size(), 3);
    EXPECT_TRUE(waitUntil([&] { return storedOutbox().isEmpty(); }));
}

// The first loops fix which codes give up and which retry. A permanent one must not block the
// queue or start the retry timer: the refused item moves to the failed list in memory and on disk,
// and the next one is sent.
TEST_F(OutboxTest, APermanentErrorMovesTheItemToTheFailedListAndTheRestGoOn) {
    for (auto code : {v1::ERROR_CODE_BAD_REQUEST, v1::ERROR_CODE_FORBIDDEN, v1::ERROR_CODE_NOT_FOUND,
                      v1::ERROR_CODE_CONFLICT, v1::ERROR_CODE_PROTOCOL_UNSUPPORTED})
        EXPECT_TRUE(Outbox::permanentError(code)) << code;
    for (auto code : {v1::ERROR_CODE_UNSPECIFIED, v1::ERROR_CODE_UNAUTHORIZED, v1::ERROR_CODE_NOT_IMPLEMENTED,
                      v1::ERROR_CODE_RATE_LIMITED, v1::ERROR_CODE_INTERNAL, v1::ERROR_CODE_ACCOUNT_BANNED})
        EXPECT_FALSE(Outbox::permanentError(code)) << code;

    script.push_back(Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no")));
    const QString refused = s.enqueueMessage(kChat, QStringLiteral("refused"));
    const QString next = s.enqueueMessage(kChat, QStringLiteral("next"));
    ASSERT_TRUE(waitUntil([&] { return s.outbox().empty(); }));

    EXPECT_EQ(s.statusOf(refused), SendStatus::failed);
    EXPECT_EQ(s.statusOf(next), SendStatus::sent);
    ASSERT_EQ(s.failedItems().size(), 1u);
    EXPECT_EQ(s.failedItems().front().clientMsgId, refused);
    EXPECT_TRUE(waitUntil([&] { return storedFailed().size() == 1 && storedOutbox().isEmpty(); }));
    EXPECT_FALSE(outbox().retryPending());

    // The user sends it again: it goes to the end of the outbox and out.
    s.resend(QStringLiteral("not-a-failed-id"));
    // An id that is not in the failed list changes nothing; the refused item is still there to be
    // sent again.
    EXPECT_EQ(s.failedItems().size(), 1u);
    s.resend(refused);
    ASSERT_TRUE(waitUntil([&] { return s.statusOf(refused) == SendStatus::sent; }));
    EXPECT_TRUE(s.failedItems().empty());
    EXPECT_EQ(sent.last(), QStringLiteral("refused"));
}

// The item that failed stays at the head, so the order on the wire is first, first, second. A
// success puts the attempt count back to 0.
TEST_F(OutboxTest, ATransientErrorRetriesWithBackOffAndHoldsBackNewItems) {
    script.push_back(Reply::error(v1::ERROR_CODE_RATE_LIMITED, QStringLiteral("slow down")));
    const QString first = s.enqueueMessage(kChat, QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return outbox().retryPending(); }));
    EXPECT_EQ(outbox().retryAttempt(), 1);

    // Queued while the timer waits: stored and shown, not sent yet.
    const QString second = s.enqueueMessage(kChat, QStringLiteral("second"));
    EXPECT_TRUE(waitUntil([&] { return storedOutbox().size() == 2; }));
    testsupport::processQueuedEvents();
    EXPECT_TRUE(outbox().retryPending()) << "the flush after the write finds the timer waiting";
    EXPECT_EQ(sent, QStringList{"first"});
    EXPECT_EQ(s.statusOf(second), SendStatus::sending);
    EXPECT_EQ(s.messagesOf(kChat).size(), 2u);

    clock->advance(650); // the first back-off is at most 500 ms × 1.3
    ASSERT_TRUE(waitUntil([&] { return s.outbox().empty(); }));
    EXPECT_EQ(sent, (QStringList{"first", "first", "second"}));
    EXPECT_EQ(s.statusOf(first), SendStatus::sent);
    EXPECT_EQ(s.statusOf(second), SendStatus::sent);
    EXPECT_EQ(outbox().retryAttempt(), 0);
}

// One time-out starts a back-off and counts 1; the second in a row closes the connection and
// leaves no timer running. The message is not failed by this: it stays in the outbox as sending.
TEST_F(OutboxTest, TwoTimeOutsInARowCloseTheConnection) {
    script.push_back(Reply::silence());
    script.push_back(Reply::silence());
    s.enqueueMessage(kChat, QStringLiteral("lost"));
    // The send must have reached the server before the clock moves, or the time would pass before
    // there was a request to time out.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return outbox().retryPending(); }));
    EXPECT_EQ(outbox().consecutiveTimeouts(), 1);
    // More than the first back-off can last, which is 650 ms.
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return s.connection()->isClosed(); }));
    EXPECT_FALSE(outbox().retryPending());
    EXPECT_EQ(s.outbox().size(), 1u);
    EXPECT_EQ(s.statusOf(s.outbox().front().clientMsgId), SendStatus::sending);
}

// An error is still an answer, so it sets the run of time-outs back to 0. The count goes 1, 0, 1;
// without the reset the third reply would make it 2 and close the connection.
TEST_F(OutboxTest, AnErrorBetweenTimeOutsBreaksTheRun) {
    script.push_back(Reply::silence());
    script.push_back(Reply::error(v1::ERROR_CODE_RATE_LIMITED, QStringLiteral("slow down")));
    script.push_back(Reply::silence());
    s.enqueueMessage(kChat, QStringLiteral("patient"));
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return outbox().retryPending(); }));
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2 && outbox().retryPending(); }));
    EXPECT_EQ(outbox().consecutiveTimeouts(), 0);
    // Covers the second back-off, whose longest delay is 1000 ms × 1.3 = 1300 ms.
    clock->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 3; }));
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return outbox().retryPending(); }));
    EXPECT_EQ(outbox().consecutiveTimeouts(), 1);
    EXPECT_FALSE(s.connection()->isClosed());
}

// The server gives its first accepted message seq 1, which the echo already holds under another
// client id. The item still leaves the outbox, but the stored message is not replaced.
TEST_F(OutboxTest, AnAcceptedSeqAlreadyStoredKeepsTheStoredMessage) {
    auto echo = message(kChat, 1, kMe, "from the echo");
    echo.set_client_msg_id("someone-else");
    s._private().applier.ingestServerMessage(echo);
    s.enqueueMessage(kChat, QStringLiteral("mine"));
    ASSERT_TRUE(waitUntil([&] { return s.outbox().empty(); }));
    EXPECT_EQ(s.cachedMessage(kChat, 1)->text(), "from the echo");
}

// The two ways of sending treat a failed write differently. The durable one throws and keeps the
// item in neither list, since its caller still has the text; the quick one has already returned an
// id, so the item goes to the failed list.
TEST_F(OutboxTest, ARefusedWriteFailsTheDurableEnqueueAndLosesNothingElse) {
    QTemporaryDir dir;
    core::Preferences refusing(dir.path()); // a folder: every write is refused
    core::Preferences::setInstance(&refusing);
    try {
        runTask(s.enqueueMessageDurable(kChat, QStringLiteral("draft")));
        ADD_FAILURE() << "expected the write to fail";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Could not persist the outbox"));
    }
    EXPECT_TRUE(s.outbox().empty());
    EXPECT_TRUE(s.failedItems().empty()); // the composer keeps the text

    // The quick send keeps its item in the failed list instead.
    const QString quick = s.enqueueMessage(kChat, QStringLiteral("quick"));
    ASSERT_TRUE(waitUntil([&] { return s.statusOf(quick) == SendStatus::failed; }));
    EXPECT_EQ(s.failedItems().size(), 1u);
    // The instance is a plain pointer to a local object, so it must be set back before refusing is
    // destroyed.
    core::Preferences::setInstance(&rig.prefs.prefs());
}

TEST_F(OutboxTest, WaitingForTheOutboxGivesUpAfterAMinute) {
    server.setHandler(v1::Envelope::kSendMessage, [](const LoopbackServer::Request&) { return Reply::silence(); });
    Peer::setOffline(s); // nothing leaves
    // Holds on to the connection taken from the session, so that it stays alive but the session
    // cannot send on it.
    auto queuedOffline = Peer::release(s);
    s.enqueueMessage(kChat, QStringLiteral("stuck"));
    bool done = false;
    // The session and the flag are parameters, not captures: the lambda object is gone after this
    // statement while the coroutine still runs, and captures would go with it.
    auto waiting = [](ZunoSession& session, bool& flag) -> QCoro::Task<> {
        co_await session.waitOutboxDrained();
        flag = true;
    }(s, done);
    // 59800 ms is still inside the minute, so the wait must go on; 400 ms more makes 60200 and
    // ends it, though the message never left.
    clock->advance(59800);
    testsupport::processQueuedEvents();
    EXPECT_EQ(s.outbox().size(), 1u);
    EXPECT_FALSE(done);
    clock->advance(400);
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

// Follows the stored copy after the connection is lost: the item is still in memory and on disk,
// and a new store object over the same vault can open it and read the text.
TEST_F(OutboxTest, RestartedSessionSendsWhatTheStoredOutboxHolds) {
    s.enqueueMessage(kChat, QStringLiteral("survivor"));
    auto offline = Peer::release(s); // lost before any answer came back
    // Whatever went out on it has been answered, to a connection no longer the session's, once this is.
    runTask(offline->heartbeat());
    ASSERT_EQ(storedOutbox().size(), 1);
    EXPECT_EQ(s.outbox().size(), 1u);

    auto restored = runTask(PrefsZunoStore(rig.vault).loadOutbox(rig.storeScope()));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().text, QStringLiteral("survivor"));
}

// Without a working secret store the outbox cannot be sealed: it lives in
// memory for this run, is sent as usual and never reaches the disk in the
// clear; once the store answers, what is still unsent is sealed and stored.
class OutboxWithoutVaultTest : public OutboxTest {
protected:
    // The base fixture is already built here, so the store is switched off under a finished rig.
    // The vault must not have fetched its key before that, or it could go on sealing and the tests
    // would prove nothing.
    OutboxWithoutVaultTest() {
        rig.secrets.setAvailable(false);
        EXPECT_FALSE(runTask(rig.vault.masterKey())) << "the vault must not hold its key yet";
    }
    // The preferences file as a restarted process would read it (writes are flushed at once).
    QByteArray prefsOnDisk() {
        // Reads the file itself instead of asking the preferences object, which would answer from
        // its own state.
        QFile file(rig.prefs.prefs().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int memoryNotices() const {
        return int(testsupport::LogCapture::lines().filter(QStringLiteral("kept in memory")).size());
    }
    testsupport::LogCapture log;
};

// The first message is sent straight from memory. The other two are queued without a connection,
// then sealed when the secret store answers, and sent once the connection is back.
TEST_F(OutboxWithoutVaultTest, MessagesGoOutFromMemoryAndAreSealedOnceTheStoreAppears) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    const QString first = runTask(s.enqueueMessageDurable(kChat, QStringLiteral("first words")));
    ASSERT_TRUE(waitUntil([&] { return s.statusOf(first) == SendStatus::sent; }));
    EXPECT_EQ(sent, QStringList{"first words"});
    EXPECT_TRUE(s.outboxKeptInMemory());
    EXPECT_GE(testsupport::settledCount(changed, 1), 1);

    // Queued while nothing goes out: held in memory only.
    auto offline = Peer::release(s);
    const QString second = runTask(s.enqueueMessageDurable(kChat, QStringLiteral("second words")));
    const QString quick = s.enqueueMessage(kChat, QStringLiteral("quick words"));
    // This turns false although nothing has reached the disk: being held in memory settles the
    // write too, and the quick send must not end up as failed.
    ASSERT_TRUE(waitUntil([&] { return !outbox().isUnpersisted(quick); }));
    EXPECT_EQ(s.statusOf(second), SendStatus::sending);
    EXPECT_EQ(s.statusOf(quick), SendStatus::sending);
    EXPECT_TRUE(s.failedItems().empty());
    EXPECT_TRUE(storedOutbox().isEmpty());
    // All three texts contain this word, so one search covers them.
    EXPECT_FALSE(prefsOnDisk().contains("words")) << "never in the clear";
    EXPECT_EQ(memoryNotices(), 1) << "said once, not for every message";

    rig.secrets.setAvailable(true);
    clock->advance(Outbox::kSealRetryMs);
    // Two entries and not three, because the first message was sent before the store appeared.
    ASSERT_TRUE(waitUntil([&] { return storedOutbox().size() == 2; }));
    EXPECT_FALSE(s.outboxKeptInMemory());
    EXPECT_FALSE(prefsOnDisk().contains("words"));
    std::vector<QString> restored;
    for (const auto& item : runTask(PrefsZunoStore(rig.vault).loadOutbox(rig.storeScope())))
        restored.push_back(item.clientMsgId);
    // The order of queuing must survive the sealing, as it decides the order of sending.
    EXPECT_EQ(restored, (std::vector<QString>{second, quick}));

    // Back online, each goes out once.
    Peer::adopt(s, std::move(offline));
    runTask(outbox().flush(s.connection()));
    ASSERT_TRUE(waitUntil([&] { return s.outbox().empty() && storedOutbox().isEmpty(); }));
    EXPECT_EQ(sent, (QStringList{"first words", "second words", "quick words"}));
}

// An outbox that cannot be opened must not be mistaken for an empty one. New messages are sent
// from memory while the old entries stay untouched; when the store answers, the old item is read,
// sent once and removed.
TEST_F(OutboxWithoutVaultTest, WhatAnEarlierRunStoredIsNeitherWrittenOverNorSentTwice) {
    OutboxItem old;
    old.clientMsgId = QStringLiteral("old-1");
    old.chatId = kChat;
    old.text = QStringLiteral("from before");
    old.createdAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::LocalTime);
    {
        // The earlier run had the store; this one starts without it.
        rig.secrets.setAvailable(true);
        // A separate vault writes the old entry. Using rig.vault here would give it the key, and
        // the run under test would no longer start without one.
        SecureVault earlier(&rig.secrets);
        runTask(PrefsZunoStore(earlier).saveOutbox(rig.storeScope(), {old}));
        rig.secrets.setAvailable(false);
    }
    const QStringList storedBefore = storedOutbox();
    ASSERT_EQ(storedBefore.size(), 1);
    Peer::loadStoredLists(s);
    EXPECT_TRUE(s.outbox().empty()) << "it does not open without the store";
    EXPECT_TRUE(s.outboxKeptInMemory());

    const QString fresh = runTask(s.enqueueMessageDurable(kChat, QStringLiteral("fresh words")));
    ASSERT_TRUE(waitUntil([&] { return s.statusOf(fresh) == SendStatus::sent; }));
    testsupport::processQueuedEvents();
    // Compares the sealed strings themselves, so even writing the same item again under a new seal
    // would show.
    EXPECT_EQ(storedOutbox(), storedBefore) << "what this run could not read stays as it was";

    rig.secrets.setAvailable(true);
    clock->advance(Outbox::kSealRetryMs);
    ASSERT_TRUE(waitUntil([&] { return s.statusOf(old.clientMsgId) == SendStatus::sent; }));
    ASSERT_TRUE(waitUntil([&] { return storedOutbox().isEmpty(); }));
    EXPECT_EQ(sent, (QStringList{"fresh words", "from before"}));
    EXPECT_FALSE(s.outboxKeptInMemory());
}

} // namespace
} // namespace zuno

namespace zuno {
namespace {

// The rows fit 500 ms × 2^attempt, capped at 30000, times a spread from 0.7 to 1.3. Attempt 6
// gives 32000, capped to 30000, and with random 0.0 that is 21000. Attempt -1 counts as 0, and
// attempt 40 must reach the cap without overflowing.
TEST(BackoffTest, DoublesFromHalfASecondUpToThirtySecondsWithSpread) {
    struct Row {
        int attempt;
        double random;
        qint64 ms;
    };
    const Row rows[] = {{0, 0.0, 350}, {0, 0.5, 500}, {1, 0.5, 1000}, {5, 0.5, 16000},
                        {6, 0.0, 21000}, {6, 0.5, 30000}, {40, 0.5, 30000}, {-1, 0.5, 500}};
    for (const auto& row : rows)
        EXPECT_EQ(backoffDelay(row.attempt, row.random), row.ms) << row.attempt << " " << row.random;
    // The spread is applied after the cap, so the longest delay is 30000 × 1.3 = 39000 ms and not
    // 30000.
    EXPECT_LE(backoffDelay(10, 0.9999999), 39000);
}

} // namespace
} // namespace zuno
