/*
 * Runs ffprobe and ffmpeg as child processes to get a video's length and one preview frame. The
 * work of both goes through runVideoTool(), which starts the tool, gathers its output under a time
 * and size limit, and resumes its caller with the bytes or none. desktopVideoThumbnail() asks
 * ffmpegVideoThumbnail(), which probes the duration first, and turns to the player's snapshot when
 * no frame comes back. Tool paths and the snapshot function are shared through VideoTools::I().
 */
#include "media/desktop_video_io.h"

#include "core/clock.h"
#include "core/completer.h"
#include "core/logging.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <memory>

namespace zuno {

namespace {

// A running helper: killed and released when its owner goes, even mid-run.
struct ToolRun {
    QPointer<QProcess> process;
    core::Completer<std::optional<QByteArray>> done;
    QByteArray out;
    bool stopped = false; // killed for time or size: whatever it wrote is no answer
    core::TimerHandle deadline;

    ~ToolRun() {
        if (process) {
            // Disconnecting first keeps the kill from calling the handlers while the run is being
            // torn down.
            process->disconnect();
            process->kill();
            process->deleteLater(); // never from inside its own signal
        }
    }
};

} // namespace

VideoTools& VideoTools::I() {
    static VideoTools tools = [] {
        VideoTools t;
        t.reset();
        return t;
    }();
    return tools;
}

// A tool that is not found leaves an empty path, which runVideoTool() answers with none. The
// player snapshot is dropped too, so its owner has to set it after this call.
void VideoTools::reset() {
    ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    playerSnapshot = nullptr;
}

QString videoToolInput(const QString& path) {
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

QString seekSeconds(qint64 ms) {
    QString text = QString::number(ms / 1000) + u'.';
    // Padding on the left keeps the place value: 1050 ms gives "1." and "050", then "1.05", where
    // a bare "50" would read as half a second. One digit stays after the point, so 3000 ms gives
    // "3.0".
    QString fraction = QString::number(ms % 1000).rightJustified(3, u'0');
    while (fraction.size() > 1 && fraction.endsWith(u'0'))
        fraction.chop(1);
    return text + fraction;
}

QCoro::Task<std::optional<QByteArray>> runVideoTool(QString program, QStringList arguments, ToolLimits limits) {
    if (program.isEmpty() || !QFileInfo(program).isAbsolute() || !QFileInfo(program).isExecutable())
        co_return std::nullopt;
    // This coroutine holds the one lasting strong reference. The handlers keep weak ones, so
    // dropping the coroutine mid-wait destroys the run and kills the process; strong captures
    // would keep the run alive through its own process.
    auto run = std::make_shared<ToolRun>();
    run->process = new QProcess;
    QProcess& p = *run->process;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    std::weak_ptr<ToolRun> weak = run;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [weak, cap = limits.maxOutputBytes] {
        auto r = weak.lock();
        if (!r || !r->process || r->stopped)
            return;
        r->out += r->process->readAllStandardOutput();
        // Output is counted as it arrives, not at the end, so a runaway tool is stopped early.
        // Under kProbeLimits exactly 65536 bytes pass and one more stops the run.
        if (r->out.size() > cap) {
            qCDebug(lcMedia) << "video helper output over its cap, stopped";
            r->stopped = true;
            r->out.clear();
            r->process->kill(); // finished() follows and answers
        }
    });
    QObject::connect(&p, &QProcess::finished, &p, [weak, cap = limits.maxOutputBytes](int code, QProcess::ExitStatus status) {
        auto r = weak.lock();
        if (!r || !r->process)
            return;
        // Bytes may still be unread when the process ends, so the rest is drained here and the cap
        // checked again.
        if (!r->stopped)
            r->out += r->process->readAllStandardOutput();
        if (!r->stopped && status == QProcess::NormalExit && code == 0 && r->out.size() <= cap)
            r->done.complete(r->out);
        else
            r->done.complete(std::nullopt);
    });
    QObject::connect(&p, &QProcess::errorOccurred, &p, [weak](QProcess::ProcessError error) {
        // Only a failed start is answered here, because no finished() follows it; a crash or kill
        // is reported by finished() as well.
        if (auto r = weak.lock(); r && error == QProcess::FailedToStart)
            r->done.complete(std::nullopt);
    });
    run->deadline = core::Clock::I().singleShot(limits.timeout.count(), [weak] {
        if (auto r = weak.lock(); r && r->process) {
            qCDebug(lcMedia) << "video helper ran out of time, killed";
            r->stopped = true;
            r->process->kill(); // finished() follows and answers
        }
    });
    p.start(QIODevice::ReadOnly);
    auto waiting = run->done.wait();
    std::optional<QByteArray> out = co_await std::move(waiting);
    co_return out;
}

qint64 parseProbeDuration(const QByteArray& output) {
    bool ok = false;
    const double seconds = QString::fromLatin1(output).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e12)
        return 0;
    return std::llround(seconds * 1000);
}

