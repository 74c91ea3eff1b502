// Writing 100,000 messages into the encrypted local database and loading them back
// into a LoadedModel, beside a bare insert/select loop over the same rows in a file
// opened as LocalDb opens its own (the same pragmas and key, no schema), with
// static binds and a read in rowid order, as LocalDb reads. The ratios show what the
// record mapping costs, keyed and not.
#include "store/local_db.h"
#include "store/local_db_columns.h"

#include "support/run_task.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

namespace v1 = zuno::v1;
constexpr int kMessages = 100'000;
const QString kKey = QStringLiteral("8c1f0e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1");

// Built on the first call and unchanged afterwards. RawSqlite keeps pointers into this vector and
// binds its strings without copying, which holds only while the vector stays as it is.
const std::vector<v1::Message>& rows() {
    static const std::vector<v1::Message> all = [] {
        std::vector<v1::Message> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            v1::Message m;
            // Gives 200 chats of 500 messages with no repeated (chat_id, seq) pair, which is the
            // primary key of the raw table. Message 0 is chat 1, seq 1; message 200 is chat 1, seq
            // 2; message 99,999 is chat 200, seq 500. Neighbouring messages belong to different
            // chats, so insertion order is not key order.
            m.set_chat_id(1 + i % 200);
            m.set_seq(1 + i / 200);
            m.set_sender_id(1000 + i % 37);
            // Adding i to a twelve-digit number keeps the last group at twelve digits: i = 42
            // gives 100000000042.
            m.set_client_msg_id("5f1c2b9e-0000-4000-8000-" + std::to_string(100000000000LL + i));
            m.set_kind(i % 10 == 0 ? v1::MESSAGE_KIND_PHOTO : v1::MESSAGE_KIND_TEXT);
            m.set_text("Сообщение номер " + std::to_string(i) + ": lorem ipsum dolor sit amet, consectetur.");
            m.mutable_created_at()->set_seconds(1'700'000'000 + i);
            // One message in five carries an entity, here over the nine letters of the text's
            // first word.
            if (i % 5 == 0) {
                auto* e = m.add_entities();
                e->set_type("bold");
                e->set_offset(0);
                e->set_length(9);
                e->set_value("");
            }
            // The same condition as for the photo kind above, so exactly the photos have an
            // attachment. Multiples of ten are also multiples of five, so these 10,000 messages
            // carry both an entity and an attachment.
            if (i % 10 == 0) {
                auto* a = m.mutable_attachment();
                a->set_file_id("file-" + std::to_string(i));
                a->set_name("photo.jpg");
                a->set_mime("image/jpeg");
                a->set_size(250'000);
                a->set_width(1280);
                a->set_height(960);
                a->set_duration_ms(0);
                a->set_key("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=");
            }
            out.push_back(std::move(m));
        }
        return out;
    }();
    return all;
}

// Filled by CollectingReporter under the full benchmark name and read by main() after the run.
std::map<std::string, double> g_seconds; // mean wall time per benchmark

// Only the upsert, the load and the count are meant to be compared, so opening and disposing
// happen with the timer paused. A new directory for each iteration means that every write goes
// into an empty database, never over existing rows.
void WriteAndLoad(benchmark::State& state, bool keyed) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = testsupport::runTask(zuno::LocalDb::open(dir.filePath(QStringLiteral("zuno-1.db")),
                                                           keyed ? kKey : QString()),
                                       std::chrono::seconds(60));
        state.ResumeTiming();
        db->upsertMessages(rows());
        zuno::LoadedModel model = db->load();
        // Counts across all chats, so a message lost on the way in or out fails the run.
        // std::as_const keeps the Qt container from detaching, which would add a copy to the timed
        // part.
        qsizetype n = 0;
        for (const auto& chat : std::as_const(model.messages))
            n += chat.size();
        if (n != kMessages)
            state.SkipWithError("not every message came back");
        benchmark::DoNotOptimize(model);
        state.PauseTiming();
        db->dispose();
        // The timer has to be running when an iteration ends, because the library stops it itself
        // after the last one and the next one begins with PauseTiming().
        state.ResumeTiming();
    }
    benchsupport::reportMemory(state);
}

