/*
 * Finds the Qt Multimedia library, opens it with dlopen on first need and hands out the cameras
 * and players that its two entry points create. setModulePath feeds candidates(), load() tries
 * those paths in order, and module() keeps the outcome for makeCamera and makeAudioFilePlayer. A
 * path set after the first of those two calls has no effect, because a failed load is kept as
 * well.
 */
#include "screens/qt_multimedia_module.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace zuno::qtmedia {

namespace {

QString& modulePath() {
    static QString path;
    return path;
}

struct Module {
    MakeCamera camera = nullptr;
    MakeAudioFilePlayer audioFilePlayer = nullptr;
};

// Beside the program (the build), then its installed library folder.
QStringList candidates() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = QString::fromLatin1(kModuleFile);
    QStringList out;
    if (!modulePath().isEmpty())
        out << modulePath();
    out << QDir(dir).filePath(file) << QDir(dir).filePath(QStringLiteral("../lib/zuno/") + file);
    return out;
}

// The result has both entry points or neither: a library that lacks one is passed over for the
// next candidate. RTLD_NOW makes unresolved symbols fail here, where the next path can still be
// tried, rather than in a later call.
Module load() {
    for (const QString& path : candidates()) {
        if (!QFile::exists(path))
            continue;
        // Kept loaded: its cameras and players may outlive any one owner.
        void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcScreens) << "qt multimedia module not loaded:" << dlerror();
            continue;
        }
        Module m;
        m.camera = reinterpret_cast<MakeCamera>(dlsym(library, kMakeCamera));
        m.audioFilePlayer = reinterpret_cast<MakeAudioFilePlayer>(dlsym(library, kMakeAudioFilePlayer));
        if (m.camera && m.audioFilePlayer)
            return m;
        qCWarning(lcScreens) << "qt multimedia module lacks its entry points:" << path;
    }
    qCWarning(lcScreens) << "qt multimedia module not found; no camera scanning or voice review";
    return {};
}

const Module& module() {
    static const Module loaded = load();
    return loaded;
}

} // namespace

// The entry point returns a raw pointer, which the unique_ptr takes over.
std::unique_ptr<CameraFeed> makeCamera() {
    return module().camera ? std::unique_ptr<CameraFeed>(module().camera()) : nullptr;
}

std::unique_ptr<AudioFilePlayer> makeAudioFilePlayer() {
    return module().audioFilePlayer ? std::unique_ptr<AudioFilePlayer>(module().audioFilePlayer()) : nullptr;
}

void setModulePath(const QString& path) { modulePath() = path; }

} // namespace zuno::qtmedia