QCoro::Task<qint64> ffprobeVideoDurationMs(QString path) {
    const QStringList args{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-protocol_whitelist"),
                           QStringLiteral("file"),
                           QStringLiteral("-show_entries"),
                           QStringLiteral("format=duration"),
                           QStringLiteral("-of"),
                           QStringLiteral("csv=p=0"),
                           QStringLiteral("-i"),
                           videoToolInput(path)};
    auto probing = runVideoTool(VideoTools::I().ffprobe, args, kProbeLimits);
    const std::optional<QByteArray> out = co_await std::move(probing);
    co_return out ? parseProbeDuration(*out) : 0;
}

QCoro::Task<std::optional<QByteArray>> ffmpegVideoThumbnail(QString path, std::optional<std::chrono::milliseconds> at) {
    auto probing = ffprobeVideoDurationMs(path);
    const qint64 duration = co_await std::move(probing);
    // A failed probe gives 0 and so the start of the video. A length of 10000 ms seeks to 5000,
    // 401 to 200, and 400 to 0.
    const qint64 seekMs = at ? at->count() : (duration <= 400 ? 0 : duration / 2);
    // -ss stands before -i so that ffmpeg seeks in the input instead of decoding and dropping
    // everything up to that time. A height of -2 follows the aspect ratio, rounded to an even
    // number.
    const QStringList args{QStringLiteral("-y"),
                           QStringLiteral("-hide_banner"),
                           QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"),
                           QStringLiteral("error"),
                           QStringLiteral("-protocol_whitelist"),
                           QStringLiteral("file,pipe"),
                           QStringLiteral("-ss"),
                           seekSeconds(seekMs),
                           QStringLiteral("-i"),
                           videoToolInput(path),
                           QStringLiteral("-frames:v"),
                           QStringLiteral("1"),
                           QStringLiteral("-vf"),
                           QStringLiteral("scale=640:-2"),
                           QStringLiteral("-f"),
                           QStringLiteral("image2pipe"),
                           QStringLiteral("-vcodec"),
                           QStringLiteral("mjpeg"),
                           QStringLiteral("pipe:1")};
    auto grabbing = runVideoTool(VideoTools::I().ffmpeg, args, kFrameLimits);
    std::optional<QByteArray> frame = co_await std::move(grabbing);
    if (!frame || frame->isEmpty())
        co_return std::nullopt;
    co_return frame;
}

QCoro::Task<std::optional<QByteArray>> desktopVideoThumbnail(QString path) {
    auto grabbing = ffmpegVideoThumbnail(path);
    std::optional<QByteArray> frame = co_await std::move(grabbing);
    if (frame)
        co_return frame;
    // A copy, so that a reset() during the wait can't destroy the function object whose coroutine
    // is still running.
    const auto snapshot = VideoTools::I().playerSnapshot;
    if (!snapshot)
        co_return std::nullopt;
    try {
        auto snapping = snapshot(path);
        std::optional<QByteArray> shot = co_await std::move(snapping);
        if (shot && !shot->isEmpty())
            co_return shot;
    } catch (const std::exception& e) {
        qCDebug(lcMedia) << "player snapshot failed:" << e.what();
    }
    co_return std::nullopt;
}

} // namespace zuno
