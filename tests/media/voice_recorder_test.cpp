/*
 * Tests the voice recorder against a fake microphone and a clock that moves only when told to, so
 * durations are exact and no test waits. A test starts the recorder, advances the clock, may pause
 * or send levels through the fake, and then stops or cancels. The result is checked together with
 * the file on disk, because a dropped take must leave none behind. Tests that receive a finished
 * take delete its file themselves.
 */
#include "media/voice_recorder.h"

#include "core/clock.h"
#include "media/recording_errors.h"
#include "support/fake_capture.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::VoiceRecorder;
using fakecapture::FakeMic;

// The manual clock is installed for the whole process, so the destructor takes it out before the
// member itself is destroyed.
class VoiceRecorderTest : public ::testing::Test {
protected:
    VoiceRecorderTest() { core::Clock::setInstance(&clock); }
    ~VoiceRecorderTest() override { core::Clock::setInstance(nullptr); }
    VoiceRecorder::Factory factory() {
        return [this] {
            auto mic = std::make_unique<FakeMic>();
            // The recorder owns the microphone and this is only a borrowed pointer to the newest
            // one, so it must not be used once that recorder has let go of it.
            made = mic.get();
            ++created;
            return mic;
        };
    }
    core::ManualClock clock;
    FakeMic* made = nullptr;
    int created = 0;
};

