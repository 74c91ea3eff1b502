#pragma once

// A group of Bob, Anna and Boris on the loopback service with its maps: Bob's
// locations to open in the map viewer, the tiles and addresses coming from the
// development server.
#include "screens/compose/map_viewer_screen.h"

#include "devserver/loopback_maps.h"
#include "media/map_tiles.h"
#include "screens/account/account_fixture.h"
#include "session/location/geo_address_resolver.h"
#include "session/session.h"
#include "session/sync_test_peer.h"
#include "store/dev_server.h"
#include "support/run_task.h"

#include <QPointer>

namespace mapviewertest {

// This device has no position to give: Bob's live location runs on what he
// shared, and no reading is left waiting on the test clock when the test ends.
class NoPosition final : public zuno::PositionSource {
public:
    QCoro::Task<zuno::GeoFix> currentPosition(std::chrono::milliseconds) override {
        throw zuno::PositionError(QStringLiteral("no position here"));
        co_return zuno::GeoFix{};
    }
};

class MapViewerFixture : public accounttest::AccountFixture {
protected:
    MapViewerFixture() {
        zuno::GeoAddressResolver::clearCache();
        zuno::DevServerOverride::setForProcess(service.wsUrl().toString());
        boris = addPerson("boris", "Boris");
        group = service.addChat(zuno::v1::CHAT_TYPE_GROUP, {bob, anna, boris}, QStringLiteral("Team"));
    }
    ~MapViewerFixture() override {
        // An address lookup still on its way would be cut off with the test's
        // server, its coroutine never resumed: the test ends once it is answered.
        if (page)
            testsupport::waitUntil([&] { return !page || page->address().lookupsInFlight() == 0; });
        nav.reset();
        zuno::DevServerOverride::setForProcess(std::nullopt);
        zuno::mapviewer::openUrlHook() = savedOpen;
    }

    zuno::v1::GeoPoint point(double lat = 55.7558, double lon = 37.6173, double accuracy = 12.5) const {
        zuno::v1::GeoPoint p;
        p.set_latitude(lat);
        p.set_longitude(lon);
        p.set_accuracy_m(accuracy);
        return p;
    }
    // Bob shares his position live for `minutes`; the message's seq.
    qint64 shareLive(int minutes) {
        zuno::SyncTestPeer::d(*session).locations.setPositionSource(&noPosition);
        return testsupport::runTask(session->startLiveLocation(group, point(), minutes * 60)).seq();
    }
    qint64 sendOnce() { return testsupport::runTask(session->sendLocation(group, point())).seq(); }
    zuno::MapViewerScreen* open(qint64 seq, int width = 1280, int height = 720) {
        page = show(new zuno::MapViewerScreen(*session, group, seq, nullptr, &tiles), width, height);
        testsupport::processQueuedEvents();
        return page;
    }
    QUrl tileBase() const {
        QUrl url = service.wsUrl();
        url.setScheme(QStringLiteral("http"));
        url.setPath(QStringLiteral("/tiles"));
        return url;
    }

    NoPosition noPosition;
    std::function<bool(const QUrl&)> savedOpen = zuno::mapviewer::openUrlHook();
    qint64 boris = 0;
    qint64 group = 0;
    testsupport::LoopbackMaps maps{service.endpoint()};
    zuno::MapTileSource tiles{tileBase()};
    QPointer<zuno::MapViewerScreen> page; // the screen closes itself when its location is gone
};

} // namespace mapviewertest
