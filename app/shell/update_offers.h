#pragma once

#include "domain/update_manifest.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuno {

class PackageInstaller;
class SystemUpdateHost;
class UpdateController;

// The update controller, service and dialog as the root view uses them to offer
// an update.
class UpdateOffers {
public:
    virtual ~UpdateOffers() = default;
    // The first check at start; its manifest when a newer version is offered.
    virtual QCoro::Task<std::optional<UpdateManifest>> start() = 0;
    virtual QCoro::Task<std::optional<UpdateManifest>> onResume() = 0;
    virtual QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest manifest) = 0;
    virtual void markOffered(const QString& version) = 0;
    virtual void skip(const QString& version) = 0;
    // Completes when the dialog closes.
    virtual QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                                           std::function<void()> onLater) = 0;
};

class NoUpdates : public UpdateOffers {
public:
    QCoro::Task<std::optional<UpdateManifest>> start() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateManifest>> onResume() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest) override { co_return std::nullopt; }
    void markOffered(const QString&) override {}
    void skip(const QString&) override {}
    QCoro::Task<> showUpdateDialog(QWidget*, UpdateManifest, UpdateTarget, std::function<void()>) override {
        co_return;
    }
};

// Self-update as the app runs it: the controller's checks, the update dialog,
// and the package installer on this system, which it makes the app's installer
// for as long as it lives.
class AppUpdateOffers final : public UpdateOffers {
public:
    AppUpdateOffers();
    ~AppUpdateOffers() override;

    QCoro::Task<std::optional<UpdateManifest>> start() override;
    QCoro::Task<std::optional<UpdateManifest>> onResume() override;
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest manifest) override;
    void markOffered(const QString& version) override;
    void skip(const QString& version) override;
    QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                                   std::function<void()> onLater) override;

private:
    std::unique_ptr<UpdateController> _controller;
    std::unique_ptr<SystemUpdateHost> _host;
    std::unique_ptr<PackageInstaller> _installer;
};

} // namespace zuno
