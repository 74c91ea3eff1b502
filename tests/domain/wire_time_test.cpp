/*
 * Checks the conversions between milliseconds since 1970, QDateTime and the protobuf Timestamp,
 * both ways. Each test walks a table of rows, builds a Timestamp from the row and compares the
 * results with the row's expected numbers. The first table holds whole milliseconds, which survive
 * a round trip; the second holds finer stamps, which lose their remainder; the third holds stamps
 * at or beyond the ends of the span, which are clamped.
 */
#include "domain/wire_time.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zuno;

TEST(WireTime, MillisecondsAndTimestampBothWays) {
    struct Row {
        qint64 ms;
        qint64 seconds;
        int nanos;
    };
    const Row rows[] = {
        {0, 0, 0},
        {1, 0, 1'000'000},
        {999, 0, 999'000'000},
        {1000, 1, 0},
        {1'700'000'000'123, 1'700'000'000, 123'000'000},
        // Before 1970 the seconds round down and the nanos stay positive.
        {-1, -1, 999'000'000},
        {-999, -1, 1'000'000},
        {-1000, -1, 0},
        {-1001, -2, 999'000'000},
        {-62'135'596'800'000, -62'135'596'800, 0}, // 0001-01-01, the earliest Timestamp
    };
    for (const Row& row : rows) {
        // The rows share the same assertion lines, so the trace is what tells in a failure which
        // row it was.
        SCOPED_TRACE(row.ms);
        // For -1001 the seconds round down to -2 and the 999 ms left over become 999'000'000
        // nanos; rounding towards zero would give -1 and negative nanos.
        const google::protobuf::Timestamp ts = timestampFromMs(row.ms);
        EXPECT_EQ(ts.seconds(), row.seconds);
        EXPECT_EQ(ts.nanos(), row.nanos);
        EXPECT_EQ(msFromTimestamp(ts), row.ms);

        const QDateTime when = QDateTime::fromMSecsSinceEpoch(row.ms, Qt::UTC);
        const google::protobuf::Timestamp fromDate = toTimestamp(when);
        EXPECT_EQ(fromDate.seconds(), row.seconds);
        EXPECT_EQ(fromDate.nanos(), row.nanos);
        EXPECT_EQ(fromTimestamp(ts), when);
        // QDateTime's == compares the instant and not the time spec, so a local time would pass
        // the line above.
        EXPECT_EQ(fromTimestamp(ts).timeSpec(), Qt::UTC);
    }
}

TEST(WireTime, FinerThanAMillisecondRoundsDown) {
    struct Row {
        qint64 seconds;
        int nanos;
        qint64 ms;
    };
    const Row rows[] = {
        {0, 999'999, 0},
        {0, 1'999'999, 1},
        {1, 999'999'999, 1999},
        {-1, 999'999'999, -1}, // a nanosecond before 1970
        {-1, 1, -1000},
        // Out of range for a Timestamp, yet still read downwards.
        {0, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.seconds << " s " << row.nanos << " ns");
        google::protobuf::Timestamp ts;
        ts.set_seconds(row.seconds);
        ts.set_nanos(row.nanos);
        // Checked in this direction only, as the dropped nanos cannot come back: 1 s and
        // 999'999'999 ns read as 1999 ms, which is 999'000'000 ns.
        EXPECT_EQ(msFromTimestamp(ts), row.ms);
        EXPECT_EQ(fromTimestamp(ts).toMSecsSinceEpoch(), row.ms);
    }
}

TEST(WireTime, StampsOutsideTheTimestampSpanSaturate) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Row {
        const char* name;
        qint64 seconds;
        int nanos;
        qint64 ms;
    };
    // kMax / 1000 + 1 is the first count of seconds that no longer fits in 64 bits once multiplied
    // by 1000, so the range has to be settled before the multiplication.
    const Row rows[] = {
        {"the latest stamp", 253'402'300'799, 999'999'999, kLatestTimestampMs},
        {"a second past it", 253'402'300'800, 0, kLatestTimestampMs},
        {"seconds whose milliseconds overflow", kMax / 1000 + 1, 0, kLatestTimestampMs},
        {"the largest seconds", kMax, 999'999'999, kLatestTimestampMs},
        {"the earliest stamp", -62'135'596'800, 0, kEarliestTimestampMs},
        {"a nanosecond before it", -62'135'596'801, 999'999'999, kEarliestTimestampMs},
        {"seconds whose milliseconds underflow", kMin / 1000 - 1, 0, kEarliestTimestampMs},
        {"the smallest seconds", kMin, -999'999'999, kEarliestTimestampMs},
        {"the smallest seconds, largest nanos", kMin, 2'147'483'647, kEarliestTimestampMs},
    };
    // Lies between the two limits, so a clamped stamp falls after it or before it by the sign of
    // its milliseconds.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        google::protobuf::Timestamp ts;
        ts.set_seconds(row.seconds);
        ts.set_nanos(row.nanos);
        EXPECT_EQ(msFromTimestamp(ts), row.ms);
        const QDateTime when = fromTimestamp(ts);
        ASSERT_TRUE(when.isValid());
        EXPECT_EQ(when.toMSecsSinceEpoch(), row.ms);
        // What callers do with a server's stamp keeps its sign.
        EXPECT_EQ(when > now, row.ms > 0);
        EXPECT_EQ(now.secsTo(when) > 0, row.ms > 0);
    }
}
