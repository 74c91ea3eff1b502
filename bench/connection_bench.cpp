// Request round trips through ZunoConnection::_call against the loopback
// server, beside a raw QWebSocket echo on the same server: the gap is what the
// connection itself costs (numbering, pending map, completion, traffic count).
#include "protocol/connection.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>

#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using testsupport::LoopbackServer;
namespace v1 = zuno::v1;

LoopbackServer* g_server = nullptr;

void reportLatency(benchmark::State& state, std::vector<qint64>& nanos) {
    if (nanos.empty())
        return;
    std::nth_element(nanos.begin(), nanos.begin() + nanos.size() / 2, nanos.end());
    state.counters["median_us"] = double(nanos[nanos.size() / 2]) / 1000.0;
    state.SetItemsProcessed(state.iterations());
    benchsupport::reportMemory(state);
}

void BM_CallRoundTrip(benchmark::State& state) {
    zuno::ZunoConnection conn(g_server->wsUrl());
    testsupport::runTask(conn.connect());
    v1::Envelope request;
    request.mutable_heartbeat();
    std::vector<qint64> nanos;
    nanos.reserve(1 << 16);
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(testsupport::runTask(conn._call(request)));
        nanos.push_back(timer.nsecsElapsed());
    }
    reportLatency(state, nanos);
    testsupport::runTask(conn.close());
}

void BM_RawWebSocketEcho(benchmark::State& state) {
    QWebSocket socket;
    bool ready = false;
    QObject::connect(&socket, &QWebSocket::connected, [&] { ready = true; });
    socket.open(g_server->echoUrl());
    testsupport::waitUntil([&] { return ready; });

    v1::Envelope request;
    request.mutable_heartbeat();
    request.set_request_id(2);
    const QByteArray frame = QByteArray::fromStdString(request.SerializeAsString());
    bool echoed = false;
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { echoed = true; });
    std::vector<qint64> nanos;
    nanos.reserve(1 << 16);
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        echoed = false;
        socket.sendBinaryMessage(frame);
        while (!echoed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        nanos.push_back(timer.nsecsElapsed());
    }
    reportLatency(state, nanos);
    socket.close();
}

BENCHMARK(BM_CallRoundTrip)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RawWebSocketEcho)->MinTime(2.0)->UseRealTime();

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
