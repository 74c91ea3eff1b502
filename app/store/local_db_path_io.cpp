#include "store/local_db_path_io.h"

#include <QDir>
#include <QStandardPaths>

namespace zuno {

QString localDbFileNameIn(const QString& directory, qint64 accountId) {
    return directory + QStringLiteral("/zuno-") + QString::number(accountId) + QStringLiteral(".db");
}

QCoro::Task<QString> _appSupportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // SQLite creates the file but not its folders; a first start has neither.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        co_return QDir::tempPath();
    co_return dir;
}

QCoro::Task<QString> localDbFileName(qint64 accountId) {
    const QString dir = co_await _appSupportDir();
    co_return localDbFileNameIn(dir, accountId);
}

} // namespace zuno
