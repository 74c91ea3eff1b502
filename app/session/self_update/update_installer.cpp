/*
 * Turns an update target into an installed package, an opened store page or a file saved for the
 * user. performUpdate() refuses versions that are not newer and picks the route for the source;
 * the package routes download first, then check the signature, and hand the file to a script, a
 * restart or the system installer only if it verifies. A package that fails the first check ends
 * up in the downloads folder instead. On Windows and Linux the app must quit after the helper
 * process has started, since that process waits for it or replaces its files.
 */
#include "session/self_update/update_installer.h"

#include "core/logging.h"
#include "core/user_folders.h"
#include "session/self_update/update_windows_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <filesystem>
#include <system_error>

namespace zuno {

namespace {

// Waits for the app's process, then runs the new AppImage; both reach it as
// arguments, never as part of the script text.
constexpr char kRestartScript[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"";
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Stands in until setInstance() is called, so that callers of I() need no null check; it does
// nothing and returns a default result.
class FailingInstaller final : public UpdateInstaller {
public:
    QCoro::Task<UpdateInstallResult> performUpdate(UpdateTarget, UpdateProgress, QString) override {
        co_return UpdateInstallResult{};
    }
};

// Not owned: whoever sets it keeps it alive, and sets null before destroying it, which brings the
// fallback back.
UpdateInstaller* g_installer = nullptr;


bool makeExecutable(const QString& path) {
    QFile file(path);
    // Adds the execute bits to the present permissions, so the read and write bits stay as they
    // were.
    return file.setPermissions(file.permissions() | kExecutable);
}

// Replaces `to` in one step (rename(2)); QFile::rename refuses an existing target.
bool replaceFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    return !error;
}

// Moves a file to another folder, also across file systems.
bool moveFile(const QString& from, const QString& to) {
    if (QFile::rename(from, to))
        return true;
    // Neither rename nor copy overwrites an existing file, so `to` must be a free name; callers
    // get one from uniqueFile().
    if (!QFile::copy(from, to))
        return false;
    // The result is ignored: the file has arrived, and a leftover source does not make the move a
    // failure.
    QFile::remove(from);
    return true;
}

// Tries a real write, because permission flags alone do not tell whether a folder accepts files.
bool probeWritable(const QString& folder) {
    QFile probe(QDir(folder).filePath(QStringLiteral(".zuno-update-probe")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = probe.write("probe") == 5 && probe.flush();
    probe.close();
    // remove() comes first in the condition so that the probe is deleted even when writing to it
    // failed. A folder that will not let the file be deleted counts as not writable.
    return probe.remove() && written;
}

} // namespace

UpdatePlaces UpdatePlaces::current() {
    UpdatePlaces places;
    places.downloads = core::downloadsFolder();
    places.executable = QCoreApplication::applicationFilePath();
    places.installDir = QCoreApplication::applicationDirPath();
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // The AppImage runtime sets this variable to the path of the image. A value that names no
    // existing file is ignored, which leaves appImage empty and turns the in-place update off.
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        places.appImage = appImage;
    places.tempDir = QDir::tempPath();
    places.appTempDir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    places.processId = QCoreApplication::applicationPid();
    return places;
}

UpdateInstaller& UpdateInstaller::I() {
    static FailingInstaller failing;
    return g_installer ? *g_installer : failing;
}

void UpdateInstaller::setInstance(UpdateInstaller* installer) { g_installer = installer; }

PackageInstaller::PackageInstaller(UpdateHost& host, PackageInstallerOptions options)
    : _host(host), _options(std::move(options)) {}

// Foretells, without downloading, that performUpdate() cannot install and will at best save the
// package. It covers what is known beforehand: no key, no signature or, on Linux, no running
// AppImage. A signature that later fails to verify, or a folder that is not writable, can still
// lead to a saved file when this returned false.
bool PackageInstaller::onlySaves(const UpdateTarget& target) const {
    switch (target.source) {
    case UpdateSource::windowsZip:
    case UpdateSource::apk: return _options.publicKey.isEmpty() || !target.signature;
    case UpdateSource::appImage:
        return _options.publicKey.isEmpty() || !target.signature || _options.places.appImage.isEmpty();
    case UpdateSource::play:
    case UpdateSource::appStore:
    case UpdateSource::web: return false;
    }
    return false;
}

QString PackageInstaller::uniqueFile(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    // The number goes before the last extension: a taken "a.b.zip" becomes "a.b (1).zip", then
    // "a.b (2).zip". A dot in first place does not start an extension, so ".part" becomes ".part
    // (1)".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate;
    for (int n = 1; n <= 99; ++n) {
        candidate = dir.filePath(stem + QStringLiteral(" (%1)").arg(n) + extension);
        if (!QFileInfo::exists(candidate))
            break;
    }
    return candidate;
}

QCoro::Task<UpdateInstallResult> PackageInstaller::performUpdate(UpdateTarget target, UpdateProgress progress,
                                                                 QString version) {
    if (target.source == UpdateSource::web || target.url.isEmpty())
        co_return UpdateInstallResult{};
    // The running version itself is refused as well, since an equal comparison gives 0. Sources
    // for which updatePackagePlatform() returns an empty name skip this test.
    if (!updatePackagePlatform(target.source).isEmpty() && compareVersions(version, _options.runningVersion) <= 0) {
        // A signed package of an older release is still signed: it must not take the new one's place.
        qCWarning(lcShell) << "update package is not newer than the running version; it is not installed";
        co_return UpdateInstallResult{UpdateInstallStatus::failed, QStringLiteral("oldVersion")};
    }
    // The routes are awaited inside the try block, so an exception thrown after one of them has
    // suspended still ends up in the handler below and not with the caller.
    try {
        switch (target.source) {
        case UpdateSource::windowsZip:
            co_return co_await _windows(std::move(target), std::move(progress), std::move(version));
        case UpdateSource::appImage:
            co_return co_await _linux(std::move(target), std::move(progress), std::move(version));
        case UpdateSource::apk:
            co_return co_await _android(std::move(target), std::move(progress), std::move(version));
        case UpdateSource::play:
        case UpdateSource::appStore:
            co_return UpdateInstallResult{_host.openUrl(QUrl(target.url)) ? UpdateInstallStatus::openedStore
                                                                           : UpdateInstallStatus::failed};
        case UpdateSource::web:
            break;
        }
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "update failed:" << e.what();
    }
    co_return UpdateInstallResult{};
}

QString PackageInstaller::_downloads() const {
    QDir().mkpath(_options.places.downloads);
    return _options.places.downloads;
}

// Tells whether the package may be installed. A missing key or a missing signature gives false
// without reading the file, so both count the same as a signature that does not match. The
// parameters are taken by value because the coroutine suspends while it uses them.
QCoro::Task<bool> PackageInstaller::_signed(QString path, UpdateSource source, QString version,
                                            std::optional<QByteArray> signature) const {
    if (_options.publicKey.isEmpty()) {
        qCInfo(lcShell) << "this build trusts no update key; the package is only saved";
        co_return false;
    }
    if (!signature) {
        qCWarning(lcShell) << "update package carries no signature; it is not installed";
        co_return false;
    }
    // Runs on a pool thread, as checking a large package would block the event loop. The lambda
    // holds its own copies and so does not depend on this coroutine's frame.
    QFuture<bool> check = QtConcurrent::run([path, platform = updatePackagePlatform(source), version,
                                             signature = *signature, key = _options.publicKey] {
        return core::verifyUpdatePackage(path, platform, version, signature, key);
    });
    const bool valid = co_await check;
    if (!valid)
        qCWarning(lcShell) << "update package signature does not verify; it is not installed";
    co_return valid;
}

UpdateInstallResult PackageInstaller::_saved(const QString& path) {
    _host.openFolder(_options.places.downloads);
    return {UpdateInstallStatus::savedToDownloads, path};
}

QCoro::Task<UpdateInstallResult> PackageInstaller::_windows(UpdateTarget target, UpdateProgress progress,
                                                            QString version) {
    const UpdatePlaces& places = _options.places;
    const QString zip = uniqueFile(_downloads(), QStringLiteral("zuno-update-%1-windows.zip").arg(updateFileVersion(version)));
    try {
        co_await downloadUpdate(QUrl(target.url), zip, progress, _options.download);
    } catch (const UpdateDownloadError& e) {
        qCWarning(lcShell) << "update download failed:" << e.text();
        co_return UpdateInstallResult{};
    }
    const bool trusted = co_await _signed(zip, target.source, version, target.signature);
    // The zip already lies in the downloads folder, so each fallback from here on only has to
    // report it as saved; nothing is downloaded twice.
    if (!trusted || !probeWritable(places.installDir))
        co_return _saved(zip);

    // A fresh name of its own, created exclusively, in the user's temporary folder.
    QTemporaryFile script(QDir(places.tempDir).filePath(QStringLiteral("zuno-update-XXXXXXXX.ps1")));
    // PowerShell reads the script after this function has returned, so the file must outlive the
    // object. That is why the failure paths below remove it by hand.
    script.setAutoRemove(false);
    const QByteArray text = windowsUpdateScript().toUtf8();
    if (!script.open() || script.write(text) != text.size() || !script.flush()) {
        qCWarning(lcShell) << "update script could not be written:" << script.errorString();
        script.remove();
        co_return _saved(zip);
    }
    script.close();
    // Qt writes paths with forward slashes; they are converted for the script, so "C:/Apps/Zuno"
    // is passed as "C:\Apps\Zuno".
    const QStringList arguments =
        windowsUpdateArguments(QDir::toNativeSeparators(script.fileName()), places.processId,
                               QDir::toNativeSeparators(zip), QDir::toNativeSeparators(places.installDir),
                               QDir::toNativeSeparators(places.executable));
    if (!_host.startDetached(QStringLiteral("powershell.exe"), arguments)) {
        qCWarning(lcShell) << "update script could not be started";
        script.remove();
        co_return _saved(zip);
    }
    // Comes only after the script has started; otherwise the app would close with nothing left to
    // carry on the update.
    _host.quitSoon(kWindowsExitDelayMs);
    co_return UpdateInstallResult{UpdateInstallStatus::restarted};
}

QCoro::Task<UpdateInstallResult> PackageInstaller::_linux(UpdateTarget target, UpdateProgress progress,
                                                          QString version) {
    if (!_options.places.appImage.isEmpty() && QFileInfo(_options.places.appImage).isFile()) {
        // An empty result means that replacing the image did not work out and the download to the
        // user's folder should be tried. Any other result is final, also when the package was not
        // trusted.
        if (auto done = co_await _linuxInPlace(target, progress, version))
            co_return *done;
    }
    const QString saved = uniqueFile(_downloads(), QStringLiteral("zuno-update-%1-linux.AppImage").arg(updateFileVersion(version)));
    try {
        co_await downloadUpdate(QUrl(target.url), saved, progress, _options.download);
    } catch (const UpdateDownloadError& e) {
        qCWarning(lcShell) << "update download failed:" << e.text();
        co_return UpdateInstallResult{};
    }
    // Only a package we can vouch for becomes a program.
    const bool trusted = co_await _signed(saved, target.source, version, target.signature);
    if (trusted)
        makeExecutable(saved);
    co_return _saved(saved);
}

// Replaces the running AppImage and restarts it. Returns nullopt if the download or the
// replacement failed, so that _linux() can fall back. `target` and `version` refer into _linux()'s
// frame and stay valid because it awaits this task.
QCoro::Task<std::optional<UpdateInstallResult>> PackageInstaller::_linuxInPlace(const UpdateTarget& target,
                                                                                UpdateProgress progress,
                                                                                const QString& version) {
    const QString running = _options.places.appImage;
    const QFileInfo info(running);
    const QString name = info.fileName().isEmpty() ? QStringLiteral("Zuno.AppImage") : info.fileName();
    // Placed beside the image so that the later rename stays within one file system:
    // "/opt/Zuno.AppImage" gives "/opt/.Zuno.AppImage.part". A folder that cannot be written to
    // shows up here as a failed download.
    const QString part = info.dir().filePath(QLatin1Char('.') + name + QStringLiteral(".part"));
    try {
        co_await downloadUpdate(QUrl(target.url), part, progress, _options.download);
    } catch (const UpdateDownloadError& e) {
        qCWarning(lcShell) << "update download beside the AppImage failed:" << e.text();
        co_return std::nullopt;
    }
    const bool trusted = co_await _signed(part, target.source, version, target.signature);
    if (!trusted) {
        // Kept for the user, never made executable, never run.
        const QString saved = uniqueFile(_downloads(), QStringLiteral("zuno-update-%1-linux.AppImage").arg(updateFileVersion(version)));
        if (!moveFile(part, saved)) {
            QFile::remove(part);
            co_return UpdateInstallResult{};
        }
        co_return _saved(saved);
    }
    // The execute bits are set before the rename, so the image is never found under its real name
    // without them. The running process keeps using the old file, which the rename only detaches
    // from its name.
    if (!makeExecutable(part) || !replaceFile(part, running)) {
        qCWarning(lcShell) << "update could not replace the AppImage";
        QFile::remove(part);
        co_return std::nullopt;
    }
    // The first argument after the script text becomes $0, so "zuno-restart" is only a name; the
    // process id is $1 and the image path is $2.
    if (!_host.startDetached(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QString::fromLatin1(kRestartScript), QStringLiteral("zuno-restart"),
                              QString::number(_options.places.processId), running})) {
        // The new version is in place and starts next time.
        qCWarning(lcShell) << "update installed, but the restart could not be started";
        co_return UpdateInstallResult{};
    }
    _host.quitSoon(kLinuxExitDelayMs);
    co_return UpdateInstallResult{UpdateInstallStatus::restarted};
}

QCoro::Task<UpdateInstallResult> PackageInstaller::_android(UpdateTarget target, UpdateProgress progress,
                                                            QString version) {
    // A fixed name for each version, not one from uniqueFile(), so that a second attempt at the
    // same version finds the earlier download.
    const QString apk = QDir(_options.places.appTempDir)
                            .filePath(QStringLiteral("updates/zuno-%1.apk").arg(updateFileVersion(version)));
    // Captures by reference, and the closure itself must outlive its task; both hold because
    // `fetch` is a local here and each call is awaited at once.
    auto fetch = [this, &target, &progress, &apk](bool reuse) -> QCoro::Task<bool> {
        UpdateDownloadOptions options = _options.download;
        options.reuse = reuse;
        try {
            co_await downloadUpdate(QUrl(target.url), apk, progress, options);
        } catch (const UpdateDownloadError& e) {
            qCWarning(lcShell) << "update download failed:" << e.text();
            co_return false;
        }
        co_return true;
    };
    const bool fetched = co_await fetch(true);
    if (!fetched)
        co_return UpdateInstallResult{};
    const bool trusted = co_await _signed(apk, target.source, version, target.signature);
    if (!trusted) {
        const QString saved = uniqueFile(_downloads(), QFileInfo(apk).fileName());
        // Moving the file also frees the cached name, so the next attempt downloads the package
        // again instead of reusing this one.
        if (!moveFile(apk, saved))
            co_return UpdateInstallResult{};
        co_return _saved(saved);
    }
    PackageInstallAnswer answer = co_await _host.installPackage(apk);
    // The file may have been reused from an earlier attempt, so it is fetched once more with reuse
    // off. The new bytes need their own signature check. There is no second retry: another
    // "badPackage" falls through to the last return.
    if (answer.status == u"badPackage") {
        QFile::remove(apk);
        const bool again = co_await fetch(false);
        if (!again)
            co_return UpdateInstallResult{};
        const bool stillTrusted = co_await _signed(apk, target.source, version, target.signature);
        if (!stillTrusted)
            co_return UpdateInstallResult{};
        answer = co_await _host.installPackage(apk);
    }
    if (answer.status == u"started")
        co_return UpdateInstallResult{UpdateInstallStatus::ok};
    // The package stays in the cache, so once the user has given permission, the next attempt can
    // reuse it without a download.
    if (answer.status == u"needPermission") {
        co_await _host.openInstallSourceSettings();
        co_return UpdateInstallResult{UpdateInstallStatus::needPermission};
    }
    if (answer.status == u"oldVersion")
        co_return UpdateInstallResult{UpdateInstallStatus::failed, QStringLiteral("oldVersion")};
    co_return UpdateInstallResult{UpdateInstallStatus::failed, answer.detail};
}

} // namespace zuno
