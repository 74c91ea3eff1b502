// Request round trips through ZunoConnection::_call against the loopback
// server, beside a raw QWebSocket echo on the same server: the gap is what the
// connection itself costs (numbering, pending map, completion, traffic count).
//
// The two take turns inside one loop, so both see the same machine at the same
// moment (clock frequency, the neighbours' load, the core the loop runs on),
// and the raw socket goes out as the connection's does (no Nagle delay, flushed
// at once). Measured one after the other, two seconds each, the ratio moved
// between processes with whatever else the machine did in each stretch.
#include "protocol/connection.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>

#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using testsupport::LoopbackServer;
namespace v1 = zuno::v1;

LoopbackServer* g_server = nullptr;

double medianUs(std::vector<qint64> nanos) {
    if (nanos.empty())
        return 0;
    std::nth_element(nanos.begin(), nanos.begin() + nanos.size() / 2, nanos.end());
    return double(nanos[nanos.size() / 2]) / 1000.0;
}

double meanUs(const std::vector<qint64>& nanos) {
    return nanos.empty()
               ? 0
               : double(std::accumulate(nanos.begin(), nanos.end(), qint64(0))) / double(nanos.size()) / 1000.0;
}

// A raw WebSocket to the server's echo, sent as the connection sends.
class RawEcho {
public:
    RawEcho() {
        QObject::connect(&_socket, &QWebSocket::connected, [this] {
            if (auto* tcp = _socket.findChild<QAbstractSocket*>())
                tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            _ready = true;
        });
        QObject::connect(&_socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray&) { _echoed = true; });
        _socket.open(g_server->echoUrl());
        testsupport::waitUntil([&] { return _ready; });
    }
    ~RawEcho() { _socket.close(); }
    bool ready() const { return _ready; }

    void roundTrip(const QByteArray& frame) {
        _echoed = false;
        _socket.sendBinaryMessage(frame);
        _socket.flush();
        while (!_echoed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

private:
    QWebSocket _socket;
    bool _ready = false;
    bool _echoed = false;
};

void BM_CallBesideRawEcho(benchmark::State& state) {
    zuno::ZunoConnection conn(g_server->wsUrl());
    testsupport::runTask(conn.connect());
    RawEcho raw;
    if (!raw.ready()) {
        state.SkipWithError("the echo socket never opened");
        return;
    }
    v1::Envelope request;
    request.mutable_heartbeat();
    v1::Envelope echoed = request;
    echoed.set_request_id(2);
    const QByteArray frame = QByteArray::fromStdString(echoed.SerializeAsString());

    std::vector<qint64> calls, echoes;
    calls.reserve(1 << 16);
    echoes.reserve(1 << 16);
    QElapsedTimer timer;
    bool callFirst = true;
    const auto call = [&] {
        timer.start();
        benchmark::DoNotOptimize(testsupport::runTask(conn._call(request)));
        calls.push_back(timer.nsecsElapsed());
    };
    const auto echo = [&] {
        timer.start();
        raw.roundTrip(frame);
        echoes.push_back(timer.nsecsElapsed());
    };
    for (auto _ : state) {
        // Either may gain from following the other (warm caches): they swap places.
        if (callFirst) {
            call();
            echo();
        } else {
            echo();
            call();
        }
        callFirst = !callFirst;
    }
    const double callUs = medianUs(calls);
    const double echoUs = medianUs(echoes);
    state.counters["call_median_us"] = callUs;
    state.counters["echo_median_us"] = echoUs;
    state.counters["ratio"] = echoUs > 0 ? callUs / echoUs : 0;
    // Means, for comparison: a few trips of milliseconds (the loop preempted on a
    // busy machine) move them far more than the medians.
    state.counters["call_mean_us"] = meanUs(calls);
    state.counters["echo_mean_us"] = meanUs(echoes);
    state.SetItemsProcessed(state.iterations());
    benchsupport::reportMemory(state);
    testsupport::runTask(conn.close());
}

BENCHMARK(BM_CallBesideRawEcho)->MinTime(4.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LoopbackServer server;
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
