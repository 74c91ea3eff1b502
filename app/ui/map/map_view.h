#pragma once

#include "ui/map/map_paint.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <vector>

namespace zuno {

// The app's raster map: tiles, markers on points and the map-data credit.
// Interactive maps pan by dragging and zoom with the wheel or a double click
// (never rotate); a still one only shows. The camera moves by moveCamera()
// once the map is ready, that is once it was first shown.
class MapView : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        GeoLatLng point;
        QString icon = QStringLiteral("location_on");
        int size = 40;
    };

    MapView(GeoLatLng centre, double zoom, QWidget* parent = nullptr, MapTileSource* tiles = nullptr);

    void setInteractive(bool on) { _interactive = on; }
    // Rounded corners, the parent showing through them.
    void setCornerRadius(qreal radius);
    void setZoomLimits(double minimum, double maximum);
    void setMarkers(std::vector<Marker> markers);

    bool ready() const { return _ready; }
    GeoLatLng centre() const { return _centre; }
    double zoom() const { return _zoom; }
    // False (and nothing moves) before the map is ready; the zoom is held to the limits.
    bool moveCamera(GeoLatLng centre, double zoom);

Q_SIGNALS:
    void mapReady();
    // The camera moved; `byUser` when a gesture moved it.
    void cameraMoved(bool byUser);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _zoomAround(QPointF at, double zoom);
    qreal _opacityOf(maps::TileKey key);
    void _paintMap(QPainter& p, const QRectF& area);

    MapTileSource& _tiles;
    GeoLatLng _centre;
    double _zoom;
    double _minZoom = 0;
    double _maxZoom = 22;
    bool _interactive = false;
    bool _ready = false;
    qreal _radius = 0;
    std::vector<Marker> _markers;
    std::optional<QPointF> _dragFrom;
    // New tiles fade in; the clock of each one's arrival.
    std::map<maps::TileKey, QElapsedTimer> _arrived;
    QTimer _fade;
};

} // namespace zuno
