#pragma once

#include <QString>
#include <QStringList>

namespace zuno {

// The PowerShell script that puts a Windows package in place once the app has
// exited. Its text is fixed; the paths reach it only as named parameters, so
// nothing in them is ever read as code. In order, it:
//   waits up to 180 s for the app's process, and gives up when it still runs;
//   unpacks the zip into a fresh folder under the user's temporary folder (a
//   single top folder counts as the package's root) and requires the app's
//   executable in it;
//   copies the package over the installation folder after backing up every
//   file it replaces, and on any failure puts the backup back and removes the
//   files it added;
//   deletes the zip only after a complete update (a failed one keeps it for a
//   manual install), removes its own folders and itself, and starts the app:
//   the new version, or the old one restored.
QString windowsUpdateScript();

// powershell.exe's arguments for running the script at `scriptPath`.
QStringList windowsUpdateArguments(const QString& scriptPath, qint64 waitPid, const QString& zip,
                                   const QString& installDir, const QString& executable);

} // namespace zuno
