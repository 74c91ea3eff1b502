// Local search over 200,000 messages in 1,000 chats: the session's whole search
// (encrypted database, then the loaded model) and the database's message search
// alone, beside a plain LIKE over the same table in an unkeyed file. A search
// runs on every keystroke, so each query should answer in under 50 ms.
#include "session/local_search.h"
#include "session/read_model.h"
#include "store/local_db.h"

#include "support/run_task.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

namespace v1 = zuno::v1;
// 200,000 over 1,000 chats divides evenly, so each chat gets exactly 200 messages, numbered 1 to
// 200. The last_seq given to the keyed database's chats relies on that.
constexpr int kChats = 1'000;
constexpr int kMessages = 200'000;
const QString kKey = QStringLiteral("8c1f0e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1");

// Made-up words: Latin and Cyrillic syllables, so that queries hit a few, many
// or no messages as typed words would.
std::vector<std::string> vocabulary() {
    const char* latin[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pa", "do", "gu"};
    const char* cyrillic[] = {"ка", "ло", "ми", "не", "ру", "са", "ти", "во", "зе", "па", "до", "гу"};
    std::vector<std::string> words;
    // The fixed seed makes each call return the same words in the same order. The queries rely on
    // it: they call this again and take word 1234, which is then also a word the messages were
    // drawn from. Taking the raw generator output modulo 12 keeps the list independent of the
    // standard library's distributions.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const bool cyr = i % 2 == 1;
        std::string w;
        // Two to four syllables. Two-syllable words have only 144 forms per script, so the list
        // holds duplicates, and a short word can also occur inside a longer one.
        const int syllables = 2 + int(rng() % 3);
        for (int s = 0; s < syllables; ++s)
            w += cyr ? cyrillic[rng() % 12] : latin[rng() % 12];
        words.push_back(std::move(w));
    }
    return words;
}

// Built once and shared, so both databases are filled from identical messages and their timings
// can be compared.
const std::vector<v1::Message>& rows() {
    static const std::vector<v1::Message> all = [] {
        const auto words = vocabulary();
        std::mt19937 rng(11);
        std::vector<v1::Message> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            v1::Message m;
            // Consecutive messages go to consecutive chats: i = 1234 becomes chat 235, seq 2, and
            // the last, i = 199,999, becomes chat 1000, seq 200. No (chat_id, seq) pair repeats,
            // as the plain table's primary key requires.
            m.set_chat_id(1 + i % kChats);
            m.set_seq(1 + i / kChats);
            m.set_sender_id(1000 + i % 37);
            // The large base keeps the last group at twelve digits for every i, so the ids have
            // the shape of a UUID and stay unique.
            m.set_client_msg_id("5f1c2b9e-0000-4000-8000-" + std::to_string(100000000000LL + i));
            m.set_kind(v1::MESSAGE_KIND_TEXT);
            std::string text;
            const int n = 4 + int(rng() % 10);
            for (int w = 0; w < n; ++w)
                text += (w ? " " : "") + words[rng() % words.size()];
            m.set_text(text);
            // One second apart, so no two messages tie when results are ordered by time.
            m.mutable_created_at()->set_seconds(1'700'000'000 + i);
            if (i % 97 == 0)
                m.set_deleted(true);
            out.push_back(std::move(m));
        }
        return out;
    }();
    return all;
}

// Queries as typed: one and two letters, a rare and a common word, and nothing.
const std::map<std::string, QString>& queries() {
    // The keys become the tail of the benchmark names and of the lookups in the final summary.
    // Message texts hold only letters and spaces, so "50%" finds nothing in the plain search as
    // long as its percent sign is taken literally.
    static const std::map<std::string, QString> q = {
        {"1_char", QStringLiteral("k")},
        {"2_chars", QStringLiteral("ло")},
        {"word_common", QStringLiteral("kalo")},
        {"word_rare", QString::fromStdString(vocabulary()[1234])},
        {"no_match", QStringLiteral("qqzx")},
        {"percent", QStringLiteral("50%")},
    };
    return q;
}

