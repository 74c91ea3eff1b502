// Call setup on loopback, from the callee's accept to the first decoded audio and
// video on both sides: two call engines in one process, signalling relayed
// between them in memory; our GStreamer adapter's own pair doing the same
// offer/answer exchange; and, as the baseline, that pair written against
// GStreamer's webrtcbin directly, with nothing of ours between. ICE on
// 127.0.0.1 only, test sources, the same encoders and decoders throughout.
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "ratio_reporter.h"
#include "../tests/calls/relay_call_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

using namespace zuno;

using calltest::RelayHost;
using calltest::spinUntil;

// Gives one engine's view only, so callers test both engines. The size check comes first, since
// the peer list may be empty and `peers[0]` needs an entry.
bool mediaBothWays(const CallService& s) {
    const auto peers = s.reads().peers();
    return peers.size() == 1 && peers[0]->audioArrived && peers[0]->videoArrived;
}

void BM_EngineAcceptToFirstMedia(benchmark::State& state) {
    // Both variables are set before either backend or service is constructed, so a read at
    // construction already finds them.
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
    qint64 nextCallId = 0;
    std::map<qint64, qint64> seq;
    auto hostA = std::make_unique<RelayHost>();
    auto hostB = std::make_unique<RelayHost>();
    // The raw pointers are taken before the hosts are moved into the services. They stay usable
    // for the whole run because the services that take over the hosts are never deleted.
    RelayHost* ha = hostA.get();
    RelayHost* hb = hostB.get();
    // The ids are crossed: A is 1 and sees 2 as its peer, B is 2 and sees 1. The call id counter
    // and the sequence map below are shared by both hosts.
    ha->me = hb->peer = 1;
    ha->peer = hb->me = 2;
    ha->nextCallId = hb->nextCallId = &nextCallId;
    ha->seq = hb->seq = &seq;
    rtc::GstBackendOptions options{true};
    // Never destroyed, as the bare pair's (see there).
    CallService& a = *new CallService(std::move(hostA), std::make_unique<rtc::GstRtcBackend>(options));
    CallService& b = *new CallService(std::move(hostB), std::make_unique<rtc::GstRtcBackend>(options));
    // The links can be made only now, when both services exist; each host points at the opposite
    // engine.
    ha->other = &b;
    hb->other = &a;
    for (auto _ : state) {
        a.startCall(1);
        // Waits for both halves of the ring: the callee sees an incoming call and the caller holds
        // a non-zero call id. Only then is there something to accept.
        if (!spinUntil([&] { return b.reads().phase() == CallPhase::incoming && a.reads().callId(); })) {
            state.SkipWithError("the call never rang");
            break;
        }
        // Cameras go on before the timer starts, so enabling them is not measured; the wait below
        // needs video on both sides as well as audio.
        a.media().setCameraEnabled(true);
        b.media().setCameraEnabled(true);
        QElapsedTimer timer;
        timer.start();
        b.accept();
        if (!spinUntil([&] { return mediaBothWays(a) && mediaBothWays(b); })) {
            state.SkipWithError("no media both ways");
            break;
        }
        // Nanoseconds become the seconds that manual timing expects: 250,000,000 ns is recorded as
        // 0.25, which the report shows as 250 ms. The hang-up that follows is not counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        a.hangUp();
        spinUntil([&] { return b.reads().phase() == CallPhase::ended; });
    }
    a.hangUp();
    b.hangUp();
    ha->other = hb->other = nullptr;
    CallRingtone::setPlayer(nullptr);
}

// The adapter's pair: the offer is made and set before the timer starts, as
// the engine's caller does before the ring.
struct AdapterSide : rtc::IPeerObserver {
    // The backend and the source ids are made once per side and reused, while `pc` is replaced by
    // each `open()`. The cost of opening sources therefore stays out of every iteration.
    std::unique_ptr<rtc::GstRtcBackend> backend;
    std::unique_ptr<rtc::IPeerConnection> pc;
    AdapterSide* other = nullptr;
    bool audio = false, video = false;
    QString mic, cam;
    // Hands the candidate straight to the other side in memory. An empty candidate is dropped, as
    // is one that comes while the other side has no connection: `a` opens before `b`, and both are
    // reset between iterations.
    void onLocalCandidate(const rtc::IceCandidate& c) override {
        if (!c.candidate.isEmpty() && other && other->pc)
            other->pc->addRemoteCandidate(c);
    }
    void onStateChanged(rtc::PeerState) override {}
    void onRemoteTrack(const QString&, rtc::MediaKind) override {}
    // The conditional yields the flag itself, not its value, so the assignment writes to `audio`
    // for audio and to `video` for any other kind.
    void onFirstMedia(rtc::MediaKind kind) override { (kind == rtc::MediaKind::Audio ? audio : video) = true; }
    void open() {
        // Flags left true by the previous iteration would end the next wait for media at once.
        audio = video = false;
        pc = backend->createPeer(rtc::PeerConfig{{}, {QStringLiteral("127.0.0.1")}, 200}, this);
        // Both tracks are added before any description is made, so that the offer and the answer
        // can cover audio and video.
        pc->addTrack(rtc::MediaKind::Audio, mic);
        pc->addTrack(rtc::MediaKind::Video, cam);
    }
};

