// The frame watch on the manual clock: a frozen remote picture turns stale and
// fresh again, video announced as off or a screen share is never judged, and
// the local camera is restarted only when it stops sending to connected pairs.
#include "fake_call_env.h"

#include "calls/call_peer.h"
#include "calls/call_video_watch.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace calltest;

namespace {

// Times are passed in, so the unread sample at 9000 may come before the one at 8000: it shows that
// a missing count changes nothing even past the limit. The last advance is at 0, so 7999 is still
// fresh and 8000 is stale.
TEST(FrameFreshnessTest, StaleAfterThePeriodWithoutAnAdvance) {
    struct Step {
        std::optional<quint64> frames;
        qint64 at;
        bool changed, stale;
    };
    const std::vector<Step> steps{
        {10, 0, false, false},   // a first count is an advance
        {10, 7999, false, false},
        {std::nullopt, 9000, false, false}, // nothing read: nothing changes
        {10, 8000, true, true},
        {10, 12000, false, true},
        {11, 12500, true, false},
    };
    FrameFreshness f;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // update returns whether the stale flag flipped, not the flag: at 12000 the picture is
        // still stale, but the result is false.
        EXPECT_EQ(f.update(s.frames, s.at), s.changed);
        EXPECT_EQ(f.stale, s.stale);
    }
}

TEST(FrameFreshnessTest, SumsTheVideoFramesOfOneDirection) {
    rtc::PeerStats stats;
    EXPECT_FALSE(sumVideoFrames(stats, true));
    // Audio's 100 must stay out of both sums. Inbound video gives 30 + 5 = 35, and the one stream
    // marked as not inbound gives 7.
    rtc::StreamStats audio, cam, screen, sent;
    audio.decodedFrames = 100;
    cam.kind = screen.kind = sent.kind = rtc::MediaKind::Video;
    cam.decodedFrames = 30;
    screen.decodedFrames = 5;
    sent.inbound = false;
    sent.decodedFrames = 7;
    stats.streams = {audio, cam, screen, sent};
    EXPECT_EQ(sumVideoFrames(stats, true), 35u);
    EXPECT_EQ(sumVideoFrames(stats, false), 7u);
}

