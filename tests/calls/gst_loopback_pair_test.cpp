// Two webrtcbin pairs in one process over 127.0.0.1 only: no STUN, no UPnP,
// test sources. Media is counted after the decoders, both ways.
#include "calls/gst_rtc_backend.h"
#include "calls/gst_rtc_peer.h"
#include "calls/video_frame_slot.h"

#include "support/run_task.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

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
    PeerStats stats() {
        auto got = std::make_shared<std::optional<PeerStats>>();
        pc->getStats([got](PeerStats s) { *got = std::move(s); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got->has_value(); }, 10000)) << "no stats";
        return got->value_or(PeerStats{});
    }
    quint64 decoded(MediaKind kind) {
        for (const auto& st : stats().streams)
            if (st.kind == kind)
                return st.decodedFrames;
        return 0;
    }
    QString audio, video;
};

// How far the media has got, counted in buffers, so that what a test waits for
// is progress of the pipelines and a starved machine only makes the waits longer.
using MediaClock = std::function<quint64()>;

// Audio this side decodes from the other: 20 ms of sent media a buffer.
MediaClock heardBy(Side& side) {
    return [&side] { return side.decoded(MediaKind::Audio); };
}

// Buffers a local source has produced, counted where they enter its tee.
class SourceTicks {
public:
    SourceTicks(GstRtcBackend& backend, const QString& sourceId)
        : _pad(gst_element_get_static_pad(backend.sourceTee(sourceId), "sink")) {
        _probe = gst_pad_add_probe(_pad, GST_PAD_PROBE_TYPE_BUFFER, &SourceTicks::count, this, nullptr);
    }
    ~SourceTicks() {
        gst_pad_remove_probe(_pad, _probe);
        gst_object_unref(_pad);
    }
    SourceTicks(const SourceTicks&) = delete;
    SourceTicks& operator=(const SourceTicks&) = delete;
    MediaClock clock() const {
        return [this] { return _ticks.load(); };
    }

private:
    static GstPadProbeReturn count(GstPad*, GstPadProbeInfo*, gpointer self) {
        ++static_cast<SourceTicks*>(self)->_ticks;
        return GST_PAD_PROBE_OK;
    }
    GstPad* _pad;
    gulong _probe = 0;
    std::atomic<quint64> _ticks{0};
};

// Waits until `clock` has moved on by `span` buffers.
bool passes(const MediaClock& clock, quint64 span) {
    const quint64 from = clock();
    return QTest::qWaitFor([&] { return clock() >= from + span; }, 20000);
}

// Whether `to` decodes nothing more of `kind` for a span of `clock`; spans
// follow each other while what was in flight drains.
bool stopped(Side& to, MediaKind kind, const MediaClock& clock, quint64 span = 25) {
    QElapsedTimer bound;
    bound.start();
    while (bound.elapsed() < 30000) {
        const quint64 before = to.decoded(kind);
        if (!passes(clock, span))
            return false;
        if (to.decoded(kind) == before)
            return true;
    }
    return false;
}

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
    return QTest::qWaitFor([&] { return done; }, 20000) && ok;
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
                                    20000));
    }
    bool flows(Side& to, MediaKind kind, quint64 beyond = 0) {
        return QTest::qWaitFor([&] { return to.decoded(kind) > beyond + 5; }, 20000);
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
    // Counted in what A hears of B meanwhile, once what was in flight has drained.
    EXPECT_TRUE(stopped(b, MediaKind::Video, heardBy(a)));
    // opusdec conceals lost packets, so audio buffers keep coming only from
    // PLC for a moment; no new packets arrive.
    EXPECT_TRUE(stopped(b, MediaKind::Audio, heardBy(a)));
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
    const SourceTicks tone(*a.backend, a.audio); // nothing comes in any more to count by
    EXPECT_TRUE(stopped(a, MediaKind::Audio, tone.clock()));
    a.pc->close();
    a.pc.reset();
    // Both ends are made again; the sources and the pipeline stay.
    connect();
    EXPECT_TRUE(flows(a, MediaKind::Audio));
    EXPECT_TRUE(flows(b, MediaKind::Video));
}

