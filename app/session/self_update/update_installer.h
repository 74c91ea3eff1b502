#pragma once

#include "core/update_signature.h"
#include "core/version.h"
#include "domain/update_manifest.h"
#include "session/self_update/update_download.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

enum class UpdateInstallStatus { ok, needPermission, openedStore, restarted, savedToDownloads, failed };

struct UpdateInstallResult {
    UpdateInstallStatus status = UpdateInstallStatus::failed;
    // The saved file for savedToDownloads; the native installer's detail for failed.
    std::optional<QString> detail = std::nullopt;
};

// A system installer's answer: "started", "needPermission", "oldVersion", "badPackage", …
struct PackageInstallAnswer {
    QString status;
    std::optional<QString> detail;
};

// What installing asks of the platform. Nothing here fails towards the caller.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the folder in the system file manager.
    virtual void openFolder(const QString& path) = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Leaves the process through the event loop after `delayMs`, the session and
    // the database closed first.
    virtual void quitSoon(qint64 delayMs) = 0;
    virtual QCoro::Task<PackageInstallAnswer> installPackage(QString path) = 0;
    virtual QCoro::Task<bool> openInstallSourceSettings() = 0;
};

// Where the installer reads and writes.
struct UpdatePlaces {
    QString downloads;   // created when missing
    QString installDir;  // the running executable's folder
    QString executable;
    QString appImage;    // the running AppImage ("APPIMAGE"), empty when not one
    QString tempDir;     // the system's (the user's own on Windows)
    QString appTempDir;  // the app's own temporary folder
    qint64 processId = 0;

    static UpdatePlaces current();
};

// Carries out an update the user asked for. Keeps no state between calls.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Never fails towards its caller: every failure is a result.
    virtual QCoro::Task<UpdateInstallResult> performUpdate(UpdateTarget target, UpdateProgress progress,
                                                           QString version) = 0;
    // True when a package of this target can at best be saved for a manual
    // install (what the offer then has to say), not put in place.
    virtual bool onlySaves(const UpdateTarget& target) const {
        (void)target;
        return false;
    }

    // The app's installer; until the shell sets one, every update fails.
    static UpdateInstaller& I();
    // Not owned; nullptr puts the failing one back.
    static void setInstance(UpdateInstaller* installer);
};

struct PackageInstallerOptions {
    // Empty: no package is trusted, each is only saved to the Downloads folder.
    QByteArray publicKey = core::builtInUpdateKey();
    UpdatePlaces places = UpdatePlaces::current();
    UpdateDownloadOptions download = {};
    // A package of this version or an older one is refused.
    QString runningVersion = QString::fromLatin1(core::kClientVersion);
};

// Downloads the package, checks its signature, and puts it in place: the
// Windows zip through a script that runs after the app has exited, a running
// AppImage swapped in place, an Android package through the system installer.
// A package without a valid signature of its platform and version is only saved
// to the Downloads folder; one not newer than the running version is refused
// ("oldVersion") before anything is downloaded.
class PackageInstaller final : public UpdateInstaller {
public:
    static constexpr qint64 kWindowsExitDelayMs = 700;
    static constexpr qint64 kLinuxExitDelayMs = 600;

    explicit PackageInstaller(UpdateHost& host, PackageInstallerOptions options = {});

    QCoro::Task<UpdateInstallResult> performUpdate(UpdateTarget target, UpdateProgress progress,
                                                   QString version) override;
    // No trusted key, no signature, or on Linux no running AppImage to replace.
    bool onlySaves(const UpdateTarget& target) const override;

    // "name.ext" in `folder` when free, else "name (1).ext" … "name (99).ext"
    // (the 99th is taken even when it exists).
    static QString uniqueFile(const QString& folder, const QString& name);

private:
    QCoro::Task<UpdateInstallResult> _windows(UpdateTarget target, UpdateProgress progress, QString version);
    QCoro::Task<UpdateInstallResult> _linux(UpdateTarget target, UpdateProgress progress, QString version);
    QCoro::Task<std::optional<UpdateInstallResult>> _linuxInPlace(const UpdateTarget& target, UpdateProgress progress,
                                                                  const QString& version);
    QCoro::Task<UpdateInstallResult> _android(UpdateTarget target, UpdateProgress progress, QString version);
    QCoro::Task<bool> _signed(QString path, UpdateSource source, QString version,
                              std::optional<QByteArray> signature) const;
    UpdateInstallResult _saved(const QString& path);
    QString _downloads() const;

    UpdateHost& _host;
    PackageInstallerOptions _options;
};

} // namespace zuno
