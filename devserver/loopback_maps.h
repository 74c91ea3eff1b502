#pragma once

// Maps for a LoopbackServer, on its own host and port, so maps and addresses
// work without the internet:
//   GET /tiles/<z>/<x>/<y>.png   → a 256-pixel PNG: a drawn grid with the tile's z/x/y
//   GET /reverse?lat=..&lon=..   → {"display_name": "..."}: a made-up address that
//                                  stays the same for the same four-decimal position
// A tile outside the world (z above 19, x or y outside 0..2^z−1) or a malformed
// request answers 400.

#include "devserver/loopback_server.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace testsupport {

class LoopbackMaps {
public:
    explicit LoopbackMaps(LoopbackServer& server);

    // The picture of one tile, as the server sends it.
    static QByteArray tilePng(int z, int x, int y);
    // The made-up address of a position.
    static QString addressOf(double latitude, double longitude);

private:
    static LoopbackServer::HttpAnswer _tile(const LoopbackServer::HttpRequest& request);
    static LoopbackServer::HttpAnswer _reverse(const LoopbackServer::HttpRequest& request);
};

} // namespace testsupport
