// A screen share between two call engines over real webrtcbin pairs on
// 127.0.0.1 (test sources stand in for the camera and the screen): the share
// reaches the far end, stops and starts again without a renegotiation.
#include "relay_call_host.h"

#include "calls/call_ringtone.h"
#include "calls/gst_rtc_backend.h"

#include <gtest/gtest.h>

using namespace calltest;
using VideoSource = zuno::calls::VideoSource;

namespace {

// Returns 0 when there is no pair, no inbound video or no answer in time, so a 0 by itself does
// not tell these apart.
quint64 decodedVideo(const CallService& s) {
    const auto peers = s.reads().peers();
    if (peers.isEmpty() || !peers[0]->pc)
        return 0;
    // Shared with the callback, which may still come after the wait below has given up and this
    // function has returned.
    auto got = std::make_shared<std::optional<quint64>>();
    peers[0]->pc->getStats([got](rtc::PeerStats stats) {
        for (const auto& st : stats.streams)
            if (st.kind == rtc::MediaKind::Video && st.inbound) // the pair also counts what it sends
                *got = st.decodedFrames;
    });
    // The value is set just for an inbound video stream. With none in the statistics the wait
    // lasts the full 2 s.
    spinUntil([&] { return got->has_value(); }, 2000);
    return got->value_or(0);
}

// Asks for more than 5 new frames, so a few stragglers do not count: from 40 it takes 46. Each
// probe can itself wait for statistics, so the bound is approximate.
bool videoGrows(const CallService& s, int boundMs = 8000) {
    const quint64 at = decodedVideo(s);
    return spinUntil([&] { return decodedVideo(s) > at + 5; }, boundMs);
}

bool videoArrived(const CallService& s) {
    const auto peers = s.reads().peers();
    return !peers.isEmpty() && peers[0]->videoArrived;
}

// Two engines on test sources, relayed to each other.
struct Engines {
    Engines() {
        CallRingtone::setPlayer([](const QByteArray&) {});
        auto hostA = std::make_unique<RelayHost>();
        auto hostB = std::make_unique<RelayHost>();
        ha = hostA.get();
        hb = hostB.get();
        // Crossed identities: engine a is account 1 and sees 2 as its peer, engine b the reverse.
        ha->me = hb->peer = 1;
        ha->peer = hb->me = 2;
        // Both hosts draw on the same call counter and the same sequence map, as if one server
        // stood between them.
        ha->nextCallId = hb->nextCallId = &nextCallId;
        ha->seq = hb->seq = &seq;
        const rtc::GstBackendOptions options{true};
        a = std::make_unique<CallService>(std::move(hostA), std::make_unique<rtc::GstRtcBackend>(options));
        b = std::make_unique<CallService>(std::move(hostB), std::make_unique<rtc::GstRtcBackend>(options));
        // Linked last, because each host needs the other's service and neither exists until both
        // are built.
        ha->other = b.get();
        hb->other = a.get();
    }
    // The far end is given time to see the hang-up while the relay still works. Then the links are
    // cut, because b is destroyed before a and a's host would otherwise keep a dangling pointer.
    ~Engines() {
        a->hangUp();
        spinUntil([&] { return b->reads().phase() == CallPhase::ended; });
        ha->other = hb->other = nullptr;
        CallRingtone::setPlayer(nullptr);
    }
    // True once both sides are active and each has audio from the other; an active phase alone
    // would not show that media flows. The started tasks are not awaited, so progress is read from
    // the phases.
    bool connect() {
        a->startCall(1);
        if (!spinUntil([&] { return b->reads().phase() == CallPhase::incoming; }))
            return false;
        b->accept();
        return spinUntil([&] {
            return a->reads().phase() == CallPhase::active && b->reads().phase() == CallPhase::active &&
                   !a->reads().peers().isEmpty() && a->reads().peers()[0]->audioArrived &&
                   !b->reads().peers().isEmpty() && b->reads().peers()[0]->audioArrived;
        });
    }
    // The counter and the map come before the services, so they outlive the hosts that point at
    // them.
    qint64 nextCallId = 0;
    std::map<qint64, qint64> seq;
    RelayHost* ha = nullptr;
    RelayHost* hb = nullptr;
    std::unique_ptr<CallService> a, b;
};

} // namespace

