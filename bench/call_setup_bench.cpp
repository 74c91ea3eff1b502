// Call setup on loopback, from the callee's accept to the first decoded audio and
// video on both sides: two call engines in one process, signalling relayed
// between them in memory, beside a bare webrtcbin pair doing the same
// offer/answer exchange. ICE on 127.0.0.1 only, test sources.
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "ratio_reporter.h"
#include "../tests/calls/relay_call_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace zuno;

using calltest::RelayHost;
using calltest::spinUntil;

bool mediaBothWays(const CallService& s) {
    const auto peers = s.reads().peers();
    return peers.size() == 1 && peers[0]->audioArrived && peers[0]->videoArrived;
}

void BM_EngineAcceptToFirstMedia(benchmark::State& state) {
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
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
    rtc::GstBackendOptions options{true};
    // Never destroyed, as the bare pair's (see there).
    CallService& a = *new CallService(std::move(hostA), std::make_unique<rtc::GstRtcBackend>(options));
    CallService& b = *new CallService(std::move(hostB), std::make_unique<rtc::GstRtcBackend>(options));
    ha->other = &b;
    hb->other = &a;
    for (auto _ : state) {
        a.startCall(1);
        if (!spinUntil([&] { return b.reads().phase() == CallPhase::incoming && a.reads().callId(); })) {
            state.SkipWithError("the call never rang");
            break;
        }
        a.media().setCameraEnabled(true);
        b.media().setCameraEnabled(true);
        QElapsedTimer timer;
        timer.start();
        b.accept();
        if (!spinUntil([&] { return mediaBothWays(a) && mediaBothWays(b); })) {
            state.SkipWithError("no media both ways");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        a.hangUp();
        spinUntil([&] { return b.reads().phase() == CallPhase::ended; });
    }
    a.hangUp();
    b.hangUp();
    ha->other = hb->other = nullptr;
    CallRingtone::setPlayer(nullptr);
}

// The bare pair: the offer is made and set before the timer starts, as the
// engine's caller does before the ring.
struct BareSide : rtc::IPeerObserver {
    std::unique_ptr<rtc::GstRtcBackend> backend;
    std::unique_ptr<rtc::IPeerConnection> pc;
    BareSide* other = nullptr;
    bool audio = false, video = false;
    QString mic, cam;
    void onLocalCandidate(const rtc::IceCandidate& c) override {
        if (!c.candidate.isEmpty() && other && other->pc)
            other->pc->addRemoteCandidate(c);
    }
    void onStateChanged(rtc::PeerState) override {}
    void onRemoteTrack(const QString&, rtc::MediaKind) override {}
    void onFirstMedia(rtc::MediaKind kind) override { (kind == rtc::MediaKind::Audio ? audio : video) = true; }
    void open() {
        audio = video = false;
        pc = backend->createPeer(rtc::PeerConfig{{}, {QStringLiteral("127.0.0.1")}, 200}, this);
        pc->addTrack(rtc::MediaKind::Audio, mic);
        pc->addTrack(rtc::MediaKind::Video, cam);
    }
};

void BM_BareWebrtcbinPair(benchmark::State& state) {
    // Never destroyed: tearing down a pipeline that has seen many pair rebuilds
    // can hang in rtpbin's state change (a known fault of the adapter, reported).
    BareSide& a = *new BareSide;
    BareSide& b = *new BareSide;
    for (BareSide* s : {&a, &b}) {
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

BENCHMARK(BM_BareWebrtcbinPair)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAcceptToFirstMedia)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!rtc::GstRtcBackend::available()) {
        std::printf("webrtcbin is not installed\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter("BM_BareWebrtcbinPair/iterations:10/manual_time",
                                         "Accept to first decoded audio and video, both sides (ratio to the bare pair)",
                                         [](const std::string& name, double ms, double ratio) {
                                             std::printf("  %-60s %8.1f ms  x%.2f\n", name.c_str(), ms, ratio);
                                         });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
