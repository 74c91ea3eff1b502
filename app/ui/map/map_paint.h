#pragma once

#include "media/map_tiles.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

struct GeoLatLng {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoLatLng&) const = default;
};

// Where no tile is drawn yet.
inline const QColor kMapBackground = QColor(224, 224, 224);

// Where `point` lies in `target` for a map centred on `centre` at `zoom`.
QPointF mapPointIn(const QRectF& target, GeoLatLng centre, double zoom, GeoLatLng point);
// The position under a point of `target`.
GeoLatLng mapCoordinateAt(const QRectF& target, GeoLatLng centre, double zoom, QPointF at);

// The tiles of a map centred on `centre` at `zoom`, over the background;
// missing ones are asked for, and those one tile beyond the view as well.
// `opacity` (0..1) fades a tile in; none draws them whole. True when every
// visible tile was at hand.
bool paintMapTiles(QPainter& p, const QRectF& target, GeoLatLng centre, double zoom, MapTileSource& tiles,
                   const std::function<qreal(maps::TileKey)>& opacity = {});
// A marker icon of `size` centred on `at`, in the error colour with a soft shadow.
void paintMapMarker(QPainter& p, QPointF at, const QString& icon, int size, const kit::Theme& theme);
// "© OpenStreetMap" in the bottom-right corner of `target`.
void paintMapAttribution(QPainter& p, const QRectF& target);

} // namespace zuno