TEST(CallShareLoopback, EitherCameraOfAnAudioCallReachesTheFarEndWithoutRenegotiating) {
    if (!rtc::GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    // Set before the engines are built, and removed after the inner block has destroyed them.
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qunsetenv("ZUNO_CALLS_TEST_MEDIA");
    {
        Engines e;
        ASSERT_TRUE(e.connect());
        e.a->media().setVideoSource(VideoSource::camera);
        // Two separate facts: the track reached the pair, and the far end was told that the video
        // is on.
        EXPECT_TRUE(spinUntil([&] { return videoArrived(*e.b) && e.b->reads().peerVideoOn(); }))
            << "the caller's camera";
        e.b->media().setVideoSource(VideoSource::camera);
        EXPECT_TRUE(spinUntil([&] { return videoArrived(*e.a) && e.a->reads().peerVideoOn(); }))
            << "the callee's camera";
        EXPECT_TRUE(videoGrows(*e.b));
        // An entry would appear if either side had renegotiated, so an empty map clears both.
        EXPECT_TRUE(e.seq.empty()) << "the paused video track was there from the start";
    }
    qunsetenv("ZUNO_CALLS_LOOPBACK");
}

TEST(CallShareLoopback, AShareReachesTheFarEndAndStopsWithoutRenegotiating) {
    if (!rtc::GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
    // Declared ahead of the services for the same reason as in Engines: the hosts hold pointers to
    // both.
    qint64 nextCallId = 0;
    std::map<qint64, qint64> seq;
    auto hostA = std::make_unique<RelayHost>();
    auto hostB = std::make_unique<RelayHost>();
    RelayHost* ha = hostA.get();
    RelayHost* hb = hostB.get();
    ha->me = hb->peer = 1;
    ha->peer = hb->me = 2;
    ha->nextCallId = hb->nextCallId = &nextCallId;
    ha->seq = hb->seq = &seq;
    const rtc::GstBackendOptions options{true};
    CallService a(std::move(hostA), std::make_unique<rtc::GstRtcBackend>(options));
    CallService b(std::move(hostB), std::make_unique<rtc::GstRtcBackend>(options));
    ha->other = &b;
    hb->other = &a;

    a.startCall(1);
    ASSERT_TRUE(spinUntil([&] { return b.reads().phase() == CallPhase::incoming; }));
    b.accept();
    ASSERT_TRUE(spinUntil([&] {
        return a.reads().phase() == CallPhase::active && b.reads().phase() == CallPhase::active &&
               !a.reads().peers().isEmpty() && a.reads().peers()[0]->audioArrived && !b.reads().peers().isEmpty() &&
               b.reads().peers()[0]->audioArrived;
    }));
    // Kept as the baseline: at the end b must still hold this same description, after a start, a
    // stop and a restart.
    const QString described = b.reads().peers()[0]->pc->remoteDescription();
    // Shows that videoGrows() can fail, so the later successes mean something. It uses up its
    // whole bound, hence the short one.
    EXPECT_FALSE(videoGrows(b, 1000)) << "no video source is on";

    a.media().setVideoSource(VideoSource::screen);
    // Waits for both ends: the sharer's own state and what the far end has heard of it.
    ASSERT_TRUE(spinUntil([&] { return a.media().screenSharing() && b.reads().remoteScreenOn(); }));
    EXPECT_TRUE(videoGrows(b)) << "the screen arrives";
    EXPECT_TRUE(a.media().localPreviewOn());

    a.media().setVideoSource(VideoSource::off);
    ASSERT_TRUE(spinUntil([&] { return !a.media().screenSharing() && !b.reads().remoteScreenOn(); }));
    // The condition is never true, so this is a plain 400 ms pause. Without it, frames sent before
    // the stop could be counted as new ones.
    spinUntil([] { return false; }, 400); // what was in flight drains
    EXPECT_FALSE(videoGrows(b, 800)) << "frames stop before the encoder";

    a.media().setVideoSource(VideoSource::screen);
    ASSERT_TRUE(spinUntil([&] { return a.media().screenSharing() && b.reads().remoteScreenOn(); }));
    EXPECT_TRUE(videoGrows(b));
    // Key 1 is the sharer's account; this check says nothing about account 2, which the
    // description comparison below helps cover.
    EXPECT_EQ(seq.count(1), 0u) << "the sharer never renegotiated";
    EXPECT_EQ(b.reads().peers()[0]->pc->remoteDescription(), described);

    a.hangUp();
    spinUntil([&] { return b.reads().phase() == CallPhase::ended; });
    // As in Engines, the links go before the services, since b is destroyed first.
    ha->other = hb->other = nullptr;
    CallRingtone::setPlayer(nullptr);
    qunsetenv("ZUNO_CALLS_LOOPBACK");
    qunsetenv("ZUNO_CALLS_TEST_MEDIA");
}
