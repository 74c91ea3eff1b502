// The libmpv engine on real files (no sound device: ao=null), and cover art
// read from what ffmpeg writes.
#include "media/audio_artwork.h"
#include "media/audio_engine.h"
#include "media/mpv_player.h"

#include "media/media_fixtures.h"
#include "support/run_task.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::waitUntil;

class AudioEngineTest : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the bodies can rely on
    // the player being initialised and the directory being usable.
    void SetUp() override {
        ZUNO_SKIP_WITHOUT_FFMPEG();
        MpvPlayer::initialise("null");
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

// Plays a 1.2 second tone at double speed and records what the engine's signals report on the way
// to the end.
TEST_F(AudioEngineTest, PlaysToTheEndReportingDurationPositionAndCompletion) {
    const auto file = mediatest::m4aTone(QDir(dir.path()), 1.2);
    ASSERT_TRUE(file);
    auto engine = runTask(createAudioEngine());
    QSignalSpy completed(engine.get(), &AudioEngine::completed);
    std::vector<bool> playing;
    std::chrono::microseconds duration{0}, last{0};
    bool backwards = false;
    QObject::connect(engine.get(), &AudioEngine::playing, [&](bool p) { playing.push_back(p); });
    QObject::connect(engine.get(), &AudioEngine::duration, [&](auto d) { duration = d; });
    QObject::connect(engine.get(), &AudioEngine::position, [&](auto p) {
        // Once set, the flag stays set, so a single step back anywhere in the run is caught.
        // Repeated equal positions are allowed.
        backwards = backwards || p < last;
        last = p;
    });
    // The rate is set before anything is loaded and must carry over to the file. It shortens the
    // wait, but not the reported duration, which stays at 1.2 seconds of media time.
    runTask(engine->setRate(2.0));
    runTask(engine->play(MediaRef(*file)));
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 1; }, 10s));
    EXPECT_NEAR(double(duration.count()) / 1e6, 1.2, 0.1);
    EXPECT_GT(last, 0us) << "sound moved before the end";
    EXPECT_FALSE(backwards);
    ASSERT_FALSE(playing.empty());
    EXPECT_TRUE(playing.front());
    EXPECT_FALSE(playing.back()) << "the end of the file is the end of playing";
    engine->dispose();
}

TEST_F(AudioEngineTest, PausesResumesAndSeeks) {
    const auto file = mediatest::mp3WithCover(QDir(dir.path()), 3.0);
    ASSERT_TRUE(file);
    auto engine = runTask(createAudioEngine());
    bool playing = false;
    std::chrono::microseconds position{0};
    QObject::connect(engine.get(), &AudioEngine::playing, [&](bool p) { playing = p; });
    QObject::connect(engine.get(), &AudioEngine::position, [&](auto p) { position = p; });
    runTask(engine->play(MediaRef(*file)));
    // Waits for both, since the playing flag by itself doesn't show that the position has begun to
    // move.
    ASSERT_TRUE(waitUntil([&] { return playing && position > 0us; }, 10s));
    runTask(engine->pause());
    // No waiting here: the state must already have changed by the time the pause task completes.
    // The check after resume relies on the same rule.
    EXPECT_FALSE(playing);
    runTask(engine->seek(2s));
    // Playback is paused, so the position can get here only through the seek. The 100 ms below the
    // target allow for a seek that lands slightly early.
    ASSERT_TRUE(waitUntil([&] { return position >= 1900ms; }, 10s));
    runTask(engine->resume());
    EXPECT_TRUE(playing);
    engine->dispose();
    // A disposed engine rejects further commands with an error instead of ignoring them.
    EXPECT_THROW(runTask(engine->pause()), StateError);
}

