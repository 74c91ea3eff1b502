#include "store/local_db_path_io.h"

#include "core/errors.h"
#include "core/preferences.h"

namespace zuno {

QString localDbFileNameIn(const QString& directory, qint64 accountId) {
    return directory + QStringLiteral("/zuno-") + QString::number(accountId) + QStringLiteral(".db");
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
