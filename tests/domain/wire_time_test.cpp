#include "domain/wire_time.h"

#include <gtest/gtest.h>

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
        SCOPED_TRACE(row.ms);
        const google::protobuf::Timestamp ts = timestampFromMs(row.ms);
        EXPECT_EQ(ts.seconds(), row.seconds);
        EXPECT_EQ(ts.nanos(), row.nanos);
        EXPECT_EQ(msFromTimestamp(ts), row.ms);

        const QDateTime when = QDateTime::fromMSecsSinceEpoch(row.ms, Qt::UTC);
        const google::protobuf::Timestamp fromDate = toTimestamp(when);
        EXPECT_EQ(fromDate.seconds(), row.seconds);
        EXPECT_EQ(fromDate.nanos(), row.nanos);
        EXPECT_EQ(fromTimestamp(ts), when);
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
        EXPECT_EQ(msFromTimestamp(ts), row.ms);
        EXPECT_EQ(fromTimestamp(ts).toMSecsSinceEpoch(), row.ms);
    }
}
