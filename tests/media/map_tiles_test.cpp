// Map tiles: the Web Mercator numbers, addresses built only from clamped
// numbers and a valid host, decoding with limits, and the source's fetching
// and memory against the development server's tiles.
#include "media/map_tiles.h"

#include "devserver/loopback_maps.h"
#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/encoded_image.h"
#include "support/scoped_env.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace zuno;
using maps::TileKey;
using testsupport::LoopbackMaps;
using testsupport::LoopbackServer;
using testsupport::waitUntil;

namespace {

QByteArray png(int width, int height) { return testsupport::solidImage(width, height, Qt::green); }

// Finds the tile holding a coordinate: the pixel plane at level z is cut into 256-pixel squares
// and the position is floored to a square's index. Flooring comes before the cast because a cast
// alone rounds toward zero and would put -0.5 into tile 0.
TileKey tileUnder(double lat, double lon, int z) {
    const QPointF p = maps::worldPixel(lat, lon, z);
    return maps::clampedTile(z, qint64(std::floor(p.x() / 256)), qint64(std::floor(p.y() / 256)));
}

TEST(MapTiles, TheTileUnderRedSquareAtLevel15) {
    const TileKey key = tileUnder(55.7558, 37.6173, 15);
    // Longitude gives x directly: (37.6173 + 180) / 360 × 2^15 is about 19808.02, so the tile is
    // 19808 and the point lies close to its left edge.
    EXPECT_EQ(key, (TileKey{15, 19808, 10243}));
    const auto url = maps::tileUrl(QUrl(QStringLiteral("https://tile.example.org")), key);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(), QStringLiteral("https://tile.example.org/15/19808/10243.png"));
    // And back: the pixel plane's inverse lands on the same point.
    const QPointF back = maps::coordinateAt(maps::worldPixel(55.7558, 37.6173, 15.3), 15.3);
    // coordinateAt puts latitude in x and longitude in y, the reverse of the plane, where x
    // follows longitude. Zoom 15.3 shows that the pair of functions must be inverse between whole
    // levels too.
    EXPECT_NEAR(back.x(), 55.7558, 1e-9);
    EXPECT_NEAR(back.y(), 37.6173, 1e-9);
}

TEST(MapTiles, NumbersAreClampedIntoTheWorld) {
    // The level is clamped first and its result sets the range for x and y: -3 becomes level 0,
    // which has a single tile, so 7/7 becomes 0/0. At level 3 the highest index is 7, so -1/8
    // becomes 0/7.
    const struct {
        qint64 z, x, y;
        TileKey expected;
    } cases[] = {
        {15, 19808, 10243, {15, 19808, 10243}},
        {25, 5, 5, {19, 5, 5}},                        // deeper than the server: level 19
        {-3, 7, 7, {0, 0, 0}},
        {3, -1, 8, {3, 0, 7}},                         // x and y in 0..2^z−1
        {19, qint64(1) << 40, -(qint64(1) << 40), {19, (1 << 19) - 1, 0}},
    };
    for (const auto& c : cases) {
        const TileKey got = maps::clampedTile(c.z, c.x, c.y);
        EXPECT_EQ(got, c.expected) << c.z << "/" << c.x << "/" << c.y;
        // The key goes in unclamped, so tileUrl has to clamp by itself: level 25 must give a path
        // under /tiles/19/. The base ends in a slash, which must not be doubled.
        const auto url = maps::tileUrl(QUrl(QStringLiteral("http://127.0.0.1:8765/tiles/")), TileKey{int(c.z), int(c.x), int(c.y)});
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->path().startsWith(QStringLiteral("/tiles/%1/").arg(maps::clampedTile(c.z, int(c.x), int(c.y)).z)));
    }
    EXPECT_EQ(maps::tileLevelFor(25), 19);
    EXPECT_EQ(maps::tileLevelFor(15.4), 15);
    EXPECT_EQ(maps::tileLevelFor(15.6), 16);
    // NaN fails every comparison, so an ordinary minimum and maximum would let it through to an
    // integer conversion that C++ leaves undefined.
    EXPECT_EQ(maps::tileLevelFor(std::nan("")), 0);
}

TEST(MapTiles, OnlyAValidHostGetsATileAddress) {
    // Each base breaks one rule: credentials, a scheme other than http or https, a space in the
    // host, a query, a fragment, a label starting with a hyphen, or no host.
    for (const char* base : {"https://user:pw@tile.example.org", "ftp://tile.example.org", "https://tile example.org",
                             "https://tile.example.org/?q=1", "https://tile.example.org/#x", "https://-x.org", "file:///tmp",
                             ""}) {
        EXPECT_FALSE(maps::tileUrl(QUrl(QString::fromLatin1(base)), {1, 0, 0})) << base;
    }
    EXPECT_TRUE(maps::tileUrl(QUrl(QStringLiteral("https://a-b.tile.example.org")), {1, 0, 0}));
    EXPECT_TRUE(maps::tileUrl(QUrl(QStringLiteral("http://localhost:9/tiles")), {1, 0, 0}));
}

