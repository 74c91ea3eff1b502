#pragma once

#include "media/video_frame.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

// Frames of a local video for covers. Replaceable, so that tests can hand in
// their own frames; the app keeps the media pipeline's frame helper.
struct VideoFrames {
    // The frame at `atMs` (the middle one when not given) with the video's
    // length; none when there is no frame. Never fails.
    std::function<QCoro::Task<std::optional<VideoFrame>>(QString path, std::optional<qint64> atMs)> frameAt;

    static VideoFrames& I();
};

// The default: the media pipeline's ffprobe and ffmpeg helper.
QCoro::Task<std::optional<VideoFrame>> pipelineVideoFrameAt(QString path, std::optional<qint64> atMs);

} // namespace zuno
