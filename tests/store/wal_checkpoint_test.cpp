// The log of the offline cache is copied back into the file by a connection of
// its own, off the event loop: the main connection only commits, yet the log
// restarts; closing while a checkpoint runs loses nothing; and a log the worker
// cannot keep short is checkpointed by the main connection past a larger bound.
#include "store/local_db.h"
#include "store/local_db_path_io.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::LogCapture;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::LocalDb;

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr int kPages = 40; // a low threshold: a few commits cross it
constexpr int kRowChars = 12'000;
const QString kOutgrew = QStringLiteral("the log outgrew its checkpoints");

class WalCheckpointTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = zuno::localDbFileNameIn(dir.path(), zuno::StoreScope::of(1, QStringLiteral("wss://zuno.test")));
    int written = 0;
    int ticks = 0;

    std::unique_ptr<LocalDb> open() {
        auto db = runTask(LocalDb::open(path, kKey), std::chrono::seconds(30));
        db->setCheckpointPages(kPages);
        return db;
    }
    // One commit of a few pages, each under a key of its own.
    void commitOne(LocalDb& db) {
        ++written;
        db.executeMeta(QStringLiteral("k%1").arg(written), QString(kRowChars, QChar(u'a' + written % 26)));
    }
    // The smallest commit, one row rewritten: the log grows slowly while a
    // checkpoint is awaited.
    void tick(LocalDb& db) { db.executeMeta(QStringLiteral("tick"), QString::number(++ticks)); }
    void commitUntil(LocalDb& db, int pages) {
        while (db.walPages() < pages)
            commitOne(db);
    }
    // Every row written is in the file itself, not only in its log.
    bool copiedBack() const { return QFileInfo(path).size() >= qint64(written) * kRowChars; }
    void expectAllStored(LocalDb& db) {
        const auto rows = db.queryMeta(QStringLiteral("SELECT count(*) AS n FROM meta WHERE key LIKE 'k%'"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value(QStringLiteral("n")).toInt(), written);
    }
    void TearDown() override { testsupport::finishWorkerJobs(); }
};

TEST_F(WalCheckpointTest, TheLogRestartsWhileTheMainConnectionOnlyCommits) {
    LogCapture log;
    auto db = open();
    zuno::Statement automatic(db->nativeHandle(), "PRAGMA wal_autocheckpoint;");
    ASSERT_TRUE(automatic.step());
    EXPECT_EQ(automatic.int64(0), 0) << "the main connection checkpoints on its own";

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        commitUntil(*db, kPages);
        EXPECT_LT(db->walPages(), kPages * LocalDb::kWalBoundFactor);
        // Only the log held the rows; the worker copies them into the file.
        ASSERT_TRUE(waitUntil([&] { return db->workerCheckpoints() > round; }));
        EXPECT_TRUE(copiedBack());
        tick(*db); // finds the log copied back and starts it over
        EXPECT_LT(db->walPages(), kPages);
    }
    EXPECT_FALSE(LogCapture::all().contains(kOutgrew)) << LogCapture::all().toStdString();
    expectAllStored(*db);
}

// Closed right after a commit that asked for a checkpoint (one likely under way),
// and after one has ended: nothing committed is lost, and the file opens again.
TEST_F(WalCheckpointTest, ClosingWhileACheckpointRunsKeepsEveryCommit) {
    for (const int pages : {kPages, kPages * 3}) {
        SCOPED_TRACE(pages);
        auto db = open();
        commitUntil(*db, pages);
        db->dispose();
        db.reset();
        auto again = open();
        expectAllStored(*again);
        commitUntil(*again, kPages);
        ASSERT_TRUE(waitUntil([&] { return again->workerCheckpoints() > 0; }));
        again.reset(); // destroyed without dispose, a checkpoint perhaps queued
        expectAllStored(*open());
    }
}

// A reader holding an old snapshot keeps every checkpoint from finishing: the
// main connection tries itself past the larger bound, says so once, and the log
// restarts as soon as the reader lets go.
TEST_F(WalCheckpointTest, ALogTheWorkerCannotShortenFallsBackToTheMainConnection) {
    LogCapture log;
    auto db = open();
    commitOne(*db);
    zuno::DbHandle reader = zuno::openPlatformDatabaseBlocking(path, kKey, std::nullopt);
    zuno::execSql(reader.get(), "BEGIN");
    {
        zuno::Statement snapshot(reader.get(), "SELECT count(*) FROM meta;");
        ASSERT_TRUE(snapshot.step());
    }
    commitUntil(*db, kPages * LocalDb::kWalBoundFactor);
    for (int i = 0; i < 5; ++i)
        commitOne(*db);
    EXPECT_EQ(LogCapture::all().count(kOutgrew), 1) << LogCapture::all().toStdString();

    zuno::execSql(reader.get(), "COMMIT");
    reader.reset();
    ASSERT_TRUE(waitUntil([&] {
        tick(*db);
        return db->walPages() < kPages;
    }));
    EXPECT_EQ(LogCapture::all().count(kOutgrew), 1);
    expectAllStored(*db);
}

} // namespace
