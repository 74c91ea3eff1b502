#include "store/local_db_path_io.h"

#include "core/errors.h"
#include "core/preferences.h"

#include <QFile>

namespace zuno {

QString localDbFileNameIn(const QString& directory, const StoreScope& scope) {
    return directory + QStringLiteral("/zuno-") + scope.tag() + QStringLiteral(".db");
}

QString oldLayoutDbFileNameIn(const QString& directory, qint64 accountId) {
    return directory + QStringLiteral("/zuno-") + QString::number(accountId) + QStringLiteral(".db");
}

void adoptDbFiles(const QString& from, const QString& to) {
    if (QFile::exists(to) || !QFile::exists(from))
        return;
    const QString fromLog = from + QStringLiteral("-wal");
    const QString toLog = to + QStringLiteral("-wal");
    // No log at `from`: it went first in an earlier, interrupted move and waits at `to`.
    if (QFile::exists(fromLog)) {
        QFile::remove(toLog);
        if (!QFile::rename(fromLog, toLog))
            throw StateError(QStringLiteral("Could not move the local database's log"));
    }
    QFile::remove(from + QStringLiteral("-shm"));
    QFile::remove(to + QStringLiteral("-shm"));
    if (!QFile::rename(from, to))
        throw StateError(QStringLiteral("Could not move the local database"));
}

void setAsideUnreadableDb(const QString& path) {
    const QString aside = path + QStringLiteral(".unreadable");
    const auto move = [](const QString& from, const QString& to) {
        QFile::remove(to);
        if (QFile::exists(from) && !QFile::rename(from, to))
            throw StateError(QStringLiteral("Could not set the unreadable local database aside"));
    };
    // The log first: a fresh file must never meet the old one's log.
    move(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    move(path, aside);
}

QCoro::Task<QString> _appSupportDir() {
    // SQLite creates the file but not its folders; a first start has neither.
    // Never the shared temporary folder: the file is the user's messages.
    const auto dir = core::privateAppDataDir();
    if (!dir)
        throw StateError(QStringLiteral("No application data folder for the local database"));
    co_return *dir;
}

QCoro::Task<QString> localDbFileName(StoreScope scope) {
    const QString dir = co_await _appSupportDir();
    co_return localDbFileNameIn(dir, scope);
}

} // namespace zuno
