/*
 * Checks the queue of diagnostic events, which is kept in preferences and counts repeats instead
 * of storing each one. An entry holds event, reason, detail, count and time of the last
 * occurrence, and record() merges into an entry with the same event and reason. flush() passes
 * entries to a sender coroutine in order and stops at the first exception, keeping that entry and
 * those behind it. Occurrences recorded while a send is running must stay queued for a later
 * flush.
 */
#include "store/diag_events.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zuno {
namespace {

using testsupport::runTask;

class DiagEventsTest : public ::testing::Test {
protected:
    QStringList queue() { return scoped.prefs().getStringList(QString::fromLatin1(DiagEvents::kKey)).value_or(QStringList()); }
    QStringList fields(int i) { return queue().at(i).split(QChar(u'\0')); }

    testsupport::ScopedPreferences scoped;
    testsupport::ScopedManualClock clock;
};

TEST_F(DiagEventsTest, RepeatedEventsMergeByEventAndReason) {
    DiagEvents::record("media.download_failed", "io", "first");
    // Moves the clock by 1500 ms, so the merged entry shows 12:00:01.500 and not the time of its
    // first occurrence.
    clock->advance(1500);
    DiagEvents::record("media.download_failed", "io", "second");
    DiagEvents::record("media.download_failed", "io", "third");
    DiagEvents::record("media.download_failed", "timeout");
    ASSERT_EQ(queue().size(), 2);
    // Three records give count 3. Merging updates the count and the time but keeps the detail of
    // the first one.
    EXPECT_EQ(fields(0), (QStringList{"media.download_failed", "io", "first", "3", "2026-01-01T12:00:01.500"}));
    EXPECT_EQ(fields(1), (QStringList{"media.download_failed", "timeout", "", "1", "2026-01-01T12:00:01.500"}));
}

TEST_F(DiagEventsTest, DetailIsCutAndQueueIsBounded) {
    DiagEvents::record("long", "", QString(250, u'x'));
    EXPECT_EQ(fields(0)[2].size(), 200);
    // Event names differ, so nothing merges: 21 entries exceed the limit of 20 and the oldest,
    // "long", is dropped.
    for (int i = 0; i < 20; ++i)
        DiagEvents::record("e" + QString::number(i));
    ASSERT_EQ(queue().size(), 20);
    EXPECT_EQ(fields(0)[0], u"e0");
    EXPECT_EQ(fields(19)[0], u"e19");
}

TEST_F(DiagEventsTest, FlushSendsInOrderAndStopsAtTheFirstFailure) {
    DiagEvents::record("a", "r1", "d1");
    // This event neither reaches the sender nor stays queued. The two calls below are for a and b
    // only.
    DiagEvents::record("call.qos.audio", "x");
    DiagEvents::record("b");
    DiagEvents::record("c");
    QStringList sent;
    int calls = 0;
    runTask(DiagEvents::flush([&](ZunoConnection::DiagEvent e) -> QCoro::Task<> {
        ++calls;
        if (e.event == u"b")
            throw std::runtime_error("offline");
        sent << e.event;
        // EXPECT is needed inside the coroutine, because a failing ASSERT would use a plain
        // return, which a coroutine cannot contain.
        EXPECT_EQ(e.deviceModel, DiagEvents::deviceModel());
        EXPECT_EQ(e.clientName, u"zuno_client");
        EXPECT_EQ(e.clientVersion, u"1.0.91");
        EXPECT_EQ(e.count, 1u);
        EXPECT_EQ(e.lastAt, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
        co_return;
    }));
    EXPECT_EQ(sent, QStringList{"a"});
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(queue().size(), 2);
    EXPECT_EQ(fields(0)[0], u"b");
    EXPECT_EQ(fields(1)[0], u"c");
}

TEST_F(DiagEventsTest, MalformedEntriesAreDroppedAndBadTimesSentAsEpoch) {
    // The one-field entry is dropped. In the other, the unreadable count "x" is sent as 1 and the
    // unreadable time as the epoch.
    scoped.prefs().setStringList(QString::fromLatin1(DiagEvents::kKey),
                                 {QStringLiteral("short"), QStringList{"e", "r", "d", "x", "garbage"}.join(QChar(u'\0'))});
    std::vector<ZunoConnection::DiagEvent> sent;
    runTask(DiagEvents::flush([&](ZunoConnection::DiagEvent e) -> QCoro::Task<> {
        sent.push_back(e);
        co_return;
    }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].count, 1u);
    // Only the date is compared, so the check says nothing about the time of day.
    EXPECT_EQ(sent[0].lastAt.date(), QDate(1970, 1, 1));
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(DiagEventsTest, OccurrencesRecordedDuringAFlushSurvive) {
    DiagEvents::record("a");
    DiagEvents::record("b");
    runTask(DiagEvents::flush([&](ZunoConnection::DiagEvent e) -> QCoro::Task<> {
        if (e.event == u"a") {
            DiagEvents::record("a"); // merged into the entry being sent
            DiagEvents::record("new");
        }
        co_return;
    }));
    ASSERT_EQ(queue().size(), 2);
    EXPECT_EQ(fields(0)[0], u"a");
    // The entry held 1 when its send began and 2 after the merge. Only the 1 that was sent is
    // taken off, so 1 remains; removing the whole entry would lose the second occurrence.
    EXPECT_EQ(fields(0)[3], u"1");
    EXPECT_EQ(fields(1)[0], u"new");
}

} // namespace
} // namespace zuno
