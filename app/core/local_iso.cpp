/*
 * Writes a date-time as local ISO text with milliseconds, and reads ISO text back as local time or
 * as an invalid date-time.
 */
#include "core/local_iso.h"

namespace zuno {

QString localIsoString(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseLocalIso(const QString& text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? parsed.toLocalTime() : QDateTime();
}

} // namespace zuno
