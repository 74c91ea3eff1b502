// The call history's texts: the time and duration at their boundaries, the
// missed rule and the status line, in both languages.
#include "models/call_format.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::ScopedLocale;

// QDateTime built from a date and a time is in local time, so the tables below read as wall-clock
// times whatever zone the machine runs in.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Builds a history entry from the fields the formatters are tested on; the call id is fixed
// because no expected text depends on it. The creation time goes in as milliseconds since the
// epoch, which carry no zone, so a line that should end in 14:02 needs the instant turned back
// into local time.
v1::CallHistoryEntry entry(bool outgoing, v1::CallEndReason reason, qint64 durationMs, const QDateTime& at) {
    v1::CallHistoryEntry e;
    e.set_call_id(1);
    e.set_outgoing(outgoing);
    e.set_reason(reason);
    e.set_duration_ms(durationMs);
    e.set_created_at_ms(at.toMSecsSinceEpoch());
    return e;
}

// The calendar date picks the form, not the time elapsed: 23:59:59 today lies after the 15:00 used
// as now and still shows the bare time, while 23:59 yesterday, some 15 hours back, gets a date.
// Seconds are cut, not rounded, or 23:59:59 would spill into the next day.
TEST(FormatCallTime, TodayThisYearAndEarlierYears) {
    const QDateTime now = local(2026, 3, 7, 15, 0);
    const struct {
        QDateTime at;
        const char* text;
    } cases[] = {
        {local(2026, 3, 7, 9, 5), "09:05"},
        {local(2026, 3, 7, 0, 0), "00:00"},
        {local(2026, 3, 7, 23, 59, 59), "23:59"},
        {local(2026, 3, 6, 23, 59), "6.03 23:59"},  // yesterday: the date, month padded, day not
        {local(2026, 1, 5, 8, 0), "5.01 08:00"},
        {local(2026, 1, 1, 0, 0), "1.01 00:00"},
        {local(2025, 12, 31, 23, 10), "31.12.2025 23:10"},
        {local(2025, 3, 7, 9, 5), "7.03.2025 09:05"}, // the same day a year ago
        {local(2027, 3, 7, 9, 5), "7.03.2027 09:05"}, // a clock set wrong: still dated
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCallTime(c.at, now), QString::fromUtf8(c.text)) << c.at.toString().toStdString();
}

// Both arguments may arrive in UTC. In a zone three hours east of it the first call passes 06:05
// UTC and must still give 09:05; the second passes now as 12:00 UTC, which must be compared as a
// local date.
TEST(FormatCallTime, TakesTheGivenInstantInLocalTime) {
    const QDateTime now = local(2026, 3, 7, 15, 0);
    const QDateTime at = local(2026, 3, 7, 9, 5);
    EXPECT_EQ(formatCallTime(at.toUTC(), now), QStringLiteral("09:05"));
    EXPECT_EQ(formatCallTime(QDateTime::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()), now.toUTC()),
              QStringLiteral("09:05"));
}

