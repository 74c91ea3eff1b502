/*
 * Converts between coordinates, pixels and tile keys, and keeps fetched map tiles in a bounded
 * memory cache. A miss in tile() goes through prefetch() to _fetch(), which downloads the body,
 * decodes it on a pooled thread, then either stores it with _put() and emits tileReady or notes
 * the time of the failure. A key is in at most one of _tiles, _fetching and _failedAt, which is
 * what keeps a tile from being requested twice at once. A failure emits no signal.
 */
#include "media/map_tiles.h"

#include "core/clock.h"
#include "core/http_exchange.h"
#include "core/logging.h"
#include "session/location/map_services.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuno::maps {

namespace {

// At this latitude the Mercator plane is exactly as high as it is wide. Nearer the poles y grows
// without bound, so latitudes are held to it.
constexpr double kMaxLatitude = 85.05112878;

} // namespace

constexpr std::chrono::milliseconds kTileLimit{20'000};

// The level is clamped first because it sets the range of the other two and bounds the shift.
// Level 2 has columns 0 to 3, so (2, 7, -1) becomes (2, 3, 0). Columns are held at the edge, not
// wrapped round the date line.
TileKey clampedTile(qint64 z, qint64 x, qint64 y) {
    const int level = int(std::clamp<qint64>(z, 0, kMaxTileZoom));
    const qint64 last = (qint64(1) << level) - 1;
    return {level, int(std::clamp<qint64>(x, 0, last)), int(std::clamp<qint64>(y, 0, last))};
}

std::optional<QUrl> tileUrl(const QUrl& base, TileKey key) {
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != u"https" && scheme != u"http") || !base.userInfo().isEmpty()
        || !zuno::isValidMapHost(base.host()) || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    const TileKey k = clampedTile(key.z, key.x, key.y);
    QUrl url = base;
    QString path = base.path();
    // Trailing slashes go first so that the join has exactly one: "/tiles//" with tile 3/4/2 gives
    // "/tiles/3/4/2.png".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/%1/%2/%3.png").arg(k.z).arg(k.x).arg(k.y));
    return url;
}

// At zoom 1 the plane is 512 pixels wide, so latitude 0, longitude 0 lands on (256, 256).
// Longitude is not clamped: values past 180 give an x beyond the plane's width.
QPointF worldPixel(double latitude, double longitude, double zoom) {
    const double size = kTileSize * std::exp2(zoom);
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

// Inverse of worldPixel() at the same zoom: y = 0 gives n = π and so the northern limit latitude.
// An x outside the plane gives a longitude outside ±180.
QPointF coordinateAt(QPointF pixel, double zoom) {
    const double size = kTileSize * std::exp2(zoom);
    const double longitude = pixel.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * pixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {std::clamp(latitude, -kMaxLatitude, kMaxLatitude), longitude};
}

int tileLevelFor(double zoom) {
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(zoom))
        return 0;
    return int(std::clamp(std::round(zoom), 0.0, double(kMaxTileZoom)));
}

QImage decodeTile(const QByteArray& body) {
    if (body.isEmpty() || body.size() > kMaxTileBytes)
        return {};
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    // The size is checked before anything is decoded (the reader's allocation limit is
    // process-wide, so it stays as the app set it).
    QImageReader reader(&buffer);
    // The format is asked of the reader rather than taken from a name or header, and anything but
    // these two is refused before decoding.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 2 * kTileSize || size.height() > 2 * kTileSize || size.isEmpty())
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace zuno::maps

namespace zuno {

using maps::TileKey;

// A capacity of at least 1 keeps _put() from evicting the tile it has just stored.
MapTileSource::MapTileSource(std::optional<QUrl> base, int capacity, QObject* parent)
    : QObject(parent), _base(std::move(base)), _capacity(std::max(1, capacity)),
      _http(std::make_shared<QNetworkAccessManager>()) {
    // Redirects are not followed, so a 3xx answer ends as a failed tile like any other status but
    // 200.
    _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

MapTileSource::~MapTileSource() = default;

MapTileSource& MapTileSource::I() {
    static MapTileSource* source = new MapTileSource; // for the process
    return *source;
}

std::optional<QImage> MapTileSource::tile(TileKey key) {
    key = maps::clampedTile(key.z, key.x, key.y);
    if (const auto held = _tiles.find(key); held != _tiles.end()) {
        // Splicing moves the list node without invalidating iterators, so the stored `at` stays
        // correct.
        _recent.splice(_recent.begin(), _recent, held->second.at);
        return held->second.image;
    }
    prefetch(key);
    return std::nullopt;
}

void MapTileSource::prefetch(TileKey key) {
    key = maps::clampedTile(key.z, key.x, key.y);
    if (_tiles.contains(key) || _fetching.contains(key))
        return;
    if (const auto failed = _failedAt.find(key); failed != _failedAt.end()) {
        // A tile that failed at 100000 ms is skipped until 129999 ms and requested again from
        // 130000 ms.
        if (core::Clock::I().nowMs() - failed->second < kRetryAfterMs)
            return;
        _failedAt.erase(failed);
    }
    _fetch(key);
}

QCoro::Task<> MapTileSource::_fetch(TileKey key) {
    const std::optional<QUrl> url = maps::tileUrl(_base ? *_base : MapServices::current().tileBase, key);
    if (!url) {
        // Counts as a failure, so the address is not built again at each draw.
        _failedAt[key] = core::Clock::I().nowMs();
        co_return;
    }
    // Entered before the first suspension, so a request for the same tile during the download
    // finds it and stops.
    _fetching.insert(key);
    ++_requests;
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(maps::kUserAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QPointer<MapTileSource> self(this);
    // This copy keeps the network manager alive for the running request if the source is destroyed
    // meanwhile.
    const std::shared_ptr<QNetworkAccessManager> http = _http;
    QImage image;
    try {
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        auto fetching = core::exchange(http->get(request), maps::kTileLimit, std::nullopt, maps::kMaxTileBytes);
        const core::HttpAnswer answer = co_await std::move(fetching);
        if (answer.status == 200) {
            // Off the UI thread: a page of tiles at once is enough decoding to stutter.
            auto decoding = QtConcurrent::run(maps::decodeTile, answer.body);
            image = co_await std::move(decoding);
        } else {
            qCDebug(lcMedia) << "map: tile answered HTTP" << answer.status;
        }
    } catch (const std::exception&) {
        // Not the error's text: it may name the address, and the tile says where the user looks.
        qCDebug(lcMedia) << "map: a tile could not be fetched";
    }
    if (!self)
        co_return;
    _fetching.erase(key);
    if (image.isNull()) {
        _failedAt[key] = core::Clock::I().nowMs();
        co_return;
    }
    // Stored before the signal, so a slot that calls tile() gets the picture at once.
    _put(key, std::move(image));
    Q_EMIT tileReady(key);
}

// Expects a key that is not held yet, as prefetch() ensures; otherwise _recent would list it
// twice.
void MapTileSource::_put(TileKey key, QImage image) {
    _recent.push_front(key);
    _tiles[key] = Held{std::move(image), _recent.begin()};
    while (int(_tiles.size()) > _capacity) {
        // The map entry goes first because the key is read from the list node that the next line
        // removes.
        _tiles.erase(_recent.back());
        _recent.pop_back();
    }
}

} // namespace zuno
