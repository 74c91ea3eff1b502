/*
 * Turns a photo, or a frame grabbed from a video, into a small JPEG. The two makeThumbnail
 * functions check type and size first, then pass encoded bytes through imageThumb to
 * imageThumbSync on a worker thread. There the picture is bounded, decoded, fitted to the box,
 * flattened and encoded. Video frames take the same path as photos, so the same limits hold for
 * both.
 */
#include "media/thumbnail.h"

#include "media/desktop_video_io.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// Gives an empty array when nothing could be encoded; imageThumbSync tests for that.
QByteArray jpeg(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

QImage flattened(QImage image) {
    // JPEG has no alpha: transparent parts go white, not black.
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The temporary painter ends with this statement, so the drawing is finished before flat is
    // returned.
    QPainter(&flat).drawImage(0, 0, image);
    return flat;
}

} // namespace

// With target 480, a 4000x3000 picture gives 480 and 360. The lower bound matters for thin
// pictures: side 1 of 4000 rounds to 0 and is raised to 1. `longer` must be above zero.
int scaledSide(int side, int longer, int target) {
    return std::clamp(int(std::lround(double(side) * target / longer)), 1, target);
}

void applyDecodeAllocationLimit() {
    // Once: readers on other threads read it while they decode.
    static const bool applied = [] {
        QImageReader::setAllocationLimit(kDecodeAllocationLimitMb);
        return true;
    }();
    (void)applied;
}

// The product is taken in 64 bits, so huge stated sides cannot wrap round to a small number.
// 8000x8000 is exactly at the limit and passes. A header that states no size passes too, and then
// the allocation limit alone bounds the decoding.
bool prepareBoundedReader(QImageReader& reader) {
    applyDecodeAllocationLimit();
    const QSize size = reader.size();
    return !size.isValid() || qint64(size.width()) * size.height() <= kMaxDecodePixels;
}

std::optional<ImageThumb> imageThumbSync(const QByteArray& encoded) {
    QBuffer source;
    source.setData(encoded);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    if (!prepareBoundedReader(reader))
        return std::nullopt;
    // A big JPEG is decoded straight at a fraction of its size, so a 12 MP
    // photo never costs a full-size bitmap; the exact box comes below.
    const QSize stated = reader.size();
    // Zero for an unknown size, which skips the scaled decoding below.
    const int statedLonger = stated.isValid() ? std::max(stated.width(), stated.height()) : 0;
    // size() ignores the orientation tag while read() applies it, so a 4000x3000 photo with a
    // quarter turn must be reported as 3000x4000. The tested bit is also set in the 270 degree and
    // the mirrored quarter turns.
    const bool transposed = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    reader.setQuality(75); // accurate decoding and a smooth scale for the JPEG shortcut
    if (statedLonger > kThumbMaxSide && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(QSize(scaledSide(stated.width(), statedLonger, kThumbMaxSide),
                                   scaledSide(stated.height(), statedLonger, kThumbMaxSide)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    ImageThumb out;
    out.sourceSize = stated.isValid() ? (transposed ? stated.transposed() : stated) : image.size();
    // Still needed when the format cannot scale while decoding or stated no size. A picture that
    // already fits the box is not enlarged.
    const int longer = std::max(image.width(), image.height());
    if (longer > kThumbMaxSide)
        image = image.scaled(scaledSide(image.width(), longer, kThumbMaxSide),
                             scaledSide(image.height(), longer, kThumbMaxSide), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    // Done after scaling, so that at most 480x480 pixels are painted.
    image = flattened(std::move(image));
    // Both tries encode the same pixels, and the first result of at most 65536 bytes wins.
    for (const int quality : {70, 55}) {
        QByteArray bytes = jpeg(image, quality);
        if (!bytes.isEmpty() && bytes.size() <= kThumbTargetBytes) {
            out.jpeg = std::move(bytes);
            return out;
        }
    }
    // Halves round away from zero, so 480x361 becomes 240x181; a side of 1 stays 1.
    const QImage half = image.scaled(std::clamp(int(std::lround(image.width() / 2.0)), 1, kThumbMaxSide),
                                     std::clamp(int(std::lround(image.height() / 2.0)), 1, kThumbMaxSide),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.jpeg = jpeg(half, 60);
    if (out.jpeg.isEmpty())
        return std::nullopt;
    return out;
}

QCoro::Task<std::optional<ImageThumb>> imageThumb(QByteArray encoded) {
    // The job captures its own QByteArray, which shares the bytes without copying them and keeps
    // them alive on the worker thread.
    QFuture<std::optional<ImageThumb>> job = QtConcurrent::run([encoded] { return imageThumbSync(encoded); });
    co_return co_await std::move(job);
}

namespace {

// Only the JPEG travels with a message; the source size is for the caller's layout.
QCoro::Task<std::optional<QByteArray>> thumbJpeg(QByteArray encoded) {
    auto scaling = imageThumb(std::move(encoded));
    const std::optional<ImageThumb> thumb = co_await std::move(scaling);
    if (!thumb)
        co_return std::nullopt;
    co_return thumb->jpeg;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> makeThumbnailFromFile(QString path, QString mime) {
    // The size is tested before anything is read, so an oversized file costs no memory.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1 || info.size() > kMaxThumbInputBytes)
        co_return std::nullopt;
    QByteArray encoded;
    if (mime.startsWith(QStringLiteral("video/"))) {
        auto grabbing = desktopVideoThumbnail(path);
        std::optional<QByteArray> frame = co_await std::move(grabbing);
        if (!frame || frame->isEmpty())
            co_return std::nullopt;
        encoded = std::move(*frame);
    } else if (mime.startsWith(QStringLiteral("image/"))) {
        QFuture<QByteArray> reading = QtConcurrent::run([path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return QByteArray();
            // One byte more than allowed is asked for: a file that grew after the check above then
            // shows as too large, instead of passing as a truncated picture.
            return file.read(kMaxThumbInputBytes + 1);
        });
        encoded = co_await std::move(reading);
        if (encoded.isEmpty() || encoded.size() > kMaxThumbInputBytes)
            co_return std::nullopt;
    } else {
        co_return std::nullopt;
    }
    auto thumbing = thumbJpeg(std::move(encoded));
    co_return co_await std::move(thumbing);
}

QCoro::Task<std::optional<QByteArray>> makeThumbnailFromBytes(QByteArray bytes, QString mime) {
    if (bytes.size() < 1 || bytes.size() > kMaxThumbInputBytes || !mime.startsWith(QStringLiteral("image/")))
        co_return std::nullopt;
    auto thumbing = thumbJpeg(std::move(bytes));
    co_return co_await std::move(thumbing);
}

} // namespace zuno
