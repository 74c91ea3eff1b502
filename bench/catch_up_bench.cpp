// Catch-up of a large account's first sign-in, in the shapes real accounts have
// (1,000 chats of 100 messages, 10,000 chats of 10, as the development server's
// large world holds them and pages them), from the loopback service into the
// read model and the encrypted local database: with no screens (CatchUp) and with
// the home shell, its chat list and the window title's counts listening as in the
// program (CatchUpWithScreens, offscreen), beside the database's own insert of the
// same rows (chats, peers, messages) committed as catch-up commits them
// (DatabaseBulkInsert), in one run.
#include "kit/navigator.h"
#include "screens/home/home_shell.h"
#include "devserver/loopback_large_seed.h"
#include "store/local_db.h"
#include "session/session_private.h"

#include "../tests/session/sync_test_peer.h"
#include "../tests/support/tab_stand_ins.h"

#include "bench_memory.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <benchmark/benchmark.h>

namespace {

namespace v1 = zuno::v1;
// As the development server pages a catch-up.
constexpr int kPageSize = 100;
// As CatchUp holds its pages (CatchUp::kPagesPerCommit): one commit per this many.
constexpr int kPagesPerCommit = 8;

// The service answers from its own thread, as a real server would from its own
// machine: the figure is the client's, not the client's plus the server's.
struct Server {
    QThread thread;
    QObject host; // lives in the service's thread
    testsupport::LoopbackService* service = nullptr;
    qint64 me = 0;
    QUrl url;
    // The account's update log, as the catch-up pages it; its messages, and how many others wrote.
    std::vector<v1::Update> log;
    qint64 messageCount = 0;
    qint64 fromOthers = 0;

