/*
 * Words call history entries for display: the clock or date, the rounded duration, and a status
 * line that joins direction, outcome, duration and time. The functions keep no state; callers pass
 * in `now`, so rows built together can be judged against the same day.
 */
#include "models/call_format.h"

#include "l10n/texts_home.h"

#include <cmath>

namespace zuno {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

// The same end reason reads differently by direction. Cancelled and missed share a text: no answer
// for an outgoing call, missed for an incoming one. Other reasons add nothing to the line.
QString reasonSuffix(const v1::CallHistoryEntry& entry) {
    const bool out = entry.outgoing();
    switch (entry.reason()) {
    case v1::CALL_END_REASON_DECLINED: return out ? L::callsDeclinedOut() : L::callsDeclinedIn();
    case v1::CALL_END_REASON_CANCELLED:
    case v1::CALL_END_REASON_MISSED: return out ? L::callsNoAnswerOut() : L::callsMissedIn();
    case v1::CALL_END_REASON_BUSY: return L::callsBusy();
    case v1::CALL_END_REASON_FAILED: return L::callsFailed();
    default: return {};
    }
}

} // namespace

QString formatCallTime(const QDateTime& time, const QDateTime& now) {
    const QDateTime t = time.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QDate day = t.date();
    const QString clock = twoDigits(t.time().hour()) + QChar(u':') + twoDigits(t.time().minute());
    if (day == today)
        return clock;
    const QString dayMonth = QString::number(day.day()) + QChar(u'.') + twoDigits(day.month());
    if (day.year() == today.year())
        return dayMonth + QChar(u' ') + clock;
    return dayMonth + QChar(u'.') + QString::number(day.year()) + QChar(u' ') + clock;
}

QString formatCallDuration(qint64 ms) {
    // std::llround rounds halves away from zero.
    const qint64 s = std::llround(double(ms) / 1000.0);
    // Tested after rounding, so 59,500 ms becomes 60 s and shows as 1 min 0 s, never as 60 s.
    if (s < 60)
        return L::sS(s);
    const qint64 m = s / 60;
    const qint64 h = s / 3600;
    // `m` counts whole minutes, hours included: 3,725,000 ms is 3725 s, so m = 62 and h = 1, shown
    // as 1 h 2 min with the 5 s dropped.
    if (m > 59)
        return L::hHMMin(h, m % 60);
    return L::mMinS60S(m, s % 60);
}

bool callEntryMissed(const v1::CallHistoryEntry& entry) {
    return !entry.outgoing() &&
           (entry.reason() == v1::CALL_END_REASON_MISSED || entry.reason() == v1::CALL_END_REASON_CANCELLED);
}

QString callStatusLine(const v1::CallHistoryEntry& entry, const QDateTime& now) {
    static const QString dot = QStringLiteral(" · ");
    QString line = entry.outgoing() ? L::outgoing() : L::incoming();
    line += reasonSuffix(entry);
    // A call without a duration leaves this part out, separator included.
    if (entry.duration_ms() > 0)
        line += dot + formatCallDuration(entry.duration_ms());
    line += dot + formatCallTime(QDateTime::fromMSecsSinceEpoch(entry.created_at_ms()), now);
    return line;
}

} // namespace zuno
