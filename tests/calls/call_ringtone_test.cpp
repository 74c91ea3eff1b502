// The ring sounds and their player, on the manual clock.
#include "calls/call_ringtone.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zuno::CallRingtone;
using zuno::RingPlayer;

// What the players did: which sound each play started, and whether one still sounds.
struct Speaker {
    std::vector<QByteArray> plays;
    int players = 0;
    bool sounding = false;
};

class FakePlayer final : public RingPlayer {
public:
    explicit FakePlayer(Speaker& s) : _s(s) { ++_s.players; }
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

} // namespace
