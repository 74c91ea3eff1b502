#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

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

// Whole milliseconds, rounded down.
inline qint64 msFromTimestamp(const google::protobuf::Timestamp& ts) {
    const qint64 nanos = ts.nanos();
    const qint64 ms = nanos / 1'000'000 - (nanos % 1'000'000 < 0 ? 1 : 0);
    return ts.seconds() * 1000 + ms;
}

// The wire's Timestamp as UTC date and time, to the millisecond.
inline QDateTime fromTimestamp(const google::protobuf::Timestamp& ts) {
    return QDateTime::fromMSecsSinceEpoch(msFromTimestamp(ts), Qt::UTC);
}

inline google::protobuf::Timestamp toTimestamp(const QDateTime& when) {
    return timestampFromMs(when.toMSecsSinceEpoch());
}

} // namespace zuno
