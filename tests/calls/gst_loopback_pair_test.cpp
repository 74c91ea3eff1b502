// Two webrtcbin pairs in one process over 127.0.0.1 only: no STUN, no UPnP,
// test sources. Media is counted after the decoders, both ways.
#include "calls/gst_rtc_backend.h"
#include "calls/gst_rtc_peer.h"
#include "calls/video_frame_slot.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zuno::rtc;

namespace {

struct Side : IPeerObserver {
    std::unique_ptr<GstRtcBackend> backend;
    std::unique_ptr<IPeerConnection> pc;
    Side* other = nullptr;
    PeerState state = PeerState::New;
    QList<MediaKind> tracks;
    bool gathered = false;

    void onLocalCandidate(const IceCandidate& c) override {
        if (c.candidate.isEmpty())
            gathered = true;
        else if (other && other->pc)
            other->pc->addRemoteCandidate(c);
    }
    void onStateChanged(PeerState s) override { state = s; }
    void onRemoteTrack(const QString& mid, MediaKind kind) override {
        tracks.append(kind);
        if (kind == MediaKind::Video)
            videoMids.append(mid);
    }
    QStringList videoMids;

    void open() {
        pc = backend->createPeer(PeerConfig{{}, {QStringLiteral("127.0.0.1")}, 50}, this);
        pc->addTrack(MediaKind::Audio, audio);
        pc->addTrack(MediaKind::Video, video);
    }
    quint64 decoded(MediaKind kind) {
        quint64 n = 0;
        pc->getStats([&](PeerStats s) {
            for (const auto& st : s.streams)
                if (st.kind == kind)
                    n = st.decodedFrames;
        });
        QTest::qWait(1);
        return n;
    }
    QString audio, video;
};

bool negotiate(Side& offerer, Side& answerer) {
    bool ok = false, done = false;
    offerer.pc->createOffer([&](Status st, QString offer) {
        if (!st.ok) {
            ADD_FAILURE() << "offer: " << st.error.toStdString();
            done = true;
            return;
        }
        offerer.pc->setLocalDescription(SdpType::Offer, offer, [&, offer](Status sl) {
            if (!sl.ok)
                ADD_FAILURE() << "local offer: " << sl.error.toStdString();
            answerer.pc->setRemoteDescription(SdpType::Offer, offer, [&](Status st2) {
                if (!st2.ok) {
                    ADD_FAILURE() << "remote offer: " << st2.error.toStdString();
                    done = true;
                    return;
                }
                answerer.pc->createAnswer([&](Status st3, QString answer) {
                    answerer.pc->setLocalDescription(SdpType::Answer, answer, [&, answer, st3](Status) {
                        offerer.pc->setRemoteDescription(SdpType::Answer, answer, [&, st3](Status st4) {
                            if (!st3.ok || !st4.ok)
                                ADD_FAILURE() << "answer: " << st3.error.toStdString() << st4.error.toStdString();
                            ok = st3.ok && st4.ok;
                            done = true;
                        });
                    });
                });
            });
        });
    });
    return QTest::qWaitFor([&] { return done; }, 10000) && ok;
}

class GstLoopbackPair : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GstRtcBackend::available())
            GTEST_SKIP() << "webrtcbin is not installed";
        for (Side* s : {&a, &b}) {
            s->backend = std::make_unique<GstRtcBackend>(GstBackendOptions{true});
            s->audio = s->backend->openLocalSource(MediaKind::Audio, {});
            s->video = s->backend->openLocalSource(MediaKind::Video, {});
        }
        a.other = &b;
        b.other = &a;
    }
    void connect() {
        a.open();
        b.open();
        ASSERT_TRUE(negotiate(a, b));
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.state == PeerState::Connected && b.state == PeerState::Connected; },
                                    10000));
    }
    bool flows(Side& to, MediaKind kind, quint64 beyond = 0) {
        return QTest::qWaitFor([&] { return to.decoded(kind) > beyond + 5; }, 8000);
    }
    Side a, b;
};

