#include "store/local_db_path_io.h"

#include "core/errors.h"
#include "core/preferences.h"

#include <QFile>

namespace zuno {

QString localDbFileNameIn(const QString& directory, qint64 accountId) {
    return directory + QStringLiteral("/zuno-") + QString::number(accountId) + QStringLiteral(".db");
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

QCoro::Task<QString> localDbFileName(qint64 accountId) {
    const QString dir = co_await _appSupportDir();
    co_return localDbFileNameIn(dir, accountId);
}

} // namespace zuno
