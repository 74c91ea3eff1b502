#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace zuno {

// The frames of a GIF kept ready to show, each with its display time.
struct GifFrames {
    std::vector<int> delaysMs;
    std::vector<QImage> frames; // same length, at least one
};

inline constexpr int kGifMaxSide = 480;
inline constexpr qint64 kGifPixelBudget = 1'500'000;
inline constexpr int kGifDefaultDelayMs = 100;

// Decodes frame after frame, each scaled to at most 480 on its longer side,
// until the frames kept reach 1,500,000 pixels (the frame that crosses the
// budget is kept); none when not even one frame decodes. A header claiming a
// canvas too large to decode gives none before any frame is read. Blocking:
// run it on a background job.
std::optional<GifFrames> decodeGifBounded(const QByteArray& bytes);

} // namespace zuno
