#pragma once

#include "core/completer.h"
#include "session/self_update/update_installer.h"

#include <QString>

#include <vector>

namespace uitest {

// An installer that holds each install open until the test finishes it, and
// lets the test report progress meanwhile. Installed as the app's installer
// for its lifetime.
class HeldInstaller final : public zuno::UpdateInstaller {
public:
    HeldInstaller() { zuno::UpdateInstaller::setInstance(this); }
    ~HeldInstaller() override { zuno::UpdateInstaller::setInstance(nullptr); }

    QCoro::Task<zuno::UpdateInstallResult> performUpdate(zuno::UpdateTarget target, zuno::UpdateProgress progress,
                                                         QString version) override {
        targets.push_back(target);
        versions.push_back(version);
        _progress = std::move(progress);
        _pending = core::Completer<zuno::UpdateInstallResult>();
        auto pending = _pending;
        co_return co_await pending.wait();
    }

    void report(qint64 received, std::optional<qint64> total) {
        if (_progress)
            _progress(received, total);
    }
    void finish(zuno::UpdateInstallResult result) { _pending.complete(std::move(result)); }
    bool onlySaves(const zuno::UpdateTarget&) const override { return savesOnly; }

    bool savesOnly = false;

    std::vector<zuno::UpdateTarget> targets;
    std::vector<QString> versions;

private:
    zuno::UpdateProgress _progress;
    core::Completer<zuno::UpdateInstallResult> _pending;
};

} // namespace uitest
