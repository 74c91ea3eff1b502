// Opening a chat of a large account (1,000 chats of 100 messages, the development
// server's large world) to the conversation page's first painted frame with the
// chat's stored page, through the program's own start (ForegroundRun, the root
// view, offscreen at 1280 × 720) and its chat route (ZunoApp::openChat, as a click
// in the chat list opens it):
//  - FirstSession: in the session that signed in, caught the account up and wrote
//    its database, once all of it is in;
//  - RestartClick: after a restart (a new process over the same home, database and
//    secret file, cold inside the process, the OS page cache warm), the chat on top
//    of the list clicked as soon as the list has painted, as a user reopens the chat
//    they were in, while the start still loads the stored history;
//  - Restart: the same process's other opens, once the start has settled;
//  - RawQuery: beside them, the raw read of each chat's newest 100 rows on a fresh
//    connection opened as LocalDb opens its file.
// The loopback service of a round lives in this process, so both sessions of the
// round talk to the same server. A round is one of each, in order; its figure is
// the median of its opens. Goal: within a frame or two (33 ms), and a restart no
// slower than the first session.
#include "core/preferences.h"
#include "devserver/loopback_large_seed.h"
#include "devserver/loopback_service.h"
#include "kit/animations.h"
#include "kit/navigator.h"
#include "protocol/connection.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "models/message_feed_model.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "shell/app_lifecycle.h"
#include "shell/background_bridge.h"
#include "shell/entry_point.h"
#include "shell/zuno_app.h"
#include "store/local_db_opener_io.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"
#include "store/store_scope.h"

#include "support/file_secure_store.h"
#include "world_stores.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

namespace v1 = zuno::v1;
using namespace std::chrono_literals;

constexpr int kChats = 1'000;
constexpr int kMessagesPerChat = 100;
constexpr int kRounds = 3;
// The chats opened, by their place in the chat list: near its top, as a user clicks.
constexpr int kOpened[] = {0, 1, 2, 25, 26, 27, 60, 61, 120};
constexpr double kFrameBudgetMs = 33;

// ---- the world both processes share ----------------------------------------------

void enterWorld(const QString& dir) {
    qputenv("HOME", QFile::encodeName(dir));
    QStandardPaths::setTestModeEnabled(true);
}

using bench::WorldStores;

// The service answers from its own thread, as a server would from its machine.
struct Server {
    QThread thread;
    QObject host;
    testsupport::LoopbackService* service = nullptr;
    QUrl url;