TEST(MapTiles, DecodingRefusesWhatIsNoTile) {
    // Qt keeps this limit in one static value for all image readers, so it is read before decoding
    // and compared afterwards.
    const int limit = QImageReader::allocationLimit();
    EXPECT_FALSE(maps::decodeTile(png(256, 256)).isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), limit) << "the process-wide limit is the app's, not the map's";
    EXPECT_EQ(maps::decodeTile(png(256, 256)).size(), QSize(256, 256));
    EXPECT_TRUE(maps::decodeTile(png(4000, 10)).isNull()) << "larger than any tile";
    EXPECT_TRUE(maps::decodeTile("not a picture").isNull());
    // A PNG states its size within the first 33 bytes, so 60 bytes can still announce 256 × 256.
    // The refusal has to come from decoding the pixels.
    EXPECT_TRUE(maps::decodeTile(png(256, 256).left(60)).isNull()) << "truncated";
    EXPECT_TRUE(maps::decodeTile(QByteArray()).isNull());
    EXPECT_TRUE(maps::decodeTile(QByteArray(maps::kMaxTileBytes + 1, 'x')).isNull());
    // Despite the variable's name this image is saved as BMP, a format Qt reads by itself, so only
    // decodeTile's own choice of formats can refuse it.
    QImage gif(8, 8, QImage::Format_RGB32);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    gif.save(&buffer, "BMP");
    EXPECT_TRUE(maps::decodeTile(bmp).isNull()) << "only PNG and JPEG";
}

class MapTileSourceTest : public ::testing::Test {
protected:
    // Takes host and port from the WebSocket address, since the server answers plain HTTP on the
    // same port.
    QUrl base() const {
        QUrl url = server.wsUrl();
        url.setScheme(QStringLiteral("http"));
        url.setPath(QStringLiteral("/tiles"));
        return url;
    }
    size_t fetches() const { return server.httpRequestsTo("/tiles/").size(); }

    // The server is declared first because maps is built on a reference to it and must be
    // destroyed before it.
    LoopbackServer server;
    LoopbackMaps maps{server};
};

TEST_F(MapTileSourceTest, FetchesOnceAndKeepsTheTile) {
    MapTileSource source(base());
    QSignalSpy ready(&source, &MapTileSource::tileReady);
    EXPECT_FALSE(source.tile({15, 19808, 10243}));
    EXPECT_FALSE(source.tile({15, 19808, 10243})) << "asked for once";
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    const auto image = source.tile({15, 19808, 10243});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(256, 256));
    const auto requests = server.httpRequestsTo("/tiles/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, QByteArray("/tiles/15/19808/10243.png"));
    EXPECT_TRUE(requests[0].header("User-Agent").endsWith("(dev.brexo.zuno_client)"));
}

TEST_F(MapTileSourceTest, TheLeastRecentlyDrawnTileGoesFirst) {
    MapTileSource source(base(), 2);
    QSignalSpy ready(&source, &MapTileSource::tileReady);
    source.prefetch({1, 0, 0});
    source.prefetch({1, 1, 0});
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }));
    // Reading a tile counts as drawing it, so 1/1/0 becomes the oldest of the two and is the one
    // dropped when a third arrives at a capacity of 2.
    EXPECT_TRUE(source.tile({1, 0, 0})); // now the most recent
    source.prefetch({1, 0, 1});
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 3; }));
    EXPECT_EQ(source.cachedCount(), 2);
    EXPECT_TRUE(source.contains({1, 0, 0}));
    EXPECT_FALSE(source.contains({1, 1, 0}));
}

TEST_F(MapTileSourceTest, AFailedTileIsNotAskedForAgainForAWhile) {
    testsupport::ScopedManualClock clock;
    server.setHttpRoute("/tiles/", [](const LoopbackServer::HttpRequest&) { return LoopbackServer::HttpAnswer{404}; });
    MapTileSource source(base());
    source.prefetch({2, 1, 1});
    ASSERT_TRUE(waitUntil([&] { return source.requestCount() == 1 && fetches() == 1; }));
    // The failure must be recorded before the next prefetch. While the fetch still ran, a second
    // request could be held back merely as a duplicate, and the pause would go untested.
    ASSERT_TRUE(waitUntil([&] { return source.fetchingCount() == 0; })) << "the 404 is read";
    source.prefetch({2, 1, 1});
    EXPECT_EQ(source.requestCount(), 1);
    // The pause ends exactly at kRetryAfterMs, not one millisecond later.
    clock->advance(MapTileSource::kRetryAfterMs);
    source.prefetch({2, 1, 1});
    EXPECT_EQ(source.requestCount(), 2);
    EXPECT_FALSE(source.contains({2, 1, 1}));
}

} // namespace
