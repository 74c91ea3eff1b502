/*
 * Checks the call history against a scripted server: reading it into the session's cache, counting
 * missed calls, storing the mark of what was seen, and refreshing after a call ends. Each read
 * asks the server, and its reply replaces the cached list whole, while a failed one leaves the
 * cache alone. The missed count is worked out from that cache and the seen mark. Time comes from a
 * test clock, so refresh delays are stepped through exactly.
 */
#include "scripted_actions_fixture.h"

#include "core/errors.h"
#include "protocol/api_error.h"
#include "store/local_db_opener_io.h"

#include "support/log_capture.h"
#include "support/scoped_locale.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;

v1::CallHistoryEntry entry(qint64 callId, bool outgoing, v1::CallEndReason reason, qint64 peerId, qint64 createdAtMs) {
    v1::CallHistoryEntry e;
    e.set_call_id(callId);
    e.set_chat_id(10);
    e.set_outgoing(outgoing);
    e.set_reason(reason);
    e.set_peer_id(peerId);
    e.set_created_at_ms(createdAtMs);
    return e;
}

v1::Envelope callEndedPush() {
    v1::Envelope push;
    push.mutable_call_ended()->mutable_call()->set_id(7);
    return push;
}

class CallHistoryTest : public ScriptedActionsTest {
protected:
    // The reply is built from history when a request arrives, so a setHistory call made later
    // changes what the next read gets.
    explicit CallHistoryTest(bool withDb = true) : ScriptedActionsTest(withDb) {
        answers[v1::Envelope::kListCalls] = [this](const v1::Envelope&) {
            v1::Envelope reply;
            *reply.mutable_call_history() = history;
            return reply;
        };
    }

    int listCalls() const { return count(v1::Envelope::kListCalls); }
    // Clears first, so the given entries are the complete next answer; an empty list makes the
    // server report no calls.
    void setHistory(std::vector<v1::CallHistoryEntry> entries) {
        history.clear_entries();
        for (auto& e : entries)
            *history.add_entries() = std::move(e);
    }
    ModelState& modelState() { return Peer::d(s).modelState; }
    CallHistory& calls() { return Peer::d(s).calls; }

    v1::CallHistory history;
};

class CallHistoryWithoutDbTest : public CallHistoryTest {
protected:
    CallHistoryWithoutDbTest() : CallHistoryTest(false) {}
};

TEST_F(CallHistoryTest, TheWholeHistoryComesIntoTheCacheWithOneNotification) {
    setHistory({entry(1, false, v1::CALL_END_REASON_MISSED, kBob, 2000), entry(2, true, v1::CALL_END_REASON_HUNG_UP, kBob, 1000)});
    // No value means never read, which differs from the empty list that a read of an empty history
    // leaves behind.
    EXPECT_EQ(s.cachedCallHistory(), std::nullopt);
    // Pending notifications are delivered before the spy exists, otherwise they would be counted
    // with the one this test expects.
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s, &ZunoSession::changed);

    const auto entries = runTask(s.callHistory());

    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].call_id(), 1);
    EXPECT_EQ(entries[1].call_id(), 2);
    ASSERT_TRUE(s.cachedCallHistory());
    EXPECT_EQ(s.cachedCallHistory()->size(), 2);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].list_calls().missed_only());
    EXPECT_EQ(requests[0].list_calls().limit(), 200);

    setHistory({}); // replaced whole
    EXPECT_TRUE(runTask(s.callHistory()).isEmpty());
    EXPECT_TRUE(s.cachedCallHistory()->isEmpty());
}

// One entry is cached first and the server then offers an empty list. A failure that still stored
// its reply would bring the cached size from 1 down to 0.
TEST_F(CallHistoryTest, FailuresReachTheCallerAndLeaveTheCacheAsItWas) {
    setHistory({entry(1, false, v1::CALL_END_REASON_MISSED, kBob, 2000)});
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s, &ZunoSession::changed);
    runTask(s.callHistory());
    ASSERT_EQ(testsupport::settledCount(changed, 1), 1) << "the history the failures leave";
    changed.clear();

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"an error reply", [&] { failure = Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")); },
         QStringLiteral("[ERROR_CODE_INTERNAL] boom")},
        // A reconnect while the request was out: the answer belongs to a connection that is gone.
        {"a reply after the connection changed", [&] { reconnectDuringRequest(); },
         QStringLiteral("The service is temporarily unavailable, please try again later")},
        {"offline", [&] { goOffline(); }, QStringLiteral("нет соединения")},
    };
    // The text for a changed connection is translated, so the locale is fixed before the texts are
    // compared.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setHistory({});
        c.arrange();
        EXPECT_EQ(testsupport::failureText(s.callHistory()), c.expected);
        // Takes the injected fault away, so that it does not carry over into the next case.
        clearInjected();
        ASSERT_TRUE(s.cachedCallHistory());
        EXPECT_EQ(s.cachedCallHistory()->size(), 1) << "nothing stored";
        EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    }
    // The three are the first good read, the error reply and the read cut by a reconnect. The
    // offline case fails before a request goes out.
    EXPECT_EQ(listCalls(), 3) << "offline sends nothing";
}

