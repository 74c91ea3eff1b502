/*
 * Keeps a camera (centre and zoom) and repaints the widget from it when the camera, the markers or
 * a tile changes. Gestures and moveCamera both change that state, ask for an update and emit
 * cameraMoved, with true for a gesture and false for a call. With animations on, an arriving tile
 * starts a clock; painting turns the clocks into opacities and drops the finished ones, and a
 * timer repaints while some remain.
 */
#include "ui/map/map_view.h"

#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qint64 kFadeMs = 100;

} // namespace

// A null tiles means the shared source. Either one is held by reference, so it must outlive the
// widget.
MapView::MapView(GeoLatLng centre, double zoom, QWidget* parent, MapTileSource* tiles)
    : QWidget(parent), _tiles(tiles ? *tiles : MapTileSource::I()), _centre(centre), _zoom(zoom) {
    setObjectName(QStringLiteral("mapView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _fade.setInterval(16);
    connect(&_fade, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&_tiles, &MapTileSource::tileReady, this, [this](maps::TileKey key) {
        if (kit::theme().animations)
            _arrived[key].start();
        update();
    });
}

void MapView::setZoomLimits(double minimum, double maximum) {
    _minZoom = minimum;
    // std::clamp needs ordered bounds, so reversed limits collapse: (10, 5) holds the zoom at 10.
    _maxZoom = std::max(minimum, maximum);
    _zoom = std::clamp(_zoom, _minZoom, _maxZoom);
    update();
}

void MapView::setMarkers(std::vector<Marker> markers) {
    _markers = std::move(markers);
    update();
}

bool MapView::moveCamera(GeoLatLng centre, double zoom) {
    if (!_ready || !std::isfinite(centre.latitude) || !std::isfinite(centre.longitude) || !std::isfinite(zoom))
        return false;
    _centre = centre;
    _zoom = std::clamp(zoom, _minZoom, _maxZoom);
    update();
    Q_EMIT cameraMoved(false);
    return true;
}

void MapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_ready)
        return;
    _ready = true;
    Q_EMIT mapReady();
}

qreal MapView::_opacityOf(maps::TileKey key) {
    const auto found = _arrived.find(key);
    if (found == _arrived.end())
        return 1.0;
    // A tile that arrived 25 ms ago is painted at 0.25; from 100 ms on its clock is dropped, which
    // is what lets paintEvent stop the timer.
    const qint64 elapsed = found->second.elapsed();
    if (elapsed >= kFadeMs) {
        _arrived.erase(found);
        return 1.0;
    }
    return qreal(elapsed) / kFadeMs;
}

void MapView::setCornerRadius(qreal radius) {
    _radius = std::max<qreal>(0, radius);
    // Rounded corners leave pixels unpainted, so Qt must draw the parent behind them again.
    setAttribute(Qt::WA_OpaquePaintEvent, _radius == 0);
    update();
}

void MapView::_paintMap(QPainter& p, const QRectF& area) {
    paintMapTiles(p, area, _centre, _zoom, _tiles, [this](maps::TileKey key) { return _opacityOf(key); });
    p.setRenderHint(QPainter::Antialiasing);
    for (const Marker& marker : _markers)
        paintMapMarker(p, mapPointIn(area, _centre, _zoom, marker.point), marker.icon, marker.size, kit::theme());
    paintMapAttribution(p, area);
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF area = rect();
    if (_radius > 0) {
        // Drawn aside, then filled into the rounded shape, so its edge is smooth.
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels, while the ratio set below lets painting go on in widget
        // coordinates. The new image holds undefined pixels until paintMapTiles fills its
        // background over them.
        QImage picture((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        {
            QPainter aside(&picture);
            _paintMap(aside, area);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(picture));
        p.drawRoundedRect(area, _radius, _radius);
    } else {
        _paintMap(p, area);
    }
    if (_arrived.empty())
        _fade.stop();
    else if (!_fade.isActive())
        _fade.start();
}

void MapView::mousePressEvent(QMouseEvent* event) {
    if (!_interactive || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragFrom) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - *_dragFrom;
    _dragFrom = event->position();
    const QRectF area = rect();
    // The centre moves against the drag: pulling 30 pixels to the right brings the point 30 pixels
    // left of the middle into the middle.
    _centre = mapCoordinateAt(area, _centre, _zoom, area.center() - delta);
    update();
    Q_EMIT cameraMoved(true);
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (_dragFrom && event->button() == Qt::LeftButton) {
        _dragFrom.reset();
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!_interactive) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    _zoomAround(event->position(), _zoom + 1);
}

void MapView::wheelEvent(QWheelEvent* event) {
    if (!_interactive) {
        QWidget::wheelEvent(event);
        return;
    }
    // A classic wheel notch reports 120, which zooms by half a level; a finer device sending 30
    // zooms by 0.125.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        _zoomAround(event->position(), _zoom + steps * 0.5);
    event->accept();
}

// The point under the cursor stays where it is.
void MapView::_zoomAround(QPointF at, double zoom) {
    zoom = std::clamp(zoom, _minZoom, _maxZoom);
    // At a limit the clamped zoom equals the current one, so neither a repaint nor a signal
    // follows.
    if (std::abs(zoom - _zoom) < 1e-9)
        return;
    const QRectF area = rect();
    // Read with the old camera, before _centre and _zoom change; the new centre is then chosen so
    // that this position falls under the cursor again at the new zoom.
    const GeoLatLng anchor = mapCoordinateAt(area, _centre, _zoom, at);
    const QPointF anchorPixel = maps::worldPixel(anchor.latitude, anchor.longitude, zoom);
    const QPointF centrePixel = anchorPixel - (at - area.center());
    const QPointF c = maps::coordinateAt(centrePixel, zoom);
    _centre = {c.x(), c.y()};
    _zoom = zoom;
    update();
    Q_EMIT cameraMoved(true);
}

} // namespace zuno
