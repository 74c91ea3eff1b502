/*
 * Draws a photo with its turn, mirroring, crop, pen strokes and text overlays, for the editor's
 * canvas and for export, and encodes images as PNG or JPEG. Canvas and export both go through
 * paintPhotoContent, which maps a normalised crop onto a target rectangle and paints image,
 * strokes and texts in that order. Positions are fractions of the turned frame and sizes are
 * fractions of its shorter side, so neither depends on the zoom. photoTextRectInView repeats the
 * text sizing so that hit boxes match the drawing.
 */
#include "media/photo_editor_render.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuno {

namespace {

// Overlays are laid out at this pixel size and drawn scaled.
constexpr double referenceSize = 100;
constexpr double lineHeight = 1.2;
constexpr QRgb shadowColor = 0x8A000000;

// Turns fractions of the oriented frame into its pixels: (0.5, 0.25) in a 400 × 300 frame becomes
// (200, 75).
QPointF oriented(QPointF p, int w, int h) { return {p.x() * w, p.y() * h}; }

// Needs at least one point, since front() is read unchecked; paintPhotoContent skips empty
// strokes. A single point has no length, so it is drawn as a filled dot.
void paintStroke(QPainter& p, const PenStroke& stroke, int w, int h, int m) {
    const double width = stroke.width * m;
    if (stroke.points.size() == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(stroke.color);
        const double r = std::max(width / 2, 0.6);
        p.drawEllipse(oriented(stroke.points.front(), w, h), r, r);
        return;
    }
    QPainterPath path(oriented(stroke.points.front(), w, h));
    // Each point but the last is the control point of a curve that ends halfway to the next one,
    // which rounds the corners. Points A, B, C give A to mid(A, B), then a bend around B to mid(B,
    // C); the lineTo below adds the remaining half segment to C.
    for (size_t i = 1; i < stroke.points.size(); ++i) {
        const QPointF a = oriented(stroke.points[i - 1], w, h), b = oriented(stroke.points[i], w, h);
        path.quadTo(a, (a + b) / 2);
    }
    path.lineTo(oriented(stroke.points.back(), w, h));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(stroke.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

PhotoTextPainter::PhotoTextPainter(const QString& text, const QString& fontFamily, double fontSize, double maxWidth)
    : _layout(std::make_shared<QTextLayout>(text)), _scale(fontSize / referenceSize), _fontSize(fontSize) {
    QFont font(fontFamily);
    font.setPixelSize(int(referenceSize));
    font.setWeight(QFont::DemiBold);
    _layout->setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    _layout->setTextOption(option);
    // Wrapping is decided in reference units. Font size 50 with maxWidth 920 gives scale 0.5 and a
    // width of 1840; at half the zoom, 25 and 460 give 0.25 and again 1840, so the lines break
    // alike. A zero scale is tested first because it is the divisor.
    const double lineWidth = _scale > 0 ? std::max(1.0, maxWidth / _scale) : 1.0;
    std::vector<QTextLine> lines;
    double widest = 0;
    _layout->beginLayout();
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(lineWidth);
        widest = std::max(widest, line.naturalTextWidth());
        lines.push_back(line);
    }
    _layout->endLayout();
    const double step = lineHeight * referenceSize;
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].setPosition(QPointF((widest - lines[i].naturalTextWidth()) / 2,
                                     double(i) * step + (step - lines[i].height()) / 2));
    _size = QSizeF(widest * _scale, double(lines.size()) * step * _scale);
}

void PhotoTextPainter::paint(QPainter& p, QPointF topLeft, const QColor& color) const {
    if (_scale <= 0)
        return;
    p.save();
    p.translate(topLeft);
    p.scale(_scale, _scale);
    // The shadow's blur is approximated by a ring of faint copies around its offset.
    const double offset = std::max(0.02 * _fontSize, 0.5) / _scale;
    // Divided by _scale because the painter is already scaled: at font size 50 a blur of 3 becomes
    // 6 reference units.
    const double blur = std::max(0.06 * _fontSize, 1.5) / _scale;
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor ignores. Each of the three
    // copies gets a third of it, as they add up where they overlap.
    QColor shadow = QColor::fromRgba(shadowColor);
    shadow.setAlphaF(shadow.alphaF() / 3);
    p.setPen(shadow);
    for (int i = 0; i < 3; ++i) {
        const double a = i * 2 * std::numbers::pi / 3;
        _layout->draw(&p, QPointF(std::cos(a) * blur / 3, offset + std::sin(a) * blur / 3));
    }
    p.setPen(color);
    _layout->draw(&p, QPointF());
    p.restore();
}

// Painter transforms reach the image in reverse order of the calls, so the flip set first acts
// last, on the turned picture. Note that h comes before w here: both are ints, so a swap would
// still compile.
void paintRotatedImage(QPainter& p, const QImage& image, bool flipped, int quarterTurns, int h, int w) {
    p.save();
    if (flipped) {
        p.translate(w, 0);
        p.scale(-1, 1);
    }
    // Brings negative turns into 0 to 3: -1 gives (-1 + 4) % 4 = 3. Rotation swings the image out
    // of the frame and the translation brings it back: a 400 × 300 image turned once has w = 300,
    // and its top left corner lands at (300, 0).
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        p.translate(w, 0);
        p.rotate(90);
        break;
    case 2:
        p.translate(w, h);
        p.rotate(180);
        break;
    case 3:
        p.translate(0, h);
        p.rotate(-90);
        break;
    default:
        break;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(0, 0), image);
    p.restore();
}