// A closed pair leaves nothing of its own in the pipeline, however far it got:
// webrtcbin holds its RTP until DTLS is done, which is where a careless stop hangs.
TEST_F(GstLoopbackPair, AClosedPairLeavesOnlyTheSourcesWhereverItStopped) {
    enum class Reach { opened, negotiatedWithoutCandidates, carryingMedia };
    for (const Reach reach : {Reach::opened, Reach::negotiatedWithoutCandidates, Reach::carryingMedia}) {
        SCOPED_TRACE(int(reach));
        const auto children = [](Side& s) { return GST_BIN_NUMCHILDREN(GST_BIN(s.backend->pipeline())); };
        const guint sourcesA = children(a), sourcesB = children(b);
        a.other = reach == Reach::negotiatedWithoutCandidates ? nullptr : &b;
        b.other = reach == Reach::negotiatedWithoutCandidates ? nullptr : &a;
        if (reach == Reach::carryingMedia) {
            connect();
            ASSERT_TRUE(flows(a, MediaKind::Video));
        } else {
            a.open();
            b.open();
            if (reach == Reach::negotiatedWithoutCandidates) {
                ASSERT_TRUE(negotiate(a, b));
                // As far as it gets alone: its candidates are all gathered.
                ASSERT_TRUE(QTest::qWaitFor([&] { return a.gathered && b.gathered; }, 20000));
            }
        }
        EXPECT_GT(children(a), sourcesA);
        a.pc.reset();
        b.pc.reset();
        // A remote pad announced before the close is handled now and finds the pair gone.
        testsupport::drainQueuedEvents();
        EXPECT_EQ(children(a), sourcesA);
        EXPECT_EQ(children(b), sourcesB);
        a.state = b.state = PeerState::New;
        a.gathered = b.gathered = false;
    }
}

// The send encoders of the pipeline: each pair has its own.
std::vector<int> videoBitrates(GstRtcBackend& backend) {
    std::vector<int> out;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(backend.pipeline()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* e = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* f = gst_element_get_factory(e);
        if (f && g_str_equal(GST_OBJECT_NAME(f), "vp8enc")) {
            int bitrate = 0;
            g_object_get(e, "target-bitrate", &bitrate, nullptr);
            out.push_back(bitrate);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return out;
}

TEST_F(GstLoopbackPair, ScreenShareSwitchesTheVideoTrackWithoutRenegotiating) {
    connect();
    ASSERT_TRUE(flows(b, MediaKind::Video));
    const QString remoteBefore = b.pc->remoteDescription();
    const QString screen = a.backend->openLocalSource(MediaKind::Video, QString(screenDevicePrefix));
    ASSERT_FALSE(screen.isEmpty());

    a.pc->replaceTrack(MediaKind::Video, screen);
    a.backend->closeLocalSource(a.video); // the camera ends with the share
    EXPECT_TRUE(flows(b, MediaKind::Video, b.decoded(MediaKind::Video))) << "the screen arrives";

    // Stopped: frames stop before the encoder; nothing is renegotiated.
    a.pc->replaceTrack(MediaKind::Video, {});
    a.backend->closeLocalSource(screen);
    EXPECT_TRUE(stopped(b, MediaKind::Video, heardBy(a)));

    // Shared again, and then the camera again: the same m-lines carry both.
    const QString again = a.backend->openLocalSource(MediaKind::Video, QString(screenDevicePrefix));
    a.pc->replaceTrack(MediaKind::Video, again);
    EXPECT_TRUE(flows(b, MediaKind::Video, b.decoded(MediaKind::Video)));
    const QString camera = a.backend->openLocalSource(MediaKind::Video, {});
    a.pc->replaceTrack(MediaKind::Video, camera);
    a.backend->closeLocalSource(again);
    EXPECT_TRUE(flows(b, MediaKind::Video, b.decoded(MediaKind::Video)));
    EXPECT_EQ(b.pc->remoteDescription(), remoteBefore);
    EXPECT_EQ(sdpMids(b.pc->remoteDescription()).size(), 2);
    // A fresh offer now has no more m-lines than the first.
    QString offer;
    a.pc->createOffer([&](Status st, QString sdp) {
        EXPECT_TRUE(st.ok);
        offer = sdp;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offer.isEmpty(); }, 20000));
    EXPECT_EQ(sdpMids(offer).size(), 2);
}

TEST_F(GstLoopbackPair, VideoCapsReachThePairsEncoderOnly) {
    connect();
    ASSERT_TRUE(flows(b, MediaKind::Video));
    EXPECT_EQ(videoBitrates(*a.backend), std::vector<int>{600000});
    EXPECT_TRUE(a.pc->setVideoLimits(180000, 5));
    EXPECT_EQ(videoBitrates(*a.backend), std::vector<int>{180000});
    EXPECT_EQ(videoBitrates(*b.backend), std::vector<int>{600000}) << "the other side's encoder is its own";
    // Five frames a second at most now reach the far end: counted over two
    // seconds of A's audio as B hears it, once half a second of it has drained.
    ASSERT_TRUE(passes(heardBy(b), 25));
    const quint64 at = b.decoded(MediaKind::Video);
    ASSERT_TRUE(passes(heardBy(b), 100));
    const quint64 frames = b.decoded(MediaKind::Video) - at;
    EXPECT_LE(frames, 14u);
    EXPECT_GE(frames, 4u);
    EXPECT_TRUE(a.pc->setVideoLimits(2500000, 30));
    EXPECT_EQ(videoBitrates(*a.backend), std::vector<int>{2500000});
}

TEST_F(GstLoopbackPair, TheLocalPreviewShowsTheCameraSmall) {
    const std::shared_ptr<VideoFrameSlot> slot = a.backend->localVideo(a.video);
    ASSERT_TRUE(slot);
    EXPECT_EQ(a.backend->localVideo(a.video), slot) << "one preview per source";
    EXPECT_FALSE(a.backend->localVideo(a.audio));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slot->latest().isNull(); }, 20000));
    EXPECT_EQ(slot->latest().width(), 320);
    EXPECT_EQ(slot->latest().height(), 240);
    a.backend->closeLocalSource(a.video);
    const quint64 put = slot->framesPut();
    const SourceTicks tone(*a.backend, a.audio);
    ASSERT_TRUE(passes(tone.clock(), 10)) << "the pipeline runs on";
    EXPECT_EQ(slot->framesPut(), put);
}

