#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

namespace zuno {

// The wire's Timestamp as UTC date and time, to the millisecond.
inline QDateTime fromTimestamp(const google::protobuf::Timestamp& ts) {
    return QDateTime::fromMSecsSinceEpoch(ts.seconds() * 1000 + ts.nanos() / 1000000, Qt::UTC);
}

inline google::protobuf::Timestamp toTimestamp(const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    google::protobuf::Timestamp ts;
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) { // nanos are never negative
        seconds -= 1;
        rest += 1000;
    }
    ts.set_seconds(seconds);
    ts.set_nanos(static_cast<int>(rest * 1000000));
    return ts;
}

} // namespace zuno