// Milliseconds per iteration by full benchmark name, such as "PlainLike/1_char". The unit comes
// from registering each benchmark with kMillisecond.
std::map<std::string, double> g_ms;

struct PlainDb {
    QTemporaryDir dir;
    zuno::DbHandle db;
};

// Filled on the first call, which the benchmark makes before its timed loop, so the inserts are
// not measured.
PlainDb& plainDb() {
    static PlainDb* plain = [] {
        auto* p = new PlainDb;
        sqlite3* handle = nullptr;
        sqlite3_open_v2(p->dir.filePath(QStringLiteral("plain.db")).toUtf8().constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        p->db.reset(handle);
        zuno::execSql(handle, "PRAGMA journal_mode = WAL;");
        // Neither text nor created_ms has an index, so a LIKE with a leading wildcard has to read
        // the whole table.
        zuno::execSql(handle,
                      "CREATE TABLE messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT NULL, "
                      "client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT NULL "
                      "DEFAULT '', reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL DEFAULT 0, "
                      "deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, PRIMARY KEY (chat_id, seq))");
        // One transaction for all rows; otherwise SQLite would commit after every insert.
        zuno::execSql(handle, "BEGIN");
        {
            zuno::Statement ins(handle,
                                "INSERT INTO messages (chat_id, seq, sender_id, client_msg_id, kind, text, created_ms, "
                                "deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            for (const auto& m : rows()) {
                ins.bindAll(m.chat_id(), m.seq(), m.sender_id(), m.client_msg_id(), int(m.kind()), m.text(),
                            m.created_at().seconds() * 1000, m.deleted() ? 1 : 0);
                ins.run();
                ins.reset();
            }
        }
        zuno::execSql(handle, "COMMIT");
        return p;
    }();
    return *plain;
}

struct KeyedDb {
    QTemporaryDir dir;
    std::unique_ptr<zuno::LocalDb> db;
    zuno::ReadModel model;
};

// Also built on first use, outside the timed loops, and shared by the three benchmarks that need
// the keyed database or its model.
KeyedDb& keyedDb() {
    static KeyedDb* keyed = [] {
        auto* k = new KeyedDb;
        k->db = testsupport::runTask(zuno::LocalDb::open(k->dir.filePath(QStringLiteral("zuno-1.db")), kKey),
                                     std::chrono::seconds(60));
        for (int c = 1; c <= kChats; ++c) {
            v1::Chat chat;
            chat.set_id(c);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title("Группа " + std::to_string(c));
            chat.set_last_seq(kMessages / kChats);
            k->db->upsertChat(chat);
        }
        const auto& all = rows();
        // Twenty batches of 10,000, each holding ten messages of every chat: the second carries
        // seq 11 to 20. The min trims the last batch if the total stops being a multiple of
        // 10,000.
        for (size_t at = 0; at < all.size(); at += 10'000)
            k->db->upsertMessages(std::span(all).subspan(at, std::min<size_t>(10'000, all.size() - at)));
        // What the session holds after loading the database at start-up.
        zuno::LoadedModel loaded = k->db->load();
        for (auto it = loaded.chats.cbegin(); it != loaded.chats.cend(); ++it)
            k->model.chats[it.key()] = it.value();
        for (auto it = loaded.messages.cbegin(); it != loaded.messages.cend(); ++it)
            for (auto m = it.value().cbegin(); m != it.value().cend(); ++m)
                k->model.messages[it.key()][m.key()] = m.value();
        // Taken from the load itself, so the model claims to hold the stored messages only when
        // the load reported itself complete.
        k->model.holdsStoredMessages = loaded.complete;
        return k;
    }();
    return *keyed;
}

void PlainLike(benchmark::State& state, const std::string& name) {
    sqlite3* db = plainDb().db.get();
    QString pattern = queries().at(name);
    // The backslash must be doubled first, or the ones added before _ and % would be doubled too.
    // "50%" becomes 50\% and is bound as %50\%%.
    pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
    // LIMIT caps the hits counter at 50, but the sort by time still has to consider every match
    // first.
    zuno::Statement st(db, "SELECT chat_id, seq, text, created_ms FROM messages WHERE deleted = 0 AND text LIKE ? "
                           "ESCAPE '\\' ORDER BY created_ms DESC LIMIT 50");
    qint64 hits = 0;
    for (auto _ : state) {
        st.bindAll(u'%' + pattern + u'%');
        // Cleared on each pass, so the counter shows the hits of one search and not a sum over
        // iterations.
        hits = 0;
        while (st.step())
            ++hits;
        st.reset();
    }
    state.counters["hits"] = double(hits);
    benchsupport::reportMemory(state);
}

void DbSearch(benchmark::State& state, const std::string& name) {
    auto& k = keyedDb();
    qint64 hits = 0;
    for (auto _ : state)
        hits = k.db->searchMessages(queries().at(name)).size();
    state.counters["hits"] = double(hits);
    benchsupport::reportMemory(state);
}

void SessionSearch(benchmark::State& state, const std::string& name) {
    auto& k = keyedDb();
    qint64 hits = 0;
    for (auto _ : state) {
        const auto result = zuno::searchLocal(k.model, k.db.get(), queries().at(name));
        hits = result.second.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["hits"] = double(hits);
    benchsupport::reportMemory(state);
}

// The read model's part alone, as when no database is open.
void ModelSearch(benchmark::State& state, const std::string& name) {
    // No database is passed to the search below, yet the keyed one is still built, because the
    // model is filled from it.
    auto& k = keyedDb();
    qint64 hits = 0;
    for (auto _ : state) {
        const auto result = zuno::searchLocal(k.model, nullptr, queries().at(name));
        hits = result.second.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["hits"] = double(hits);
    benchsupport::reportMemory(state);
}

// Prints the usual console table and also keeps each time for the summary in main. Aggregates such
// as mean or median and failed runs are not stored; with repetitions, the last one stays.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                g_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Plain first: the cipher's memory security, once on, slows every later allocation.
    for (const auto& [name, query] : queries())
        benchmark::RegisterBenchmark(("PlainLike/" + name).c_str(), PlainLike, name)->Unit(benchmark::kMillisecond);
    for (const auto& [name, query] : queries())
        benchmark::RegisterBenchmark(("DbSearch/" + name).c_str(), DbSearch, name)->Unit(benchmark::kMillisecond);
    for (const auto& [name, query] : queries())
        benchmark::RegisterBenchmark(("SessionSearch/" + name).c_str(), SessionSearch, name)
            ->Unit(benchmark::kMillisecond);
    for (const auto& [name, query] : queries())
        benchmark::RegisterBenchmark(("ModelSearch/" + name).c_str(), ModelSearch, name)->Unit(benchmark::kMillisecond);
    // Takes the library's own flags out of argv, so a filter given there decides which of the
    // registered benchmarks run.
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, query] : queries()) {
        // Zero when a filter left the plain run out; the line is then skipped, which also avoids
        // dividing by zero. Other benchmarks that did not run print as 0.00. With plain at 20 ms
        // and db at 5 ms the ratio reads x0.25.
        const double plain = g_ms["PlainLike/" + name];
        if (plain > 0)
            std::printf("%-14s plain %7.2f ms  db %7.2f ms (x%.2f)  session %7.2f ms  model alone %7.2f ms\n",
                        name.c_str(), plain, g_ms["DbSearch/" + name], g_ms["DbSearch/" + name] / plain,
                        g_ms["SessionSearch/" + name], g_ms["ModelSearch/" + name]);
    }
    return 0;
}
