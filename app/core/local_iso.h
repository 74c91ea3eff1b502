#pragma once

#include <QDateTime>
#include <QString>

namespace zuno {

// "2026-12-16T14:33:34.123": the local time, without a zone designator, as the
// stored lists write it.
QString localIsoString(const QDateTime& when);
// Reads that form (more fractional digits and a zone designator are accepted);
// an invalid date-time when the text does not parse.
QDateTime parseLocalIso(const QString& text);

} // namespace zuno