// The same rows with every column already in its stored form, written and read
// by a bare prepared-statement loop; "keyed" adds the cipher as LocalDb keys it.
void RawSqlite(benchmark::State& state, bool keyed) {
    // Holds a pointer to the message and owns the two converted columns. The static binds refer to
    // these strings, so they must live until the statement has run.
    struct Row {
        const v1::Message* m;
        std::optional<std::string> attachment, entities;
    };
    // The attachment and entities columns are converted once, before the timed loop. The bare loop
    // thus pays nothing for the mapping that LocalDb does while writing, which is what the
    // comparison is to show.
    std::vector<Row> prepared;
    for (const auto& m : rows())
        prepared.push_back({&m, zuno::columns::attachmentColumn(m), zuno::columns::entitiesColumn(m)});

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("raw.db"));
        zuno::DbHandle db;
        if (!keyed) {
            db = zuno::openPlatformDatabaseBlocking(path, QString(), std::nullopt);
        } else {
            // LocalDb's raw key and pragmas, without cipher_memory_security (see the order below).
            sqlite3* handle = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            db.reset(handle);
            // SQLCipher takes 64 hex digits written as x'…' for the key itself and skips deriving
            // one from a passphrase.
            const QByteArray key = "x'" + kKey.toLatin1() + "'";
            sqlite3_key(handle, key.constData(), int(key.size()));
            zuno::execSql(handle, "PRAGMA busy_timeout = 3000; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                  "PRAGMA wal_autocheckpoint = 4000;");
        }
        // Created with the timer still paused. As this is a rowid table, its primary key is a
        // separate index, and each insert writes to both.
        zuno::execSql(db.get(),
                      "CREATE TABLE messages (chat_id INTEGER NOT NULL, seq INTEGER NOT NULL, sender_id INTEGER NOT NULL, "
                      "client_msg_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1, text TEXT NOT NULL "
                      "DEFAULT '', reply_to_seq INTEGER, created_ms INTEGER NOT NULL, edited INTEGER NOT NULL DEFAULT 0, "
                      "deleted INTEGER NOT NULL DEFAULT 0, attachment TEXT, post_meta TEXT, entities TEXT, keyboard TEXT, "
                      "PRIMARY KEY (chat_id, seq))");
        state.ResumeTiming();
        // One transaction for all rows. Without it every insert would commit on its own, and the
        // commits would outweigh the inserts being measured.
        zuno::execSql(db.get(), "BEGIN");
        {
            // The block ends the statement's life before COMMIT, and the one around the SELECT
            // does the same before the database is closed.
            zuno::Statement ins(db.get(),
                                "INSERT INTO messages (chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, "
                                "created_ms, edited, deleted, attachment, post_meta, entities, keyboard) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                zuno::Statement::Persistence::kept);
            for (const Row& r : prepared) {
                // Fills parameters 1 to 3. The rest are numbered by hand in the order of the
                // column list, so a column added in the middle shifts all the numbers after it.
                ins.bindAll(r.m->chat_id(), r.m->seq(), r.m->sender_id());
                ins.bindStatic(4, std::string_view(r.m->client_msg_id()));
                ins.bind(5, int(r.m->kind()));
                ins.bindStatic(6, std::string_view(r.m->text()));
                ins.bind(7, std::nullopt);
                // From seconds to milliseconds: the first row's 1,700,000,000 becomes
                // 1,700,000,000,000.
                ins.bind(8, r.m->created_at().seconds() * 1000);
                ins.bind(9, 0);
                ins.bind(10, 0);
                // Nine rows in ten have no attachment, and four in five no entities.
                ins.bindStatic(11, r.attachment);
                ins.bind(12, std::nullopt);
                ins.bindStatic(13, r.entities);
                ins.bind(14, std::nullopt);
                ins.run();
                // SQLite refuses new binds on a statement that has run until it is reset. A reset
                // keeps the old values, so all 14 parameters are bound again for each row and
                // nothing carries over from the one before.
                ins.reset();
            }
        }
        zuno::execSql(db.get(), "COMMIT");
        qint64 bytes = 0, count = 0;
        {
            // Without ORDER BY this is a plain scan of the table in rowid order, which here is the
            // order of insertion.
            zuno::Statement sel(db.get(),
                                "SELECT chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, "
                                "edited, deleted, attachment, post_meta, entities, keyboard FROM messages");
            while (sel.step()) {
                // Reads every column as text, so SQLite has to fetch each value and convert the
                // integers. Columns count from 0 here, while the parameters above count from 1.
                ++count;
                for (int c = 0; c < 14; ++c)
                    bytes += qint64(sel.text(c).size());
            }
        }
        if (count != kMessages)
            state.SkipWithError("not every row came back");
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        // Closing stays outside the measured time, as dispose() does in WriteAndLoad.
        db.reset();
        state.ResumeTiming();
    }
    benchsupport::reportMemory(state);
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The key is the full name, including "/iterations:3", and must match the strings in
        // main() letter for letter. Dividing by 1,000 gives seconds only while each benchmark is
        // registered in milliseconds.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                g_seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3; // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// Registration order is run order: cipher_memory_security, once switched on by a
// keyed LocalDb, stays on for the whole process and slows every later allocation.
BENCHMARK_CAPTURE(RawSqlite, plain, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RawSqlite, keyed_no_memory_security, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WriteAndLoad, unkeyed_mapping_only, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WriteAndLoad, sqlcipher_keyed, true)->Unit(benchmark::kMillisecond)->Iterations(3);


int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each LocalDb case against the bare loop over the same kind of file.
    const std::pair<const char*, const char*> pairs[] = {
        {"WriteAndLoad/unkeyed_mapping_only/iterations:3", "RawSqlite/plain/iterations:3"},
        {"WriteAndLoad/sqlcipher_keyed/iterations:3", "RawSqlite/keyed_no_memory_security/iterations:3"},
        {"WriteAndLoad/sqlcipher_keyed/iterations:3", "RawSqlite/plain/iterations:3"},
    };
    // The count() checks come first because operator[] would insert a zero for a benchmark that
    // was filtered out or failed. A case of 2.4 s against a base of 1.2 s prints x2.00. The keyed
    // case is set against both raw loops: the keyed one leaves the mapping and
    // cipher_memory_security as the difference, the plain one adds the cipher.
    for (const auto& [name, base] : pairs)
        if (g_seconds.count(name) && g_seconds.count(base) && g_seconds[base] > 0)
            std::printf("%-48s %8.3f s  x%.2f of %s\n", name, g_seconds[name], g_seconds[name] / g_seconds[base], base);
    return 0;
}
