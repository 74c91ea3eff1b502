/*
 * Plugs the app shell's services into two shared tables of functions, one for the notification
 * settings and one for the push setup page, so those pages can call them without knowing them.
 * wireNotifyPlatform() assigns the entries; most forward straight to the push service, the
 * background bridge or the provider installer. Nothing is run while wiring, the work starts when a
 * page calls an entry. Calling it again replaces the entries, including the alerts object they
 * refer to.
 */
#include "shell/notify_platform_wiring.h"

#include "screens/settings/notify_platform.h"
#include "screens/settings/push_setup_page.h"
#include "shell/background_bridge.h"
#include "shell/desktop_alerts.h"
#include "shell/push_provider_installer.h"
#include "shell/push_service.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace zuno {

namespace {

// An unknown word opens the general app settings, so a new kind without its own branch still leads
// somewhere.
QCoro::Task<bool> openSystemSettings(QString what) {
    if (what == u"notifications")
        co_return co_await BackgroundBridge::openNotificationSettings();
    if (what == u"fullScreenIntent")
        co_return co_await BackgroundBridge::openFullScreenIntentSettings();
    if (what == u"autostart")
        co_return co_await BackgroundBridge::openAutostartSettings();
    if (what == u"battery") {
        // The result is true once the request has returned, whatever the user chose; the page has
        // to query the permissions to learn that.
        co_await BackgroundBridge::requestIgnoreBatteryOptimizations();
        co_return true;
    }
    co_return co_await BackgroundBridge::openAppSettings();
}

} // namespace

void wireNotifyPlatform(DesktopNotificationAlerts* alerts) {
    // The entries stay in the shared table and may outlast the alerts object. Once it is gone, or
    // if null was passed, notifications count as unavailable and the test gives false.
    QPointer<DesktopNotificationAlerts> held(alerts);
    auto& p = NotifyPlatform::I();
    p.notificationsAvailable = [held] { return held && held->available(); };
    p.showTest = [held](QString body) -> QCoro::Task<bool> {
        if (!held)
            co_return false;
        co_return co_await held->showTest(std::move(body));
    };
    p.hidePreview = [] { return PushService::hidePreview(); };
    p.setHidePreview = [](bool on) { return PushService::setHidePreview(on); };
    p.queryPermissions = [] { return BackgroundBridge::queryPermissions(); };
    p.openSystemSettings = openSystemSettings;
    p.ensureCallPermissions = [](bool camera) { return BackgroundBridge::ensureCallPermissions(camera); };
    p.pushTokenHeld = [] { return FcmPush::hasToken(); };
    p.pushStatus = [] { return PushService::status(); };

    auto& a = PushSetupActions::defaults();
    a.status = [] { return PushService::status(); };
    a.sdkInt = [] { return BackgroundBridge::sdkInt(); };
    a.openUrl = [](QString url) -> QCoro::Task<bool> {
        // QUrl lowercases the scheme, so "HTTPS" passes too, while plain http gets false.
        const QUrl target(url);
        // Only web pages: an address of another kind could start a program.
        if (target.scheme() != u"https")
            co_return false;
        co_return QDesktopServices::openUrl(target);
    };
    a.retryRegistration = [] { return PushService::retryRegistration(); };
    a.useDistributor = [](QString id) { return PushService::useDistributor(std::move(id)); };
    a.disable = [] { return PushService::disable(); };
    a.canRequestPackageInstalls = [] { return BackgroundBridge::canRequestPackageInstalls(); };
    a.openInstallSourceSettings = [] { return BackgroundBridge::openInstallSourceSettings(); };
    // No address is set here, so download() falls back to its own releaseUrl().
    a.download = [](PushSetupActions::Progress progress, std::function<bool()> cancelled) {
        return PushProviderInstaller::download({.onProgress = std::move(progress), .cancelled = std::move(cancelled)});
    };
    a.install = [](QString path) { return PushProviderInstaller::install(std::move(path)); };
    a.sendTest = [] { return PushService::sendTestForCurrentSession(); };
}

} // namespace zuno
