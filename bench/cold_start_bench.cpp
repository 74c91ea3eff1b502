// Cold start to the first painted frame of the signed-in root view over a local
// database of 1,000 chats and 100,000 messages, beside the database's own open and
// load of the same file in the same run. The start may add at most 20 % on top.
//
// The world is built by this program re-run as a child (--build-world DIR), so the
// measuring process's peak memory is the start's alone: a sign-in against an
// in-process loopback service, the rows written through the session's database,
// then the service goes away. The measuring process starts offline over the same
// HOME (QStandardPaths test mode), preferences file and secret file.
//
// Beside them, the whole process: the real client program started offscreen over
// a signed-in home of its own holding the same world (built the same way, through
// the client's own preferences and a private keyring), timed from exec to the
// line it prints once its chat list has painted with rows (ZUNO_MARK_FIRST_PAINT);
// and, as its baseline, a program that only opens that database, reads what the
// first painted list shows (the chat rows, each one's newest message, read states,
// peers and unread counts; the history loads after the first frame) and exits
// (bench/programs/load_database.cpp --chat-rows). Both are wall times, in one run.
//
// The in-process start also reports the longest time the event loop did not come
// round after the first frame, until the stored history has loaded (and over the
// whole start): a 1 ms heartbeat's widest gap. No frame may wait over 50 ms.
#include "core/preferences.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "shell/app_lifecycle.h"
#include "shell/background_bridge.h"
#include "shell/entry_point.h"
#include "shell/zuno_app.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/file_secure_store.h"
#include "world_stores.h"
#include "support/run_task.h"
#include "support/test_programs.h"

#include "bench_memory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

// Where bench_load_database was built (a generated source).
QString loadDatabaseProgram();

namespace {

namespace v1 = zuno::v1;
using namespace std::chrono_literals;

constexpr int kChats = 1'000;
constexpr int kMessagesPerChat = 100;
constexpr int kMessages = kChats * kMessagesPerChat;
constexpr qint64 kFirstChatId = 5001;
constexpr int kWriteChunk = 500;
constexpr double kAllowedRatio = 1.2;
constexpr double kAllowedProcessRatio = 1.5;
constexpr int kProcessWaitMs = 120'000;
constexpr int kRounds = 5;
constexpr double kAllowedStallMs = 50;
const QString kEmail = QStringLiteral("bob@example.com");
const QString kPassword = QStringLiteral("Correct-horse1");

// ---- the world both processes share ----------------------------------------------

// HOME and the test-mode standard paths: the account database lives under DIR.
// Called before the application object exists, in both processes alike.
void enterWorld(const QString& dir) {
    qputenv("HOME", QFile::encodeName(dir));
    QStandardPaths::setTestModeEnabled(true);
}

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("cold-start"));
}

using bench::WorldStores;

// ---- building it -----------------------------------------------------------------