TEST_F(VoiceRecorderTest, TakesShorterThan700MsAreDropped) {
    // Both sides of the limit: 699 ms gives no take, while exactly 700 ms is kept.
    for (const int ms : {699, 700}) {
        VoiceRecorder rec(factory());
        runTask(rec.start());
        clock.advance(ms);
        const auto take = runTask(rec.stop());
        const QString file = QFileInfo(made->path.isEmpty() ? QString() : made->path).filePath();
        if (ms < 700) {
            EXPECT_FALSE(take);
        } else {
            ASSERT_TRUE(take);
            EXPECT_EQ(take->durationMs, 700);
            EXPECT_EQ(take->mime, QStringLiteral("audio/mp4"));
            EXPECT_EQ(take->name, QStringLiteral("voice.m4a"));
            EXPECT_TRUE(QFile::exists(take->path));
            // In the private folder, never straight in the shared temp folder.
            EXPECT_EQ(QFileInfo(QFileInfo(take->path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                      QFile::Permissions{});
            QFile::remove(take->path);
        }
    }
}

TEST_F(VoiceRecorderTest, ShortTakeFileIsDeletedAndEmptyFileGivesNothing) {
    VoiceRecorder rec(factory());
    runTask(rec.start());
    const QString path = made->path;
    clock.advance(300);
    EXPECT_FALSE(runTask(rec.stop()));
    EXPECT_FALSE(QFile::exists(path));

    runTask(rec.start());
    // Five seconds is well over the minimum length, so only the empty file can be why this take is
    // dropped.
    made->bytes.clear();
    clock.advance(5000);
    EXPECT_FALSE(runTask(rec.stop()));
}

TEST_F(VoiceRecorderTest, PausesAreNotCounted) {
    VoiceRecorder rec(factory());
    runTask(rec.start());
    clock.advance(1000);
    rec.pause();
    clock.advance(2000);
    EXPECT_EQ(rec.elapsedMs(), 1000);
    rec.resume();
    clock.advance(1000);
    // Of 4000 ms on the clock, the 2000 spent paused are left out.
    EXPECT_EQ(rec.elapsedMs(), 2000);
    // Stopping while paused leaves the open pause out.
    rec.pause();
    clock.advance(5000);
    const auto take = runTask(rec.stop());
    ASSERT_TRUE(take);
    EXPECT_EQ(take->durationMs, 2000);
    QFile::remove(take->path);
}

TEST_F(VoiceRecorderTest, FailedPauseChangesNothing) {
    VoiceRecorder rec(factory());
    runTask(rec.start());
    // When the microphone cannot pause, the recorder must not claim to be paused: time goes on
    // counting, and the next second appears in full.
    made->failPause = true;
    rec.pause();
    EXPECT_FALSE(rec.paused());
    clock.advance(1000);
    EXPECT_EQ(rec.elapsedMs(), 1000);
    runTask(rec.cancel());
}

TEST_F(VoiceRecorderTest, StartIsSingleAndStopWithoutRecordingTouchesNothing) {
    VoiceRecorder rec(factory());
    EXPECT_FALSE(runTask(rec.stop()));
    // Stopping an idle recorder does not even create a microphone, whereas cancel does.
    EXPECT_EQ(created, 0);
    runTask(rec.start());
    runTask(rec.start());
    // The second start finds a recording under way and must not start the microphone again.
    EXPECT_EQ(made->starts, 1);
    runTask(rec.cancel());
}

TEST_F(VoiceRecorderTest, PermissionAndSupportErrors) {
    VoiceRecorder refused([] {
        auto mic = std::make_unique<FakeMic>();
        mic->allow = false;
        return mic;
    });
    // Caught by hand instead of with EXPECT_THROW, because the exception's permission is checked
    // too.
    try {
        runTask(refused.start());
        FAIL() << "started without the microphone";
    } catch (const zuno::RecordingPermissionDenied& e) {
        EXPECT_EQ(e.permission(), zuno::RecordPermission::microphone);
    }
    // A failed start must not leave the time running.
    EXPECT_EQ(refused.elapsedMs(), 0);
    const VoiceRecorder::Factory none = [] {
        auto mic = std::make_unique<FakeMic>();
        mic->unsupported = true;
        return mic;
    };
    VoiceRecorder unsupported(none);
    EXPECT_THROW(runTask(unsupported.start()), zuno::RecordingUnsupported);
    EXPECT_FALSE(runTask(VoiceRecorder::isSupported(none)));
    EXPECT_TRUE(runTask(VoiceRecorder::isSupported(factory())));
}

TEST_F(VoiceRecorderTest, CancelDeletesTheTakeAndAsksEvenWithoutOne) {
    VoiceRecorder rec(factory());
    runTask(rec.cancel());
    EXPECT_EQ(made->stops, 1); // asked, and nothing came back to delete
    runTask(rec.start());
    const QString path = made->path;
    clock.advance(3000);
    // At 3000 ms this take would be long enough to keep, but cancel deletes it regardless of
    // length.
    runTask(rec.cancel());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(rec.elapsedMs(), 0);
}

TEST_F(VoiceRecorderTest, LevelsAndWaveform) {
    // The rows fit a straight line from -45 dBFS to 0 dBFS onto 0 to 30, clamped at both ends:
    // -22.5 is halfway and gives 15.
    struct Row {
        double dbfs, level;
    };
    for (const Row r : {Row{-60, 0}, Row{-45, 0}, Row{-22.5, 15}, Row{0, 30}, Row{3, 30}})
        EXPECT_DOUBLE_EQ(zuno::voice::levelOf(r.dbfs), r.level) << r.dbfs;
    EXPECT_TRUE(zuno::voice::resample({}).isEmpty());
    // Few levels are not stretched to 48 bars. Each is rounded, and a bar is never below 1, so 0.4
    // becomes 1 and 12.5 becomes 13.
    EXPECT_EQ(zuno::voice::resample({0.4, 12.5, 30.0}), (QList<int>{1, 13, 30}));
    std::vector<double> many;
    for (int i = 0; i < 96; ++i)
        many.push_back(i % 30);
    // With 96 levels each of the 48 bars takes the louder of two neighbours: bar 14 covers 28 and
    // 29 and shows 29.
    const QList<int> bars = zuno::voice::resample(many);
    ASSERT_EQ(bars.size(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(bars[i], std::clamp(int(std::max(many[2 * i], many[2 * i + 1])), 1, 30)) << i;
    // Fractional bounds overlap by one level: 50 levels, bar 0 covers 0..1.
    std::vector<double> fifty(50, 1.0);
    fifty[1] = 20;
    EXPECT_EQ(zuno::voice::resample(fifty).at(0), 20);

    VoiceRecorder rec(factory());
    runTask(rec.start());
    Q_EMIT made->amplitude(-22.5);
    EXPECT_DOUBLE_EQ(rec.currentLevel(), 15);
    Q_EMIT made->amplitude(-60);
    clock.advance(1000);
    const auto take = runTask(rec.stop());
    ASSERT_TRUE(take);
    // The level of 0 from -60 dBFS still shows as a bar of height 1.
    EXPECT_EQ(take->waveform, (QList<int>{15, 1}));
    QFile::remove(take->path);
}

} // namespace