TEST_F(GstLoopbackPair, StatsCarryTheAudioReportsWithTheirKind) {
    connect();
    ASSERT_TRUE(flows(a, MediaKind::Audio));
    bool inboundAudio = false, transport = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const StatsReport& r : a.stats().reports) {
                if (r.type == QLatin1String("inbound-rtp") && r.values.value(QStringLiteral("kind")) == QLatin1String("audio")
                    && r.values.value(QStringLiteral("packetsReceived")).toLongLong() > 0)
                    inboundAudio = true;
                if (r.type == QLatin1String("transport"))
                    transport = true;
            }
            return inboundAudio && transport;
        },
        20000))
        << [&] {
               std::string out;
               for (const StatsReport& r : a.stats().reports) {
                   out += r.type.toStdString() + " " + r.id.toStdString() + ":";
                   for (auto it = r.values.begin(); it != r.values.end(); ++it)
                       out += " " + it.key().toStdString() + "=" + it.value().toString().toStdString();
                   out += "\n";
               }
               return out;
           }();
}

// The frames each side's encoder sends, as the local camera watch reads them:
// they rise while the camera sends and stand while it is off.
TEST_F(GstLoopbackPair, StatsCountTheVideoFramesThisSideSends) {
    connect();
    ASSERT_TRUE(flows(b, MediaKind::Video));
    auto sent = [&] {
        for (const auto& st : a.stats().streams)
            if (st.kind == MediaKind::Video && !st.inbound)
                return std::optional<quint64>(st.decodedFrames);
        return std::optional<quint64>();
    };
    const std::optional<quint64> first = sent();
    ASSERT_TRUE(first.has_value()) << "no outbound video in the stats";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent().value_or(0) > *first + 5; }, 20000)) << "no frames sent";

    a.pc->setTrackEnabled(MediaKind::Video, false);
    EXPECT_TRUE(stopped(b, MediaKind::Video, heardBy(a)));
    const quint64 off = sent().value_or(0);
    EXPECT_TRUE(flows(a, MediaKind::Video, a.decoded(MediaKind::Video))) << "time passes on the other way";
    EXPECT_LE(sent().value_or(0), off + 1) << "the camera is off, yet frames are sent";
}

TEST(GstScreenSource, NoDisplayGivesNoSource) {
    if (!GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    GstRtcBackend backend(GstBackendOptions{false});
    EXPECT_TRUE(backend.openLocalSource(MediaKind::Video, QString(screenDevicePrefix) + QStringLiteral(":97")).isEmpty());
    QString id = QStringLiteral("unset"), error;
    backend.openScreenSource(QStringLiteral(":97"), [&](QString source, QString e) {
        id = source;
        error = e;
    });
    EXPECT_TRUE(id.isEmpty());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.videoMids.isEmpty(); }, 20000));
    EXPECT_FALSE(b.pc->remoteVideo(QStringLiteral("no-such-mid")));
    const auto slot = b.pc->remoteVideo(b.videoMids.front());
    ASSERT_TRUE(slot);
    int ready = 0;
    QObject::connect(slot.get(), &VideoFrameSlot::frameReady, slot.get(), [&] { ++ready; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready >= 3; }, 20000));
    const QImage frame = slot->take();
    ASSERT_FALSE(frame.isNull());
    EXPECT_GT(frame.width(), 0);
    EXPECT_LE(frame.width(), 640);
    EXPECT_EQ(frame.format(), QImage::Format_RGBX8888);
}

} // namespace
