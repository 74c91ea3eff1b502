#include "screens/conversation/attach_thumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qint64 kMaxInputBytes = 50331648; // 48 MiB
constexpr int kMaxSide = 480;
constexpr qsizetype kMaxThumbBytes = 65536;

QByteArray jpeg(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

bool isImage(const QString& mime) { return mime.startsWith(QStringLiteral("image/")); }

} // namespace

AttachPreview imagePreviewNow(const QByteArray& encoded) {
    QBuffer source;
    source.setData(encoded);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    AttachPreview out;
    out.size = image.size();
    const int longer = std::max(image.width(), image.height());
    if (longer > kMaxSide) {
        const auto scaled = [&](int side) { return std::clamp(int(std::lround(double(side) * kMaxSide / longer)), 1, kMaxSide); };
        image = image.scaled(scaled(image.width()), scaled(image.height()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    // JPEG has no alpha: transparent parts go white, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    for (const int quality : {70, 55}) {
        QByteArray bytes = jpeg(image, quality);
        if (!bytes.isEmpty() && bytes.size() <= kMaxThumbBytes) {
            out.thumb = std::move(bytes);
            return out;
        }
    }
    const QImage half = image.scaled(std::max(1, image.width() / 2), std::max(1, image.height() / 2),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes = jpeg(half, 60);
    if (!bytes.isEmpty() && bytes.size() <= kMaxThumbBytes)
        out.thumb = std::move(bytes);
    return out;
}

QCoro::Task<AttachPreview> attachPreviewFromFile(QString path, QString mime) {
    if (!isImage(mime))
        co_return AttachPreview{};
    QFuture<AttachPreview> job = QtConcurrent::run([path] {
        const QFileInfo info(path);
        if (!info.isFile() || info.size() < 1 || info.size() > kMaxInputBytes)
            return AttachPreview{};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return AttachPreview{};
        return imagePreviewNow(file.readAll());
    });
    co_return co_await std::move(job);
}

QCoro::Task<AttachPreview> attachPreviewFromBytes(QByteArray bytes, QString mime) {
    if (!isImage(mime) || bytes.size() < 1 || bytes.size() > kMaxInputBytes)
        co_return AttachPreview{};
    QFuture<AttachPreview> job = QtConcurrent::run([bytes] { return imagePreviewNow(bytes); });
    co_return co_await std::move(job);
}

} // namespace zuno
