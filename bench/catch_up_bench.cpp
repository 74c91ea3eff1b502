// Catch-up of 100,000 message updates from the loopback service into the read
// model and the encrypted local database, with no screens (CatchUp) and with the
// home shell, its chat list and the window title's counts listening as in the
// program (CatchUpWithScreens, offscreen), beside the database's own insert of the
// same rows committed as catch-up commits them (DatabaseBulkInsert), in one run.
#include "kit/navigator.h"
#include "screens/home/home_shell.h"
#include "store/local_db.h"
#include "session/session_private.h"

#include "../tests/session/sync_test_peer.h"
#include "../tests/support/tab_stand_ins.h"

#include "bench_memory.h"
#include "ratio_reporter.h"

#include <QApplication>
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

void catchUp(benchmark::State& state, bool withScreens) {
    auto& srv = server();
    qint64 messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Set up and torn down outside the timing, as the bulk insert's database is.
        auto rig = std::make_unique<synctest::SessionRig>(srv.me);
        rig->adoptSignedIn(srv.url, srv.signIn());
        std::unique_ptr<Screens> screens;
        if (withScreens)
            screens = std::make_unique<Screens>(*rig->session);
        state.ResumeTiming();
        testsupport::runTask(rig->session->_private().sync.run(rig->session->connection()), std::chrono::minutes(10));
        // What the screens were told is painted before the catch-up counts as done.
        testsupport::processQueuedEvents();
        state.PauseTiming();
        messages = 0;
        for (const auto& [chat, bySeq] : zuno::SyncTestPeer::model(*rig->session).messages)
            messages += qint64(bySeq.size());
        if (messages != kMessages)
            state.SkipWithError("not every message arrived");
        if (screens && screens->unread() != kMessages)
            state.SkipWithError("the window title did not count every message unread");
        screens.reset();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["updates"] = double(srv.lastUpdateId());
    benchsupport::reportMemory(state);
}

void CatchUp(benchmark::State& state) { catchUp(state, false); }
void CatchUpWithScreens(benchmark::State& state) { catchUp(state, true); }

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
        // The key the session rig's database has.
        auto db = testsupport::runTask(zuno::LocalDb::open(dir.filePath(QStringLiteral("bulk.db")), QStringLiteral("test-key")));
        state.ResumeTiming();
        // Pages as catch-up writes them: each with its cursor, held but every kPagesPerCommit-th and the last.
        int held = 0;
        for (size_t at = 0; at < rows.size(); at += kPageSize) {
            zuno::LocalDb::Page page(*db);
            db->upsertMessages(std::span(rows).subspan(at, std::min<size_t>(kPageSize, rows.size() - at)));
            db->saveCursor(qint64(at + kPageSize));
            const bool last = at + kPageSize >= rows.size();
            if (!last && ++held < kPagesPerCommit) {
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
    state.counters["messages/s"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

} // namespace

// Rates over wall time: the catch-up waits on sockets, which CPU time leaves out.
BENCHMARK(DatabaseBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CatchUp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(CatchUpWithScreens)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string suffix = "/iterations:2/real_time";
    double withoutScreens = 0;
    benchsupport::RatioReporter reporter(
        "DatabaseBulkInsert" + suffix, "each against the database's own insert, committed as catch-up commits:",
        [&](const std::string& name, double ms, double ratio) {
            std::printf("  %-50s %9.0f ms  x%.2f\n", name.c_str(), ms, ratio);
            if (name == "CatchUp" + suffix)
                withoutScreens = ms;
            else if (name == "CatchUpWithScreens" + suffix && withoutScreens > 0)
                std::printf("  %-50s x%.2f (allowed x1.5)\n", "  with screens against without", ms / withoutScreens);
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
