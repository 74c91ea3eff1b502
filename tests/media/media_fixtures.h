/*
 * Builds sample audio and video on demand by running ffmpeg on its synthetic lavfi sources. Each
 * builder only assembles arguments and a file name, and runFfmpeg turns the outcome into a path or
 * nothing. The names are fixed, so a second call for the same kind in the same folder overwrites
 * the first file. Tests are expected to use the skip macro first and then still check the returned
 * optional.
 */
#pragma once

// Small media files made with ffmpeg's generators during the test run.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace mediatest {

inline QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// Runs ffmpeg with the arguments (the output file last); the file, or none.
inline std::optional<QString> runFfmpeg(const QStringList& args, const QString& out) {
    const QString ffmpeg = ffmpegPath();
    if (ffmpeg.isEmpty())
        return std::nullopt;
    QProcess p;
    // With -nostdin ffmpeg cannot wait for a key press, and -y lets it replace an existing file
    // without asking.
    p.start(ffmpeg, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                        args + QStringList{out});
    // A process that never started or ran past 60 seconds fails the first check. QFileInfo gives
    // size 0 for an absent file, so no output and empty output both count as failure.
    if (!p.waitForFinished(60'000) || p.exitCode() != 0 || !QFileInfo(out).size())
        return std::nullopt;
    return out;
}

// A sine tone of `seconds` as MP3 with a title and a JPEG front cover.
inline std::optional<QString> mp3WithCover(const QDir& dir, double seconds = 1.0) {
    const QString duration = QString::number(seconds);
    // Input 0 is the tone and input 1 a single red frame; the two maps take sound from one and
    // picture from the other. The stream comment "Cover (front)" is what marks the picture as the
    // front cover in the ID3 tag.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=") + duration, QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=32x32:d=0.04"),
                      QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:a"),
                      QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                      QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-metadata"),
                      QStringLiteral("title=Tone"), QStringLiteral("-metadata:s:v"),
                      QStringLiteral("comment=Cover (front)")},
                     dir.filePath(QStringLiteral("tone.mp3")));
}

// A sine tone as AAC in an M4A file.
inline std::optional<QString> m4aTone(const QDir& dir, double seconds = 1.0) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=660:duration=") + QString::number(seconds),
                      QStringLiteral("-c:a"), QStringLiteral("aac")},
                     dir.filePath(QStringLiteral("tone.m4a")));
}

// A test picture as a small H.264 MP4 of `seconds`.
inline std::optional<QString> mp4TestClip(const QDir& dir, double seconds = 2.0) {
    // testsrc produces RGB, so yuv420p is requested explicitly for players that handle only 4:2:0.
    // That format needs even dimensions, which 160 × 120 has. Two seconds at 25 frames make 50
    // frames.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=25:duration=") + QString::number(seconds),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=duration=") + QString::number(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")},
                     dir.filePath(QStringLiteral("clip.mp4")));
}

} // namespace mediatest

// GTEST_SKIP returns from the function it stands in, so use this directly in a test body or SetUp;
// in a helper it would leave only the helper. It checks that ffmpeg exists, not that it has the
// encoders.
#define ZUNO_SKIP_WITHOUT_FFMPEG()                                    \
    do {                                                              \
        if (mediatest::ffmpegPath().isEmpty())                        \
            GTEST_SKIP() << "ffmpeg is not installed";                \
    } while (false)
