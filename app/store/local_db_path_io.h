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

// Moves a database that cannot be read, with its write-ahead log, to
// "<path>.unreadable" (replacing one set aside earlier) and drops its index
// file, so a fresh database can start at `path`. Nothing of it is opened.
// Throws StateError when it cannot be moved.
void setAsideUnreadableDb(const QString& path);

} // namespace zuno
