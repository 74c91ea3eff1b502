/*
 * Turns a map camera (a centre, a zoom and a target rectangle) into painted pixels. Both
 * directions of the conversion rest on originOf, the world pixel that falls on the target's
 * top-left corner; positions are measured from there. Tiles have to be painted first, since
 * paintMapTiles begins by filling the whole target, with markers and the credit over them. Nothing
 * is kept between calls; images come from the source passed in.
 */
#include "ui/map/map_paint.h"

#include "kit/icons.h"
#include "kit/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zuno {

namespace {

// The top-left world pixel of `target` at `zoom`.
QPointF originOf(const QRectF& target, GeoLatLng centre, double zoom) {
    return maps::worldPixel(centre.latitude, centre.longitude, zoom) - QPointF(target.width() / 2, target.height() / 2);
}

} // namespace

QPointF mapPointIn(const QRectF& target, GeoLatLng centre, double zoom, GeoLatLng point) {
    return target.topLeft() + maps::worldPixel(point.latitude, point.longitude, zoom) - originOf(target, centre, zoom);
}

GeoLatLng mapCoordinateAt(const QRectF& target, GeoLatLng centre, double zoom, QPointF at) {
    const QPointF c = maps::coordinateAt(originOf(target, centre, zoom) + (at - target.topLeft()), zoom);
    // coordinateAt packs the latitude in x and the longitude in y, which is the order GeoLatLng
    // takes them in.
    return {c.x(), c.y()};
}

bool paintMapTiles(QPainter& p, const QRectF& target, GeoLatLng centre, double zoom, MapTileSource& tiles,
                   const std::function<qreal(maps::TileKey)>& opacity) {
    p.fillRect(target, kMapBackground);
    const int level = maps::tileLevelFor(zoom);
    // The level is a whole number, so the rest of the zoom becomes a stretch: zoom 12.5 drawn from
    // level 12 gives 2^0.5, about 1.41.
    const double scale = std::exp2(zoom - level);
    const double tile = maps::kTileSize * scale; // a tile's size on screen
    const QPointF origin = maps::worldPixel(centre.latitude, centre.longitude, zoom)
                           - QPointF(target.width() / 2, target.height() / 2);
    const qint64 count = qint64(1) << level;
    // With tiles 256 wide on screen, an origin of 300 and a target 800 wide, columns 1 to 4 are
    // visible and the first one starts 44 pixels left of the target.
    const qint64 x0 = qint64(std::floor(origin.x() / tile)), y0 = qint64(std::floor(origin.y() / tile));
    const qint64 x1 = qint64(std::floor((origin.x() + target.width()) / tile));
    const qint64 y1 = qint64(std::floor((origin.y() + target.height()) / tile));
    bool complete = true;
    p.save();
    p.setClipRect(target, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    for (qint64 ty = y0 - 1; ty <= y1 + 1; ++ty) {
        for (qint64 tx = x0 - 1; tx <= x1 + 1; ++tx) {
            if (ty < 0 || ty >= count)
                continue;
            // Columns wrap around the world; rows end at the poles.
            const qint64 column = ((tx % count) + count) % count;
            // A C++ remainder keeps the sign, hence the added count above: with 4 columns, tx -1
            // gives 3 and tx 4 gives 0.
            const maps::TileKey key{level, int(column), int(ty)};
            const bool visible = tx >= x0 && tx <= x1 && ty >= y0 && ty <= y1;
            if (!visible) {
                tiles.prefetch(key);
                continue;
            }
            const auto image = tiles.tile(key);
            if (!image) {
                complete = false;
                continue;
            }
            // Placed by the unwrapped tx, so at a low zoom one column can be drawn several times
            // side by side.
            const QRectF where(target.left() + tx * tile - origin.x(), target.top() + ty * tile - origin.y(), tile, tile);
            p.setOpacity(opacity ? std::clamp(opacity(key), 0.0, 1.0) : 1.0);
            p.drawImage(where, *image);
        }
    }
    p.restore();
    return complete;
}

void paintMapMarker(QPainter& p, QPointF at, const QString& icon, int size, const kit::Theme& theme) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QRectF box(at.x() - size / 2.0, at.y() - size / 2.0, size, size);
    // A soft shadow: the same shape in black, spread a little.
    const QPixmap shadow = kit::iconPixmap(icon, QColor(0, 0, 0, 40), size, dpr);
    // The four copies overlap: at alpha 40 of 255 each, the area they share darkens to about half
    // black.
    for (const QPointF offset : {QPointF(0, 1), QPointF(0, 2), QPointF(1, 1.5), QPointF(-1, 1.5)})
        p.drawPixmap(box.translated(offset).toRect(), shadow);
    p.drawPixmap(box.toRect(), kit::iconPixmap(icon, theme.color(kit::ColorRole::error), size, dpr));
}

void paintMapAttribution(QPainter& p, const QRectF& target) {
    p.save();
    QFont font = p.font();
    font.setPixelSize(10);
    const QString text = QStringLiteral("© OpenStreetMap");
    const QFontMetricsF fm(font);
    const QSizeF size(std::ceil(fm.horizontalAdvance(text)) + 6, std::ceil(fm.height()) + 2);
    const QRectF box(target.right() - 4 - size.width(), target.bottom() - 4 - size.height(), size.width(), size.height());
    p.fillRect(box, QColor(255, 255, 255, 179));
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 222));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace zuno