class CallFrameWatchTest : public ::testing::Test {
protected:
    CallFrameWatchTest() {
        CallFrameWatch::Ops ops;
        ops.pairs = [this] {
            std::vector<CallPeer*> out;
            for (auto& p : peers)
                out.push_back(p.get());
            return out;
        };
        ops.localSource = [this] { return source; };
        ops.foreground = [this] { return foreground; };
        ops.restart = [this](VideoSource) { ++restarts; };
        ops.notify = [this] { ++notified; };
        watch = std::make_unique<CallFrameWatch>(ops);
    }
    // Builds a connected pair with one remote video track. The fake's address is kept before the
    // CallPeer takes ownership, so fakes[id] is valid only while that peer is in peers. The
    // returned reference survives later additions, since the vector holds pointers.
    CallPeer& addPeer(qint64 id) {
        auto p = std::make_unique<CallPeer>(id);
        auto pc = std::make_unique<FakePeer>();
        fakes[id] = pc.get();
        p->pc = std::move(pc);
        p->connectionState = QStringLiteral("Connected");
        p->onRemoteTrack(QStringLiteral("1"), rtc::MediaKind::Video);
        peers.push_back(std::move(p));
        return *peers.back();
    }
    // Sets the counts that the next statistics read will give. Calling it once and then ticking is
    // what freezes a picture. Without sent there is no outgoing stream at all.
    void frames(qint64 id, quint64 received, std::optional<quint64> sent = std::nullopt) {
        rtc::StreamStats in;
        in.kind = rtc::MediaKind::Video;
        in.decodedFrames = received;
        fakes[id]->stats.streams = {in};
        if (sent) {
            rtc::StreamStats out = in;
            out.inbound = false;
            out.decodedFrames = *sent;
            fakes[id]->stats.streams.append(out);
        }
    }
    // Lets one sample period pass and runs the event loop so that the queued statistics replies
    // reach the watch.
    void tick() {
        clock->advance(CallFrameWatch::periodMs);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    testsupport::ScopedManualClock clock;
    std::vector<std::unique_ptr<CallPeer>> peers;
    std::map<qint64, FakePeer*> fakes;
    VideoSource source = VideoSource::off;
    bool foreground = true;
    int restarts = 0, notified = 0;
    std::unique_ptr<CallFrameWatch> watch;
};

TEST_F(CallFrameWatchTest, AFrozenPictureTurnsStaleOnceAndFreshWhenItMoves) {
    CallPeer& p = addPeer(5);
    frames(5, 100);
    watch->start();
    int staleAt = 0;
    // t is in seconds, two per tick. The count is first read at 2 s, so the samples at 4, 6 and 8
    // s find it 2, 4 and 6 s old.
    for (int t = 2; t <= 12; t += 2) {
        tick();
        if (p.freshness.stale && !staleAt)
            staleAt = t;
    }
    EXPECT_EQ(staleAt, 10); // the first sample 8 s after the last advance
    EXPECT_EQ(notified, 1);
    frames(5, 101);
    tick();
    EXPECT_FALSE(p.freshness.stale);
    EXPECT_EQ(notified, 2);
}

TEST_F(CallFrameWatchTest, VideoAnnouncedOffAndScreenSharesAreNeverStale) {
    CallPeer& off = addPeer(5);
    CallPeer& screen = addPeer(6);
    frames(5, 100);
    frames(6, 100);
    watch->start();
    for (int i = 0; i < 6; ++i)
        tick();
    // Both must be stale first; otherwise the checks below would pass without the announced states
    // having any effect.
    ASSERT_TRUE(off.freshness.stale);
    ASSERT_TRUE(screen.freshness.stale);
    const int before = notified;
    off.mediaKnown = true;
    off.videoOn = false;
    screen.screenOn = true;
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_FALSE(off.freshness.stale);
    EXPECT_FALSE(screen.freshness.stale);
    EXPECT_EQ(notified, before + 1); // one notification clears both
}

TEST_F(CallFrameWatchTest, TheLocalCameraRestartsOnlyWhenItStopsSendingToConnectedPairsInTheForeground) {
    struct Case {
        const char* name;
        VideoSource source;
        bool foreground;
        const char* state;
        int restarts;
    };
    const std::vector<Case> cases{
        {"camera, connected", VideoSource::camera, true, "Connected", 1},
        {"background", VideoSource::camera, false, "Connected", 0},
        {"screen share", VideoSource::screen, true, "Connected", 0},
        {"camera off", VideoSource::off, true, "Connected", 0},
        {"pair failed", VideoSource::camera, true, "Failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One watch serves all the cases, so it is stopped before its peers go and started again
        // with a new pair.
        watch->stop();
        peers.clear();
        restarts = 0;
        source = c.source;
        foreground = c.foreground;
        CallPeer& p = addPeer(5);
        p.connectionState = QString::fromLatin1(c.state);
        frames(5, 100, 300);
        watch->start();
        // The sent count is first read at 2 s and has stood for 8 s at 10 s; the samples at 12 and
        // 14 s would expose a repeated restart.
        for (int i = 0; i < 7; ++i) // 14 s without a sent frame
            tick();
        EXPECT_EQ(restarts, c.restarts);
    }
}

TEST_F(CallFrameWatchTest, TheWatchStopsWhenTheLastPairGoes) {
    addPeer(5);
    frames(5, 100);
    watch->start();
    tick();
    // Destroys the peers, so fakes[5] must not be used after this; the watch finds no pairs at its
    // next sample and stops itself.
    peers.clear();
    tick();
    EXPECT_FALSE(watch->running());
}

} // namespace