TEST_F(GstLoopbackPair, MediaFlowsBothWaysAndStopsWhenMuted) {
    connect();
    for (Side* s : {&a, &b}) {
        EXPECT_TRUE(flows(*s, MediaKind::Audio)) << "audio";
        EXPECT_TRUE(flows(*s, MediaKind::Video)) << "video";
    }
    EXPECT_TRUE(a.tracks.contains(MediaKind::Audio) && a.tracks.contains(MediaKind::Video));

    // Mute and camera off at the sender: nothing more is decoded at the far end.
    a.pc->setTrackEnabled(MediaKind::Audio, false);
    a.pc->setTrackEnabled(MediaKind::Video, false);
    QTest::qWait(400); // what was in flight drains
    const quint64 audioAt = b.decoded(MediaKind::Audio), videoAt = b.decoded(MediaKind::Video);
    QTest::qWait(500);
    EXPECT_LE(b.decoded(MediaKind::Video), videoAt + 1);
    // opusdec conceals lost packets, so audio buffers keep coming only from
    // PLC at most for a moment; no new packets arrive.
    EXPECT_LE(b.decoded(MediaKind::Audio), audioAt + 30);
    // The other way is untouched.
    EXPECT_TRUE(flows(a, MediaKind::Video, a.decoded(MediaKind::Video)));

    a.pc->setTrackEnabled(MediaKind::Audio, true);
    a.pc->setTrackEnabled(MediaKind::Video, true);
    EXPECT_TRUE(flows(b, MediaKind::Video, b.decoded(MediaKind::Video)));
    EXPECT_TRUE(flows(b, MediaKind::Audio, b.decoded(MediaKind::Audio)));
}

TEST_F(GstLoopbackPair, RebuildingBothEndsAfterTheFarEndIsGoneRestoresMedia) {
    connect();
    ASSERT_TRUE(flows(a, MediaKind::Audio));
    // The far end's connection vanishes; webrtcbin never reports it, the
    // stall in decoded audio does.
    b.pc->close();
    b.pc.reset();
    const quint64 at = a.decoded(MediaKind::Audio);
    QTest::qWait(300);
    EXPECT_LE(a.decoded(MediaKind::Audio), at + 30);
    a.pc->close();
    a.pc.reset();
    // Both ends are made again; the sources and the pipeline stay.
    connect();
    EXPECT_TRUE(flows(a, MediaKind::Audio));
    EXPECT_TRUE(flows(b, MediaKind::Video));
}

TEST(NiceServerUri, TakesWebRtcUrlsToLibniceForm) {
    EXPECT_EQ(niceServerUri(QStringLiteral("stun:stun.example.org:3478"), {}, {}),
              QStringLiteral("stun://stun.example.org:3478"));
    EXPECT_EQ(niceServerUri(QStringLiteral("turn:relay.example.org:3478?transport=tcp"), QStringLiteral("u@x"),
                            QStringLiteral("p:w")),
              QStringLiteral("turn://u%40x:p%3Aw@relay.example.org:3478?transport=tcp"));
    EXPECT_EQ(niceServerUri(QStringLiteral("https://example.org"), {}, {}), QString());
}

} // namespace

namespace {

TEST_F(GstLoopbackPair, DecodedRemoteVideoReachesTheTrackSlotAsImages) {
    connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.videoMids.isEmpty(); }, 8000));
    EXPECT_FALSE(b.pc->remoteVideo(QStringLiteral("no-such-mid")));
    const auto slot = b.pc->remoteVideo(b.videoMids.front());
    ASSERT_TRUE(slot);
    int ready = 0;
    QObject::connect(slot.get(), &VideoFrameSlot::frameReady, slot.get(), [&] { ++ready; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready >= 3; }, 8000));
    const QImage frame = slot->take();
    ASSERT_FALSE(frame.isNull());
    EXPECT_GT(frame.width(), 0);
    EXPECT_LE(frame.width(), 640);
    EXPECT_EQ(frame.format(), QImage::Format_RGBX8888);
}

} // namespace
