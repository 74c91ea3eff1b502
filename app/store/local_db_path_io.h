#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zuno {

// Full path of the account's database file: "<app support>/zuno-<id>.db".
// Throws StateError when there is no application-support directory.
QCoro::Task<QString> localDbFileName(qint64 accountId);

// The per-user application-support directory, owner-only (created when missing).
// Throws StateError when there is none to be had.
QCoro::Task<QString> _appSupportDir();

// The file name inside a given directory, for callers that already know it.
QString localDbFileNameIn(const QString& directory, qint64 accountId);

} // namespace zuno
