// The search screen over 200,000 stored messages in 1,000 chats: one keystroke
// is the device search, the ranking of the chat list, the rows of the results
// model and the offscreen repaint of the screen. Beside it in the same run, the
// session's bare local search for the same texts (the baseline) and the screen's
// device search with the chat list read anew, as after a session change, without
// the rows and the paint. Each keystroke should repaint within 50 ms.
#include "models/search_results_model.h"
#include "screens/home/search_rules.h"
#include "screens/home/search_screen.h"
#include "session/chat_entry.h"
#include "store/local_db.h"

#include "support/recording_routes.h"
#include "support/run_task.h"

#include "bench_memory.h"
#include "bench_world.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

namespace v1 = zuno::v1;
constexpr int kChats = 1'000;
constexpr int kMessages = 200'000;

// Made-up words of Latin and Cyrillic syllables, as the local search bench uses,
// so that typed texts hit a few, many or no messages.
std::vector<std::string> vocabulary() {
    const char* latin[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pa", "do", "gu"};
    const char* cyrillic[] = {"ка", "ло", "ми", "не", "ру", "са", "ти", "во", "зе", "па", "до", "гу"};
    std::vector<std::string> words;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const bool cyr = i % 2 == 1;
        std::string w;
        const int syllables = 2 + int(rng() % 3);
        for (int s = 0; s < syllables; ++s)
            w += cyr ? cyrillic[rng() % 12] : latin[rng() % 12];
        words.push_back(std::move(w));
    }
    return words;
}

// A keystroke goes from one text to the other and back (typing, then deleting).
struct Keystroke {
    QString from;
    QString to;
};

const std::map<std::string, Keystroke>& keystrokes() {
    static const std::map<std::string, Keystroke> k = [] {
        const QString rare = QString::fromStdString(vocabulary()[1234]);
        return std::map<std::string, Keystroke>{
            {"1_to_2_chars", {QStringLiteral("k"), QStringLiteral("ka")}},
            {"cyrillic_2_to_3", {QStringLiteral("ло"), QStringLiteral("лом")}},
            {"word_common", {QStringLiteral("kal"), QStringLiteral("kalo")}},
            {"word_rare", {rare.chopped(1), rare}},
            {"chat_title", {QStringLiteral("Group 12"), QStringLiteral("Group 123")}},
            {"no_match", {QStringLiteral("qqz"), QStringLiteral("qqzx")}},
        };
    }();
    return k;
}

// Bob signed in over a seeded loopback service, with 200,000 messages stored in
// his encrypted database, then signed in again from that database as at start-up.
struct World : benchsupport::BenchWorld {

