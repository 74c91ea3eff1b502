/*
 * Hands out one shared, replaceable frame source, whose default turns the optional millisecond
 * count into a chrono duration; an absent time stays absent.
 */
#include "screens/media/video_frames.h"

#include <chrono>

namespace zuno {

VideoFrames& VideoFrames::I() {
    static VideoFrames frames{pipelineVideoFrameAt};
    return frames;
}

QCoro::Task<std::optional<VideoFrame>> pipelineVideoFrameAt(QString path, std::optional<qint64> atMs) {
    std::optional<std::chrono::milliseconds> at;
    if (atMs)
        at = std::chrono::milliseconds(*atMs);
    auto reading = videoFrameAt(std::move(path), at);
    co_return co_await std::move(reading);
}

} // namespace zuno
