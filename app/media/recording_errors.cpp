/*
 * Supplies what recording needs around the capture itself: the text for a refused permission, a
 * private folder for the files, and their removal.
 */
#include "media/recording_errors.h"

#include "core/logging.h"
#include "l10n/texts_session.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <memory>

namespace zuno {

QString recordPermissionText(RecordPermission permission) {
    switch (permission) {
    case RecordPermission::microphone: return L::noMicrophoneAccess();
    case RecordPermission::camera: return L::noCameraAccess();
    case RecordPermission::cameraAndMicrophone: return L::noCameraOrMicrophoneAccess();
    }
    return L::noCameraOrMicrophoneAccess();
}

QString recordingDirectory() {
    // Not in the shared temp folder under a guessable name: another user could
    // plant or read a capture there.
    static std::unique_ptr<QTemporaryDir> dir;
    // The first call makes the folder and later calls reuse it. After a failure the invalid object
    // stays in dir, so the next call tries again.
    if (!dir || !dir->isValid()) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zuno-rec-XXXXXX"));
        if (!dir->isValid()) {
            qCWarning(lcMedia) << "no private folder for recordings:" << dir->errorString();
            return {};
        }
        // Only the owner may list, enter or write the folder.
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir->path();
}

void deleteQuietly(const QString& path) {
    // An empty path, such as recordingDirectory() gives on failure, is skipped, and the result of
    // remove() is dropped.
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

} // namespace zuno
