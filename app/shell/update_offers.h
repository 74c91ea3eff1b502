#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace zuno {

// A newer version the update service found, and where this platform installs it from.
struct UpdateManifest {
    QString version;
};
struct UpdateTarget {
    QString url;
};

// The update controller, service and dialog as the root view uses them to offer
// an update. Until self-update lands nothing is ever found.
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

class NoUpdates final : public UpdateOffers {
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

} // namespace zuno
