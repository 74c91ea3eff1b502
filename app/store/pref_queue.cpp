/*
 * Reads and writes string lists in the preferences and helps to build, split and date their
 * entries. No queue is held here: a change means reading the list, editing it in memory and
 * writing it back whole.
 */
#include "store/pref_queue.h"

#include "core/clock.h"
#include "core/local_iso.h"
#include "core/preferences.h"

#include <QSysInfo>

namespace zuno::prefqueue {

QStringList read(const char* key) {
    return core::Preferences::I().getStringList(QString::fromLatin1(key)).value_or(QStringList());
}

bool write(const char* key, const QStringList& entries) {
    return core::Preferences::I().setStringList(QString::fromLatin1(key), entries);
}

// Undoes join() only if no field contains the separator itself. An empty entry gives one empty
// field.
QStringList fields(const QString& entry) { return entry.split(kFieldSeparator); }

QString join(const QStringList& fields) { return fields.join(kFieldSeparator); }

// Five entries with a `max` of 3 lose the first two.
void trim(QStringList& entries, qsizetype max) {
    while (entries.size() > max)
        entries.removeFirst();
}

QString now() { return localIsoString(core::Clock::I().now()); }

QDateTime timeOrEpoch(const QString& field) {
    const QDateTime parsed = parseLocalIso(field);
    // Midnight in local time, not UTC.
    return parsed.isValid() ? parsed : QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

QString operatingSystemName() {
    static const QString name = [] {
#if defined(Q_OS_WIN)
        return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
        return QStringLiteral("macos");
#else
        const QString kernel = QSysInfo::kernelType().toLower();
        return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
#endif
    }();
    return name;
}

} // namespace zuno::prefqueue
