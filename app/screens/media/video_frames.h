#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

struct VideoFrame {
    QByteArray jpeg; // 640 pixels wide
    qint64 durationMs = 0;
};

// Frames of a local video for covers. Replaceable, so that the app can hand
// in the media pipeline's frame helper and tests their own frames.
struct VideoFrames {
    // The frame at `atMs` (the middle one when not given) with the video's
    // length; none when there is no frame. Never fails.
    std::function<QCoro::Task<std::optional<VideoFrame>>(QString path, std::optional<qint64> atMs)> frameAt;

    static VideoFrames& I();
};

// The default: ffprobe for the length, ffmpeg for the frame, as child
// processes with a time limit.
QCoro::Task<std::optional<VideoFrame>> ffmpegVideoFrameAt(QString path, std::optional<qint64> atMs);

} // namespace zuno
