/*
 * Probes a video's length, then grabs one frame; a failed grab still gives the length, while a bad
 * path gives nothing.
 */
#include "media/video_frame.h"

#include "media/desktop_video_io.h"

#include <QFileInfo>

#include <algorithm>

namespace zuno {

QCoro::Task<std::optional<VideoFrame>> videoFrameAt(QString path, std::optional<std::chrono::milliseconds> at) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        co_return std::nullopt;
    auto probing = ffprobeVideoDurationMs(path);
    const qint64 duration = co_await std::move(probing);
    // Stays unset when the caller names no time, which leaves the choice of position to
    // ffmpegVideoThumbnail.
    std::optional<std::chrono::milliseconds> seek;
    if (at)
        seek = std::chrono::milliseconds(std::clamp<qint64>(at->count(), 0, qint64(1) << 40));
    auto grabbing = ffmpegVideoThumbnail(path, seek);
    VideoFrame frame;
    frame.jpeg = co_await std::move(grabbing);
    frame.duration = std::chrono::milliseconds(duration);
    co_return frame;
}

} // namespace zuno
