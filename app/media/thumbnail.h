#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QImageReader;

namespace zuno {

// Pictures from outside are decoded only when their stated size is sane: a
// few bytes may claim a picture of gigabytes.
inline constexpr qint64 kMaxDecodePixels = 64LL * 1000 * 1000;
// Qt keeps one decode allocation limit for the whole process, so there is one
// value: room for the largest picture any reader admits (an 8192x8192 avatar
// at four bytes a pixel) and some.
inline constexpr int kDecodeAllocationLimitMb = 288;
// Sets that limit, once; start-up does it first, and every bounded reader makes
// sure of it, for processes that start otherwise.
void applyDecodeAllocationLimit();

// Readies a reader for untrusted bytes: the allocation limit on, and false when
// the header claims more pixels than kMaxDecodePixels.
bool prepareBoundedReader(QImageReader& reader);

// The small JPEG preview that travels in a sent photo's or video's record.
struct ImageThumb {
    QByteArray jpeg;
    QSize sourceSize; // the decoded picture's own size
};

inline constexpr qint64 kMaxThumbInputBytes = 50331648; // 48 MiB
inline constexpr int kThumbMaxSide = 480;
inline constexpr qsizetype kThumbTargetBytes = 65536;

// Decodes, scales the longer side to at most 480 and encodes as JPEG within
// 64 KiB (quality 70, then 55, then the picture halved at 60, whatever its
// size); none when the bytes do not decode. Runs where it is called: the
// async helpers below put it on a background job.
std::optional<ImageThumb> imageThumbSync(const QByteArray& encoded);

// A preview of a local photo or video; none for other types, files that are
// missing, empty or over 48 MiB, and anything that does not decode.
QCoro::Task<std::optional<QByteArray>> makeThumbnailFromFile(QString path, QString mime);
// A preview of photo bytes; none for anything else (videos included).
QCoro::Task<std::optional<QByteArray>> makeThumbnailFromBytes(QByteArray bytes, QString mime);
// imageThumbSync as a background job.
QCoro::Task<std::optional<ImageThumb>> imageThumb(QByteArray encoded);

// The scaled size of a side when the longer side L shrinks to `target`.
int scaledSide(int side, int longer, int target);

} // namespace zuno