    World() {
        const qint64 me = addPerson(QStringLiteral("bob"), QStringLiteral("Bob"));
        std::vector<qint64> people;
        for (int i = 0; i < 40; ++i)
            people.push_back(addPerson(QStringLiteral("user%1").arg(i), QStringLiteral("Person number %1").arg(i)));
        std::vector<qint64> chats;
        for (int i = 0; i < kChats; ++i) {
            const qint64 other = people[size_t(i % people.size())];
            qint64 chat = 0;
            switch (i % 4) {
            case 0: chat = service.addChat(v1::CHAT_TYPE_GROUP, {other, me}, QStringLiteral("Group %1").arg(i)); break;
            case 1: chat = service.addChat(v1::CHAT_TYPE_CHANNEL, {me}, QStringLiteral("Channel %1").arg(i)); break;
            default: chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, other});
            }
            // Only I write in my channels.
            service.postMessage(chat, i % 4 == 1 ? me : other, QStringLiteral("Hello from chat %1").arg(i));
            clock->advance(1000);
            chats.push_back(chat);
        }
        signInBob();
        testsupport::waitUntil([&] { return session->chatsList().size() >= size_t(kChats); }, std::chrono::seconds(120));
        store(chats, me, people);
        // Signed in again from the stored state, as the app starts.
        session->dispose();
        session.reset();
        newSession();
        testsupport::runTask(session->restore(), std::chrono::seconds(300));
        testsupport::waitUntil([&] { return session->chatsList().size() >= size_t(kChats); }, std::chrono::seconds(120));
        std::printf("chats in the list: %zu\n", session->chatsList().size());
    }

    // The history the database holds besides what the server sent: 200 messages a chat.
    void store(const std::vector<qint64>& chats, qint64 me, const std::vector<qint64>& people) {
        const auto words = vocabulary();
        std::mt19937 rng(11);
        std::vector<v1::Message> batch;
        for (int i = 0; i < kMessages; ++i) {
            v1::Message m;
            m.set_chat_id(chats[size_t(i % kChats)]);
            m.set_seq(2 + i / kChats);
            m.set_sender_id(i % 3 == 0 ? me : people[size_t(i % people.size())]);
            m.set_client_msg_id("5f1c2b9e-0000-4000-8000-" + std::to_string(100000000000LL + i));
            m.set_kind(v1::MESSAGE_KIND_TEXT);
            std::string text;
            const int n = 4 + int(rng() % 10);
            for (int w = 0; w < n; ++w)
                text += (w ? " " : "") + words[rng() % words.size()];
            m.set_text(text);
            m.mutable_created_at()->set_seconds(1'600'000'000 + i);
            batch.push_back(std::move(m));
            if (batch.size() == 10'000) {
                session->localDb()->upsertMessages(batch);
                batch.clear();
            }
        }
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

std::map<std::string, double> g_ms;

void BareLocalSearch(benchmark::State& state, const std::string& name) {
    const Keystroke& k = keystrokes().at(name);
    zuno::ZunoSession& s = *world().session;
    bool flip = false;
    qint64 hits = 0;
    for (auto _ : state) {
        const auto result = s.searchLocal((flip = !flip) ? k.to : k.from);
        hits = result.second.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["messages"] = double(hits);
    benchsupport::reportMemory(state);
}

void DeviceSearch(benchmark::State& state, const std::string& name) {
    const Keystroke& k = keystrokes().at(name);
    zuno::ZunoSession& s = *world().session;
    bool flip = false;
    size_t chats = 0;
    for (auto _ : state) {
        const auto found = zuno::searchDevice(s, (flip = !flip) ? k.to : k.from);
        chats = found.chatHits.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["chats"] = double(chats);
}

// One screen for every run, as on screen: 1280 × 720, shown offscreen.
zuno::SearchScreen& screen() {
    static testsupport::RecordingRoutes routes; // the taps lead nowhere here
    static zuno::SearchScreen* s = [] {
        auto* screen = new zuno::SearchScreen(*world().session, routes);
        screen->resize(1280, 720);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }();
    return *s;
}

QImage& canvas() {
    static QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The text changes, the rows follow, the screen repaints.
void keystroke(const QString& text) {
    screen().field()->setText(text);
    QPainter painter(&canvas());
    screen().render(&painter);
}

void Keystroke_(benchmark::State& state, const std::string& name) {
    const Keystroke& k = keystrokes().at(name);
    keystroke(k.from);
    bool flip = false;
    for (auto _ : state)
        keystroke((flip = !flip) ? k.to : k.from);
    state.counters["rows"] = double(screen().model()->rowCount());
    benchsupport::reportMemory(state);
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                g_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// The slowest of 20 keystrokes: the goal is for every keystroke, not the mean.
double slowestKeystrokeMs(const Keystroke& k) {
    double worst = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        keystroke(i % 2 ? k.from : k.to);
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zuno-bench"));
    QApplication::setApplicationName(QStringLiteral("search-screen"));
    world();
    for (const auto& [name, k] : keystrokes()) {
        benchmark::RegisterBenchmark(("BareLocalSearch/" + name).c_str(), BareLocalSearch, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DeviceSearch/" + name).c_str(), DeviceSearch, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Keystroke/" + name).c_str(), Keystroke_, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-16s %10s %10s %10s %8s %12s\n", "keystroke", "bare ms", "device ms", "screen ms", "ratio",
                "slowest ms");
    for (const auto& [name, k] : keystrokes()) {
        const double bare = g_ms["BareLocalSearch/" + name + "/real_time"];
        const double screenMs = g_ms["Keystroke/" + name + "/real_time"];
        if (bare > 0)
            std::printf("%-16s %10.2f %10.2f %10.2f %7.2fx %12.2f\n", name.c_str(), bare,
                        g_ms["DeviceSearch/" + name + "/real_time"], screenMs, screenMs / bare, slowestKeystrokeMs(k));
    }
    delete &screen();
    world().session->dispose();
    return 0;
}
