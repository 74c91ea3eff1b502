// The real capture path on GStreamer's test sources, checked with ffprobe.
#include "media/gst_audio_capture.h"
#include "media/gst_pipeline.h"
#include "media/recording_errors.h"
#include "media/voice_recorder.h"

#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace capturetest {

// ffprobe's view of a file: its streams and format.
inline QJsonObject probe(const QString& path) {
    // A run that doesn't start or finish within 20 s gives an empty object, as does output that
    // isn't JSON. The callers' checks then fail on empty values instead of crashing.
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                        QStringLiteral("json"), QStringLiteral("-show_streams"),
                                        QStringLiteral("-show_format"), path});
    if (!p.waitForFinished(20000))
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Gives the first stream of that type, or an empty object if there is none.
inline QJsonObject streamOf(const QJsonObject& info, const QString& type) {
    for (const auto& s : info.value(QStringLiteral("streams")).toArray())
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

} // namespace capturetest

namespace {

using namespace capturetest;
using testsupport::runTask;
using testsupport::waitUntil;

class GstCaptureTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests below can count on
    // ffprobe and the audio encoders.
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffprobe is not installed";
        if (!zuno::gstHasElements(zuno::GstAudioCapture::requiredElements()))
            GTEST_SKIP() << "the GStreamer encoders are not installed";
    }
};

