#pragma once

#include "store/store_scope.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zuno {

// Full path of the account's database file: "<app support>/zuno-<scope tag>.db".
// Throws StateError when there is no application-support directory.
QCoro::Task<QString> localDbFileName(StoreScope scope);

// The per-user application-support directory, owner-only (created when missing).
// Throws StateError when there is none to be had.
QCoro::Task<QString> _appSupportDir();

// The file name inside a given directory, for callers that already know it.
QString localDbFileNameIn(const QString& directory, const StoreScope& scope);
// Where older versions kept it: "zuno-<id>.db".
QString oldLayoutDbFileNameIn(const QString& directory, qint64 accountId);

// Moves the database at `from` with its write-ahead log to `to`, unless a
// database is there already. The log goes first, so a move stopped half-way
// leaves the database where the next call finds and finishes it. Throws
// StateError when a file cannot be moved.
void adoptDbFiles(const QString& from, const QString& to);

// Moves a database that cannot be read, with its write-ahead log, to
// "<path>.unreadable" (replacing one set aside earlier) and drops its index
// file, so a fresh database can start at `path`. Nothing of it is opened.
// Throws StateError when it cannot be moved.
void setAsideUnreadableDb(const QString& path);

} // namespace zuno