    Server() {
        thread.start();
        host.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &host,
            [this] {
                service = new testsupport::LoopbackService;
                service->seedLarge({.chats = kChats, .messages = kMessagesPerChat});
                url = service->wsUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Server() {
        QMetaObject::invokeMethod(&host, [this] { delete service; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

std::vector<qint64> openedChats(const zuno::ZunoSession& session) {
    const auto rows = session.chatsList();
    std::vector<qint64> out;
    for (int place : kOpened)
        if (place < int(rows.size()))
            out.push_back(rows[size_t(place)].chatId);
    return out;
}

bool allHistoryIn(const zuno::ZunoSession& session, const std::vector<qint64>& chats) {
    return std::all_of(chats.begin(), chats.end(), [&](qint64 chat) {
        return session.messagesOf(chat).size() >= size_t(kMessagesPerChat);
    });
}

// ---- one open --------------------------------------------------------------------

class RootHost final : public zuno::AppHost {
public:
    void showRootView(QWidget* view) override {
        root = view;
        view->resize(1280, 720);
        if (auto* app = qobject_cast<zuno::ZunoApp*>(view))
            QObject::connect(app, &zuno::ZunoApp::homePainted, app, [this] { homePainted = true; });
        view->show();
    }
    QPointer<QWidget> root; // the run deletes it on shutdown
    bool homePainted = false;
};

// Notes the first paint of a conversation feed that holds the chat's stored
// page (every message of it), wherever the feed is.
class PaintWatch final : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    bool painted() const { return _painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_painted)
            if (auto* view = qobject_cast<zuno::FeedView*>(watched->parent()); view && view->viewport() == watched)
                for (QObject* up = view; up; up = up->parent())
                    if (auto* feed = qobject_cast<zuno::MessageFeed*>(up)) {
                        _painted = feed->model().entries().size() >= size_t(kMessagesPerChat);
                        break;
                    }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _painted = false;
};

// Milliseconds from the route's open, as a click in the chat list makes it, to
// the end of the conversation page's first painted frame with messages; then
// back to the chat list.
std::optional<double> openToFirstFrame(zuno::ZunoApp& app, qint64 chatId) {
    PaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    app.openChat(chatId);
    while (!watch.painted() && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    app.navigator().pop();
    testsupport::processQueuedEvents();
    if (!watch.painted())
        return std::nullopt;
    return ms;
}

void printOpens(const char* side, zuno::ZunoApp& app, const std::vector<qint64>& chats) {
    for (qint64 chat : chats) {
        const auto ms = openToFirstFrame(app, chat);
        std::printf("%s %lld %.3f\n", side, static_cast<long long>(chat), ms ? *ms : -1.0);
        std::fflush(stdout);
    }
}

// ---- the two processes ------------------------------------------------------------

// The program's start over the process-wide stores, driven by the caller's loop.
class Run {
public:
    Run() : _run(std::make_unique<zuno::ForegroundRun>(_host)) {
        zuno::BackgroundBridge::resetForTests();
        zuno::AppLifecycle::I().reset();
        _started(*_run, _outcome);
    }
    ~Run() {
        testsupport::runTask(_run->shutdown(), 120s);
        testsupport::processQueuedEvents();
        delete _host.root.data();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The home (the chat list) painted with every chat's row, as a restart shows it first.
    bool listed() {
        return testsupport::waitUntil(
            [&] {
                return _host.homePainted && _run->session() && _run->session()->chatsList().size() == size_t(kChats);
            },
            120s);
    }
    // Started, the home painted, the stored history in and the session online
    // with nothing in flight, as the program is a while after its start.
    bool settle(const std::function<bool(zuno::ZunoSession&)>& more) {
        return testsupport::waitUntil(
            [&] {
                zuno::ZunoSession* session = _run->session();
                const zuno::ZunoConnection* connection = session ? session->connection() : nullptr;
                return _outcome->has_value() && session && _host.homePainted &&
                       session->state() == zuno::SessionState::online && !session->storedHistoryPending() &&
                       connection && connection->requestsInFlight() == 0 && more(*session);
            },
            600s);
    }
    bool started() const { return _outcome->has_value() && _run->session() && _run->rootView(); }
    zuno::ZunoSession& session() { return *_run->session(); }
    zuno::ZunoApp& app() { return *_run->rootView(); }
    std::optional<QString> failure() const { return *_outcome && !(*_outcome)->isEmpty() ? *_outcome : std::nullopt; }

private:
    static QCoro::Task<> _started(zuno::ForegroundRun& run, std::shared_ptr<std::optional<QString>> outcome) {
        try {
            co_await run.start();
            *outcome = QString();
        } catch (const std::exception& e) {
            *outcome = QString::fromUtf8(e.what());
        }
    }

    RootHost _host;
    std::shared_ptr<std::optional<QString>> _outcome = std::make_shared<std::optional<QString>>();
    std::unique_ptr<zuno::ForegroundRun> _run;
};

// Starts with no sign-in, signs in to the round's large world, catches it all up
// (into the model and the database), then opens the chats in this same session.
int firstSession(const QString& url) {
    Run run;
    if (!testsupport::waitUntil([&] { return run.started(); }, 120s) || run.failure()) {
        std::fprintf(stderr, "first: the program did not start\n");
        return 4;
    }
    testsupport::runTask(
        run.session().authenticate(testsupport::kLargeOwnerEmail, testsupport::kLargeOwnerPassword, url), 60s);
    std::vector<qint64> chats;
    const bool caughtUp = run.settle([&](zuno::ZunoSession& session) {
        if (session.chatsList().size() != size_t(kChats))
            return false;
        chats = openedChats(session);
        return allHistoryIn(session, chats);
    });
    if (!caughtUp) {
        std::fprintf(stderr, "first: the catch-up never brought every chat and the opened ones' history\n");
        return 5;
    }
    testsupport::finishWorkerJobs(120s);
    printOpens("first", run.app(), chats);
    return 0;
}

// The raw read of one chat's newest rows on a fresh connection, as LocalDb opens it.
std::optional<double> rawRead(const QString& path, const QString& key, qint64 chatId) {
    QElapsedTimer clock;
    clock.start();
    zuno::DbHandle db = zuno::openPlatformDatabaseBlocking(path, key, std::nullopt);
    zuno::Statement rows(db.get(),
                         "SELECT chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, edited, "
                         "deleted, attachment, post_meta, entities, keyboard FROM messages WHERE chat_id = ? "
                         "ORDER BY seq DESC LIMIT 100");
    rows.bind(1, chatId);
    qint64 count = 0, bytes = 0;
    while (rows.step()) {
        ++count;
        for (int c = 0; c < 14; ++c)
            bytes += qint64(rows.text(c).size());
    }
    benchmark::DoNotOptimize(bytes);
    if (count != kMessagesPerChat)
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e6;
}

// Starts over the home the first session left, as the program starts (the chat
// list first, then the stored history, then online). The chat on top of the
// list is clicked as soon as the list has painted, as a user reopens the chat
// they were in; once the start has settled, the rows of the chats are read raw
// and the others opened.
int restart(WorldStores& stores) {
    Run run;
    if (!run.listed()) {
        std::fprintf(stderr, "restart: the chat list never painted\n");
        return 4;
    }
    const std::vector<qint64> chats = openedChats(run.session());
    printOpens("click", run.app(), {chats.front()});
    const bool settled = run.settle([&](zuno::ZunoSession& session) { return allHistoryIn(session, chats); });
    if (!settled) {
        std::fprintf(stderr, "restart: the start never settled with the stored history\n");
        return 5;
    }
    testsupport::finishWorkerJobs(120s);

    const auto saved = testsupport::runTask(zuno::PrefsZunoStore(stores.vault).loadAuth());
    const auto scope = zuno::StoreScope::of(saved->accountId, saved->loginServer);
    const QString path = testsupport::runTask(zuno::localDbFileName(scope));
    const auto key = testsupport::runTask(stores.vault.dbKeyFor(scope));
    for (qint64 chat : chats) {
        const auto ms = key ? rawRead(path, *key, chat) : std::nullopt;
        std::printf("raw %lld %.3f\n", static_cast<long long>(chat), ms ? *ms : -1.0);
    }
    printOpens("restart", run.app(), std::vector<qint64>(chats.begin() + 1, chats.end()));
    return 0;
}

// ---- the measuring process ----------------------------------------------------------

QString g_root;
std::unique_ptr<Server> g_server; // the round's, for both of its sessions
std::map<std::string, std::vector<double>> g_medians; // per side, one per round
int g_round = 0;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs this program as `mode` over the round's home; its lines by side.
std::optional<std::map<std::string, std::vector<double>>> runChild(const char* mode, const QString& home) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), home, g_server->url.toString()});
    if (!child.waitForFinished(20 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    std::map<std::string, std::vector<double>> out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && (parts[0] == "first" || parts[0] == "click" || parts[0] == "restart" ||
                                  parts[0] == "raw"))
            out[parts[0].toStdString()].push_back(parts[2].toDouble());
    }
    return out;
}

// One round's side: its median over `expected` opens as the iteration's time.
void report(benchmark::State& state, const std::vector<double>& opens, size_t expected) {
    if (opens.size() != expected || *std::min_element(opens.begin(), opens.end()) < 0) {
        state.SkipWithError("not every chat opened");
        return;
    }
    const double ms = median(opens);
    state.SetIterationTime(ms / 1e3);
    state.counters["slowest_ms"] = *std::max_element(opens.begin(), opens.end());
}

std::map<std::string, std::vector<double>> g_restartLines; // the latest restart's, for RawQuery

QString roundHome() { return g_root + QStringLiteral("/round%1").arg(g_round); }

void FirstSession(benchmark::State& state) {
    for (auto _ : state) {
        ++g_round;
        QDir().mkpath(roundHome());
        g_server.reset();
        g_server = std::make_unique<Server>();
        const auto lines = runChild("--first", roundHome());
        if (!lines) {
            state.SkipWithError("the first session failed");
            return;
        }
        const auto opens = lines->count("first") ? lines->at("first") : std::vector<double>{};
        report(state, opens, std::size(kOpened));
        g_medians["FirstSession"].push_back(median(opens));
    }
}

// The restarted process: its click as soon as the list painted; the other opens are Restart's.
void RestartClick(benchmark::State& state) {
    for (auto _ : state) {
        const auto lines = runChild("--restart", roundHome());
        if (!lines) {
            state.SkipWithError("the restarted session failed");
            return;
        }
        g_restartLines = *lines;
        const auto clicks = lines->count("click") ? lines->at("click") : std::vector<double>{};
        report(state, clicks, 1);
        g_medians["RestartClick"].push_back(median(clicks));
    }
}

void Restart(benchmark::State& state) {
    for (auto _ : state) {
        const auto opens = g_restartLines.count("restart") ? g_restartLines.at("restart") : std::vector<double>{};
        report(state, opens, std::size(kOpened) - 1);
        g_medians["Restart"].push_back(median(opens));
    }
}

void RawQuery(benchmark::State& state) {
    for (auto _ : state) {
        const auto reads = g_restartLines.count("raw") ? g_restartLines.at("raw") : std::vector<double>{};
        report(state, reads, std::size(kOpened));
        g_medians["RawQuery"].push_back(median(reads));
    }
}

int childMain(int argc, char** argv) {
    const QString dir = QFile::decodeName(argv[2]);
    enterWorld(dir);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("chat-reopen"));
    kit::AnimationPolicy::setSource([] { return false; });
    WorldStores stores(dir);
    try {
        return qstrcmp(argv[1], "--first") == 0 ? firstSession(QString::fromUtf8(argv[3])) : restart(stores);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 3;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && (qstrcmp(argv[1], "--first") == 0 || qstrcmp(argv[1], "--restart") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    g_root = root.path();
    // A round: the first session writes its world, the restart reads it, the raw read is the restart's.
    for (int round = 1; round <= kRounds; ++round)
        for (const auto& [name, body] : {std::pair{"FirstSession", &FirstSession}, std::pair{"RestartClick", &RestartClick},
                                         std::pair{"Restart", &Restart}, std::pair{"RawQuery", &RawQuery}})
            benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server.reset();

    const double first = median(g_medians["FirstSession"]);
    const double click = median(g_medians["RestartClick"]);
    const double again = median(g_medians["Restart"]);
    const double raw = median(g_medians["RawQuery"]);
    std::printf("median of %d rounds: first session %.1f ms (each round the median of %zu opens); after a restart, "
                "the click as the list painted %.1f ms (x%.2f of the first session), the other opens once settled "
                "%.1f ms (x%.2f); raw read of the rows on a fresh connection %.2f ms\n",
                kRounds, first, std::size(kOpened), click, first > 0 ? click / first : 0.0, again,
                first > 0 ? again / first : 0.0, raw);
    for (const auto& [name, ms] : {std::pair{"the click after a restart", click}, std::pair{"a settled open", again}})
        std::printf("%s: %s the %.0f ms budget, %s than in the first session\n", name,
                    ms <= kFrameBudgetMs ? "within" : "over", kFrameBudgetMs, ms <= first * 1.1 ? "no slower" : "slower");
    return 0;
}
