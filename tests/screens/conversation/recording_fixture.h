/*
 * Replaces the factories of the shared recording platform with ones that build fakes from the
 * fixture's fields, then offers helpers that drive the controls as a user would. A factory reads
 * its fields when it runs, so tests change them first. On teardown the window goes before the
 * factories are reset.
 */
#pragma once

// Bob's composer with the real media pipeline against the development server,
// and stand-ins for the microphone, the camera, thumbnails and playback.
#include "attach_fixture.h"

#include "media/circle_recorder.h"
#include "media/voice_recorder.h"
#include "screens/conversation/recording_controls.h"
#include "screens/conversation/recording_platform.h"
#include "screens/conversation/review_playback.h"
#include "support/fake_capture.h"

#include <QFile>

namespace recordingtest {

using namespace attachtest;
using zuno::RecordStage;

// A player that reports what the test tells it to.
struct FakePlayback : zuno::ReviewPlayback {
    int plays = 0, pauses = 0, resumes = 0;
    std::vector<qint64> seeks;
    bool fail = false;
    void play(const QString&) override {
        // Throws before counting, so a failed start does not show up as a play.
        if (fail)
            throw std::runtime_error("no audio device");
        ++plays;
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void seek(qint64 ms) override { seeks.push_back(ms); }
};

class RecordingFixture : public AttachFixture {
protected:
    RecordingFixture() {
        auto& platform = zuno::RecordingPlatform::I();
        platform.voiceRecorder = [this] {
            return std::make_unique<zuno::VoiceRecorder>([this] {
                auto m = std::make_unique<fakecapture::FakeMic>();
                m->allow = micAllowed;
                m->bytes = QByteArray(6000, 'a');
                // Not owned: the recorder owns the microphone, and the pointer is valid only as
                // long as that recorder keeps it.
                mic = m.get();
                return m;
            });
        };
        platform.circleRecorder = [this] {
            return std::make_unique<zuno::CircleRecorder>([this] {
                return std::make_unique<fakecapture::FakeService>(cameraLog, cameras);
            });
        };
        platform.voiceSupported = []() -> QCoro::Task<bool> { co_return true; };
        platform.circleSupported = []() -> QCoro::Task<bool> { co_return true; };
        platform.thumbnail = [this](QString, QString) -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> made = thumb; // co_return of a member would move it out
            co_return made;
        };
        platform.reviewPlayback = [this] {
            auto p = std::make_unique<FakePlayback>();
            p->fail = playbackFails;
            playback = p.get();
            return p;
        };
    }
    ~RecordingFixture() override {
        // The page goes first, with its queued events, because its recorders use fields of this
        // fixture that die right after.
        window.reset();
        processQueuedEvents();
        zuno::RecordingPlatform::I().reset();
    }

    zuno::RecordingControls& rec() const { return *area->recording(); }
    // Press, drag up by `up` pixels and let go.
    void gesture(double up, qint64 heldMs = 300) {
        rec().pointerDown(QPointF(100, 500), Qt::LeftButton);
        rec().pointerMove(QPointF(100, 500 - up));
        // The clock moves between press and release; this is what separates a quick tap from a
        // longer hold.
        clock->advance(heldMs);
        rec().pointerUp();
        processQueuedEvents();
    }
    // A locked voice recording of `ms` recorded time, its level reports sent.
    void recordVoice(qint64 ms) {
        gesture(60);
        // A failed ASSERT leaves just this helper, not the calling test.
        ASSERT_EQ(rec().machine().stage(), RecordStage::lockedRecording);
        // Sends 0, -10, -20, -30 and -40, the source of the five waveform bars.
        for (int i = 0; i < 5; ++i)
            Q_EMIT mic->amplitude(-10.0 * i);
        clock->advance(ms);
    }
    void finish() {
        // Ends in review, or in idle when the take is refused, so callers check the stage.
        runTask(rec().endRecording(false));
        processQueuedEvents();
    }
    bool arrived(int count, qint64 chatId = 0) {
        // True for more messages than asked too; a test for duplicates has to compare the exact
        // count itself.
        return waitUntil([&] { return withAttachment(chatId).size() >= count; }, std::chrono::seconds(30));
    }

    fakecapture::CameraLog cameraLog;
    std::vector<zuno::CameraDescription> cameras{
        {QStringLiteral("/dev/video0"), QStringLiteral("cam"), zuno::CameraLens::front}};
    fakecapture::FakeMic* mic = nullptr;
    FakePlayback* playback = nullptr;
    bool micAllowed = true;
    bool playbackFails = false;
    // Empty means that no thumbnail could be made.
    std::optional<QByteArray> thumb;
};

} // namespace recordingtest
