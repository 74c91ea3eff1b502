/*
 * Downloads the update manifest from the service, or from a development server on this machine,
 * and chooses where this platform installs from. site() picks the host for both halves: fetch()
 * takes its address from it and resolveTarget() hands it to the choice. LatestUpdate is a separate
 * process-wide holder that fetch() does not write to, so a caller has to store the result.
 */
#include "session/self_update/update_service.h"

#include "core/clock.h"
#include "core/http_exchange.h"
#include "core/logging.h"
#include "domain/server_address.h"
#include "session/auth/qr_login_client.h"
#include "store/dev_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>

namespace zuno {

namespace {
UpdateService::InstallSourceQuery g_installSource;
} // namespace

LatestUpdate& LatestUpdate::I() {
    static LatestUpdate* instance = new LatestUpdate; // lives as long as the process
    return *instance;
}

// changed() is emitted on every call, even when the new value equals the old one; listeners
// already read the new value.
void LatestUpdate::set(std::optional<UpdateManifest> manifest) {
    _value = std::move(manifest);
    Q_EMIT changed();
}

UpdateSite UpdateService::site() {
    if (const auto server = DevServerOverride::load()) {
        // An override that points at another host is passed over, and the service's own hosts are
        // used.
        const QUrl base(httpBaseFromWs(*server));
        if (base.isValid() && isLoopbackServerHost(base.host()))
            return UpdateSite::loopback(base);
    }
    return UpdateSite::service();
}

QUrl UpdateService::manifestUri() { return site().manifestUrl(); }

QCoro::Task<std::optional<UpdateManifest>> UpdateService::fetch() {
    QUrl url = manifestUri();
    QUrlQuery query(url);
    // Drops a "t" already in the address so that exactly one is left. The time in it makes the
    // address new, so caches on the way do not answer with an old manifest.
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(core::Clock::I().nowMs()));
    url.setQuery(query);

    // Its own manager: closed with this check, whatever the outcome.
    auto http = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A redirect is not followed: a 302 arrives as a status other than 200 and ends as no
    // manifest.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    try {
        const core::HttpAnswer answer =
            co_await core::exchange(http->get(request), kFetchLimit, std::nullopt, kMaxManifestBytes);
        if (answer.status != 200) {
            qCInfo(lcShell) << "update check: the manifest answered HTTP" << answer.status;
            co_return std::nullopt;
        }
        const QJsonDocument json = QJsonDocument::fromJson(answer.body);
        if (!json.isObject()) {
            qCInfo(lcShell) << "update check: the manifest is not a JSON object";
            co_return std::nullopt;
        }
        co_return UpdateManifest::tryParse(json.object());
    } catch (const std::exception& e) {
        qCInfo(lcShell) << "update check failed:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UpdateTarget>> UpdateService::resolveTarget(UpdateManifest manifest,
                                                                      UpdateTargetOptions options) {
    const UpdatePlatform platform = options.platform.value_or(runningUpdatePlatform());
    QString installer = options.installer.value_or(QString());
    // An installer given in the options wins even when it is an empty string; the query runs only
    // for Android and once it is set.
    if (!options.installer && platform == UpdatePlatform::android && g_installSource)
        installer = co_await g_installSource();
    co_return chooseUpdateTarget(manifest, site(), platform, installer, options.web);
}

void UpdateService::setInstallSourceQuery(InstallSourceQuery query) { g_installSource = std::move(query); }

} // namespace zuno
