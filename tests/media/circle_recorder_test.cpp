#include "media/circle_recorder.h"

#include "core/clock.h"
#include "core/completer.h"
#include "media/recording_errors.h"
#include "support/fake_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::CameraDescription;
using zuno::CameraLens;
using zuno::CircleRecorder;
using namespace fakecapture;

const CameraDescription kFront{QStringLiteral("/dev/video0"), QStringLiteral("front"), CameraLens::front};
const CameraDescription kBack{QStringLiteral("/dev/video1"), QStringLiteral("back"), CameraLens::back};

class CircleRecorderTest : public ::testing::Test {
protected:
    CircleRecorderTest() { core::Clock::setInstance(&clock); }
    ~CircleRecorderTest() override {
        QCoreApplication::processEvents();
        core::Clock::setInstance(nullptr);
    }
    CircleRecorder::ServiceFactory cameras(std::vector<CameraDescription> list) {
        return [this, list] {
            auto s = std::make_unique<FakeService>(log, list);
            service = s.get();
            return s;
        };
    }
    core::ManualClock clock;
    CameraLog log;
    FakeService* service = nullptr;
};

TEST_F(CircleRecorderTest, StopJudgesTheFileBySize) {
    for (const qint64 bytes : {qint64(1023), qint64(1024)}) {
        log.fileBytes = bytes;
        CircleRecorder rec(cameras({kFront}));
        runTask(rec.start());
        clock.advance(2000);
        EXPECT_EQ(rec.elapsedMs(), 2000);
        const auto path = runTask(rec.stop());
        EXPECT_FALSE(rec.isCameraOpen());
        EXPECT_EQ(path.has_value(), bytes >= 1024) << bytes;
        EXPECT_EQ(QFile::exists(log.written.back()), bytes >= 1024) << bytes;
        if (path)
            QFile::remove(*path);
    }
}

TEST_F(CircleRecorderTest, StopOnAPausedRecordingResumesFirst) {
    CircleRecorder rec(cameras({kFront}));
    runTask(rec.start());
    auto* controller = service->last;
    clock.advance(1000);
    rec.pause();
    clock.advance(5000);
    EXPECT_EQ(rec.elapsedMs(), 1000);
    EXPECT_EQ(controller->pauses, 1);
    const auto path = runTask(rec.stop());
    ASSERT_TRUE(path);
    EXPECT_EQ(controller->resumes, 1);
    QFile::remove(*path);
}

TEST_F(CircleRecorderTest, CancelDeletesWhatTheCameraWrote) {
    CircleRecorder rec(cameras({kFront}));
    runTask(rec.start(/*withoutAudio=*/true));
    EXPECT_FALSE(service->lastAudio);
    runTask(rec.cancel());
    EXPECT_FALSE(QFile::exists(log.written.back()));
    EXPECT_FALSE(rec.isCameraOpen());
    QCoreApplication::processEvents(); // the release comes after the views had their turn
    EXPECT_EQ(log.released, 1);
}

TEST_F(CircleRecorderTest, OpenWhileOpeningAndStreamsAfterClose) {
    CircleRecorder rec(cameras({kFront}));
    log.gate = std::make_shared<core::Completer<bool>>();
    auto first = rec.openCamera();
    auto second = rec.openCamera();
    runTask(std::move(second)); // returns at once
    EXPECT_EQ(log.opening, 1);
    // The page closes while the camera is still coming up.
    rec.closeCamera();
    log.gate->complete(true);
    runTask(std::move(first));
    EXPECT_FALSE(rec.isCameraOpen());
    EXPECT_EQ(log.released, 1); // the late stream is stopped at once
}

TEST_F(CircleRecorderTest, StartOnAnOpenCameraKeepsItsLens) {
    CircleRecorder rec(cameras({kFront, kBack}));
    runTask(rec.openCamera(/*front=*/false));
    EXPECT_EQ(service->last->camera.id, kBack.id);
    runTask(rec.start());
    EXPECT_EQ(log.created, 1);
    EXPECT_TRUE(rec.isRecording());
    runTask(rec.cancel());
}

TEST_F(CircleRecorderTest, FlipRules) {
    {
        CircleRecorder one(cameras({kFront}));
        runTask(one.openCamera());
        EXPECT_FALSE(runTask(one.flipCamera()));
    }
    {
        // No back camera: the open takes the first; the flip refuses.
        CircleRecorder external(cameras({CameraDescription{QStringLiteral("a"), {}, CameraLens::external},
                                         CameraDescription{QStringLiteral("b"), {}, CameraLens::external}}));
        runTask(external.openCamera(false));
        EXPECT_EQ(service->last->camera.id, QStringLiteral("a"));
        EXPECT_FALSE(runTask(external.flipCamera()));
    }
    CircleRecorder rec(cameras({kFront, kBack}));
    runTask(rec.start());
    const int epoch = rec.previewEpoch();
    EXPECT_FALSE(runTask(rec.flipCamera())); // recording, not paused
    rec.pause();
    EXPECT_TRUE(runTask(rec.flipCamera()));
    EXPECT_FALSE(rec.front());
    EXPECT_EQ(rec.previewEpoch(), epoch + 1);
    log.failSwitch = true;
    EXPECT_FALSE(runTask(rec.flipCamera()));
    runTask(rec.cancel());
}

TEST_F(CircleRecorderTest, PhotoOnlyWithoutARecording) {
    CircleRecorder rec(cameras({kFront}));
    EXPECT_FALSE(runTask(rec.takePhoto()));
    runTask(rec.openCamera());
    EXPECT_TRUE(runTask(rec.takePhoto()));
    EXPECT_TRUE(rec.isCameraOpen());
    runTask(rec.startRecording());
    EXPECT_FALSE(runTask(rec.takePhoto()));
    runTask(rec.cancel());
}

TEST_F(CircleRecorderTest, ErrorsMapToRecordingErrors) {
    struct Row {
        const char* code;
        zuno::RecordPermission permission;
    };
    const Row rows[] = {{"CameraAccessDenied", zuno::RecordPermission::camera},
                        {"CameraAccessRestricted", zuno::RecordPermission::camera},
                        {"AudioAccessDeniedWithoutPrompt", zuno::RecordPermission::microphone},
                        {"CameraNotFound", zuno::RecordPermission::camera},
                        {"somethingElse", zuno::RecordPermission::cameraAndMicrophone}};
    for (const Row& r : rows) {
        log.failInitCode = QString::fromLatin1(r.code);
        CircleRecorder rec(cameras({kFront}));
        try {
            runTask(rec.openCamera());
            ADD_FAILURE() << r.code;
        } catch (const zuno::RecordingPermissionDenied& e) {
            EXPECT_EQ(e.permission(), r.permission) << r.code;
        }
        EXPECT_FALSE(rec.isCameraOpen());
    }
    CircleRecorder none(cameras({}));
    try {
        runTask(none.openCamera());
        ADD_FAILURE() << "opened without a camera";
    } catch (const zuno::RecordingPermissionDenied& e) {
        EXPECT_EQ(e.permission(), zuno::RecordPermission::camera);
    }
    EXPECT_FALSE(runTask(CircleRecorder::isSupported(cameras({}))));
    EXPECT_TRUE(runTask(CircleRecorder::isSupported(cameras({kFront}))));
}

} // namespace
