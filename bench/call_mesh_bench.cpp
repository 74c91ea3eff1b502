// An 8-member group call on loopback in one process (test sources at 320x240):
// the time from the joins to audio and video arriving on every pair, then the
// CPU of the steady call per member and the process's threads; beside a bare
// webrtcbin mesh of the same size doing the same offer/answer exchanges.
//
// ZUNO_BENCH_SOAK_S=600 adds a case that holds a 4-member call that long and
// reports the resident memory before and after (run it by hand).
#include "calls/call_ringtone.h"
#include "calls/call_service.h"
#include "calls/gst_rtc_backend.h"
#include "ratio_reporter.h"
#include "support/call_mesh_relay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <set>

namespace {

using namespace zuno;

// Pumps the event loop instead of sleeping, so that events queued for this thread are still
// delivered while it waits. The limit is checked between passes, so a long pass can overrun it. A
// condition that already holds returns true at once.
template <typename Pred> bool spinUntil(Pred pred, int boundMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The condition never holds, so this runs to the limit and its false result means nothing.
void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

// User plus system time of the whole process, all threads included, so media threads count as well
// as this one.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Linux keeps one directory per thread here.
int threads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// CPU cores the process used over `ms` of steady media.
double coresOver(int ms) {
    const double before = cpuSeconds();
    QElapsedTimer t;
    t.start();
    spinFor(ms);
    // Divides by the measured time, not by ms, since spinFor can overrun: 10 s of CPU in 5 s means
    // 2 cores.
    return (cpuSeconds() - before) / (double(t.elapsed()) / 1000.0);
}

// The engines of one call.
struct EngineMesh {
    testsupport::CallMeshRelay relay;
    // Owned by this struct as raw pointers and deleted in its destructor, while the relay their
    // hosts refer to still exists.
    std::map<qint64, CallService*> members;

    explicit EngineMesh(int n) {
        // Ids start at 1 because connect() makes member 1 the caller.
        for (qint64 id = 1; id <= n; ++id) {
            auto* s = new CallService(std::make_unique<testsupport::CallMeshRelayHost>(relay, id),
                                      std::make_unique<rtc::GstRtcBackend>(rtc::GstBackendOptions{true}));
            relay.add(id, s);
            members[id] = s;
        }
    }
    ~EngineMesh() {
        for (auto& [id, s] : members) {
            // Taken out of the relay before it is deleted, as the remaining engines go on using
            // the relay until their own turn.
            relay.forget(id);
            delete s;
        }
    }
    // True once each member has both audio and video from all the others: with 8 members each must
    // count 7 such peers. A peer with audio alone does not count.
    bool full() const {
        for (const auto& [id, s] : members) {
            int with = 0;
            for (const CallPeer* p : s->reads().peers())
                with += p->audioArrived && p->videoArrived;
            if (with != int(members.size()) - 1)
                return false;
        }
        return true;
    }
    // Rings everybody; the time from the answers to media on every pair, or -1.
    double connect() {
        members[1]->startCall(testsupport::CallMeshRelay::kChat);
        members[1]->media().setCameraEnabled(true);
        // Waits until the call has reached everybody else, so that the ringing stays out of the
        // measured time.
        if (!spinUntil([&] {
                for (const auto& [id, s] : members)
                    if (id != 1 && s->reads().phase() != CallPhase::incoming)
                        return false;
                return true;
            }))
            return -1;
        QElapsedTimer t;
        t.start();
        for (const auto& [id, s] : members) {
            if (id == 1)
                continue;
            // The camera goes on for each member, since full() waits for video from everyone.
            s->media().setCameraEnabled(true);
            s->accept();
        }
        if (!spinUntil([&] { return full(); }))
            return -1;
        return double(t.nsecsElapsed()) / 1e9;
    }
    void hangUp() {
        for (const auto& [id, s] : members)
            s->hangUp();
        // Gives the engines up to the default 30 s to become idle before control returns to the
        // benchmark.
        spinUntil([&] {
            for (const auto& [id, s] : members)
                if (s->reads().phase() != CallPhase::idle)
                    return false;
            return true;
        });
    }
};

void BM_EngineMesh(benchmark::State& state) {
    // The variables and the silent ringtone player are in place before the first engine is
    // created.
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
    const int n = int(state.range(0));
    auto mesh = std::make_unique<EngineMesh>(n);
    // Counted with the engines already built, so the per-pair figure holds only the threads that
    // the call adds.
    const int threadsBefore = threads();
    double cores = 0;
    int threadsDuring = 0;
    for (auto _ : state) {
        const double s = mesh->connect();
        if (s < 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("no media on every pair");
            break;
        }
        // Only the time from connect() is reported; the 5 s of CPU sampling and the hang-up stay
        // out of it.
        state.SetIterationTime(s);
        cores = coresOver(5000);
        threadsDuring = threads();
        mesh->hangUp();
    }
    // Every engine and its pipeline goes: a stalled teardown shows here.
    QElapsedTimer down;
    down.start();
    mesh.reset();
    state.counters["teardown_ms"] = double(down.elapsed());
    // The CPU figure covers the whole process, so it is shared out evenly over the members.
    state.counters["cores_per_member"] = cores / n;
    state.counters["threads"] = threadsDuring;
    // A mesh of n members has n(n - 1) / 2 pairs, 28 for 8.
    state.counters["threads_per_pair"] = double(threadsDuring - threadsBefore) / (n * (n - 1) / 2);
    CallRingtone::setPlayer(nullptr);
}

// The bare mesh: one backend per member, the lower id offering on every pair,
// candidates and descriptions handed over directly.
struct BareMember;
// One end of a connection and the observer of its own pc. `far` points to the other end without
// owning it, and the two flags are what the benchmark waits for.
struct BarePair : rtc::IPeerObserver {
    BareMember* owner = nullptr;
    BarePair* far = nullptr;
    std::unique_ptr<rtc::IPeerConnection> pc;
    bool audio = false, video = false;
    void onLocalCandidate(const rtc::IceCandidate& c) override {
        // `far` must be linked before negotiation starts: candidates that arrive without it are
        // dropped. Empty candidates are not passed on.
        if (!c.candidate.isEmpty() && far && far->pc)
            far->pc->addRemoteCandidate(c);
    }
    void onStateChanged(rtc::PeerState) override {}
    void onRemoteTrack(const QString&, rtc::MediaKind) override {}
    void onFirstMedia(rtc::MediaKind kind) override { (kind == rtc::MediaKind::Audio ? audio : video) = true; }
};
// The order of the fields matters: mic and cam are opened through the backend, so it is
// initialised first, and the pairs, declared last, are destroyed before it.
struct BareMember {
    std::unique_ptr<rtc::GstRtcBackend> backend = std::make_unique<rtc::GstRtcBackend>(rtc::GstBackendOptions{true});
    QString mic = backend->openLocalSource(rtc::MediaKind::Audio, {});
    QString cam = backend->openLocalSource(rtc::MediaKind::Video, {});
    std::vector<std::unique_ptr<BarePair>> pairs;
    BarePair* open() {
        auto p = std::make_unique<BarePair>();
        p->owner = this;
        p->pc = backend->createPeer(rtc::PeerConfig{{}, {QStringLiteral("127.0.0.1")}, 200}, p.get());
        // Both tracks are added before negotiate() asks for an offer, so that the offer covers
        // audio and video.
        p->pc->addTrack(rtc::MediaKind::Audio, mic);
        p->pc->addTrack(rtc::MediaKind::Video, cam);
        pairs.push_back(std::move(p));
        // The pair lives on the heap, so this pointer stays valid when the vector grows, until the
        // vector is cleared.
        return pairs.back().get();
    }
};

// Runs one offer/answer exchange as a chain of callbacks, each step starting when the one before
// reports back. The descriptions are captured by value because the callbacks may run after this
// function has returned. The statuses are not looked at: a failed step shows only as media that
// never arrives, which ends the caller's wait at its limit. Both ends must outlive the chain.
void negotiate(BarePair* a, BarePair* b) {
    a->pc->createOffer([a, b](rtc::Status, QString offer) {
        a->pc->setLocalDescription(rtc::SdpType::Offer, offer, [a, b, offer](rtc::Status) {
            b->pc->setRemoteDescription(rtc::SdpType::Offer, offer, [a, b](rtc::Status) {
                b->pc->createAnswer([a, b](rtc::Status, QString answer) {
                    b->pc->setLocalDescription(rtc::SdpType::Answer, answer, [a, answer](rtc::Status) {
                        a->pc->setRemoteDescription(rtc::SdpType::Answer, answer, [](rtc::Status) {});
                    });
                });
            });
        });
    });
}

void BM_BareWebrtcbinMesh(benchmark::State& state) {
    const int n = int(state.range(0));
    auto members = std::make_unique<std::vector<std::unique_ptr<BareMember>>>();
    for (int i = 0; i < n; ++i)
        members->push_back(std::make_unique<BareMember>());
    const int threadsBefore = threads();
    double cores = 0;
    int threadsDuring = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        // The clock starts before the connections are created, so their set-up counts along with
        // the negotiation.
        t.start();
        std::vector<std::pair<BarePair*, BarePair*>> all;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                BarePair* a = (*members)[i]->open();
                BarePair* b = (*members)[j]->open();
                // Linked both ways before negotiating, so that the first candidates already have
                // somewhere to go.
                a->far = b;
                b->far = a;
                all.emplace_back(a, b);
                negotiate(a, b);
            }
        const bool ok = spinUntil([&] {
            for (auto [a, b] : all)
                if (!(a->audio && a->video && b->audio && b->video))
                    return false;
            return true;
        });
        if (!ok) {
            state.SkipWithError("no media on every pair");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        cores = coresOver(5000);
        threadsDuring = threads();
        // Closes all of a member's connections before freeing the observers they report to.
        for (auto& m : *members) {
            for (auto& p : m->pairs)
                p->pc->close();
            m->pairs.clear();
        }
    }
    QElapsedTimer down;
    down.start();
    members.reset();
    state.counters["teardown_ms"] = double(down.elapsed());
    state.counters["cores_per_member"] = cores / n;
    state.counters["threads"] = threadsDuring;
    state.counters["threads_per_pair"] = double(threadsDuring - threadsBefore) / (n * (n - 1) / 2);
}

// Resident memory while a 4-member call runs for ZUNO_BENCH_SOAK_S seconds.
void BM_EngineMeshSoak(benchmark::State& state) {
    qputenv("ZUNO_CALLS_LOOPBACK", "1");
    qputenv("ZUNO_CALLS_TEST_MEDIA", "1");
    CallRingtone::setPlayer([](const QByteArray&) {});
    const int seconds = qEnvironmentVariableIntValue("ZUNO_BENCH_SOAK_S");
    auto mesh = std::make_unique<EngineMesh>(4);
    for (auto _ : state) {
        if (mesh->connect() < 0) {
            state.SkipWithError("no media on every pair");
            break;
        }
        spinFor(20000); // warm-up
        // Hands free heap memory back to the system, here and before the last reading, so that the
        // two compare memory in use rather than what the allocator keeps.
        malloc_trim(0);
        const double start = rssMb();
        for (int s = 20; s < seconds; s += 60) {
            spinFor(60000);
            std::printf("  soak %4d s: RSS %.1f MB, threads %d\n", s + 60, rssMb(), threads());
            std::fflush(stdout);
        }
        malloc_trim(0);
        const double end = rssMb();
        state.counters["rss_start_mb"] = start;
        state.counters["rss_end_mb"] = end;
        // The readings are in MB, so 1024 turns the growth into kB. The 20 s of warm-up are left
        // out of the time.
        state.counters["rss_growth_kb_per_min"] = (end - start) * 1024.0 / (double(seconds - 20) / 60.0);
        // Reports the requested length, not a measured one; the counters are the result of this
        // case.
        state.SetIterationTime(double(seconds));
        mesh->hangUp();
    }
    CallRingtone::setPlayer(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Without webrtcbin there is nothing to measure, and the exit code 0 keeps this from counting
    // as a failure.
    if (!rtc::GstRtcBackend::available()) {
        std::printf("webrtcbin is not installed\n");
        return 0;
    }
    // One iteration each, as a run includes 5 s of sampling on top of the joins.
    benchmark::RegisterBenchmark("BM_BareWebrtcbinMesh", BM_BareWebrtcbinMesh)
        ->Arg(8)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_EngineMesh", BM_EngineMesh)
        ->Arg(8)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // An unset variable reads as 0, so the case is normally absent. It needs more than 20 because
    // the first 20 s are warm-up and the growth is divided by the seconds beyond them.
    if (qEnvironmentVariableIntValue("ZUNO_BENCH_SOAK_S") > 20)
        benchmark::RegisterBenchmark("BM_EngineMeshSoak", BM_EngineMeshSoak)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // Must equal the full name the library builds from the registration above; changing its
    // argument, iterations or timing mode means changing this string too.
    benchsupport::RatioReporter reporter("BM_BareWebrtcbinMesh/8/iterations:1/manual_time",
                                         "Joins to media on every pair of an 8-member mesh (ratio to the bare mesh)",
                                         [](const std::string& name, double ms, double ratio) {
                                             std::printf("  %-60s %8.1f ms  x%.2f\n", name.c_str(), ms, ratio);
                                         });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
