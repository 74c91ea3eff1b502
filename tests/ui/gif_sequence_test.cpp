// The GIF frame clock: once through, clamped frame times, rest on the last frame.
#include "ui/media/gif_sequence.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using zuno::GifSequence;

TEST(GifSequence, PlaysOnceWithClampedFrameTimes) {
    // Set up before the sequence so that its timers run on this clock, and destroyed after it.
    testsupport::ScopedManualClock clock;
    // Stated 100 ms (the default for 0), 10 ms, 5 s and 70 ms.
    GifSequence seq({100, 10, 5000, 70});
    std::vector<int> seen;
    QObject::connect(&seq, &GifSequence::indexChanged, [&seen](int i) { seen.push_back(i); });
    seq.start();
    EXPECT_TRUE(seq.running());
    // Each frame is checked one millisecond before its end and again at its end, which pins the
    // exact duration: 100, then 20 instead of 10, then 2000 instead of 5000.
    clock->advance(99);
    EXPECT_EQ(seq.index(), 0);
    clock->advance(1);
    EXPECT_EQ(seq.index(), 1);
    clock->advance(19);
    EXPECT_EQ(seq.index(), 1) << "10 ms is shown for 20";
    clock->advance(1);
    EXPECT_EQ(seq.index(), 2);
    clock->advance(1999);
    EXPECT_EQ(seq.index(), 2) << "5 s is shown for 2";
    clock->advance(1);
    EXPECT_EQ(seq.index(), 3);
    // The last frame gets its full time too before the clock stops. Its end sends the index once
    // more, which is why 3 is seen twice; the starting index 0 is not announced.
    clock->advance(70);
    EXPECT_FALSE(seq.running());
    EXPECT_EQ(seq.index(), 3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3}));
    clock->advance(10000);
    EXPECT_EQ(seen.size(), 4u) << "nothing restarts it";
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(GifSequence, OneFrameNeverRunsAndDisposeStopsMidPlay) {
    testsupport::ScopedManualClock clock;
    GifSequence still({100});
    still.start();
    // With a single frame there is nothing to move on to, so start() arms no timer.
    EXPECT_FALSE(still.running());
    EXPECT_EQ(clock->pendingTimers(), 0);

    GifSequence seq({50, 50, 50});
    int notified = 0;
    QObject::connect(&seq, &GifSequence::indexChanged, [&notified](int) { ++notified; });
    seq.start();
    clock->advance(50);
    seq.dispose();
    EXPECT_FALSE(seq.running());
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The two remaining frames would need 100 ms, so 500 would show any timer still alive.
    // dispose() sends no signal itself and leaves the index at the frame reached.
    clock->advance(500);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(seq.index(), 1);
}

} // namespace
