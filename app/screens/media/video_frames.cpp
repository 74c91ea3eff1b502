#include "screens/media/video_frames.h"

#include "core/logging.h"

#include <QFileInfo>
#include <QProcess>

#include <QCoro/QCoroProcess>

#include <memory>

namespace zuno {

namespace {

constexpr int processTimeoutMs = 15000;
constexpr qint64 maxFrameBytes = 8 * 1024 * 1024;

// The file protocol always: a picked name never reaches ffmpeg as another protocol or an option.
QString fileUrl(const QString& path) { return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(); }

QCoro::Task<std::optional<QByteArray>> runTool(QString program, QStringList arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(program, arguments, QIODevice::ReadOnly);
    auto started = qCoro(*process).waitForStarted(processTimeoutMs);
    if (!co_await std::move(started))
        co_return std::nullopt;
    auto finished = qCoro(*process).waitForFinished(processTimeoutMs);
    if (!co_await std::move(finished)) {
        process->kill();
        process->waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return std::nullopt;
    co_return process->readAllStandardOutput();
}

} // namespace

VideoFrames& VideoFrames::I() {
    static VideoFrames frames{ffmpegVideoFrameAt};
    return frames;
}

QCoro::Task<std::optional<VideoFrame>> ffmpegVideoFrameAt(QString path, std::optional<qint64> atMs) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        co_return std::nullopt;
    try {
        auto probing = runTool(QStringLiteral("ffprobe"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                QStringLiteral("format=duration"), QStringLiteral("-of"),
                                QStringLiteral("default=noprint_wrappers=1:nokey=1"), fileUrl(path)});
        const std::optional<QByteArray> probed = co_await std::move(probing);
        bool ok = false;
        const double seconds = probed ? probed->trimmed().toDouble(&ok) : 0;
        const qint64 duration = ok && seconds > 0 ? qint64(seconds * 1000) : 0;
        const qint64 at = atMs.value_or(duration / 2);
        auto grabbing = runTool(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-ss"),
             QString::number(double(std::max<qint64>(0, at)) / 1000, 'f', 3), QStringLiteral("-i"), fileUrl(path),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale=640:-2"),
             QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
             QStringLiteral("-q:v"), QStringLiteral("4"), QStringLiteral("-")});
        const std::optional<QByteArray> jpeg = co_await std::move(grabbing);
        if (!jpeg || jpeg->isEmpty() || jpeg->size() > maxFrameBytes)
            co_return duration > 0 ? std::optional(VideoFrame{QByteArray(), duration}) : std::nullopt;
        co_return VideoFrame{*jpeg, duration};
    } catch (const std::exception& e) {
        qCDebug(lcMedia) << "video frame not read:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace zuno
