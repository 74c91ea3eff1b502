#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace zuno {

// Pictures are refused from their header, before anything is decoded, when a
// side is longer than this or they hold more pixels than this.
inline constexpr int kAvatarMaxSide = 16384;
inline constexpr qint64 kAvatarMaxPixels = qint64(8192) * 8192;

// What decoding avatar bytes gave: the picture, or a null image; `refused` holds
// the header's size when the picture was too large to decode at all.
struct DecodedAvatar {
    QImage image;
    QSize refused;
};

// Blocking; for worker threads. Any format the codec knows, turned upright by its
// orientation tag. With `cover` > 0 the picture is scaled to cover a square of
// that side and cut to it, centred.
DecodedAvatar decodeAvatarImage(const QByteArray& bytes, int cover = 0);

// Blocking; for worker threads. The picture at most 512 on its long side as a
// JPEG of quality 85; the input itself when it does not decode.
QByteArray compressAvatarBytesNow(const QByteArray& bytes);

} // namespace zuno