// Records about 800 ms, pauses, then resumes until the take's clock reads 2000 ms. The file must
// be as long as that clock says, which shows that the pause is in neither.
TEST_F(GstCaptureTest, VoiceTakeIsAacLcMonoAt44100InMp4) {
    zuno::AudioCaptureService* capture = nullptr;
    zuno::VoiceRecorder rec([&] {
        // is-live makes the test source deliver at real-time speed, as a microphone does; without
        // it, audio could run ahead of the clock the checks compare with.
        auto made = std::make_unique<zuno::GstAudioCapture>(QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3"));
        // A borrowed pointer: the recorder owns the capture. The test uses it just to attach a
        // signal spy while the take is running.
        capture = made.get();
        return made;
    });
    runTask(rec.start());
    ASSERT_TRUE(capture);
    ASSERT_TRUE(waitUntil([&] { return rec.elapsedMs() >= 800; }));
    rec.pause();
    {
        // Paused while a live source of the same kind gives 600 ms of audio: none of it is in the file.
        zuno::GstPipeline elsewhere(QStringLiteral("audiotestsrc is-live=true ! level interval=75000000 post-messages=true ! fakesink"));
        // One level message comes every 75,000,000 ns, or 75 ms, so eight of them stand for the
        // 600 ms.
        QSignalSpy heard(&elsewhere, &zuno::GstPipeline::levelReported);
        runTask(elsewhere.play());
        ASSERT_TRUE(waitUntil([&] { return heard.size() >= 8; }));
        elsewhere.stop();
    }
    rec.resume();
    // Attached after the resume, so a level it counts was reported after the pause, and the
    // reading below isn't left over from before it.
    QSignalSpy levels(capture, &zuno::AudioCaptureService::amplitude);
    ASSERT_TRUE(waitUntil([&] { return rec.elapsedMs() >= 2000 && !levels.isEmpty(); }));
    const double level = rec.currentLevel();
    const auto take = runTask(rec.stop());
    ASSERT_TRUE(take);
    EXPECT_GT(level, 10); // a tone at 0.3 is about -10 dBFS
    EXPECT_FALSE(take->waveform.isEmpty());
    EXPECT_LE(take->waveform.size(), 48);
    const QJsonObject info = probe(take->path);
    const QJsonObject audio = streamOf(info, QStringLiteral("audio"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), QStringLiteral("LC"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 1);
    EXPECT_TRUE(info.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString().contains(
        QStringLiteral("mp4")));
    const double seconds = info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // At 2000 ms the slack is 200 ms either way; 600 ms of paused sound written to the file would
    // land outside it.
    EXPECT_NEAR(seconds * 1000, take->durationMs, take->durationMs * 0.1);
    EXPECT_NEAR(take->durationMs, 2000, 300);
    // About 64 kbit/s: 2 s are some 16 KB.
    EXPECT_GT(QFile(take->path).size(), 6000);
    EXPECT_LT(QFile(take->path).size(), 40000);
    QFile::remove(take->path);
}

// The element doesn't exist, so no pipeline can be built from the description. start() must throw
// and the clock must stay at 0.
TEST_F(GstCaptureTest, BrokenSourceFailsTheStartAndLeavesNoFile) {
    zuno::VoiceRecorder rec([] {
        return std::make_unique<zuno::GstAudioCapture>(QStringLiteral("nosuchelementsrc"));
    });
    EXPECT_THROW(runTask(rec.start()), zuno::CaptureError);
    EXPECT_EQ(rec.elapsedMs(), 0);
}

// Here the description is valid, but its source can't be opened when the pipeline starts. That
// must arrive as RecordingPermissionDenied naming the microphone; another exception type isn't
// caught and fails the test. Afterwards the recorder isn't recording, and stop() gives no take.
TEST_F(GstCaptureTest, AMicrophoneThatDoesNotOpenIsToldAsMissing) {
    zuno::VoiceRecorder rec([] {
        return std::make_unique<zuno::GstAudioCapture>(QStringLiteral("filesrc location=/nonexistent/mic"));
    });
    try {
        runTask(rec.start());
        ADD_FAILURE() << "started without a microphone";
    } catch (const zuno::RecordingPermissionDenied& e) {
        EXPECT_EQ(e.permission(), zuno::RecordPermission::microphone);
    }
    EXPECT_FALSE(rec.recording());
    EXPECT_FALSE(runTask(rec.stop())) << "nothing was recorded";
}

} // namespace

#include "media/circle_recorder.h"
#include "media/gst_camera.h"

namespace {

using namespace capturetest;

// Stands in for a front camera and its microphone. The picture is deliberately not square, 640 ×
// 480, so the 480 × 480 sizes checked later show that the frames were really cut to a square.
zuno::CircleRecorder::ServiceFactory testCamera() {
    return [] {
        zuno::GstCameraSources sources;
        sources.video = [](const zuno::CameraDescription&) {
            return QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=480,framerate=30/1");
        };
        sources.audio = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.2");
        return std::make_unique<zuno::GstCameraService>(
            sources, std::vector<zuno::CameraDescription>{{QStringLiteral("test"), QStringLiteral("test"), zuno::CameraLens::front}});
    };
}

TEST_F(GstCaptureTest, CircleIsSquareH264WithAacInMp4) {
    if (!zuno::gstHasElements(zuno::GstCameraController::requiredElements()))
        GTEST_SKIP() << "the GStreamer video encoders are not installed";
    zuno::CircleRecorder rec(testCamera());
    runTask(rec.openCamera());
    // The photo is taken only after a first preview frame has come through, and before recording
    // starts.
    ASSERT_TRUE(waitUntil([&] { return !rec.lastFrame().isNull(); })) << "the preview runs";
    EXPECT_EQ(rec.lastFrame().size(), QSize(480, 480));
    const auto still = runTask(rec.takePhoto());
    ASSERT_TRUE(still);
    EXPECT_EQ(QImage(*still).size(), QSize(480, 480));
    QFile::remove(*still);
    // The take's clock starts once the start is through and stops when the stop
    // is asked; the pipeline writes a little before and after, longer on a loaded
    // machine. The file lasts at least the take and at most the whole start-to-stop.
    QElapsedTimer startToStop;
    startToStop.start();
    runTask(rec.startRecording());
    ASSERT_TRUE(waitUntil([&] { return rec.elapsedMs() >= 2000; }));
    // Read before stop() is asked, while `longest` is read after it returns: the two bracket the
    // file's length. With 2000 and 2600 ms, for example, 1800 to 2860 ms would pass.
    const qint64 ms = rec.elapsedMs();
    const auto path = runTask(rec.stop());
    const qint64 longest = startToStop.elapsed();
    ASSERT_TRUE(path);
    const QJsonObject info = probe(*path);
    const QJsonObject video = streamOf(info, QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 480);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 480);
    EXPECT_EQ(streamOf(info, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    const double seconds = info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    EXPECT_GE(seconds * 1000, ms * 0.9);
    EXPECT_LE(seconds * 1000, longest * 1.1);
    EXPECT_GT(QFile(*path).size(), 10000);
    QFile::remove(*path);
}

// Both checks look at the whole recording folder, not at one name. The folder has to be empty
// beforehand: a file left there would satisfy the wait too early and then fail the last check.
TEST_F(GstCaptureTest, CancelledCircleLeavesNoFile) {
    if (!zuno::gstHasElements(zuno::GstCameraController::requiredElements()))
        GTEST_SKIP() << "the GStreamer video encoders are not installed";
    zuno::CircleRecorder rec(testCamera());
    // Starts without a separate openCamera(), so start() has to bring the camera up itself.
    runTask(rec.start(/*withoutAudio=*/true));
    // The take's file is there (its writes are buffered: it may be empty for a while).
    const QDir folder(zuno::recordingDirectory());
    // Without this wait the cancel could come before a file exists, and an empty folder would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !folder.entryList(QDir::Files).isEmpty(); }));
    runTask(rec.cancel());
    // Lets events already queued by the cancel run before the folder is read again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QDir(zuno::recordingDirectory()).entryList(QDir::Files).isEmpty());
}

} // namespace
