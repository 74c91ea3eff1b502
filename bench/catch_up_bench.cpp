// Catch-up of 100,000 message updates from the loopback service into the read
// model and the encrypted local database, beside the database's own bulk-insert
// rate for the same number of rows in pages of the same size, in the same run.
#include "store/local_db.h"
#include "session/session_private.h"

#include "../tests/session/sync_test_peer.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

namespace v1 = zuno::v1;
constexpr int kMessages = 100'000;
constexpr int kPageSize = 500;
constexpr int kChats = 100;

// The service answers from its own thread, as a real server would from its own
// machine: the figure is the client's, not the client's plus the server's.
struct Server {
    QThread thread;
    QObject host; // lives in the service's thread
    testsupport::LoopbackService* service = nullptr;
    qint64 me = 0;
    QUrl url;
    QString accessToken;

    Server() {
        thread.start();
        host.moveToThread(&thread);
        onServiceThread([this] {
            service = new testsupport::LoopbackService;
            service->setSyncPageSize(kPageSize);
            me = service->addAccount({"anna", "anna@example.com", "Str0ng!password", "Anna"});
            const qint64 bob = service->addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
            std::vector<qint64> chats;
            for (int c = 0; c < kChats; ++c)
                chats.push_back(service->addChat(v1::CHAT_TYPE_GROUP, {bob, me}, QStringLiteral("Group %1").arg(c)));
            for (int i = 0; i < kMessages; ++i)
                service->postMessage(chats[size_t(i % kChats)], bob,
                                     QStringLiteral("Сообщение %1: lorem ipsum dolor sit amet, consectetur.").arg(i));
            url = service->wsUrl();
        });
    }
    void onServiceThread(const std::function<void()>& fn) {
        QMetaObject::invokeMethod(&host, fn, Qt::BlockingQueuedConnection);
    }
    QString signIn() {
        QString token;
        onServiceThread([&] { token = service->signIn(me).accessToken; });
        return token;
    }
    qint64 lastUpdateId() {
        qint64 id = 0;
        onServiceThread([&] { id = service->lastUpdateId(me); });
        return id;
    }
};

// Never destroyed: its thread would outlive the application object otherwise.
Server& server() {
    static auto* s = new Server;
    return *s;
}

void CatchUp(benchmark::State& state) {
    auto& srv = server();
    qint64 messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Set up and torn down outside the timing, as the bulk insert's database is.
        auto rig = std::make_unique<synctest::SessionRig>(srv.me);
        rig->adoptSignedIn(srv.url, srv.signIn());
        state.ResumeTiming();
        testsupport::runTask(rig->session->_private().sync.run(rig->session->connection()), std::chrono::minutes(10));
        state.PauseTiming();
        messages = 0;
        for (const auto& [chat, bySeq] : zuno::SyncTestPeer::model(*rig->session).messages)
            messages += qint64(bySeq.size());
        if (messages != kMessages)
            state.SkipWithError("not every message arrived");
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["updates"] = double(srv.lastUpdateId());
    benchsupport::reportMemory(state);
}

void DatabaseBulkInsert(benchmark::State& state) {
    std::vector<v1::Message> rows;
    rows.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        v1::Message m;
        m.set_chat_id(5001 + i % kChats);
        m.set_seq(1 + i / kChats);
        m.set_sender_id(2);
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        m.set_text(QStringLiteral("Сообщение %1: lorem ipsum dolor sit amet, consectetur.").arg(i).toStdString());
        m.mutable_created_at()->set_seconds(1'767'268'800 + i);
        rows.push_back(std::move(m));
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = testsupport::runTask(zuno::LocalDb::open(dir.filePath(QStringLiteral("bulk.db")), QStringLiteral("test-key")));
        state.ResumeTiming();
        for (size_t at = 0; at < rows.size(); at += kPageSize)
            db->upsertMessages(std::span(rows).subspan(at, std::min<size_t>(kPageSize, rows.size() - at)));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

} // namespace

// Rates over wall time: the catch-up waits on sockets, which CPU time leaves out.
BENCHMARK(DatabaseBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CatchUp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
