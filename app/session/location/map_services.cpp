/*
 * Chooses the map addresses at each call: a stored development server wins if it is on this
 * machine, otherwise the public services are used. It also checks host names.
 */
#include "session/location/map_services.h"

#include "domain/server_address.h"
#include "session/auth/qr_login_client.h"
#include "store/dev_server.h"

#include <QRegularExpression>

namespace zuno {

MapServices MapServices::publicServices() {
    return {QUrl(QStringLiteral("https://tile.openstreetmap.org")),
            QUrl(QStringLiteral("https://nominatim.openstreetmap.org")),
            QUrl(QStringLiteral("https://www.openstreetmap.org/"))};
}

std::optional<MapServices> MapServices::loopback(const QString& wsServer) {
    const QUrl base(httpBaseFromWs(wsServer));
    if (!base.isValid() || !isLoopbackServerHost(base.host()))
        return std::nullopt;
    // Starts from the public set, so publicMapSite keeps its public address; only the two bases
    // are replaced.
    MapServices services = publicServices();
    services.tileBase = base;
    services.tileBase.setPath(QStringLiteral("/tiles"));
    services.geocoderBase = base;
    return services;
}

MapServices MapServices::current() {
    if (const auto server = DevServerOverride::load())
        if (auto dev = loopback(*server))
            return *dev;
    return publicServices();
}

bool isValidMapHost(const QString& host) {
    if (isLoopbackServerHost(host))
        return true;
    // Labels have 1 to 63 characters and start and end with a letter or digit, 253 in total:
    // "a-b.c" matches, "-a" and "a..b" do not.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch();
}

} // namespace zuno