void BM_AdapterPair(benchmark::State& state) {
    // Never destroyed: tearing down a pipeline that has seen many pair rebuilds
    // can hang in rtpbin's state change (a known fault of the adapter, reported).
    AdapterSide& a = *new AdapterSide;
    AdapterSide& b = *new AdapterSide;
    for (AdapterSide* s : {&a, &b}) {
        s->backend = std::make_unique<rtc::GstRtcBackend>(rtc::GstBackendOptions{true});
        s->mic = s->backend->openLocalSource(rtc::MediaKind::Audio, {});
        s->cam = s->backend->openLocalSource(rtc::MediaKind::Video, {});
    }
    a.other = &b;
    b.other = &a;
    for (auto _ : state) {
        a.open();
        b.open();
        QString offer;
        bool offered = false;
        // The steps are nested because each needs the one before: `offered` can turn true only
        // after the offer was created and setting it locally has called back.
        a.pc->createOffer([&](rtc::Status st, QString sdp) {
            offer = sdp;
            a.pc->setLocalDescription(rtc::SdpType::Offer, sdp, [&, st](rtc::Status) { offered = st.ok; });
        });
        if (!spinUntil([&] { return offered; })) {
            state.SkipWithError("no offer");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        // The timed exchange runs as a chain of callbacks: B takes the offer, creates an answer,
        // sets it locally, then A takes it. The innermost lambda copies `answer`, because the
        // parameter it comes from is gone once the outer callback returns.
        b.pc->setRemoteDescription(rtc::SdpType::Offer, offer, [&](rtc::Status) {
            b.pc->createAnswer([&](rtc::Status, QString answer) {
                b.pc->setLocalDescription(rtc::SdpType::Answer, answer, [&, answer](rtc::Status) {
                    a.pc->setRemoteDescription(rtc::SdpType::Answer, answer, [](rtc::Status) {});
                });
            });
        });
        if (!spinUntil([&] { return a.audio && a.video && b.audio && b.video; })) {
            state.SkipWithError("no media both ways");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        a.pc->close();
        b.pc->close();
        a.pc.reset();
        b.pc.reset();
    }
}

// ---- the baseline: webrtcbin alone -------------------------------------------------

// The adapter's sending branches, as one pipeline per side.
constexpr const char* kRawSide =
    "webrtcbin name=rtc bundle-policy=max-bundle latency=200 "
    "audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! audioconvert ! audioresample ! "
    "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1 ! queue ! "
    "opusenc bitrate=32000 inband-fec=true ! rtpopuspay pt=111 ! "
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! rtc. "
    "videotestsrc is-live=true pattern=ball ! videoconvert ! videoscale ! videorate ! "
    "video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! queue ! "
    "vp8enc name=vp8 ! rtpvp8pay pt=96 ! "
    "application/x-rtp,media=video,encoding-name=VP8,payload=96,rtcp-fb-nack-pli=(boolean)true ! rtc.";

// One end of the baseline pair. `open()` builds and starts the pipeline, `ask()` and `set()` drive
// the offer/answer steps, and the static callbacks relay candidates and attach a decoder to each
// incoming stream. The callbacks hold a plain pointer to this object, so it must stay in place
// until `close()`.
struct RawSide {
    GstElement* pipeline = nullptr;
    GstElement* rtc = nullptr;
    RawSide* other = nullptr;
    // Atomic because the pad probes set them on GStreamer's streaming threads while the
    // benchmark's thread polls them.
    std::atomic<bool> audio{false}, video{false};

    bool open() {
        audio = video = false;
        GError* error = nullptr;
        pipeline = gst_parse_launch(kRawSide, &error);
        // The parser can return a pipeline and still report an error, so both are tested; either
        // problem counts as a failed start.
        if (!pipeline || error) {
            std::fprintf(stderr, "raw pair: %s\n", error ? error->message : "no pipeline");
            g_clear_error(&error);
            return false;
        }
        GstElement* vp8 = gst_bin_get_by_name(GST_BIN(pipeline), "vp8");
        // These arguments are variadic, so each must have the property's exact width: `deadline`
        // is a 64-bit property, and a plain int would make the reads after it go wrong.
        g_object_set(vp8, "deadline", gint64(1), "target-bitrate", 600000, "keyframe-max-dist", 60, "cpu-used", 8,
                     "error-resilient", 1, nullptr);
        gst_object_unref(vp8);
        // This reference is kept until `close()`, since the later signals are all emitted on this
        // element.
        rtc = gst_bin_get_by_name(GST_BIN(pipeline), "rtc");
        // Reaches through webrtcbin to its ICE object and on to the agent inside it. Each
        // `g_object_get` returns a new reference, hence the matching unrefs. The limits are
        // applied before the pipeline plays, so gathering starts with UPnP and TCP off and the
        // loopback address set.
        GObject* ice = nullptr;
        g_object_get(rtc, "ice-agent", &ice, nullptr);
        if (ice) {
            GObject* agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                g_object_set(agent, "upnp", FALSE, nullptr);
                g_object_unref(agent);
            }
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
            g_object_unref(ice);
        }
        // Connected before the pipeline starts, so no early candidate or pad goes unnoticed.
        g_signal_connect(rtc, "on-ice-candidate", G_CALLBACK(onCandidate), this);
        g_signal_connect(rtc, "pad-added", G_CALLBACK(onPad), this);
        // Only FAILURE counts as not started; a pipeline with live sources normally answers ASYNC
        // or NO_PREROLL here.
        return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    void close() {
        // Makes a second call do nothing, which the benchmark relies on: it closes both sides
        // after the loop whether or not the last iteration already did.
        if (!pipeline)
            return;
        // Elements must reach the NULL state before their last reference goes; this also stops the
        // streaming threads first.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(rtc);
        gst_object_unref(pipeline);
        rtc = pipeline = nullptr;
    }

    // Under BUNDLE an offer made before both sink pads carry an ssrc maps the
    // streams wrongly; the adapter waits for it too.
    bool sinkCapsReady() const {
        bool ready = true;
        int pads = 0;
        GstIterator* it = gst_element_iterate_sink_pads(rtc);
        GValue item = G_VALUE_INIT;
        // Anything but OK ends the walk, including a resync when the pads change. A short count
        // then yields false and the caller polls again.
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstPad* pad = GST_PAD(g_value_get_object(&item));
            GstCaps* caps = gst_pad_get_current_caps(pad);
            ready = ready && caps && gst_structure_has_field(gst_caps_get_structure(caps, 0), "ssrc");
            if (caps)
                gst_caps_unref(caps);
            ++pads;
            // Drops the pad reference held by the value but keeps its type, ready for the next
            // step.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // With no pads `ready` would still be true, so the count is needed too: one pad for audio
        // and one for video.
        return ready && pads == 2;
    }

    // Emits `signal` with a promise and waits for its reply: the description it
    // names under `field`, or null.
    GstWebRTCSessionDescription* ask(const char* signal, const char* field) {
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(rtc, signal, nullptr, promise);
        GstWebRTCSessionDescription* desc = nullptr;
        // Blocks the calling thread until webrtcbin answers on its own thread. An interrupted or
        // expired promise, or a reply without the field, leaves `desc` null.
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
            if (const GstStructure* reply = gst_promise_get_reply(promise))
                gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        // The description was copied out of the reply, so it outlives the promise and the caller
        // must free it.
        gst_promise_unref(promise);
        return desc;
    }
    // Blocks like `ask()`, and returns whether a reply came. The description still belongs to the
    // caller, who passes the same offer to both sides.
    bool set(const char* signal, GstWebRTCSessionDescription* desc) {
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(rtc, signal, desc, promise);
        const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
        gst_promise_unref(promise);
        return replied;
    }

    static void onCandidate(GstElement*, guint mline, gchar* candidate, gpointer self) {
        if (RawSide* other = static_cast<RawSide*>(self)->other; other && other->rtc)
            g_signal_emit_by_name(other->rtc, "add-ice-candidate", mline, candidate);
    }

    static GstPadProbeReturn onDecoded(GstPad*, GstPadProbeInfo*, gpointer flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        // Removes the probe after its first buffer, so later frames cost nothing extra.
        return GST_PAD_PROBE_REMOVE;
    }

    // A remote stream: depayload, decode, drop; the first decoded buffer counts.
    static void onPad(GstElement*, GstPad* pad, gpointer data) {
        auto* self = static_cast<RawSide*>(data);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        // A new pad may not have its caps yet, and the query then tells what it can carry. Either
        // call returns a reference, so one unref serves both.
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
        // Compared before the unref below, because the string belongs to the caps. A stream
        // without a media field is treated as audio.
        const bool video = media && g_str_equal(media, "video");
        gst_caps_unref(caps);
        GError* error = nullptr;
        // TRUE exposes the queue's open input as the bin's own "sink" pad, which is linked below.
        // With `sync=false async=false` the sink neither waits for the clock nor holds up the
        // running pipeline for a preroll.
        GstElement* bin = gst_parse_bin_from_description(
            video ? "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec name=dec ! "
                    "videoconvert ! fakesink sync=false async=false"
                  : "queue ! rtpopusdepay ! opusdec name=dec plc=true ! audioconvert ! audioresample ! "
                    "fakesink sync=false async=false",
            TRUE, &error);
        if (!bin) {
            g_clear_error(&error);
            return;
        }
        GstElement* decoder = gst_bin_get_by_name(GST_BIN(bin), "dec");
        GstPad* decoded = gst_element_get_static_pad(decoder, "src");
        // Placed before the bin gets any data, so the first decoded buffer cannot slip past.
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, onDecoded, video ? &self->video : &self->audio, nullptr);
        gst_object_unref(decoded);
        gst_object_unref(decoder);
        gst_bin_add(GST_BIN(self->pipeline), bin);
        // The bin is brought to the pipeline's state before the pad is linked; data pushed into
        // elements that are not yet active would be refused.
        gst_element_sync_state_with_parent(bin);
        GstPad* in = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }
};

void BM_GstWebrtcbinPair(benchmark::State& state) {
    RawSide a;
    RawSide b;
    a.other = &b;
    b.other = &a;
    for (auto _ : state) {
        if (!a.open() || !b.open()) {
            state.SkipWithError("the raw pipelines did not start");
            break;
        }
        // The offer is made and set before the timer starts, as for the adapter's pair.
        GstWebRTCSessionDescription* offer = nullptr;
        // A timeout leaves `offer` null and so ends in the same error as a failed request.
        if (spinUntil([&] { return a.sinkCapsReady() && b.sinkCapsReady(); }))
            offer = a.ask("create-offer", "offer");
        if (!offer || !a.set("set-local-description", offer)) {
            state.SkipWithError("no offer");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        bool exchanged = b.set("set-remote-description", offer);
        GstWebRTCSessionDescription* answer = exchanged ? b.ask("create-answer", "answer") : nullptr;
        // Each step runs only if the one before succeeded: B must hold its own answer before A is
        // given it.
        exchanged = answer && b.set("set-local-description", answer) && a.set("set-remote-description", answer);
        gst_webrtc_session_description_free(offer);
        if (answer)
            gst_webrtc_session_description_free(answer);
        if (!exchanged) {
            state.SkipWithError("the offer/answer exchange failed");
            break;
        }
        if (!spinUntil([&] { return a.audio && a.video && b.audio && b.video; })) {
            state.SkipWithError("no media both ways");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        a.close();
        b.close();
    }
    // Covers the iterations that ended in a break. Both sides live on this stack frame, so their
    // callbacks must be stopped before it goes.
    a.close();
    b.close();
}

// The fixed count and manual timing become part of the reported name,
// "/iterations:10/manual_time". `main` names this case by that full string as its baseline, so a
// change here must be made there too.
BENCHMARK(BM_GstWebrtcbinPair)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterPair)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAcceptToFirstMedia)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Ends with success when the plugin is absent, so a machine without it does not count as a
    // failed run.
    if (!rtc::GstRtcBackend::available()) {
        std::printf("webrtcbin is not installed\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // The printed ratio is against the baseline named here: 250 ms beside a baseline of 200 ms
    // reads x1.25.
    benchsupport::RatioReporter reporter(
        "BM_GstWebrtcbinPair/iterations:10/manual_time",
        "Accept to first decoded audio and video, both sides (ratio to webrtcbin alone)",
        [](const std::string& name, double ms, double ratio) {
            std::printf("  %-60s %8.1f ms  x%.2f\n", name.c_str(), ms, ratio);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
