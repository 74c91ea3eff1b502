#pragma once

#include "zuno/v1/calls.pb.h"

#include <QDateTime>
#include <QString>

namespace zuno {

// The time of a history row: "09:05" today, "7.03 09:05" earlier this year,
// "7.03.2024 09:05" in another year. Both are compared in local time.
QString formatCallTime(const QDateTime& time, const QDateTime& now);
// "45 s", then "3 min 5 s" under an hour, then "1 h 2 min"; rounded to the
// nearest second, halves away from zero.
QString formatCallDuration(qint64 ms);

// An incoming call nobody answered (missed, or cancelled by the caller).
bool callEntryMissed(const v1::CallHistoryEntry& entry);
// "Outgoing, declined · 45 s · 14:02": the direction, the outcome, the
// duration when there was one, and the time.
QString callStatusLine(const v1::CallHistoryEntry& entry, const QDateTime& now);

} // namespace zuno
