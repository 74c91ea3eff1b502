#pragma once

#include "media/photo_editor.h"

#include <QRectF>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace zuno {

// One text overlay laid out: centred lines, weight 600, line height 1.2 and
// a soft dark shadow. Laid out at a fixed reference size and drawn scaled, so
// that the preview and the export wrap the same words onto the same lines.
class PhotoTextPainter {
public:
    PhotoTextPainter(const QString& text, const QString& fontFamily, double fontSize, double maxWidth);

    QSizeF size() const { return _size; }
    void paint(QPainter& p, QPointF topLeft, const QColor& color) const;

private:
    std::shared_ptr<QTextLayout> _layout;
    double _scale = 1;
    double _fontSize = 0;
    QSizeF _size;
};

// Draws the source image into the oriented frame of w × h pixels: turned,
// then mirrored.
void paintRotatedImage(QPainter& p, const QImage& image, bool flipped, int quarterTurns, int h, int w);

// Draws the part `crop` (normalised) of the edited image with its strokes and
// texts into `dest`. The one routine of the preview and the export.
void paintPhotoContent(QPainter& p, const QRectF& crop, const QRectF& dest, const QImage& image,
                       const PhotoEditState& state, const QString& fontFamily);

// An overlay's box in view coordinates, for hit tests: `visibleCrop` is the
// part of the image shown in `viewRect`; m the oriented shorter side.
QRectF photoTextRectInView(const PhotoText& text, const QRectF& viewRect, const QString& fontFamily, int w,
                           const QRectF& visibleCrop, int m);

// The canvas drawing of the editor: the cropped photo filling `rect`, or with
// `showCrop` the whole photo under the crop frame.
void paintPhotoEditor(QPainter& p, const PhotoEditController& controller, const QRectF& rect, bool showCrop);

// The edited photo at the oriented source resolution; null when it cannot be
// allocated. Safe off the UI thread: it takes copies.
QImage renderEditedImage(const QImage& image, const PhotoEditState& state, const QString& fontFamily);
// The same as PNG bytes; empty when encoding fails.
QByteArray renderEditedPng(const QImage& image, const PhotoEditState& state, const QString& fontFamily);
// Encoders of the export: empty when they fail.
QByteArray encodePng(const QImage& image);
QByteArray encodeJpeg(const QImage& image);
QSize exportSize(const QRectF& crop, int w, int h);

} // namespace zuno
