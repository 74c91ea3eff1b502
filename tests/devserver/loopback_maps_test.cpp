// The development server's maps: tiles inside the world are 256-pixel PNGs,
// anything else is refused; the reverse geocoder answers a stable address.
#include "devserver/loopback_maps.h"

#include "core/http_exchange.h"
#include "devserver/loopback_server.h"
#include "support/run_task.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <gtest/gtest.h>

using testsupport::LoopbackMaps;
using testsupport::LoopbackServer;

namespace {

// Asks a LoopbackServer for map tiles and addresses over plain HTTP, with LoopbackMaps attached to
// it. get turns the server's WebSocket address into an http one and waits up to ten seconds for
// the answer. The successful answers are compared with tilePng and addressOf called directly, so
// the route and the function have to agree.
class LoopbackMapsTest : public ::testing::Test {
protected:
    core::HttpAnswer get(const QString& path) {
        QUrl url = server.wsUrl();
        url.setScheme(QStringLiteral("http"));
        url.setPath(QString());
        // The path is added as text because some paths carry a query, and setPath would encode the
        // '?' as part of the path.
        QNetworkRequest request(QUrl(url.toString() + path));
        return testsupport::runTask(core::exchange(http.get(request), std::chrono::seconds(10)));
    }

    // maps is built from server, so server has to be declared first.
    LoopbackServer server;
    LoopbackMaps maps{server};
    QNetworkAccessManager http;
};

TEST_F(LoopbackMapsTest, TilesInsideTheWorldAreDrawn) {
    const auto answer = get(QStringLiteral("/tiles/15/19808/10243.png"));
    ASSERT_EQ(answer.status, 200);
    const QImage image = QImage::fromData(answer.body, "PNG");
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(answer.body, LoopbackMaps::tilePng(15, 19808, 10243));
    EXPECT_NE(answer.body, LoopbackMaps::tilePng(15, 19808, 10244)) << "each tile names itself";
}

TEST_F(LoopbackMapsTest, EverythingElseIsRefused) {
    // At zoom 2 there are 2 * 2 = 4 columns and rows, numbered 0 to 3, so a 4 is just past the
    // edge, first in x and then in y. A latitude of 100 is beyond the pole at 90.
    for (const char* path : {"/tiles/20/0/0.png", "/tiles/2/4/0.png", "/tiles/2/0/4.png", "/tiles/a/b/c.png",
                             "/tiles/1/0/0.jpg", "/tiles/1/0/0.png/../x", "/reverse?lat=100&lon=0", "/reverse?lat=x&lon=1",
                             "/reverse"}) {
        EXPECT_EQ(get(QString::fromLatin1(path)).status, 400) << path;
    }
}

TEST_F(LoopbackMapsTest, TheSameRoundedPositionHasTheSameAddress) {
    const auto answer = get(QStringLiteral("/reverse?lat=55.7558&lon=37.6173&format=jsonv2"));
    ASSERT_EQ(answer.status, 200);
    const QString name = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("display_name")).toString();
    EXPECT_EQ(name, LoopbackMaps::addressOf(55.7558, 37.6173));
    // This position differs from the first by 0.00001 degrees in each coordinate, which rounding
    // has to absorb.
    EXPECT_EQ(LoopbackMaps::addressOf(55.75581, 37.61729), name);
    EXPECT_GE(name.count(u','), 5);
}

} // namespace