void paintPhotoContent(QPainter& p, const QRectF& crop, const QRectF& dest, const QImage& image,
                       const PhotoEditState& state, const QString& fontFamily) {
    const bool odd = state.quarterTurns % 2;
    const int w = odd ? image.height() : image.width(), h = odd ? image.width() : image.height();
    if (w < 1 || h < 1 || crop.width() <= 0)
        return;
    const int m = std::min(w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(dest);
    p.translate(dest.topLeft());
    // One scale, taken from the widths, serves both axes, so dest must have the crop's proportions
    // in pixels. With w = 4000, a crop from 0.25 to 0.75 and dest 1000 wide, the scale is 1000 /
    // 2000 = 0.5 and column 1000 lands on the left edge of dest.
    const double scale = dest.width() / (crop.width() * w);
    p.scale(scale, scale);
    p.translate(-crop.left() * w, -crop.top() * h);
    paintRotatedImage(p, image, state.flipped, state.quarterTurns, h, w);
    for (const PenStroke& stroke : state.strokes)
        if (!stroke.points.empty())
            paintStroke(p, stroke, w, h, m);
    for (const PhotoText& text : state.texts) {
        const PhotoTextPainter layout(text.text, fontFamily, text.size * m, 0.92 * crop.width() * w);
        const QSizeF s = layout.size();
        layout.paint(p, oriented(text.position, w, h) - QPointF(s.width() / 2, s.height() / 2), text.color);
    }
    p.restore();
}

// With font size and wrap width both taken to view units, the line breaks are those
// paintPhotoContent gets for the same crop and view. w and the sides of visibleCrop are divisors,
// so they must not be zero.
QRectF photoTextRectInView(const PhotoText& text, const QRectF& viewRect, const QString& fontFamily, int w,
                           const QRectF& visibleCrop, int m) {
    const double viewScale = viewRect.width() / (w * visibleCrop.width());
    const PhotoTextPainter layout(text.text, fontFamily, text.size * m * viewScale, 0.92 * viewRect.width());
    const QPointF centre(
        viewRect.left() + (text.position.x() - visibleCrop.left()) / visibleCrop.width() * viewRect.width(),
        viewRect.top() + (text.position.y() - visibleCrop.top()) / visibleCrop.height() * viewRect.height());
    const QSizeF s = layout.size() + QSizeF(12, 12);
    return QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s);
}

