#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace zuno {

// One frame of a video and the video's length, for choosing a cover.
struct VideoFrame {
    std::optional<QByteArray> jpeg; // none when no frame could be grabbed
    std::chrono::milliseconds duration{0}; // zero when ffprobe gave none
};

// The frame at `at` (clamped to 0 … 2^40 ms), else at the middle; none for
// an empty path or a missing file. Never fails.
QCoro::Task<std::optional<VideoFrame>> videoFrameAt(QString path, std::optional<std::chrono::milliseconds> at = {});

} // namespace zuno