// Chat texts of mixed length and script, some with a link, deterministic per run.
class Texts {
public:
    QString next() {
        static const QStringList words = {
            QStringLiteral("привет"),  QStringLiteral("завтра"),   QStringLiteral("встреча"), QStringLiteral("в"),
            QStringLiteral("офисе"),   QStringLiteral("посмотри"), QStringLiteral("пожалуйста"),
            QStringLiteral("документ"), QStringLiteral("ok"),      QStringLiteral("thanks"),  QStringLiteral("see"),
            QStringLiteral("you"),     QStringLiteral("at"),       QStringLiteral("the"),     QStringLiteral("release"),
            QStringLiteral("notes"),   QStringLiteral("👍"),       QStringLiteral("😂"),      QStringLiteral("и"),
            QStringLiteral("ещё"),     QStringLiteral("кое-что"),  QStringLiteral("build"),   QStringLiteral("failed"),
            QStringLiteral("again"),   QStringLiteral("созвонимся"), QStringLiteral("после"), QStringLiteral("обеда"),
        };
        // Mostly short lines, now and then a paragraph.
        const int length = _pick(10) < 8 ? 1 + _pick(12) : 20 + _pick(80);
        QString text;
        for (int i = 0; i < length; ++i) {
            if (i)
                text += u' ';
            text += words.at(_pick(int(words.size())));
        }
        if (_pick(12) == 0)
            text += QStringLiteral(" https://example.com/docs/%1").arg(_pick(100'000));
        return text;
    }
    int pick(int bound) { return _pick(bound); }

private:
    int _pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(_random); }
    std::mt19937 _random{20240601};
};

v1::Chat chatRow(qint64 id, int index) {
    v1::Chat chat;
    chat.set_id(id);
    chat.set_last_seq(kMessagesPerChat);
    chat.mutable_created_at()->set_seconds(1'700'000'000 + index);
    if (index % 20 < 14) {
        chat.set_type(v1::CHAT_TYPE_PRIVATE);
    } else if (index % 20 < 19) {
        chat.set_type(v1::CHAT_TYPE_GROUP);
        chat.set_title(QStringLiteral("Рабочая группа %1").arg(index).toStdString());
        chat.set_member_count(3 + index % 40);
    } else {
        chat.set_type(v1::CHAT_TYPE_CHANNEL);
        chat.set_title(QStringLiteral("Канал новостей %1").arg(index).toStdString());
        chat.set_username(QStringLiteral("news%1").arg(index).toStdString());
        chat.set_member_count(1'000 + index);
    }
    return chat;
}

v1::Account peerOf(qint64 chatId, int index) {
    v1::Account peer;
    peer.set_id(100'000 + index);
    peer.set_type(v1::ACCOUNT_TYPE_USER);
    peer.set_username(QStringLiteral("user%1").arg(index).toStdString());
    peer.set_display_name(QStringLiteral("Собеседник %1").arg(chatId).toStdString());
    return peer;
}

std::vector<v1::Message> messagesOf(const v1::Chat& chat, qint64 me, qint64 peer, Texts& texts) {
    std::vector<v1::Message> out;
    out.reserve(kMessagesPerChat);
    for (int seq = 1; seq <= kMessagesPerChat; ++seq) {
        v1::Message m;
        m.set_chat_id(chat.id());
        m.set_seq(seq);
        const bool mine = texts.pick(3) == 0 && chat.type() != v1::CHAT_TYPE_CHANNEL;
        m.set_sender_id(mine ? me : peer + (chat.type() == v1::CHAT_TYPE_GROUP ? texts.pick(8) : 0));
        if (mine)
            m.set_client_msg_id(QStringLiteral("5f1c2b9e-0000-4000-8000-%1").arg(chat.id() * 1000 + seq, 12, 10, QChar(u'0'))
                                    .toStdString());
        m.mutable_created_at()->set_seconds(1'767'268'800 + chat.id() * 10'000 + seq * 60);
        const QString text = texts.next();
        m.set_text(text.toStdString());
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        if (seq % 5 == 0) {
            auto* bold = m.add_entities();
            bold->set_type("bold");
            bold->set_offset(0);
            bold->set_length(quint32(std::min<qsizetype>(text.size(), 6)));
            bold->set_value("");
        }
        if (const qsizetype at = text.indexOf(QStringLiteral("https://")); at >= 0) {
            auto* url = m.add_entities();
            url->set_type("url");
            url->set_offset(quint32(at));
            url->set_length(quint32(text.size() - at));
            url->set_value("");
        }
        if (seq % 10 == 0) {
            m.set_kind(v1::MESSAGE_KIND_PHOTO);
            auto* a = m.mutable_attachment();
            a->set_file_id(QStringLiteral("file-%1-%2").arg(chat.id()).arg(seq).toStdString());
            a->set_name("photo.jpg");
            a->set_mime("image/jpeg");
            a->set_size(250'000);
            a->set_width(1280);
            a->set_height(960);
            a->set_duration_ms(0);
            a->set_key("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=");
        }
        if (seq > 1 && seq % 15 == 0)
            m.set_reply_to_seq(seq - 1 - texts.pick(seq - 1));
        if (seq % 20 == 7)
            m.mutable_edited_at()->set_seconds(m.created_at().seconds() + 120);
        out.push_back(std::move(m));
    }
    return out;
}

// Writes the chats, their peers, messages, read states, a few pins and reactions.
void writeWorld(zuno::LocalDb& db, qint64 me) {
    Texts texts;
    std::vector<v1::Message> pending; // written in pages, as catch-up writes them
    for (int index = 0; index < kChats; ++index) {
        const qint64 chatId = kFirstChatId + index;
        const v1::Chat chat = chatRow(chatId, index);
        db.upsertChat(chat);
        const v1::Account peer = peerOf(chatId, index);
        if (chat.type() == v1::CHAT_TYPE_PRIVATE)
            db.upsertPeer(chatId, peer);
        for (v1::Message& m : messagesOf(chat, me, peer.id(), texts))
            pending.push_back(std::move(m));
        if (pending.size() >= size_t(kWriteChunk) || index == kChats - 1) {
            db.upsertMessages(pending);
            pending.clear();
        }
        for (const qint64 reader : {me, qint64(peer.id())}) {
            v1::ReadState read;
            read.set_chat_id(chatId);
            read.set_account_id(reader);
            read.set_delivered_seq(kMessagesPerChat);
            // Every fifth chat has something unread.
            read.set_read_seq(reader == me && index % 5 == 0 ? kMessagesPerChat - 1 - index % 30 : kMessagesPerChat);
            db.upsertReadState(read);
        }
        if (index % 20 == 3)
            db.setPinned(chatId, 1 + index % kMessagesPerChat);
        for (int seq = 4; seq <= kMessagesPerChat; seq += 25) {
            v1::MessageReactions reactions;
            reactions.set_chat_id(chatId);
            reactions.set_seq(seq);
            auto* group = reactions.add_groups();
            group->set_emoji("👍");
            group->add_account_ids(peer.id());
            group->add_account_ids(me);
            db.replaceReactions(reactions);
        }
    }
}

// Signs in through the process-wide preferences and vault, then writes the world.
int buildWorld() {
    testsupport::LoopbackService service;
    service.addAccount({.username = QStringLiteral("bob"), .email = kEmail, .password = kPassword,
                        .displayName = QStringLiteral("Bob")});
    try {
        auto session = testsupport::runTask(zuno::ZunoSession::withPrefs());
        testsupport::runTask(session->authenticate(kEmail, kPassword, service.wsUrl().toString()), 30s);
        if (!testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; }, 30s)) {
            std::fprintf(stderr, "world: the sign-in never came online\n");
            return 4;
        }
        // The first catch-up runs right after going online; our rows go in after it.
        testsupport::drainQueuedEvents();
        testsupport::waitUntil([&] {
            const zuno::ZunoConnection* connection = session->connection();
            return !connection || connection->requestsInFlight() == 0;
        }, 30s);
        testsupport::finishWorkerJobs();
        zuno::LocalDb* db = session->localDb();
        if (!db) {
            std::fprintf(stderr, "world: the session has no local database\n");
            return 5;
        }
        writeWorld(*db, *session->myAccountId());
        session->dispose();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "world: %s\n", e.what());
        return 3;
    }
    return 0; // the service closes its port here: the stored server is gone
}

QString g_world;

// ---- measuring -------------------------------------------------------------------

using benchsupport::Memory;
using benchsupport::readMemory;

std::optional<Memory> g_firstFrameMemory;

// The widest gap between beats of a 1 ms timer on the event loop: how long the
// loop was kept from input and painting. Gaps are split at `mark()`: the part
// after it counts as "since".
class StallWatch {
public:
    StallWatch() {
        _beat.setTimerType(Qt::PreciseTimer);
        _beat.setInterval(1);
        QObject::connect(&_beat, &QTimer::timeout, [this] { _tick(); });
        _clock.start();
        _beat.start();
    }
    void mark() {
        if (!_markNs)
            _markNs = _clock.nsecsElapsed();
    }
    qint64 beats() const { return _beats; }
    double longestMs() const { return double(_longestNs) / 1e6; }
    double longestSinceMarkMs() const { return double(_longestSinceNs) / 1e6; }

private:
    void _tick() {
        const qint64 now = _clock.nsecsElapsed();
        _longestNs = std::max(_longestNs, now - _lastNs);
        if (_markNs)
            _longestSinceNs = std::max(_longestSinceNs, now - std::max(_lastNs, *_markNs));
        _lastNs = now;
        ++_beats;
    }

    QTimer _beat;
    QElapsedTimer _clock;
    qint64 _lastNs = 0;
    std::optional<qint64> _markNs;
    qint64 _longestNs = 0;
    qint64 _longestSinceNs = 0;
    qint64 _beats = 0;
};

std::vector<double> g_stallsAfterFrame; // ms, one per cold start
std::vector<double> g_stallsWhole;

class RootHost final : public zuno::AppHost {
public:
    void showRootView(QWidget* view) override {
        root = view;
        view->resize(1280, 720);
        if (shown)
            shown(view);
        view->show();
    }
    QPointer<QWidget> root; // the run deletes it on shutdown
    std::function<void(QWidget*)> shown;
};

// The time from construction to the first paint delivered to the signed-in home
// of the root view it watches; `stalls` counts gaps as after the first frame
// from the turn after it.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(StallWatch& stalls) : _stalls(stalls) { _clock.start(); }
    void watch(QWidget* view) {
        if (auto* root = qobject_cast<zuno::ZunoApp*>(view))
            connect(root, &zuno::ZunoApp::homePainted, this, &FirstPaint::_painted);
    }
    std::optional<qint64> nanoseconds() const { return _at; }

private:
    void _painted() {
        if (_at)
            return;
        _at = _clock.nsecsElapsed();
        // From the turn after it: the frame's own drawing is the first frame, not a stall after it.
        QMetaObject::invokeMethod(this, [this] { _stalls.mark(); }, Qt::QueuedConnection);
        if (!g_firstFrameMemory)
            g_firstFrameMemory = readMemory();
    }

    StallWatch& _stalls;
    QElapsedTimer _clock;
    std::optional<qint64> _at;
};

QCoro::Task<> startAndNote(zuno::ForegroundRun& run, std::shared_ptr<std::optional<QString>> outcome) {
    try {
        co_await run.start();
        *outcome = QString();
    } catch (const std::exception& e) {
        *outcome = QString::fromUtf8(e.what());
    }
}

void ColdStart(benchmark::State& state) {
    for (auto _ : state) {
        WorldStores stores(g_world);
        zuno::BackgroundBridge::resetForTests();
        zuno::AppLifecycle::I().reset();
        RootHost host;
        std::optional<qint64> painted;
        auto outcome = std::make_shared<std::optional<QString>>();
        {
            StallWatch stalls;
            FirstPaint paint(stalls);
            host.shown = [&paint](QWidget* view) { paint.watch(view); };
            auto run = std::make_unique<zuno::ForegroundRun>(host);
            startAndNote(*run, outcome); // driven by the loop below
            testsupport::waitUntil([&] { return paint.nanoseconds() || (*outcome && !(*outcome)->isEmpty()); }, 120s);
            painted = paint.nanoseconds();
            if (painted)
                state.SetIterationTime(double(*painted) / 1e9);
            testsupport::waitUntil([&] { return outcome->has_value(); }, 120s);
            // Two beats after the history is in: the gap that ends with its last step counts.
            const auto loaded = [&] { return run->session() && !run->session()->storedHistoryPending(); };
            std::optional<qint64> beatsAtLoad;
            const bool historyLoaded = testsupport::waitUntil([&] {
                if (!beatsAtLoad && loaded())
                    beatsAtLoad = stalls.beats();
                return beatsAtLoad && stalls.beats() >= *beatsAtLoad + 2;
            }, 120s);
            if (historyLoaded) {
                g_stallsAfterFrame.push_back(stalls.longestSinceMarkMs());
                g_stallsWhole.push_back(stalls.longestMs());
                state.counters["stall_after_frame_ms"] = stalls.longestSinceMarkMs();
                state.counters["stall_whole_ms"] = stalls.longestMs();
            }
            if (!*outcome)
                state.SkipWithError("the start did not complete");
            else if (!(*outcome)->isEmpty())
                state.SkipWithError(("the start failed: " + (*outcome)->toStdString()).c_str());
            else if (!painted)
                state.SkipWithError("the home shell was never painted");
            else if (!historyLoaded)
                state.SkipWithError("the stored history never finished loading");
            else if (run->session()->chatsList().size() != size_t(kChats))
                state.SkipWithError("the start did not restore every chat");
            testsupport::runTask(run->shutdown());
            host.shown = nullptr;
        }
        testsupport::processQueuedEvents();
        delete host.root.data();
        if (!painted)
            return;
    }
}

void DatabaseLoad(benchmark::State& state) {
    WorldStores stores(g_world);
    // The file and key the session's local cache opens.
    const auto saved = testsupport::runTask(zuno::PrefsZunoStore(stores.vault).loadAuth());
    if (!saved) {
        state.SkipWithError("no stored sign-in in the world");
        return;
    }
    const auto scope = zuno::StoreScope::of(saved->accountId, saved->loginServer);
    const QString path = testsupport::runTask(zuno::localDbFileName(scope));
    const auto key = testsupport::runTask(stores.vault.dbKeyFor(scope));
    if (!key) {
        state.SkipWithError("the vault gave no database key");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto db = testsupport::runTask(zuno::LocalDb::open(path, *key), 120s);
        zuno::LoadedModel model = db->load();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        qsizetype messages = 0;
        for (const auto& chat : std::as_const(model.messages))
            messages += chat.size();
        if (model.chats.size() != kChats || messages != kMessages)
            state.SkipWithError("the database does not hold the whole world");
        db->dispose();
    }
}

// ---- the whole process ------------------------------------------------------------

QString g_clientHome;

// The client's own home: its configuration, data and cache folders, offscreen,
// inside this run's private session bus and keyring.
QProcessEnvironment clientEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), g_clientHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_clientHome + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), g_clientHome + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), g_clientHome + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("ZUNO_SERVER"));
    return env;
}

