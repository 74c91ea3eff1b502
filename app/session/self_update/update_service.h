#pragma once

#include "domain/update_manifest.h"

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuno {

// The newest manifest known to be newer than the running version, or none.
// The controller's checks write it; the settings card follows it.
class LatestUpdate : public QObject {
    Q_OBJECT
public:
    static LatestUpdate& I();

    const std::optional<UpdateManifest>& value() const { return _value; }
    void set(std::optional<UpdateManifest> manifest);

Q_SIGNALS:
    void changed();

private:
    std::optional<UpdateManifest> _value;
};

struct UpdateTargetOptions {
    std::optional<QString> installer = std::nullopt; // else the store the platform says installed the app
    std::optional<UpdatePlatform> platform = std::nullopt; // else the running one
    bool web = false;
};

// Reads the update manifest and picks where this platform installs from.
class UpdateService {
public:
    static constexpr std::chrono::milliseconds kFetchLimit{6000};
    // A manifest is a few hundred bytes; anything near this is not one.
    static constexpr qint64 kMaxManifestBytes = 64 * 1024;

    UpdateService() = delete;

    // The service's hosts, or a development server on this machine when the
    // process runs against one.
    static UpdateSite site();
    // site()'s "/version.json".
    static QUrl manifestUri();
    // None on any failure: a status other than 200, a body that is not a JSON
    // object or not a manifest, a network error, the time-out.
    static QCoro::Task<std::optional<UpdateManifest>> fetch();
    static QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest manifest,
                                                                  UpdateTargetOptions options = {});
    static std::optional<QString> safeUrl(const QString& text) { return site().safeUrl(text); }

    // Which store installed the app (Android's package name); the shell sets it.
    using InstallSourceQuery = std::function<QCoro::Task<QString>()>;
    static void setInstallSourceQuery(InstallSourceQuery query);
};

} // namespace zuno
