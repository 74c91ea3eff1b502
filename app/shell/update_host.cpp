/*
 * Carries out the update installer's requests with real system means: Qt's desktop services,
 * detached processes, a timer for quitting and the native bridge for packages. The calls are
 * independent of each other; the only state kept is the handle of the quit timer.
 */
#include "shell/update_host.h"

#include "core/clock.h"
#include "core/logging.h"
#include "shell/background_bridge.h"
#include "shell/entry_point.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>

namespace zuno {

bool SystemUpdateHost::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void SystemUpdateHost::openFolder(const QString& path) {
#if defined(Q_OS_WIN)
    // Explorer is tried first and wants backslashes in the path. If it does not start, control
    // falls through to Qt's own handler below.
    if (QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(path)}))
        return;
#endif
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCInfo(lcShell) << "the Downloads folder could not be opened";
}

bool SystemUpdateHost::startDetached(const QString& program, const QStringList& arguments) {
    // True means only that the process was started; how it ends is not known here.
    return QProcess::startDetached(program, arguments);
}

void SystemUpdateHost::quitSoon(qint64 delayMs) {
    // Returns at once, and the quit comes from the timer, which leaves the caller delayMs to
    // finish its own work.
    _quit = core::Clock::I().singleShot(delayMs, [] {
        qCInfo(lcShell) << "quitting for the update";
        EntryPoint::quit(0); // not awaited: it ends the event loop itself
    });
}

// The path is taken by value so that it lives in the coroutine's frame; a reference could dangle
// across the co_await.
QCoro::Task<PackageInstallAnswer> SystemUpdateHost::installPackage(QString path) {
    const InstallerAnswer answer = co_await BackgroundBridge::installUpdateApk(std::move(path));
    co_return PackageInstallAnswer{answer.status, answer.detail};
}

QCoro::Task<bool> SystemUpdateHost::openInstallSourceSettings() {
    co_return co_await BackgroundBridge::openInstallSourceSettings();
}

} // namespace zuno
