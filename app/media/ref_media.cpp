/*
 * Decodes a referenced image, shrunk during decoding when it is wider than asked, and drops the
 * file from the media cache when no picture comes out.
 */
#include "media/ref_media.h"

#include "core/logging.h"
#include "media/cache.h"

#include <QImageReader>

namespace zuno {

std::optional<QImage> decodeRefImage(const MediaRef& ref, std::optional<int> decodeWidth) {
    QImageReader reader(ref.path());
    reader.setAutoTransform(true);
    if (decodeWidth && *decodeWidth > 0) {
        // The height follows in 64-bit arithmetic: a 4000x3000 file with decodeWidth 1000 is read
        // at 1000x750. A very flat picture keeps at least one row, and one of unknown size is
        // decoded as it is.
        const QSize size = reader.size();
        if (size.isValid() && size.width() > *decodeWidth)
            reader.setScaledSize(QSize(*decodeWidth, qMax(1, int(qint64(size.height()) * *decodeWidth / size.width()))));
    }
    QImage image = reader.read();
    if (!image.isNull())
        return image;
    deleteCorruptCacheFile(ref.path()); // not awaited: the caller shows its error view at once
    return std::nullopt;
}

QCoro::Task<> deleteCorruptCacheFile(QString path) {
    try {
        co_await MediaCache::I().dropCorrupt(path);
    } catch (const std::exception& e) {
        qCDebug(lcMedia) << "corrupt file not dropped:" << e.what();
    }
}

} // namespace zuno