void paintPhotoEditor(QPainter& p, const PhotoEditController& controller, const QRectF& rect, bool showCrop) {
    const QRectF crop = controller.crop();
    paintPhotoContent(p, showCrop ? QRectF(0, 0, 1, 1) : crop, rect, controller.image(), controller.state(),
                      controller.fontFamily());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!showCrop) {
        p.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        p.restore();
        return;
    }
    const QRectF f(QPointF(rect.left() + crop.left() * rect.width(), rect.top() + crop.top() * rect.height()),
                   QPointF(rect.left() + crop.right() * rect.width(), rect.top() + crop.bottom() * rect.height()));
    const QColor dim = QColor::fromRgba(0x99000000);
    // The top and bottom bands span the full width and the side bands only the frame's height, so
    // no spot is dimmed twice.
    p.fillRect(QRectF(rect.topLeft(), QPointF(rect.right(), f.top())), dim);
    p.fillRect(QRectF(QPointF(rect.left(), f.bottom()), rect.bottomRight()), dim);
    p.fillRect(QRectF(QPointF(rect.left(), f.top()), QPointF(f.left(), f.bottom())), dim);
    p.fillRect(QRectF(QPointF(f.right(), f.top()), QPointF(rect.right(), f.bottom())), dim);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0x88FFFFFF), 0.8));
    for (int i = 1; i <= 2; ++i) {
        const double x = f.left() + f.width() * i / 3, y = f.top() + f.height() * i / 3;
        p.drawLine(QPointF(x, f.top()), QPointF(x, f.bottom()));
        p.drawLine(QPointF(f.left(), y), QPointF(f.right(), y));
    }
    p.setPen(QPen(Qt::white, 1.4));
    p.drawRect(f);
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::SquareCap));
    constexpr double mark = 18;
    const struct {
        QPointF corner;
        double dx, dy;
    } corners[] = {{f.topLeft(), 1, 1}, {f.topRight(), -1, 1}, {f.bottomRight(), -1, -1}, {f.bottomLeft(), 1, -1}};
    for (const auto& c : corners) {
        p.drawLine(c.corner, c.corner + QPointF(c.dx * mark, 0));
        p.drawLine(c.corner, c.corner + QPointF(0, c.dy * mark));
    }
    p.restore();
}

QSize exportSize(const QRectF& crop, int w, int h) {
    // A tiny crop can round to 0, and a QImage with a zero side is null: 0.0004 of 1000 pixels is
    // 0.4, rounds to 0 and becomes 1.
    return {std::max(1, int(std::lround(crop.width() * w))), std::max(1, int(std::lround(crop.height() * h)))};
}

QImage renderEditedImage(const QImage& image, const PhotoEditState& state, const QString& fontFamily) {
    const bool odd = state.quarterTurns % 2;
    const QSize size = exportSize(state.crop, odd ? image.height() : image.width(),
                                  odd ? image.width() : image.height());
    QImage out(size, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintPhotoContent(p, state.crop, QRectF(0, 0, size.width(), size.height()), image, state, fontFamily);
    p.end();
    return out;
}

QByteArray encodePng(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // zlib level 3: most of the size of the default level at well under half its time.
    writer.setQuality(60);
    if (!writer.write(image))
        return {};
    return png;
}

QByteArray encodeJpeg(const QImage& source) {
    if (source.isNull())
        return {};
    QImage image = source;
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha: what was transparent goes white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, so nothing is painting on flat when it
        // is moved below.
        QPainter(&flat).drawImage(0, 0, image);
        image = std::move(flat);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "JPEG");
    writer.setQuality(88);
    if (!writer.write(image))
        return {};
    return jpeg;
}

QByteArray renderEditedPng(const QImage& image, const PhotoEditState& state, const QString& fontFamily) {
    return encodePng(renderEditedImage(image, state, fontFamily));
}

} // namespace zuno
