// The ffmpeg and ffprobe helpers: real runs on generated videos, and stand-in
// scripts for the exact command lines, time limits and output caps.
#include "media/desktop_video_io.h"
#include "media/thumbnail.h"
#include "media/video_frame.h"

#include "support/run_task.h"
#include "video_fixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::runTask;
using zuno::VideoTools;

struct ToolsGuard {
    ~ToolsGuard() { VideoTools::I().reset(); }
};

class VideoHelpers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A missing log gives an empty list, so a helper that was never started shows up as a mismatch
    // in the caller. Skipping empty parts drops the piece after the last newline; an empty
    // argument would vanish the same way, and one holding a newline would count as two.
    QStringList argumentsOf(const QString& log) {
        QFile f(QDir(dir.path()).filePath(log));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Stand-ins that log one argument a line; ffprobe answers `duration`.
    void fakeTools(const QByteArray& duration) {
        // Both scripts write with `>`, which truncates, so a log holds just the latest run. The
        // folder and the duration are pasted between single quotes in the shell text and must not
        // contain one themselves.
        const QByteArray logDir = QFile::encodeName(dir.path());
        VideoTools::I().ffprobe = testsupport::makeScript(
            dir.path(), QStringLiteral("ffprobe"),
            "for a in \"$@\"; do echo \"$a\"; done > '" + logDir + "/probe.log'\necho '" + duration + "'");
        VideoTools::I().ffmpeg = testsupport::makeScript(
            dir.path(), QStringLiteral("ffmpeg"),
            "for a in \"$@\"; do echo \"$a\"; done > '" + logDir + "/ffmpeg.log'\nprintf 'JPEGBYTES'");
    }
    QTemporaryDir dir;
    // Declared after `dir` and so destroyed before it: the tool paths are reset while the scripts
    // they name still exist.
    ToolsGuard guard;
};

TEST_F(VideoHelpers, CommandLinesNameTheFileAndSeekToTheMiddle) {
    fakeTools("10.000000");
    // The name holds a dash, a space and something like a URL scheme. It has to reach both tools
    // as one argument, and the "file:" in front makes ffmpeg read all that follows as a path.
    const QString video = QDir(dir.path()).filePath(QStringLiteral("-i http:evil.mp4"));
    QFile(video).open(QIODevice::WriteOnly);
    const auto frame = runTask(zuno::ffmpegVideoThumbnail(video));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, "JPEGBYTES");
    const QString input = QStringLiteral("file:") + video;
    EXPECT_EQ(argumentsOf(QStringLiteral("probe.log")),
              (QStringList{"-v", "error", "-protocol_whitelist", "file", "-show_entries", "format=duration", "-of",
                           "csv=p=0", "-i", input}));
    // The probed 10 s halve to "5.0". -ss stands before -i, where ffmpeg applies it to the input,
    // and the output to pipe:1 is why the whitelist here has "pipe" beside "file", unlike
    // ffprobe's.
    EXPECT_EQ(argumentsOf(QStringLiteral("ffmpeg.log")),
              (QStringList{"-y", "-hide_banner", "-nostdin", "-loglevel", "error", "-protocol_whitelist", "file,pipe",
                           "-ss", "5.0", "-i", input, "-frames:v", "1", "-vf", "scale=640:-2", "-f", "image2pipe",
                           "-vcodec", "mjpeg", "pipe:1"}));
}

