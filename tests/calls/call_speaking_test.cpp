// Speaking detection on the manual clock: the hold after a loud sample, pairs
// that go, the microphone's level and the missing-source event.
#include "fake_call_env.h"

#include "calls/call_speaking.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// The detector's callbacks read pcs and micLevel as they are at the moment of the call, and the
// counters record what it reports. A test changes those members and then polls to see the effect.
class SpeakingDetectorTest : public ::testing::Test {
protected:
    SpeakingDetectorTest() {
        SpeakingDetector::Ops ops;
        ops.pairs = [this] {
            std::vector<SpeakingDetector::Pair> out;
            for (auto& [id, pc] : pcs)
                out.push_back({id, pc.get()});
            return out;
        };
        ops.notify = [this] { ++notified; };
        ops.noAudioSource = [this] { ++noSource; };
        ops.selfChanged = [this] { ++selfChanged; };
        ops.localLevel = [this] { return micLevel; };
        detector = std::make_unique<SpeakingDetector>(ops);
    }
    // Replaces the peer's whole stream list with one audio stream; an empty value leaves its level
    // unreported. The pair must already be in pcs, as operator[] would insert a null pointer that
    // is then followed.
    void level(qint64 id, std::optional<double> value) {
        rtc::StreamStats s;
        s.kind = rtc::MediaKind::Audio;
        s.audioLevel = value;
        pcs[id]->stats.streams = {s};
    }
    // One poll period passes, then the event loop runs ten rounds, because FakePeer queues its
    // statistics reply and the detector can act on it only after that.
    void poll() {
        clock->advance(SpeakingDetector::pollMs);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    testsupport::ScopedManualClock clock;
    std::map<qint64, std::unique_ptr<FakePeer>> pcs;
    std::optional<double> micLevel;
    int notified = 0, noSource = 0, selfChanged = 0;
    // Declared last so that it is destroyed first, while the members its callbacks use still
    // exist.
    std::unique_ptr<SpeakingDetector> detector;
};

TEST_F(SpeakingDetectorTest, ALoudSampleHoldsTheFlagThroughTwoQuietPolls) {
    pcs[5] = std::make_unique<FakePeer>();
    pcs[7] = std::make_unique<FakePeer>();
    level(5, 0.2);
    level(7, 0.01);
    detector->start();
    // Per poll: member 5's level, and whether it reads as speaking.
    const std::vector<std::pair<std::optional<double>, bool>> polls{
        {0.2, true}, {0.01, true}, {0.01, true}, {0.01, false}, {std::nullopt, false}, {0.05, true}, {1.5, true},
        {1.5, true}, {1.5, false}};
    int n = 0;
    // 0.05 counts as loud but 1.5 does not: the flag outlives two polls of 1.5 on the hold left by
    // 0.05 and drops at the third.
    for (const auto& [value, expected] : polls) {
        SCOPED_TRACE(n++);
        level(5, value);
        poll();
        EXPECT_EQ(detector->peerSpeaking().value(5), expected);
        EXPECT_FALSE(detector->peerSpeaking().value(7));
    }
}

TEST_F(SpeakingDetectorTest, APairThatGoesLosesItsFlagWithOneNotification) {
    pcs[5] = std::make_unique<FakePeer>();
    level(5, 0.5);
    detector->start();
    poll();
    ASSERT_TRUE(detector->peerSpeaking().value(5));
    const int before = notified;
    pcs.erase(5);
    poll();
    // The entry itself must be gone; value(5) would also give false for one kept as false.
    EXPECT_FALSE(detector->peerSpeaking().contains(5));
    EXPECT_EQ(notified, before + 1);
}

TEST_F(SpeakingDetectorTest, TheMicrophoneLevelDrivesSelfSpeakingAndItsAbsenceIsRecordedOnce) {
    pcs[5] = std::make_unique<FakePeer>();
    level(5, 0.0);
    detector->start();
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_EQ(noSource, 1);
    EXPECT_FALSE(detector->selfSpeaking());

    micLevel = 0.3;
    poll();
    EXPECT_TRUE(detector->selfSpeaking());
    EXPECT_EQ(selfChanged, 1);
    // A level of 0.0 is a quiet sample, not a missing one, so the hold applies and the flag drops
    // at the third poll.
    micLevel = 0.0;
    poll();
    poll();
    EXPECT_TRUE(detector->selfSpeaking());
    poll();
    EXPECT_FALSE(detector->selfSpeaking());
    EXPECT_EQ(selfChanged, 2);

    // Stopping clears the flags; a new run records a missing source again.
    micLevel.reset();
    level(5, 0.9);
    poll();
    ASSERT_TRUE(detector->peerSpeaking().value(5));
    detector->stop();
    EXPECT_TRUE(detector->peerSpeaking().isEmpty());
    detector->start();
    poll();
    EXPECT_EQ(noSource, 2);
}

TEST_F(SpeakingDetectorTest, AStatisticsReadThatNeverAnswersDoesNotStopTheWatch) {
    pcs[5] = std::make_unique<FakePeer>();
    level(5, 0.4);
    detector->start();
    // poll() is not used here, as it would also run the event loop and deliver the reply. The
    // reply is still queued when the peer dies, and FakePeer::soon then drops it.
    clock->advance(SpeakingDetector::pollMs); // the read is issued...
    pcs[5].reset();                           // ...and its connection goes before it answers
    // An entry left with a null pointer would still be handed out by ops.pairs.
    pcs.erase(5);
    pcs[6] = std::make_unique<FakePeer>();
    level(6, 0.4);
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_TRUE(detector->peerSpeaking().value(6));
}

} // namespace
