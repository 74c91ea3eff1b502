#pragma once

#include "core/clock.h"
#include "session/self_update/update_installer.h"

namespace zuno {

// The installer's platform on a real system: the desktop's URL and folder
// handlers, detached processes with argument lists, the native side for
// Android packages, and a quit through the event loop.
class SystemUpdateHost final : public UpdateHost {
public:
    bool openUrl(const QUrl& url) override;
    void openFolder(const QString& path) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void quitSoon(qint64 delayMs) override;
    QCoro::Task<PackageInstallAnswer> installPackage(QString path) override;
    QCoro::Task<bool> openInstallSourceSettings() override;

private:
    core::TimerHandle _quit;
};

} // namespace zuno
