#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The diagnostic queues in the preferences store: string lists, oldest first,
// each entry one text whose fields are joined by U+0000.
namespace zuno::prefqueue {

inline constexpr QChar kFieldSeparator = QChar(u'\0');

// Empty when absent or unreadable.
QStringList read(const char* key);
bool write(const char* key, const QStringList& entries);

QStringList fields(const QString& entry);
QString join(const QStringList& fields);

// Drops the oldest entries beyond `max`.
void trim(QStringList& entries, qsizetype max);

// The app clock's now, in the stored form.
QString now();
// A stored time; the start of 1970 when the text does not parse.
QDateTime timeOrEpoch(const QString& field);

// The operating system's name in lower case ("windows", "linux"); "unknown"
// when it cannot be read. Computed once per process.
QString operatingSystemName();

} // namespace zuno::prefqueue
