// The ring sounds and their player, on the manual clock.
#include "calls/call_ringtone.h"

#include "support/scoped_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using zuno::CallRingtone;
using zuno::RingPlayer;

// What the players did: which sound each play started, and whether one still sounds.
struct Speaker {
    // Every play() from every player lands in this one list, so its size goes on growing when a
    // ring makes a second player.
    std::vector<QByteArray> plays;
    // Counts constructions and is never lowered, so 2 means a new player was made, not that two
    // exist at once.
    int players = 0;
    bool sounding = false;
};

class FakePlayer final : public RingPlayer {
public:
    explicit FakePlayer(Speaker& s) : _s(s) { ++_s.players; }
    // Nothing else clears the flag, so a test that sees silence after stop() has seen the player
    // destroyed.
    ~FakePlayer() override { _s.sounding = false; }
    void play(const QByteArray& wav) override {
        _s.plays.push_back(wav);
        _s.sounding = true;
    }

private:
    Speaker& _s;
};

class CallRingtoneTest : public ::testing::Test {
protected:
    // The factory is static and captures this fixture, so the destructor has to take it out before
    // the speaker goes away.
    CallRingtoneTest() {
        CallRingtone::setPlayerFactory([this] { return std::make_unique<FakePlayer>(speaker); });
    }
    ~CallRingtoneTest() override { CallRingtone::setPlayerFactory(nullptr); }

    testsupport::ScopedManualClock clock;
    Speaker speaker;
};

TEST_F(CallRingtoneTest, StopCutsTheChimeThatIsSounding) {
    CallRingtone ring;
    ring.start(true);
    clock->advance(0);
    ASSERT_EQ(speaker.plays.size(), 1u);
    ASSERT_TRUE(speaker.sounding);
    ring.stop();
    EXPECT_FALSE(speaker.sounding) << "the chime plays on after the call was answered";
    EXPECT_FALSE(ring.ringing());
    // Ten seconds cover several repeats, so a timer left armed by stop() would show up as another
    // play.
    clock->advance(10000);
    EXPECT_EQ(speaker.plays.size(), 1u);
}

TEST_F(CallRingtoneTest, AStopRightAfterTheStartPlaysNothing) {
    CallRingtone ring;
    ring.start(false);
    ring.stop();
    clock->advance(10000);
    EXPECT_TRUE(speaker.plays.empty());
    EXPECT_EQ(speaker.players, 0);
}

TEST_F(CallRingtoneTest, OnePlayerRepeatsTheSoundUntilANewStartSwitchesIt) {
    CallRingtone ring;
    ring.start(true);
    clock->advance(0);
    clock->advance(2000);
    clock->advance(2000);
    ASSERT_EQ(speaker.plays.size(), 3u) << "the chime comes every 2 s";
    for (const QByteArray& wav : speaker.plays)
        EXPECT_EQ(wav, zuno::chimeWav());

    // No stop() comes first: the new start replaces the sound in place. The beep plays at 0 and
    // 4000 ms, so the count is 4 at 2000 and 5 at 4000.
    ring.start(false);
    clock->advance(0);
    clock->advance(2000);
    EXPECT_EQ(speaker.plays.size(), 4u) << "the beep comes every 4 s";
    clock->advance(2000);
    ASSERT_EQ(speaker.plays.size(), 5u);
    EXPECT_EQ(speaker.plays.back(), zuno::beepWav());
    EXPECT_EQ(speaker.players, 1) << "one player for the whole ring";

    ring.stop();
    ring.start(true);
    clock->advance(0);
    EXPECT_EQ(speaker.players, 2) << "a stop released the player; the next ring makes another";
}

// What the process writes to its standard error meanwhile: the output
// libraries below GStreamer write there themselves.
class StderrCapture {
public:
    StderrCapture() : _path(_dir.filePath(QStringLiteral("stderr.txt"))) {
        // Text already buffered must go to the old output before descriptor 2 is pointed at the
        // file.
        std::fflush(stderr);
        _saved = ::dup(2);
        FILE* f = std::fopen(_path.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(f), 2);
        // Closes just the descriptor fopen made; descriptor 2 is a duplicate and keeps the file
        // open.
        std::fclose(f);
    }
    ~StderrCapture() { restore(); }
    // May run twice: -1 marks the output as already put back, so the destructor's call after an
    // explicit restore() just reads the file again.
    QByteArray restore() {
        if (_saved >= 0) {
            std::fflush(stderr);
            ::dup2(_saved, 2);
            ::close(_saved);
            _saved = -1;
        }
        QFile f(_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Declared before _path, which is built from it during construction.
    QTemporaryDir _dir;
    QString _path;
    int _saved = -1;
};

// A Qt message handler is a plain function pointer, so its lambda cannot capture and reaches the
// list through this global.
QStringList* g_logged = nullptr;

// The GStreamer player looks for the audio output once: on a machine without
// one, the first ring may leave the libraries' complaints and one line of its
// own, and the rings after it leave nothing.
TEST(GstRingPlayerTest, AMissingOutputIsSaidOnceNotAtEveryRing) {
    testsupport::ScopedManualClock clock;
    CallRingtone::setPlayerFactory(nullptr);
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        g_logged->append(m);
    });
    const auto ring = [&] {
        // A fresh object for each ring, so whatever keeps the complaint to one has to outlive a
        // CallRingtone.
        CallRingtone tone;
        tone.start(true);
        clock->advance(0);
        clock->advance(2000);
        tone.stop();
    };
    ring();
    const int saidFirst = int(logged.size());
    QByteArray later;
    {
        StderrCapture capture;
        for (int i = 0; i < 3; ++i)
            ring();
        later = capture.restore();
    }
    // The old handler returns before the pointer is cleared, because the lambda dereferences it on
    // every message.
    qInstallMessageHandler(before);
    g_logged = nullptr;
    EXPECT_LE(saidFirst, 1) << logged.join(u'\n').toStdString();
    EXPECT_EQ(int(logged.size()), saidFirst) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(later.isEmpty()) << later.toStdString();
}

} // namespace