// Without a given time the seek goes to the middle, 25.0 s giving "12.5", but lengths up to 0.4 s
// start at "0.0"; 0.401 s is the first row past that edge and gives "0.2". An unreadable length
// also means the start. A given time is taken as it is, and 0 ms counts as given: it yields "0.0",
// not the middle of the 10 s.
TEST_F(VideoHelpers, SeekTimes) {
    struct Row {
        const char* duration;
        std::optional<std::chrono::milliseconds> at;
        const char* seek;
    } rows[] = {
        {"0.3", std::nullopt, "0.0"},  {"0.4", std::nullopt, "0.0"}, {"0.401", std::nullopt, "0.2"},
        {"25.0", std::nullopt, "12.5"}, {"N/A", std::nullopt, "0.0"}, {"10", 1234ms, "1.234"},
        {"10", 0ms, "0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.duration);
        fakeTools(row.duration);
        runTask(zuno::ffmpegVideoThumbnail(QDir(dir.path()).filePath(QStringLiteral("v.mp4")), row.at));
        const QStringList args = argumentsOf(QStringLiteral("ffmpeg.log"));
        const auto ss = args.indexOf(QStringLiteral("-ss"));
        // indexOf gives -1 when the option is absent, and the next line would then compare the
        // first argument instead.
        ASSERT_GE(ss, 0);
        EXPECT_EQ(args.value(ss + 1), QString::fromLatin1(row.seek));
    }
}

// Durations are read as seconds and returned in whole milliseconds, 0.0005 s rounding up to 1. 0
// stands for every text refused here: trailing letters, zero, negative, non-finite or far too
// large numbers. Seek texts keep at least one decimal and at most the three that milliseconds
// need, and 2^40 ms comes out in full, without an exponent.
TEST(VideoHelperTexts, ProbeOutputAndSeekText) {
    EXPECT_EQ(zuno::parseProbeDuration("10.000000\n"), 10000);
    EXPECT_EQ(zuno::parseProbeDuration(" 0.0005 "), 1);
    for (const char* bad : {"N/A", "", "0", "-3", "nan", "inf", "1e300", "12abc"})
        EXPECT_EQ(zuno::parseProbeDuration(bad), 0) << bad;
    EXPECT_EQ(zuno::seekSeconds(0), "0.0");
    EXPECT_EQ(zuno::seekSeconds(12500), "12.5");
    EXPECT_EQ(zuno::seekSeconds(qint64(1) << 40), "1099511627.776");
}

TEST_F(VideoHelpers, StuckSlowOrChattyHelpersGiveNothing) {
    const QDir d(dir.path());
    // exec puts sleep in the shell's place, so ending the started process ends the sleep too and
    // no child is left holding the output pipe.
    const QString sleeper = testsupport::makeScript(d, QStringLiteral("sleeper"), "exec sleep 30");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(runTask(zuno::runVideoTool(sleeper, {}, {300ms, 1000})));
    // Well above the 300 ms limit to allow for a loaded machine, yet well below the 30 s sleep, so
    // passing means the helper was cut short.
    EXPECT_LT(clock.elapsed(), 10000);

    // Five million bytes against a cap of 1000. The 20 s limit is generous so that the size, not
    // the time, is what ends this run.
    const QString chatty = testsupport::makeScript(d, QStringLiteral("chatty"), "exec head -c 5000000 /dev/zero");
    EXPECT_FALSE(runTask(zuno::runVideoTool(chatty, {}, {20s, 1000})));
    // The output is within the cap, but a non-zero exit code discards it. The next script prints
    // the same bytes, exits with 0 and is accepted.
    const QString failing = testsupport::makeScript(d, QStringLiteral("failing"), "printf data; exit 3");
    EXPECT_FALSE(runTask(zuno::runVideoTool(failing, {}, {20s, 1000})));
    const QString fine = testsupport::makeScript(d, QStringLiteral("fine"), "printf data");
    EXPECT_EQ(runTask(zuno::runVideoTool(fine, {}, {20s, 1000})), QByteArray("data"));
    // A bare name is never looked up in the working folder.
    EXPECT_FALSE(runTask(zuno::runVideoTool(QStringLiteral("fine"), {}, {20s, 1000})));
    EXPECT_FALSE(runTask(zuno::runVideoTool(d.filePath(QStringLiteral("missing")), {}, {20s, 1000})));
}

TEST_F(VideoHelpers, RealVideosGiveAFrameAndTheirLength) {
    const QString video = testsupport::makeTestVideo(dir.path(), QStringLiteral("clip.mp4"), QStringLiteral("2"));
    if (video.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const auto frame = runTask(zuno::videoFrameAt(video, 500ms));
    ASSERT_TRUE(frame && frame->jpeg);
    // The clip is asked for with a length of 2 s; the slack of 100 ms is there because an encoded
    // file needn't last exactly that long.
    EXPECT_NEAR(double(frame->duration.count()), 2000, 100);
    const QImage image = QImage::fromData(*frame->jpeg, "JPEG");
    EXPECT_EQ(image.size(), QSize(640, 480));

    const auto thumb = runTask(zuno::makeThumbnailFromFile(video, QStringLiteral("video/mp4")));
    ASSERT_TRUE(thumb);
    // The 640 × 480 picture is scaled by 0.75, which keeps its 4:3 shape.
    EXPECT_EQ(QImage::fromData(*thumb, "JPEG").size(), QSize(480, 360));
}

TEST_F(VideoHelpers, FramesOfWhatIsNoVideo) {
    EXPECT_FALSE(runTask(zuno::videoFrameAt(QString())));
    EXPECT_FALSE(runTask(zuno::videoFrameAt(QDir(dir.path()).filePath(QStringLiteral("missing.mp4")))));
    // An existing file ffmpeg cannot read: a frame without bytes but with ffprobe's length.
    fakeTools("7.5");
    VideoTools::I().ffmpeg = testsupport::makeScript(dir.path(), QStringLiteral("broken"), "exit 1");
    const QString junk = QDir(dir.path()).filePath(QStringLiteral("junk.mp4"));
    QFile f(junk);
    f.open(QIODevice::WriteOnly);
    f.write("not a video");
    f.close();
    const auto frame = runTask(zuno::videoFrameAt(junk));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->jpeg);
    EXPECT_EQ(frame->duration, 7500ms);
}

// With neither tool nor a snapshot hook there is no thumbnail, even though the file exists. Once
// the hook is set its bytes are returned unchanged, and it is handed the same path the caller
// gave.
TEST_F(VideoHelpers, WithoutFfmpegThePlayerSnapshotStandsIn) {
    VideoTools::I().ffmpeg.clear();
    VideoTools::I().ffprobe.clear();
    const QString video = QDir(dir.path()).filePath(QStringLiteral("v.mp4"));
    QFile(video).open(QIODevice::WriteOnly);
    EXPECT_FALSE(runTask(zuno::desktopVideoThumbnail(video)));
    QString asked;
    // `asked` is captured by reference, which holds because runTask finishes the task inside this
    // test. The guard later drops the hook without calling it.
    VideoTools::I().playerSnapshot = [&asked](QString path) -> QCoro::Task<std::optional<QByteArray>> {
        asked = path;
        co_return QByteArray("SNAP");
    };
    EXPECT_EQ(runTask(zuno::desktopVideoThumbnail(video)), QByteArray("SNAP"));
    EXPECT_EQ(asked, video);
}

} // namespace
