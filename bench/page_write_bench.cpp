// One catch-up page of message rows stored atomically. The baseline is a plain
// unkeyed connection of the same library running a cached single-row insert
// between BEGIN and COMMIT. Beside it, on the real connection (keyed SQLCipher,
// cipher_memory_security ON, WAL, NORMAL, as LocalDb::open leaves it):
//   localdb_new      LocalDb::upsertMessages inside a Page, every row new;
//   localdb_again    the same rows written again (the replace path);
//   replace_in_txn   one multi-row INSERT OR REPLACE inside BEGIN: the form the
//                    database layer avoids, since it needs a statement journal.
// ZUNO_STMTJRNL_SPILL=<bytes> sets SQLITE_CONFIG_STMTJRNL_SPILL before SQLite
// starts (it also sets the in-memory journal's chunk size), for measuring that.
#include "store/local_db.h"
#include "store/message_rows.h"

#include "support/run_task.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace v1 = zuno::v1;
namespace rows = zuno::message_rows;
const QString kKey = QStringLiteral("8c1f0e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1");
constexpr int kChats = 100;

struct Connection {
    QTemporaryDir dir;
    std::unique_ptr<zuno::LocalDb> db; // the real configuration
    zuno::DbHandle plain;              // the baseline
    qint64 nextSeq = 1;
};

std::unique_ptr<Connection> openReal() {
    auto c = std::make_unique<Connection>();
    c->db = testsupport::runTask(zuno::LocalDb::open(c->dir.filePath(QStringLiteral("real.db")), kKey),
                                 std::chrono::seconds(60));
    return c;
}

std::unique_ptr<Connection> openPlain() {
    auto c = std::make_unique<Connection>();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(c->dir.filePath(QStringLiteral("plain.db")).toUtf8().constData(), &raw,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    c->plain.reset(raw);
    zuno::execSql(raw, "PRAGMA busy_timeout = 3000; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    zuno::execSql(raw, "CREATE TABLE messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT "
                       "NULL, client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT "
                       "NULL DEFAULT '', reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL "
                       "DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, post_meta TEXT, entities TEXT, "
                       "keyboard TEXT, PRIMARY KEY (chat_id, seq))");
    return c;
}

// Rows of a page spread over the chats as a catch-up brings them.
std::vector<v1::Message> page(Connection& c, int size) {
    std::vector<v1::Message> out;
    out.reserve(size_t(size));
    for (int i = 0; i < size; ++i) {
        const qint64 n = c.nextSeq++;
        v1::Message m;
        m.set_chat_id(1 + n % kChats);
        m.set_seq(1 + n / kChats);
        m.set_sender_id(1000 + n % 37);
        m.set_client_msg_id("5f1c2b9e-0000-4000-8000-" + std::to_string(100000000000LL + n));
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        m.set_text("Сообщение номер " + std::to_string(n) + ": lorem ipsum dolor sit amet, consectetur.");
        m.mutable_created_at()->set_seconds(1'700'000'000 + n);
        out.push_back(std::move(m));
    }
    return out;
}

void PlainTransaction(benchmark::State& state) {
    auto c = openPlain();
    sqlite3* db = c->plain.get();
    zuno::Statement one(db, rows::replaceOneSql(), zuno::Statement::Persistence::kept);
    for (auto _ : state) {
        state.PauseTiming();
        const auto batch = page(*c, int(state.range(0)));
        state.ResumeTiming();
        const auto stored = rows::rowsOf(batch);
        zuno::execSql(db, "BEGIN IMMEDIATE");
        for (const auto& row : stored) {
            rows::bindRow(one, 0, row);
            one.run();
            one.reset();
        }
        zuno::execSql(db, "COMMIT");
    }
    state.counters["rows/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

void LocalDbPage(benchmark::State& state, bool again) {
    auto c = openReal();
    for (auto _ : state) {
        state.PauseTiming();
        auto batch = page(*c, int(state.range(0)));
        if (again) {
            c->db->upsertMessages(batch);
            for (auto& m : batch)
                m.set_text(m.text() + " (edited)");
        }
        state.ResumeTiming();
        zuno::LocalDb::Page p(*c->db);
        c->db->upsertMessages(batch);
        p.commit();
    }
    state.counters["rows/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

void ReplaceInTransaction(benchmark::State& state) {
    auto c = openReal();
    sqlite3* db = c->db->nativeHandle();
    const int size = int(state.range(0));
    std::string sql = rows::replaceOneSql();
    for (int i = 1; i < size; ++i)
        sql += ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    zuno::Statement many(db, sql.c_str(), zuno::Statement::Persistence::kept);
    for (auto _ : state) {
        state.PauseTiming();
        const auto batch = page(*c, size);
        state.ResumeTiming();
        const auto stored = rows::rowsOf(batch);
        zuno::execSql(db, "BEGIN IMMEDIATE");
        rows::bindRows(many, stored);
        many.run();
        many.reset();
        zuno::execSql(db, "COMMIT");
    }
    state.counters["rows/s"] = benchmark::Counter(double(size), benchmark::Counter::kIsIterationInvariantRate);
    benchsupport::reportMemory(state);
}

} // namespace

// The plain baseline first: cipher_memory_security, once a LocalDb switches it on,
// stays on for the whole process. Pages of 256 rows fit one statement of the
// replace form (the parameter limit allows it).
BENCHMARK(PlainTransaction)->Arg(100)->Arg(256)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(LocalDbPage, localdb_new, false)->Arg(100)->Arg(256)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(LocalDbPage, localdb_again, true)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK(ReplaceInTransaction)->Arg(256)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv) {
    if (const QByteArray spill = qgetenv("ZUNO_STMTJRNL_SPILL"); !spill.isEmpty()) {
        const int rc = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, spill.toInt());
        std::printf("statement journal spill %s bytes: %s\n", spill.constData(), rc == SQLITE_OK ? "set" : "refused");
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