TEST_F(AudioEngineTest, AFileThatIsNoAudioIsAnError) {
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    // Closing flushes the buffered bytes, so the player finds the full 4096 when it opens the
    // path.
    f.close();
    auto engine = runTask(createAudioEngine());
    QSignalSpy errors(engine.get(), &AudioEngine::errors);
    QSignalSpy completed(engine.get(), &AudioEngine::completed);
    // The play task itself has to complete normally; the bad content is reported later through the
    // errors signal, and without a completion.
    runTask(engine->play(MediaRef(junk)));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, 10s));
    EXPECT_EQ(completed.size(), 0);
}

// The chat player lets an engine go from inside the engine's own signals (a track
// that ends, with repeat on, starts again on a fresh engine; a failure closes it):
// nothing of the engine may run on after that.
TEST_F(AudioEngineTest, AnEngineMayBeDeletedFromInsideItsOwnSignals) {
    const auto tone = mediatest::m4aTone(QDir(dir.path()), 0.3);
    ASSERT_TRUE(tone);
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    struct Case {
        const char* name;
        QString file;
        bool completes; // else it fails
    };
    const Case cases[] = {{"the end of a track", *tone, true}, {"a file that does not play", junk, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = runTask(createAudioEngine());
        // A QPointer turns null when its object is destroyed, which lets the test observe the
        // deletion without owning the engine.
        const QPointer<AudioEngine> watched(engine.get());
        int completions = 0;
        int failures = 0;
        // What the chat player's close does.
        const auto letGo = [&engine] {
            engine->dispose();
            // This destroys the engine while its own signal is still being delivered, so code that
            // touched a member after emitting would be using a dead object.
            engine.reset();
        };
        QObject::connect(engine.get(), &AudioEngine::completed, [&] {
            ++completions;
            letGo();
        });
        QObject::connect(engine.get(), &AudioEngine::errors, [&](const QString&) {
            ++failures;
            letGo();
        });
        runTask(engine->play(MediaRef(c.file)));
        ASSERT_TRUE(waitUntil([&] { return !watched; }, 10s));
        // Runs whatever was still queued when the engine died, so a late call or a second signal
        // would show up before the counts are checked.
        testsupport::processQueuedEvents();
        // Exactly one of the two signals fires, and once: the tone gives one completion and no
        // failure, the junk file the opposite.
        EXPECT_EQ(completions, c.completes ? 1 : 0);
        EXPECT_EQ(failures, c.completes ? 0 : 1);
    }
}

TEST_F(AudioEngineTest, TheCoverOfAnMp3IsItsJpegAndOtherFilesHaveNone) {
    const auto mp3 = mediatest::mp3WithCover(QDir(dir.path()));
    const auto m4a = mediatest::m4aTone(QDir(dir.path()));
    ASSERT_TRUE(mp3 && m4a);
    const auto cover = runTask(readMp3Artwork(MediaRef(*mp3), QStringLiteral("song.mp3"), QString()));
    ASSERT_TRUE(cover);
    // FF D8 FF are the bytes a JPEG file starts with, so the cover is handed over in its stored
    // form; the decode below shows that it is a whole image too.
    EXPECT_TRUE(cover->startsWith("\xFF\xD8\xFF"));
    EXPECT_FALSE(QImage::fromData(*cover).isNull());
    // By its type when the name says nothing.
    EXPECT_TRUE(runTask(readMp3Artwork(MediaRef(*mp3), QStringLiteral("x"), QStringLiteral("Audio/MPEG; q=1"))));
    // The file does contain a cover, but neither its name nor its type says MP3, so none is
    // returned.
    EXPECT_FALSE(runTask(readMp3Artwork(MediaRef(*mp3), QStringLiteral("x.ogg"), QStringLiteral("audio/ogg"))));
    // The reverse case: the name claims MP3 but the content is something else, and the result is
    // no cover. The missing file below likewise gives an empty result and no exception.
    EXPECT_FALSE(runTask(readMp3Artwork(MediaRef(*m4a), QStringLiteral("x.mp3"), QString())));
    EXPECT_FALSE(runTask(readMp3Artwork(MediaRef(dir.filePath(QStringLiteral("gone.mp3"))),
                                        QStringLiteral("gone.mp3"), QString())));
}

} // namespace
} // namespace zuno
