// One catch-up page of message rows stored atomically, two ways: a transaction
// around a reused single-row statement, or one multi-row statement (atomic on its
// own). Measured on the real connection (keyed SQLCipher, cipher_memory_security
// ON, WAL, as LocalDb::open leaves it) beside an unkeyed plain connection of the
// same library, in the same run.
#include "store/local_db.h"
#include "store/local_db_columns.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace v1 = zuno::v1;
const QString kKey = QStringLiteral("8c1f0e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1");

constexpr char kColumns[] =
    "INSERT OR REPLACE INTO messages (chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, "
    "edited, deleted, attachment, post_meta, entities, keyboard) VALUES ";
constexpr char kOneRow[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr int kParams = 14;

struct Connection {
    QTemporaryDir dir;
    std::unique_ptr<zuno::LocalDb> db; // the real configuration
    zuno::DbHandle plain;              // the baseline
    qint64 nextSeq = 1;

    sqlite3* handle() const { return db ? db->nativeHandle() : plain.get(); }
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
    zuno::execSql(raw, "PRAGMA busy_timeout = 3000; PRAGMA journal_mode = WAL;");
    zuno::execSql(raw, "CREATE TABLE messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT "
                       "NULL, client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT "
                       "NULL DEFAULT '', reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL "
                       "DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, post_meta TEXT, entities TEXT, "
                       "keyboard TEXT, PRIMARY KEY (chat_id, seq))");
    return c;
}

std::vector<v1::Message> page(Connection& c, int size) {
    std::vector<v1::Message> out;
    out.reserve(size_t(size));
    for (int i = 0; i < size; ++i) {
        const qint64 seq = c.nextSeq++;
        v1::Message m;
        m.set_chat_id(1 + seq % 50);
        m.set_seq(seq);
        m.set_sender_id(1000 + seq % 37);
        m.set_client_msg_id("5f1c2b9e-0000-4000-8000-" + std::to_string(100000000000LL + seq));
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        m.set_text("Сообщение номер " + std::to_string(seq) + ": lorem ipsum dolor sit amet, consectetur.");
        m.mutable_created_at()->set_seconds(1'700'000'000 + seq);
        out.push_back(std::move(m));
    }
    return out;
}

void bindRow(zuno::Statement& st, int base, const v1::Message& m) {
    st.bind(base + 1, m.chat_id());
    st.bind(base + 2, m.seq());
    st.bind(base + 3, m.sender_id());
    st.bind(base + 4, m.client_msg_id());
    st.bind(base + 5, qint64(m.kind()));
    st.bind(base + 6, m.text());
    st.bind(base + 7, std::nullopt);
    st.bind(base + 8, zuno::columns::createdMs(m));
    st.bind(base + 9, m.has_edited_at());
    st.bind(base + 10, m.deleted());
    st.bind(base + 11, zuno::columns::attachmentColumn(m));
    st.bind(base + 12, zuno::columns::postMetaColumn(m));
    st.bind(base + 13, zuno::columns::entitiesColumn(m));
    st.bind(base + 14, zuno::columns::keyboardColumn(m));
}

void writeInTransaction(sqlite3* db, const std::vector<v1::Message>& rows) {
    zuno::execSql(db, "BEGIN IMMEDIATE");
    {
        zuno::Statement st(db, (std::string(kColumns) + kOneRow).c_str());
        for (const auto& m : rows) {
            bindRow(st, 0, m);
            st.run();
            st.reset();
        }
    }
    zuno::execSql(db, "COMMIT");
}

void writeMultiRow(sqlite3* db, const std::vector<v1::Message>& rows) {
    std::string sql = kColumns;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += kOneRow;
    }
    zuno::Statement st(db, sql.c_str());
    for (size_t i = 0; i < rows.size(); ++i)
        bindRow(st, int(i) * kParams, rows[i]);
    st.run();
}

using Writer = void (*)(sqlite3*, const std::vector<v1::Message>&);

void PageWrite(benchmark::State& state, bool real, Writer write) {
    auto c = real ? openReal() : openPlain();
    const int size = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto rows = page(*c, size);
        state.ResumeTiming();
        write(c->handle(), rows);
    }
    state.counters["rows/s"] = benchmark::Counter(double(size), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// The plain baseline first: cipher_memory_security, once a LocalDb switches it on,
// stays on for the whole process.
BENCHMARK_CAPTURE(PageWrite, plain_transaction, false, writeInTransaction)->Arg(100)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(PageWrite, plain_multirow, false, writeMultiRow)->Arg(100)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(PageWrite, real_transaction, true, writeInTransaction)->Arg(100)->Arg(500)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(PageWrite, real_multirow, true, writeMultiRow)->Arg(100)->Arg(500)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