// The locale changes after the fault is arranged but before the read, so the text must be chosen
// when the failure happens. With no earlier read, the cache stays without a value.
TEST_F(CallHistoryTest, ALateReplyFailsInTheCurrentLanguage) {
    reconnectDuringRequest();
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    EXPECT_EQ(testsupport::failureText(s.callHistory()), QStringLiteral("Сервис временно недоступен, попробуйте позже"));
    EXPECT_EQ(s.cachedCallHistory(), std::nullopt);
}

TEST_F(CallHistoryTest, OnlyIncomingMissedCallsOfOthersAfterTheMarkCount) {
    // The comparison is strict: with the mark at 1000, a call at 1001 counts, while those at 1000
    // and 999 do not.
    constexpr qint64 kMark = 1000;
    struct Case {
        const char* name;
        v1::CallHistoryEntry call;
        bool signedIn;
        int expected;
    };
    const std::vector<Case> cases = {
        {"missed after the mark", entry(1, false, v1::CALL_END_REASON_MISSED, kBob, kMark + 1), true, 1},
        {"missed at the mark", entry(1, false, v1::CALL_END_REASON_MISSED, kBob, kMark), true, 0},
        {"missed before the mark", entry(1, false, v1::CALL_END_REASON_MISSED, kBob, kMark - 1), true, 0},
        {"outgoing, not answered", entry(1, true, v1::CALL_END_REASON_MISSED, kBob, kMark + 1), true, 0},
        {"declined", entry(1, false, v1::CALL_END_REASON_DECLINED, kBob, kMark + 1), true, 0},
        {"cancelled", entry(1, false, v1::CALL_END_REASON_CANCELLED, kBob, kMark + 1), true, 0},
        {"answered", entry(1, false, v1::CALL_END_REASON_HUNG_UP, kBob, kMark + 1), true, 0},
        {"my own call", entry(1, false, v1::CALL_END_REASON_MISSED, kMe, kMark + 1), true, 0},
        {"my own call while signed out", entry(1, false, v1::CALL_END_REASON_MISSED, kMe, kMark + 1), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::signIn(s, kMe);
        setHistory({c.call});
        runTask(s.callHistory());
        // The account is dropped after the read, so the history stays cached but there is no own
        // id to compare with. The entry with kMe as its peer is then no longer recognised as mine,
        // and it counts.
        if (!c.signedIn)
            Peer::d(s).setAccount(std::nullopt);
        modelState().setMissedSeenMs(kMark);
        EXPECT_EQ(s.missedCallsCount(), c.expected);
    }
}

TEST_F(CallHistoryTest, BeforeAnyReadNothingCounts) {
    EXPECT_EQ(s.missedCallsCount(), 0);
}

// One call lies just before the current time and one five seconds after it. Marking at the current
// time therefore takes the count from 2 to 1, not to 0.
TEST_F(CallHistoryTest, TheSeenMarkIsStoredAsDecimalTextAndReadBackOnce) {
    setHistory({entry(1, false, v1::CALL_END_REASON_MISSED, kBob, clock->now().toMSecsSinceEpoch() - 1),
                entry(2, false, v1::CALL_END_REASON_MISSED, kBob, clock->now().toMSecsSinceEpoch() + 5000)});
    runTask(s.callHistory());
    EXPECT_EQ(s.missedCallsCount(), 2) << "no mark yet: every missed call counts";

    QSignalSpy changed(&s, &ZunoSession::changed);
    s.markMissedCallsSeen();
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_EQ(s.missedSeenMs(), clock->now().toMSecsSinceEpoch());
    EXPECT_EQ(s.missedCallsCount(), 1);
    // Looks at the row itself, since the getter would give the right value from memory even if
    // nothing had been written.
    const auto rows = rig.db().queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'missed_calls_seen_ms'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("value")).toString(), QString::number(clock->now().toMSecsSinceEpoch()));

    // A later start knows the mark only from the database.
    modelState().setMissedSeenMs(0);
    // Zero in memory stands for a mark not known yet, and that is what sends this call to the
    // database.
    EXPECT_EQ(calls()._loadMissedSeen(), clock->now().toMSecsSinceEpoch());
    // Once known it is not read again.
    rig.db().executeMeta(QStringLiteral("missed_calls_seen_ms"), QStringLiteral("1"));
    // The row now says 1, yet the earlier value comes back: a mark other than zero in memory is
    // used without a look at the database.
    EXPECT_EQ(calls()._loadMissedSeen(), clock->now().toMSecsSinceEpoch());
}

