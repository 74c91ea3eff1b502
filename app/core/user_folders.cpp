/*
 * Falls through a chain so that the result is never empty: the platform's setting, then a home
 * variable, then the temp folder.
 */
#include "core/user_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace core {

QString downloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = qEnvironmentVariable("USERPROFILE");
        if (home.isEmpty())
            home = QDir::tempPath();
        folder = QDir(home).filePath(QStringLiteral("Downloads"));
    }
    return folder;
}

} // namespace core