// Ends the client as a window close would, so its database closes in order.
void endClient(QProcess& client) {
    if (client.state() == QProcess::NotRunning)
        return;
    client.terminate();
    if (!client.waitForFinished(60'000)) {
        client.kill();
        client.waitForFinished(10'000);
    }
}

void ColdStartProcess(benchmark::State& state) {
    for (auto _ : state) {
        QProcess client;
        QProcessEnvironment env = clientEnvironment();
        env.insert(QStringLiteral("ZUNO_MARK_FIRST_PAINT"), QStringLiteral("1"));
        client.setProcessEnvironment(env);
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setReadChannel(QProcess::StandardError);
        QElapsedTimer clock;
        clock.start();
        client.start(zuno::testprograms::client(), QStringList{});
        std::optional<qint64> painted;
        QString mark;
        QStringList said; // the client's last lines, for a failure
        while (!painted && clock.elapsed() < kProcessWaitMs) {
            while (client.canReadLine()) {
                const QString line = QString::fromUtf8(client.readLine()).trimmed();
                if (line.startsWith(u"zuno.runner: chat list painted")) {
                    painted = clock.nsecsElapsed();
                    mark = line;
                    break;
                }
                said << line;
                if (said.size() > 10)
                    said.removeFirst();
            }
            if (painted || (client.state() == QProcess::NotRunning && !client.canReadLine()))
                break;
            client.waitForReadyRead(1'000);
        }
        if (painted) {
            state.SetIterationTime(double(*painted) / 1e9);
            state.SetLabel(mark.mid(mark.indexOf(u"with")).toStdString());
        }
        endClient(client);
        if (!painted) {
            state.SkipWithError(("the client never painted its chat list: " + said.join(u" | ").toStdString()).c_str());
            return;
        }
    }
}

void ChatRowsOnlyProcess(benchmark::State& state) {
    for (auto _ : state) {
        QProcess loader;
        loader.setProcessEnvironment(clientEnvironment());
        loader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        loader.start(loadDatabaseProgram(), QStringList{QStringLiteral("--chat-rows")});
        const bool ended = loader.waitForFinished(kProcessWaitMs);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QString said = QString::fromUtf8(loader.readAllStandardOutput()).trimmed();
        if (!ended) {
            loader.kill();
            loader.waitForFinished(10'000);
            state.SkipWithError("the chat-rows process did not end");
            return;
        }
        if (loader.exitStatus() != QProcess::NormalExit || loader.exitCode() != 0 ||
            said != QStringLiteral("loaded %1 chats, %2 messages").arg(kChats).arg(kChats)) {
            state.SkipWithError(("the chat-rows process failed: " + said.toStdString()).c_str());
            return;
        }
    }
}

// Every round's time by benchmark (function) name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds[r.run_name.function_name].push_back(r.GetAdjustedRealTime() / 1e3); // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
    const std::vector<double>& of(const std::string& name) { return seconds[name]; }
    std::optional<double> median(const std::string& name) const {
        const auto found = seconds.find(name);
        if (found == seconds.end() || found->second.empty())
            return std::nullopt;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds;
};

// `mode` is --build-world (the in-process world under `dir`) or --build-client-world
// (the client's home, in the client's own environment).
bool buildWorldInChild(const char* mode, const QString& dir) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    if (qstrcmp(mode, "--build-client-world") == 0)
        child.setProcessEnvironment(clientEnvironment());
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), dir});
    if (!child.waitForFinished(10 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "building the world failed (exit %d)\n", child.exitCode());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--build-world") == 0) {
        const QString dir = QFile::decodeName(argv[2]);
        enterWorld(dir);
        QCoreApplication app(argc, argv);
        nameApplication();
        WorldStores stores(dir);
        return buildWorld();
    }
    if (argc == 3 && qstrcmp(argv[1], "--build-client-world") == 0) {
        // The client's names, folders and vault: its preferences file and keyring entries.
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Zuno"));
        QCoreApplication::setApplicationName(QStringLiteral("Zuno"));
        return buildWorld();
    }
    // The client keeps its key and sign-in in a Secret Service: the whole run goes
    // inside a private session bus with an unlocked keyring of its own.
    if (qEnvironmentVariableIsEmpty("ZUNO_BENCH_KEYRING")) {
        QCoreApplication outer(argc, argv);
        QTemporaryDir keyring;
        if (!keyring.isValid())
            return 1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUNO_BENCH_KEYRING"), QStringLiteral("1"));
        env.insert(QStringLiteral("ZUNO_PRIVATE_KEYRING"), QStringLiteral("1"));
        QProcess inner;
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.setInputChannelMode(QProcess::ForwardedInputChannel);
        inner.setProcessEnvironment(env);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        inner.start(zuno::testprograms::withKeyring(),
                    QStringList{QStringLiteral("--keyring-dir"), keyring.path(), QStringLiteral("--"),
                                QCoreApplication::applicationFilePath()} + arguments);
        if (!inner.waitForFinished(-1) || inner.exitStatus() != QProcess::NormalExit)
            return 1;
        return inner.exitCode();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    if (!world.isValid())
        return 1;
    g_world = world.path() + QStringLiteral("/in-process");
    g_clientHome = world.path() + QStringLiteral("/client");
    if (!QDir().mkpath(g_world) || !QDir().mkpath(g_clientHome))
        return 1;
    enterWorld(g_world);
    QApplication app(argc, argv);
    nameApplication();
    benchmark::Initialize(&argc, argv);
    if (!buildWorldInChild("--build-world", g_world) || !buildWorldInChild("--build-client-world", g_clientHome))
        return 1;

    // Rounds alternate the two, so both see the same load of the machine. A cold
    // start comes first: the peak memory at its first frame then owes nothing to
    // the database benchmark's own load.
    for (int round = 1; round <= kRounds; ++round) {
        for (const auto& [name, body] :
             {std::pair{"ColdStart", &ColdStart}, std::pair{"DatabaseLoad", &DatabaseLoad},
              std::pair{"ColdStartProcess", &ColdStartProcess}, std::pair{"ChatRowsOnlyProcess", &ChatRowsOnlyProcess}})
            benchmark::RegisterBenchmark(name, body)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (g_firstFrameMemory)
        std::printf("first frame of the first cold start: peak RSS %.1f MiB, current RSS %.1f MiB\n",
                    double(g_firstFrameMemory->peakKb) / 1024, double(g_firstFrameMemory->currentKb) / 1024);
    const auto pair = [&](const char* startName, const char* baseName, const char* what, double allowed) {
        const auto start = reporter.median(startName);
        const auto base = reporter.median(baseName);
        if (!start || !base || *base <= 0)
            return;
        const double ratio = *start / *base;
        std::printf("median of %d: %s %.3f s, %s %.3f s: x%.2f, %s the allowed x%.1f\n", kRounds, startName, *start,
                    baseName, *base, ratio, ratio <= allowed ? "within" : "over", allowed);
        const auto& starts = reporter.of(startName);
        const auto& bases = reporter.of(baseName);
        std::printf("%s by round:", what);
        for (size_t i = 0; i < std::min(starts.size(), bases.size()); ++i)
            std::printf(" x%.2f", starts[i] / bases[i]);
        std::printf("\n");
    };
    pair("ColdStart", "DatabaseLoad", "in process", kAllowedRatio);
    const auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    if (!g_stallsAfterFrame.empty()) {
        const double worst = *std::max_element(g_stallsAfterFrame.begin(), g_stallsAfterFrame.end());
        std::printf("longest event-loop stall after the first frame until the history loaded: median of %zu %.1f ms, "
                    "worst %.1f ms, %s the allowed %.0f ms; over the whole start: median %.1f ms\n",
                    g_stallsAfterFrame.size(), medianOf(g_stallsAfterFrame), worst,
                    worst <= kAllowedStallMs ? "within" : "over", kAllowedStallMs, medianOf(g_stallsWhole));
    }
    pair("ColdStartProcess", "ChatRowsOnlyProcess", "whole process", kAllowedProcessRatio);
    return 0;
}