TEST_F(CallHistoryTest, AnUnreadableMarkCountsAsNone) {
    // The last value guards against a partial parse: "12x" must give 0, not 12.
    for (const char* stored : {"", "soon", "12x"}) {
        SCOPED_TRACE(stored);
        // Set back to zero each round, so that the load really reads the stored text.
        modelState().setMissedSeenMs(0);
        rig.db().executeMeta(QStringLiteral("missed_calls_seen_ms"), QString::fromUtf8(stored));
        EXPECT_EQ(calls()._loadMissedSeen(), 0);
    }
    execSql(rig.db().nativeHandle(), "DROP TABLE meta");
    EXPECT_EQ(calls()._loadMissedSeen(), 0) << "a failed read counts as none";
}

// With query_only on, SQLite refuses writes. The mark is still set in memory and listeners are
// told; the failed write does not reach the caller.
TEST_F(CallHistoryTest, AFailedWriteKeepsTheMarkForThisRun) {
    execSql(rig.db().nativeHandle(), "PRAGMA query_only = ON");
    QSignalSpy changed(&s, &ZunoSession::changed);
    EXPECT_NO_THROW(s.markMissedCallsSeen());
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_EQ(s.missedSeenMs(), clock->now().toMSecsSinceEpoch());
}

TEST_F(CallHistoryWithoutDbTest, WithoutADatabaseTheMarkLivesInMemory) {
    s.markMissedCallsSeen();
    EXPECT_EQ(calls()._loadMissedSeen(), clock->now().toMSecsSinceEpoch());
}

TEST_F(CallHistoryTest, CallEndsCloseTogetherCauseOneRefreshThreeSecondsAfterTheLast) {
    setHistory({entry(1, false, v1::CALL_END_REASON_MISSED, kBob, 2000)});
    auto& pushes = Peer::d(s).pushes;
    // The pushes arrive at 0, 1000 and 2000 ms, and each one starts the wait anew, so the refresh
    // is due at 5000. The next step stops at 4999; a wait counted from the first push would have
    // ended at 3000 and been caught there.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            clock->advance(1000);
        pushes.route(callEndedPush());
    }
    clock->advance(2999);
    // A request sent by mistake needs time to reach the server. Only after this round trip does a
    // count of zero prove anything.
    roundTrip();
    EXPECT_EQ(listCalls(), 0);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return s.cachedCallHistory().has_value(); }));
    EXPECT_EQ(listCalls(), 1);
    EXPECT_FALSE(calls().refreshPending());
    // A long further wait shows that the three pushes left no second refresh behind.
    clock->advance(10'000);
    roundTrip();
    EXPECT_EQ(listCalls(), 1);
}

TEST_F(CallHistoryTest, ABackgroundRefreshSendsNothingOfflineAndLogsItsFailure) {
    // With the connection taken away, the timer runs out and finds nothing to send on. Putting the
    // connection back afterwards shows that the refresh was dropped and not saved up for later.
    auto offline = Peer::release(s);
    calls()._scheduleCallHistoryRefresh();
    clock->advance(3000);
    EXPECT_FALSE(calls().refreshPending());
    Peer::adopt(s, std::move(offline));
    roundTrip();
    EXPECT_EQ(listCalls(), 0);

    testsupport::LogCapture log;
    failure = Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"));
    calls()._scheduleCallHistoryRefresh();
    clock->advance(3000);
    // Waits for the fixed part of the log line alone, so that a wrong error text fails in the next
    // check, which prints the whole log.
    ASSERT_TRUE(waitUntil([&] { return log.all().contains(QStringLiteral("zuno.calls: фоновое обновление истории: ")); }));
    EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.calls: фоновое обновление истории: [ERROR_CODE_INTERNAL] boom")))
        << log.all().toStdString();
    EXPECT_EQ(s.cachedCallHistory(), std::nullopt);
}

// Both the cached list and the running timer belong to the session that ended. The missed count
// falls to 0 with the list, since it is worked out from it.
TEST_F(CallHistoryTest, AResetForgetsTheHistoryAndCancelsAPendingRefresh) {
    setHistory({entry(1, false, v1::CALL_END_REASON_MISSED, kBob, 2000)});
    runTask(s.callHistory());
    calls()._scheduleCallHistoryRefresh();
    Peer::d(s).resetLifecycle();
    EXPECT_EQ(s.cachedCallHistory(), std::nullopt);
    EXPECT_FALSE(calls().refreshPending());
    EXPECT_EQ(s.missedCallsCount(), 0);
}

} // namespace
} // namespace zuno
