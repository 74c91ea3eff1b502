#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <compare>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QNetworkAccessManager;

namespace zuno::maps {

inline constexpr int kTileSize = 256;
inline constexpr int kMaxTileZoom = 19; // the server's deepest level; deeper maps enlarge it
inline constexpr qint64 kMaxTileBytes = 512 * 1024;
inline constexpr char kUserAgent[] = "ZunoMap/1.0 (dev.brexo.zuno_client)";

// One tile of the Web Mercator tiling: at level z the world is 2^z by 2^z
// tiles, columns from 180° west eastwards, rows from the north edge southwards.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    auto operator<=>(const TileKey&) const = default;
};

// z held to 0..19, x and y to 0..2^z−1.
TileKey clampedTile(qint64 z, qint64 x, qint64 y);
// The tile's address under `base` ("{base}/{z}/{x}/{y}.png"), built from the
// clamped numbers only; none when the base is not an http(s) address of a valid host.
std::optional<QUrl> tileUrl(const QUrl& base, TileKey key);

// Positions in the pixel plane of a zoom: the world is 256 × 2^zoom pixels across.
QPointF worldPixel(double latitude, double longitude, double zoom);
// Latitude (x) and longitude (y) back from a pixel of that plane.
QPointF coordinateAt(QPointF pixel, double zoom);
// The tile level drawn at a zoom: the nearest whole level, at most 19.
int tileLevelFor(double zoom);
// A tile's body as a picture: a PNG or JPEG of at most 512 × 512 pixels; a null image otherwise.
QImage decodeTile(const QByteArray& body);

} // namespace zuno::maps

namespace zuno {

// The map tiles of every map of the app: fetched over HTTP with the map
// component's User-Agent and kept in memory, the least recently drawn going
// first. A tile that cannot be had (no network, an error status, a body that
// is no picture) is not drawn and not asked for again for a while.
class MapTileSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 384;
    static constexpr int kRetryAfterMs = 30'000;

    // Without a base each request goes to MapServices::current()'s tile server.
    explicit MapTileSource(std::optional<QUrl> base = std::nullopt, int capacity = kDefaultCapacity,
                           QObject* parent = nullptr);
    ~MapTileSource() override;

    // The process-wide source, at MapServices::current()'s tile server.
    static MapTileSource& I();

    // The tile's picture when it is at hand (it becomes the most recent);
    // otherwise it is asked for, once, and tileReady follows when it comes.
    std::optional<QImage> tile(maps::TileKey key);
    // Asks for a tile not at hand yet without drawing it.
    void prefetch(maps::TileKey key);
    int cachedCount() const { return int(_tiles.size()); }
    int requestCount() const { return _requests; }
    bool contains(maps::TileKey key) const { return _tiles.contains(key); }
    // Tiles asked for whose answers are still awaited.
    int fetchingCount() const { return int(_fetching.size()); }

Q_SIGNALS:
    void tileReady(zuno::maps::TileKey key);

private:
    QCoro::Task<> _fetch(maps::TileKey key);
    void _put(maps::TileKey key, QImage image);

    std::optional<QUrl> _base;
    int _capacity;
    std::shared_ptr<QNetworkAccessManager> _http;
    std::list<maps::TileKey> _recent; // most recent first
    struct Held {
        QImage image;
        std::list<maps::TileKey>::iterator at;
    };
    std::map<maps::TileKey, Held> _tiles;
    std::set<maps::TileKey> _fetching;
    std::map<maps::TileKey, qint64> _failedAt; // app time of the failure
    int _requests = 0;
};

} // namespace zuno
