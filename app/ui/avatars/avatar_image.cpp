#include "ui/avatars/avatar_image.h"

#include "core/logging.h"
#include "media/thumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace zuno {

namespace {
constexpr int kCompressedSide = 512;
constexpr int kJpegQuality = 85;
// The process-wide decode limit leaves room for the largest picture that passes the header check.
static_assert(kAvatarMaxPixels * 4 / (1024 * 1024) + 32 <= kDecodeAllocationLimitMb);

bool tooLarge(QSize size) {
    return size.width() > kAvatarMaxSide || size.height() > kAvatarMaxSide ||
           qint64(size.width()) * size.height() > kAvatarMaxPixels;
}

QImage coverSquare(const QImage& image, int side) {
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}
} // namespace

DecodedAvatar decodeAvatarImage(const QByteArray& bytes, int cover) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Also bounds formats whose header does not tell the size.
    applyDecodeAllocationLimit();
    const QSize size = reader.size();
    if (size.isValid() && tooLarge(size)) {
        qCWarning(lcMedia) << "picture of" << size.width() << "x" << size.height() << "refused: too large to decode";
        return {{}, size};
    }
    if (cover > 0 && size.isValid()) {
        // JPEG then decodes straight at the smaller size instead of in full.
        const QSize smaller = size.scaled(cover, cover, Qt::KeepAspectRatioByExpanding);
        if (smaller.width() < size.width())
            reader.setScaledSize(smaller);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (cover > 0)
        image = coverSquare(image, cover);
    return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}};
}

QByteArray compressAvatarBytesNow(const QByteArray& bytes) {
    const QImage image = decodeAvatarImage(bytes).image;
    if (image.isNull())
        return bytes;
    const int w = image.width();
    const int h = image.height();
    const int longest = std::max(w, h);
    QImage sized = image;
    if (longest > kCompressedSide) {
        const QSize target(std::clamp(qRound(double(w) * kCompressedSide / longest), 1, kCompressedSide),
                           std::clamp(qRound(double(h) * kCompressedSide / longest), 1, kCompressedSide));
        // Shrinking, Qt's smooth scaling averages the source pixels each target pixel covers.
        sized = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A fresh opaque image: JPEG has no alpha (transparent parts become white, not
    // black), and nothing the decoder read besides the pixels (text keys, comments)
    // is written out again.
    QImage flat(sized.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, sized);
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(flat))
        return bytes;
    return out;
}

} // namespace zuno
