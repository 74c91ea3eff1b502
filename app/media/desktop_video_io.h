#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuno {

// Where the video helpers find ffmpeg and ffprobe: absolute paths resolved once
// from PATH, so a file named like the tool in the working folder is never run.
// An empty path means the tool is absent. Tests point these elsewhere.
struct VideoTools {
    QString ffmpeg;
    QString ffprobe;
    // A frame grabbed by a muted, software-decoding player when ffmpeg gave none
    // (set by whoever owns the player); unset: no such fallback.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> playerSnapshot;

    static VideoTools& I();
    void reset();
};

// What a helper run may take before it is killed.
struct ToolLimits {
    std::chrono::milliseconds timeout;
    qint64 maxOutputBytes;
};
inline constexpr ToolLimits kProbeLimits{std::chrono::seconds(15), 64 * 1024};
inline constexpr ToolLimits kFrameLimits{std::chrono::seconds(30), 16 * 1024 * 1024};

// Runs a program (no shell) and hands back its standard output; none when it
// is missing, cannot start, exits non-zero or by a signal, runs past the time
// limit or writes more than the cap. Standard input and error are closed off.
QCoro::Task<std::optional<QByteArray>> runVideoTool(QString program, QStringList arguments, ToolLimits limits);

// The argument naming a local file for ffmpeg and ffprobe: the "file:" protocol
// and an absolute path, so a name like "http:…" or "-i" is never read as anything else.
QString videoToolInput(const QString& path);

// The seek time as ffmpeg takes it: seconds with a fractional part ("0.0", "12.5").
QString seekSeconds(qint64 ms);

// The duration ffprobe reports, in ms; 0 when it gives none or fails.
QCoro::Task<qint64> ffprobeVideoDurationMs(QString path);
// The ffprobe text parsed: a positive number of seconds as whole ms, else 0.
qint64 parseProbeDuration(const QByteArray& output);

// One JPEG frame at most 640 wide (even height) at `at`, else at the middle
// (the start for videos of 400 ms or less); none when ffmpeg gives none.
QCoro::Task<std::optional<QByteArray>> ffmpegVideoThumbnail(QString path,
                                                            std::optional<std::chrono::milliseconds> at = {});

// A frame for a video's preview: ffmpeg's, else the player's snapshot; none otherwise.
QCoro::Task<std::optional<QByteArray>> desktopVideoThumbnail(QString path);

} // namespace zuno
