/*
 * Turns a shared location and a given moment into the words shown for it. The moment is passed in,
 * so the parts of one text agree on it, and nothing here keeps state. isActive() builds on
 * remainingMs(), and statusText() and detailLine() choose their wording by isActive().
 */
#include "ui/map/location_texts.h"

#include "domain/wire_time.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_core.h"
#include "l10n/texts_media.h"

#include <QStringList>

namespace zuno::locview {

// No value means there is no end to count to, which differs from 0, an end already reached.
std::optional<qint64> remainingMs(const v1::LocationSnapshot& location, const QDateTime& now) {
    if (!location.live() || !location.has_expires_at())
        return std::nullopt;
    return std::max<qint64>(0, now.msecsTo(fromTimestamp(location.expires_at())));
}

bool isActive(const v1::LocationSnapshot& location, const QDateTime& now) {
    if (!location.live() || location.stopped())
        return false;
    const auto left = remainingMs(location, now);
    // A live share without an end stays active until it is stopped.
    return !left || *left > 0;
}

bool isMine(const v1::LocationSnapshot& location, qint64 myAccountId) {
    // An account id of 0 matches nobody, even a location whose sender id is 0.
    return myAccountId != 0 && location.sender_id() == myAccountId;
}

QString formatRemaining(qint64 ms) {
    if (ms <= 0)
        return L::x0Min();
    // Rounds up: 61,000 ms gives (61 + 59) / 60 = 2 minutes, 60,000 gives 1. Under a second the
    // whole seconds are 0, and so are the minutes.
    const qint64 minutes = (ms / 1000 + 59) / 60;
    if (minutes == 0)
        return L::lessThanAMinute();
    return L::durationMinutes(minutes);
}

QString formatLocationMoment(const QDateTime& at, const QDateTime& now) {
    const QDateTime local = at.toLocalTime();
    const QTime time = local.time();
    // Days are compared in local time, so "today" is the viewer's own day.
    if (local.date() == now.toLocalTime().date())
        return L::atHhMm(time.hour(), time.minute());
    return L::ddMoAtHhMm(local.date().day(), local.date().month(), time.hour(), time.minute());
}

QString formatLocationAge(const QDateTime& at, const QDateTime& now) {
    // A moment in the future gives a negative count and reads as just now; 3,900 seconds gives 65
    // minutes, so 1 hour and 5.
    const qint64 seconds = at.secsTo(now);
    if (seconds < 60)
        return L::justNow();
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return L::minutesMinAgo(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - 60 * hours;
    return rest == 0 ? L::hHAgo(hours) : L::hHMMinAgo(hours, rest);
}

QString coordinates5(const v1::GeoPoint& point) {
    return QString::number(point.latitude(), 'f', 5) + QStringLiteral(", ") + QString::number(point.longitude(), 'f', 5);
}

QString statusText(const v1::LocationSnapshot& location, const QDateTime& now) {
    if (isActive(location, now))
        return L::liveFormatRemainingRemainingDurationZeroLeft(formatRemaining(remainingMs(location, now).value_or(0)));
    return location.live() ? L::liveSharingEnded() : L::location();
}

QString detailLine(const v1::LocationSnapshot& location, const QDateTime& now) {
    QStringList parts;
    if (location.point().accuracy_m() > 0)
        parts << L::accuracyPointAccuracyMRoundM(location.point().accuracy_m());
    const QDateTime updated = fromTimestamp(location.updated_at());
    parts << (isActive(location, now) ? L::updatedFormatLocationAgeSnapUpdatedAtToDateTime(formatLocationAge(updated, now))
                                      : L::sentFormatLocationMomentSnapUpdatedAtToDateTime(formatLocationMoment(updated, now)));
    return parts.join(QStringLiteral(" · "));
}

} // namespace zuno::locview
