#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zuno {

// Where maps come from: the raster tile server, the reverse geocoder and the
// public web map. Against a development server on this machine all of them
// are that server, so maps and addresses work offline.
struct MapServices {
    QUrl tileBase;      // tiles are tileBase + "/{z}/{x}/{y}.png"
    QUrl geocoderBase;  // the reverse geocoder answers at geocoderBase + "/reverse"
    QUrl publicMapSite; // the web map opened when no maps application is there

    // The public services, or the development server's when one on this machine is set.
    static MapServices current();
    static MapServices publicServices();
    // Both bases at the HTTP side of a development server's WebSocket address.
    static std::optional<MapServices> loopback(const QString& wsServer);
};

// A host that a tile or address request may go to: a DNS name of letters,
// digits, hyphens and dots, or this machine; nothing else (no user info, no
// stray characters that would change what the URL means).
bool isValidMapHost(const QString& host);

} // namespace zuno
