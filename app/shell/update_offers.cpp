/*
 * Joins the update controller, the package installer and the dialog behind the interface the root
 * view uses. Construction registers the installer and the install-source query in process-wide
 * slots, and destruction empties those slots again. The other methods pass their arguments
 * straight on and hand back the task they receive.
 */
#include "shell/update_offers.h"

#include "session/self_update/update_controller.h"
#include "session/self_update/update_installer.h"
#include "session/self_update/update_service.h"
#include "shell/background_bridge.h"
#include "shell/update_host.h"
#include "ui/self_update/update_dialog.h"

namespace zuno {

// Members are built in the order the header declares them, so _host must stay declared before
// _installer, which is given *_host. Destruction runs the other way round, the installer before
// its host.
AppUpdateOffers::AppUpdateOffers()
    : _controller(std::make_unique<UpdateController>()), _host(std::make_unique<SystemUpdateHost>()),
      _installer(std::make_unique<PackageInstaller>(*_host)) {
    // The slot receives a bare pointer; ownership stays with _installer.
    UpdateInstaller::setInstance(_installer.get());
    UpdateService::setInstallSourceQuery([] { return BackgroundBridge::installSource(); });
}

// The body runs before the members are destroyed, so the slots are emptied while the installer
// still exists. As the slots are shared, a second live instance would lose its registration here
// too.
AppUpdateOffers::~AppUpdateOffers() {
    UpdateService::setInstallSourceQuery({});
    UpdateInstaller::setInstance(nullptr);
}

QCoro::Task<std::optional<UpdateManifest>> AppUpdateOffers::start() { return _controller->start(); }

QCoro::Task<std::optional<UpdateManifest>> AppUpdateOffers::onResume() { return _controller->onResume(); }

QCoro::Task<std::optional<UpdateTarget>> AppUpdateOffers::resolveTarget(UpdateManifest manifest) {
    return UpdateService::resolveTarget(std::move(manifest));
}

void AppUpdateOffers::markOffered(const QString& version) { _controller->markOffered(version); }

void AppUpdateOffers::skip(const QString& version) { _controller->skip(version); }

QCoro::Task<> AppUpdateOffers::showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                                                std::function<void()> onLater) {
    // The zuno:: prefix is needed: without it the name would find this member function, which
    // would then call itself.
    return zuno::showUpdateDialog(context, std::move(manifest), std::move(target), std::move(onLater));
}

} // namespace zuno