// Rounding to whole seconds comes before the split into units. So 59'500 ms becomes 60 s and then
// "1 min 0 s", not "60 s", and 3'599'500 ms becomes 3600 s and then "1 h 0 min". From an hour up
// the seconds are dropped: 3'661'000 ms is 1 h 1 min 1 s and shows "1 h 1 min". Hours do not roll
// over into days.
TEST(FormatCallDuration, RoundsToSecondsAndDropsThemFromAnHour) {
    const struct {
        qint64 ms;
        const char* en;
        const char* ru;
    } cases[] = {
        {0, "0 s", "0 с"},
        {499, "0 s", "0 с"},
        {500, "1 s", "1 с"},
        {45'000, "45 s", "45 с"},
        {59'499, "59 s", "59 с"},
        {59'500, "1 min 0 s", "1 мин 0 с"},
        {61'000, "1 min 1 s", "1 мин 1 с"},
        {3'599'499, "59 min 59 s", "59 мин 59 с"},
        {3'599'500, "1 h 0 min", "1 ч 0 мин"},
        {3'600'000, "1 h 0 min", "1 ч 0 мин"},
        {3'661'000, "1 h 1 min", "1 ч 1 мин"},
        {90'000'000, "25 h 0 min", "25 ч 0 мин"},
    };
    for (const auto& c : cases) {
        {
            // The inner block ends the English locale before the Russian one is set, so the two do
            // not overlap.
            ScopedLocale en(QStringLiteral("en"));
            EXPECT_EQ(formatCallDuration(c.ms), QString::fromUtf8(c.en)) << c.ms;
        }
        ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(formatCallDuration(c.ms), QString::fromUtf8(c.ru)) << c.ms;
    }
}

// A call counts as missed when it is incoming and its reason is missed or cancelled: a caller who
// gives up leaves the other side with a missed call. The same two reasons on an outgoing call do
// not count.
TEST(CallEntryMissed, OnlyIncomingCallsNobodyAnswered) {
    const QDateTime at = local(2026, 3, 7, 9, 5);
    const struct {
        bool outgoing;
        v1::CallEndReason reason;
        bool missed;
    } cases[] = {
        {false, v1::CALL_END_REASON_MISSED, true},
        {false, v1::CALL_END_REASON_CANCELLED, true},
        {true, v1::CALL_END_REASON_MISSED, false},
        {true, v1::CALL_END_REASON_CANCELLED, false},
        {false, v1::CALL_END_REASON_DECLINED, false},
        {false, v1::CALL_END_REASON_HUNG_UP, false},
        {false, v1::CALL_END_REASON_BUSY, false},
        {false, v1::CALL_END_REASON_UNSPECIFIED, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callEntryMissed(entry(c.outgoing, c.reason, 0, at)), c.missed)
            << c.outgoing << " " << v1::CallEndReason_Name(c.reason);
}

// The parts are joined by " · ": direction with its outcome, duration, time. A duration of 0 ms
// leaves its part out, while a failed call that lasted 3'000 ms keeps "3 s". One reason can read
// differently by direction: cancelled is "no answer" for the caller and "missed" for the one
// called. Hung up and unspecified add no outcome.
TEST(CallStatusLine, DirectionOutcomeDurationAndTime) {
    ScopedLocale en(QStringLiteral("en"));
    const QDateTime now = local(2026, 3, 7, 15, 0);
    const QDateTime today = local(2026, 3, 7, 14, 2);
    const QDateTime earlier = local(2025, 12, 31, 23, 10);
    const struct {
        bool outgoing;
        v1::CallEndReason reason;
        qint64 durationMs;
        QDateTime at;
        const char* line;
    } cases[] = {
        {true, v1::CALL_END_REASON_HUNG_UP, 45'000, today, "Outgoing · 45 s · 14:02"},
        {true, v1::CALL_END_REASON_UNSPECIFIED, 0, today, "Outgoing · 14:02"},
        {false, v1::CALL_END_REASON_HUNG_UP, 125'000, earlier, "Incoming · 2 min 5 s · 31.12.2025 23:10"},
        {true, v1::CALL_END_REASON_DECLINED, 0, today, "Outgoing, declined · 14:02"},
        {false, v1::CALL_END_REASON_DECLINED, 0, today, "Incoming, declined by you · 14:02"},
        {true, v1::CALL_END_REASON_CANCELLED, 0, today, "Outgoing, no answer · 14:02"},
        {false, v1::CALL_END_REASON_CANCELLED, 0, today, "Incoming, missed · 14:02"},
        {false, v1::CALL_END_REASON_MISSED, 0, today, "Incoming, missed · 14:02"},
        {true, v1::CALL_END_REASON_BUSY, 0, today, "Outgoing, busy · 14:02"},
        {false, v1::CALL_END_REASON_FAILED, 3'000, today, "Incoming, failed · 3 s · 14:02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callStatusLine(entry(c.outgoing, c.reason, c.durationMs, c.at), now), QString::fromUtf8(c.line));
}

// The date takes the form for an earlier day of the same year, and the zero duration again leaves
// no gap between outcome and time.
TEST(CallStatusLine, RussianWording) {
    ScopedLocale ru(QStringLiteral("ru"));
    const QDateTime now = local(2026, 3, 7, 15, 0);
    EXPECT_EQ(callStatusLine(entry(false, v1::CALL_END_REASON_MISSED, 0, local(2026, 1, 5, 8, 0)), now),
              QStringLiteral("Входящий, пропущен · 5.01 08:00"));
}

} // namespace
