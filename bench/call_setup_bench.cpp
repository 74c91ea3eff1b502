// Call setup on loopback, from the callee's accept to the first decoded audio and
// video on both sides: two call engines in one process, signalling relayed
// between them in memory, beside a bare webrtcbin pair doing the same
// offer/answer exchange. ICE on 127.0.0.1 only, test sources.
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace zuno;

void later(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

template <typename Pred> bool spinUntil(Pred pred, int boundMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One side's server: every request becomes the other side's push, as the
// development server relays them.
struct RelayHost : CallHost {
    qint64 me = 0, peer = 0;
    CallService* other = nullptr;
    qint64* nextCallId = nullptr;
    std::map<qint64, qint64>* seq = nullptr;

    void deliver(v1::Envelope push) {
        later([this, push] {
            if (other)
                other->handlePush(push);
        });
    }
    v1::Call call(qint64 id) const {
        v1::Call c;
        c.set_id(id);
        c.set_chat_id(1);
        c.set_caller_id(me);
        c.set_callee_id(peer);
        return c;
    }

    std::optional<qint64> myId() const override { return me; }
    bool online() const override { return true; }
    quintptr connectionKey() const override { return 1; }
    std::optional<qint64> peerIdOf(qint64) const override { return peer; }
    QString peerNameOf(qint64) const override { return QStringLiteral("peer"); }
    QString chatTitleOf(qint64) const override { return {}; }
    bool isGroupChat(qint64) const override { return false; }
    QCoro::Task<QString> installationId() override { co_return QStringLiteral("bench"); }
    QCoro::Task<v1::Call> callStart(qint64, QString sdpOffer, QString) override {
        const v1::Call c = call(++*nextCallId);
        v1::Envelope push;
        *push.mutable_call_ringing()->mutable_call() = c;
        push.mutable_call_ringing()->set_sdp_offer(sdpOffer.toStdString());
        deliver(push);
        co_return c;
    }
    QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString) override {
        v1::Envelope push;
        push.mutable_call_accepted()->mutable_call()->set_id(callId);
        push.mutable_call_accepted()->set_sdp_answer(sdpAnswer.toStdString());
        deliver(push);
        co_return;
    }
    QCoro::Task<> callEnd(qint64 callId, v1::CallEndReason reason) override {
        v1::Envelope push;
        push.mutable_call_ended()->mutable_call()->set_id(callId);
        push.mutable_call_ended()->set_reason(reason);
        deliver(push);
        co_return;
    }
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64) override {
        v1::Envelope push;
        push.mutable_call_ice_event()->set_call_id(callId);
        push.mutable_call_ice_event()->set_from_id(me);
        push.mutable_call_ice_event()->set_candidate(candidate.toStdString());
        deliver(push);
        co_return;
    }
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64) override {
        v1::Envelope push;
        auto& e = *push.mutable_call_renegotiate_event();
        e.set_call_id(callId);
        e.set_from_id(me);
        e.set_sdp(sdp.toStdString());
        e.set_is_answer(isAnswer);
        e.set_seq(++(*seq)[me]);
        deliver(push);
        co_return;
    }
    QCoro::Task<v1::CallStateSnapshot> callState(qint64) override {
        throw std::runtime_error("no snapshot");
        co_return {};
    }
    QCoro::Task<QList<rtc::IceServer>> callIceServers() override { co_return {}; }
    QCoro::Task<> callMediaState(v1::CallMediaStateRequest r) override {
        v1::Envelope push;
        auto& e = *push.mutable_call_media_state_event();
        e.set_call_id(r.call_id());
        e.set_from_id(me);
        e.set_mic_on(r.mic_on());
        e.set_video_on(r.video_on());
        e.set_screen_on(r.screen_on());
        *e.mutable_video_policy() = r.video_policy();
        deliver(push);
        co_return;
    }
};

bool mediaBothWays(const CallService& s) {
    const auto peers = s.peers();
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
        if (!spinUntil([&] { return b.phase() == CallPhase::incoming && a.callId(); })) {
            state.SkipWithError("the call never rang");
            break;
        }
        a.setCameraEnabled(true);
        b.setCameraEnabled(true);
        QElapsedTimer timer;
        timer.start();
        b.accept();
        if (!spinUntil([&] { return mediaBothWays(a) && mediaBothWays(b); })) {
            state.SkipWithError("no media both ways");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        a.hangUp();
        spinUntil([&] { return b.phase() == CallPhase::ended; });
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