    Server(int chats, int messages) {
        thread.start();
        host.moveToThread(&thread);
        onServiceThread([this, chats, messages] {
            service = new testsupport::LoopbackService;
            service->setSyncPageSize(kPageSize);
            service->seedLarge({.chats = chats, .messages = messages});
            const auto& accounts = service->lastingSource().accounts;
            for (qint64 id = 1; me == 0; ++id)
                if (const auto* account = accounts.find(id);
                    account && account->account.username() == testsupport::kLargeOwnerUsername.toStdString())
                    me = id;
            for (const auto& update : service->updates(me)) {
                log.push_back(update);
                if (update.kind() == v1::UPDATE_KIND_MESSAGE_NEW) {
                    ++messageCount;
                    fromOthers += update.message().sender_id() != me;
                }
            }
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

// One world per shape, made when first asked for. Never destroyed: its thread
// would outlive the application object otherwise.
Server& server(const benchmark::State& state) {
    static std::map<std::pair<int, int>, Server*> worlds;
    const std::pair shape{int(state.range(0)), int(state.range(1))};
    auto& world = worlds[shape];
    if (!world)
        world = new Server(shape.first, shape.second);
    return *world;
}

// What the program has listening to a session's change notifications.
class Screens {
public:
    explicit Screens(zuno::ZunoSession& session) {
        _nav.setRoot(new zuno::HomeShell(session, testsupport::standInTabs()));
        _nav.resize(1280, 720);
        _nav.show();
        // The window title and the tray badge, as the foreground run counts them.
        QObject::connect(&session, &zuno::ZunoSession::changed, &_nav, [&session, this] {
            _unread = session.unreadOutsideMuted();
            if (const auto open = session.openChatId())
                benchmark::DoNotOptimize(session.chatTitle(*open));
        });
        testsupport::processQueuedEvents();
    }
    int unread() const { return _unread; }

private:
    kit::Navigator _nav;
    int _unread = 0;
};

QCoro::Task<> catchUpAsTheProgramDoes(zuno::ZunoSession& session) {
    // Through the session's own catch-up, so the read marks wait for its end as in the program.
    auto catchingUp = session._private().catchUp(session.connection());
    co_await std::move(catchingUp);
}

void catchUp(benchmark::State& state, bool withScreens) {
    auto& srv = server(state);
    const qint64 expected = srv.messageCount;
    // The service's first walk through a fresh world's log touches its memory for
    // the first time: whichever case came first paid for it. Once, untimed.
    static std::set<const Server*> warm;
    if (warm.insert(&srv).second) {
        synctest::SessionRig rig(srv.me);
        rig.adoptSignedIn(srv.url, srv.signIn());
        testsupport::runTask(catchUpAsTheProgramDoes(*rig.session), std::chrono::minutes(10));
        testsupport::processQueuedEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Set up and torn down outside the timing, as the bulk insert's database is.
        auto rig = std::make_unique<synctest::SessionRig>(srv.me);
        rig->adoptSignedIn(srv.url, srv.signIn());
        std::unique_ptr<Screens> screens;
        if (withScreens)
            screens = std::make_unique<Screens>(*rig->session);
        state.ResumeTiming();
        testsupport::runTask(catchUpAsTheProgramDoes(*rig->session), std::chrono::minutes(10));
        // What the screens were told is painted before the catch-up counts as done.
        testsupport::processQueuedEvents();
        state.PauseTiming();
        qint64 messages = 0;
        for (const auto& [chat, bySeq] : zuno::SyncTestPeer::model(*rig->session).messages)
            messages += qint64(bySeq.size());
        if (messages != expected)
            state.SkipWithError("not every message arrived");
        if (screens && screens->unread() != srv.fromOthers)
            state.SkipWithError("the window title did not count every message of others unread");
        screens.reset();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(double(expected), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["updates"] = double(srv.lastUpdateId());
    benchsupport::reportMemory(state);
}

void CatchUp(benchmark::State& state) { catchUp(state, false); }
void CatchUpWithScreens(benchmark::State& state) { catchUp(state, true); }

void DatabaseBulkInsert(benchmark::State& state) {
    const std::vector<v1::Update>& log = server(state).log;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // The key the session rig's database has.
        auto db = testsupport::runTask(zuno::LocalDb::open(dir.filePath(QStringLiteral("bulk.db")), QStringLiteral("test-key")));
        state.ResumeTiming();
        // The rows catch-up stores, page by page of the log (a new chat's row and
        // peer, the messages): each page with its cursor, held but every
        // kPagesPerCommit-th and the last.
        int held = 0;
        std::vector<v1::Message> rows;
        for (size_t at = 0; at < log.size(); at += kPageSize) {
            const size_t end = std::min<size_t>(at + kPageSize, log.size());
            zuno::LocalDb::Page page(*db);
            rows.clear();
            for (size_t i = at; i < end; ++i) {
                const v1::Update& update = log[i];
                if (update.has_chat())
                    db->upsertChat(update.chat());
                if (update.has_counterparty())
                    db->upsertPeer(update.chat_id(), update.counterparty());
                if (update.kind() == v1::UPDATE_KIND_MESSAGE_NEW)
                    rows.push_back(update.message());
            }
            db->upsertMessages(rows);
            db->saveCursor(log[end - 1].update_id());
            if (end < log.size() && ++held < kPagesPerCommit) {
                page.hold();
            } else {
                page.commit();
                held = 0;
            }
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(double(server(state).messageCount), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

// The console's report, then per shape each case against the bulk insert and,
// the goal beside it, the screens against none.
class RatioTable : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Repeated, the median stands for the case; the other aggregates are no times.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            _ms[run.run_name.args][run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [shape, byCase] : _ms) {
            std::printf("\n%s (chats/messages each), against the database's own insert committed as catch-up commits:\n",
                        shape.c_str());
            const auto time = [&](const char* name) {
                const auto it = byCase.find(name);
                return it == byCase.end() ? 0.0 : it->second;
            };
            const double bulk = time("DatabaseBulkInsert"), plain = time("CatchUp"), screens = time("CatchUpWithScreens");
            for (const auto& [name, ms] : byCase)
                std::printf("  %-30s %9.0f ms  x%.2f\n", name.c_str(), ms, bulk > 0 ? ms / bulk : 0.0);
            if (bulk > 0 && plain > 0)
                std::printf("  %-30s x%.2f (allowed x1.5)\n", "CatchUp against the insert", plain / bulk);
            if (plain > 0 && screens > 0)
                std::printf("  %-30s x%.2f (allowed x1.5)\n", "with screens against without", screens / plain);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> _ms; // shape, case: ms
};

// chats, messages each
void shapes(benchmark::internal::Benchmark* b) { b->Args({1000, 100})->Args({10'000, 10}); }

} // namespace

// Rates over wall time: the catch-up waits on sockets, which CPU time leaves out.
BENCHMARK(DatabaseBulkInsert)->Apply(shapes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CatchUp)->Apply(shapes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CatchUpWithScreens)->Apply(shapes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Per shape: catch-up against the bulk insert, and with screens against without.
    RatioTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
