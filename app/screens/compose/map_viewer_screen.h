#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "session/chat_entry.h"
#include "ui/map/map_paint.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QLabel;

namespace zuno {

class AddressLookup;
class MapButton;
class MapInfoCard;
class MapTileSource;
class MapView;
class ZoomCluster;
class ZunoSession;

namespace mapviewer {
// The next whole zoom step in (direction ≥ 1) or out, held to 13..17.
double nextStepZoom(int direction, double zoom);
// "geo:lat6,lng6?q=lat6,lng6(label)", the label percent-encoded.
QUrl geoLink(double latitude, double longitude, const QString& label);
// The public web map at the point: "?mlat=..&mlon=..#map=zoom/lat/lon".
QUrl webMapLink(const QUrl& site, double latitude, double longitude, double zoom);
// The display names of the members other than me, "@user" for an empty name.
QStringList recipientNames(const std::vector<ChatMemberInfo>& members, qint64 me);
// Opens a link in another application; false when nothing took it. Tests put their own.
std::function<bool(const QUrl&)>& openUrlHook();
} // namespace mapviewer

// One location message on a full-screen map: the point with a marker, its
// address, accuracy and age, and for a live location the time left and who
// receives it. The map follows a moving live point until the user pans it;
// the sender can stop their own live sharing here.
class MapViewerScreen : public QWidget {
    Q_OBJECT
public:
    MapViewerScreen(ZunoSession& session, qint64 chatId, qint64 seq, QWidget* parent = nullptr,
                    MapTileSource* tiles = nullptr);
    ~MapViewerScreen() override;

    bool following() const { return _following; }
    double zoom() const { return _zoom; }
    bool mapReady() const { return _mapReady; }
    bool stopping() const { return _stopping; }
    const QStringList& recipients() const { return _recipients; }
    MapView* mapView() const { return _map; }
    MapInfoCard* infoCard() const { return _card; }
    const AddressLookup& address() const { return *_address; }

    void zoomStep(int direction);
    void setZoom(double zoom);
    void backToPoint();
    QCoro::Task<> stop();
    void openExternal();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const v1::LocationSnapshot* _snapshot() const;
    bool _hasPoint() const;
    bool _mine() const;
    bool _isLive() const;
    void _ensureMap();
    void _onSessionChanged();
    void _maybeResolveAddress();
    void _followIfPointMoved();
    QCoro::Task<> _loadRecipients();
    void _onCameraMoved(bool byUser);
    void _rebuild();
    void _place();
    void _closePage();

    ZunoSession& _session;
    qint64 _chatId;
    qint64 _seq;
    MapTileSource* _tiles;
    bool _mapReady = false;
    double _zoom = 15.0;
    bool _following = true;
    std::optional<GeoLatLng> _lastFollowed;
    std::unique_ptr<AddressLookup> _address;
    QStringList _recipients;
    bool _stopping = false;
    core::TimerHandle _refresh; // on the app clock

    QStackedLayout* _stack = nullptr;
    QWidget* _noPoint = nullptr;
    QWidget* _mapPage = nullptr;
    MapView* _map = nullptr;
    MapButton* _closeButton = nullptr;
    MapButton* _openMaps = nullptr;
    ZoomCluster* _zoomCluster = nullptr;
    MapButton* _recentre = nullptr;
    MapInfoCard* _card = nullptr;
    core::LifeToken _life;
};

// Pushes the map viewer for a location message on the navigator of `context`;
// completes when the page is closed.
QCoro::Task<> openMapViewer(QWidget* context, ZunoSession& session, qint64 chatId, qint64 seq);

} // namespace zuno
