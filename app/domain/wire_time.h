#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

#include <algorithm>

namespace zuno {

// The wire's Timestamp and milliseconds since 1970, both ways. Before 1970 the
// seconds round down, since a Timestamp's nanos are never negative.
inline google::protobuf::Timestamp timestampFromMs(qint64 msSinceEpoch) {
    qint64 seconds = msSinceEpoch / 1000;
    qint64 rest = msSinceEpoch % 1000;
    if (rest < 0) {
        seconds -= 1;
        rest += 1000;
    }
    google::protobuf::Timestamp ts;
    ts.set_seconds(seconds);
    ts.set_nanos(int(rest * 1'000'000));
    return ts;
}

// The span a Timestamp is defined for: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999Z.
inline constexpr qint64 kEarliestTimestampMs = -62'135'596'800'000;
inline constexpr qint64 kLatestTimestampMs = 253'402'300'799'999;

// Whole milliseconds, rounded down. A stamp outside the span (a server's garbage,
// not a time) saturates at its nearer end rather than overflow: every caller
// compares, counts down to or shows the value, and those ends keep QDateTime's
// own arithmetic (secsTo, addSecs) in range.
inline qint64 msFromTimestamp(const google::protobuf::Timestamp& ts) {
    const qint64 nanos = ts.nanos();
    const qint64 ms = nanos / 1'000'000 - (nanos % 1'000'000 < 0 ? 1 : 0); // within ±2148
    const qint64 seconds = ts.seconds();
    if (seconds > kLatestTimestampMs / 1000)
        return kLatestTimestampMs;
    if (seconds < kEarliestTimestampMs / 1000)
        return kEarliestTimestampMs;
    return std::clamp(seconds * 1000 + ms, kEarliestTimestampMs, kLatestTimestampMs);
}

// The whole microseconds past the stamp's millisecond (0 … 999), which QDateTime
// cannot hold; 0 for a stamp outside the span, as msFromTimestamp saturates it.
inline int subMsMicrosFromTimestamp(const google::protobuf::Timestamp& ts) {
    const qint64 seconds = ts.seconds();
    if (seconds > kLatestTimestampMs / 1000 || seconds < kEarliestTimestampMs / 1000 || ts.nanos() < 0 ||
        ts.nanos() > 999'999'999)
        return 0;
    return int(ts.nanos() / 1000 % 1000);
}

// The wire's Timestamp as UTC date and time, to the millisecond.
inline QDateTime fromTimestamp(const google::protobuf::Timestamp& ts) {
    return QDateTime::fromMSecsSinceEpoch(msFromTimestamp(ts), Qt::UTC);
}

inline google::protobuf::Timestamp toTimestamp(const QDateTime& when) {
    return timestampFromMs(when.toMSecsSinceEpoch());
}

} // namespace zuno
