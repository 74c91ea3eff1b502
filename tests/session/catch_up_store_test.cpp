// The cursor moves only past pages whose rows reached the database.
#include "sync_test_peer.h"

#include "core/errors.h"
#include "session/sync/catch_up.h"
#include "session/sync/update_applier.h"

#include "support/log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;
// Long enough to need new pages of the file; never to appear in a log line.
const std::string kSecret = "Тайна " + std::string(3000, 'x');

v1::UpdateBatch page(qint64 next, bool more, std::vector<v1::Update> updates = {}) {
    v1::UpdateBatch batch;
    batch.set_next_cursor(next);
    batch.set_has_more(more);
    for (auto& u : updates)
        *batch.add_updates() = std::move(u);
    return batch;
}

v1::Message secretMessage(qint64 seq) { return message(kChat, seq, kBob, kSecret.c_str()); }

// A way for the database to refuse writes; what it returns ends it.
using Release = std::function<void()>;
struct Fault {
    const char* name;
    const char* reason; // what the log line names
    std::function<Release(LocalDb&, const QString& path)> start;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// Another connection to the same file holding the write lock past the busy time-out.
Release holdWriteLock(const QString& path) {
    auto other = std::make_shared<DbHandle>(openPlatformDatabaseBlocking(path, QStringLiteral("test-key"), std::nullopt));
    execSql(other->get(), "BEGIN EXCLUSIVE");
    return [other] { other->reset(); };
}

const Fault kFaults[] = {
    {"WriteLockHeldElsewhere", "locked", [](LocalDb&, const QString& path) { return holdWriteLock(path); }},
    // The page begins, then a row does not fit.
    {"FileFull", "full",
     [](LocalDb& db, const QString&) -> Release {
         execSql(db.nativeHandle(), "PRAGMA max_page_count = 1"); // clamps to the current size
         return [&db] { execSql(db.nativeHandle(), "PRAGMA max_page_count = 1073741823"); };
     }},
};

class CatchUpStore : public ::testing::Test {
protected:
    CatchUpStore() {
        server.setHandler(v1::Envelope::kSync, [this](const LoopbackServer::Request& r) {
            const qint64 cursor = r.envelope.sync().last_update_id();
            v1::Envelope reply;
            *reply.mutable_update_batch() = pages.contains(cursor) ? pages.at(cursor) : page(cursor, false);
            return Reply::with(reply);
        });
        rig.adopt(server.wsUrl());
        sqlite3_busy_timeout(rig.db().nativeHandle(), 50); // the real wait is three seconds
        Peer::setCursor(s, 5);
        rig.db().saveCursor(5);
    }

    void run() { runTask(s._private().sync.run(s.connection())); }
    QString dbPath() const { return rig.dbDir.filePath(QStringLiteral("zuno-test.db")); }
    std::optional<qint64> prefsCursor() { return rig.prefs.prefs().getInt(PrefsZunoStore::_cursorKey(rig.storeScope())); }
    int storedMessages() { return int(rig.db().load().messages.value(kChat).size()); }
    void expectCursors(qint64 cursor) {
        EXPECT_EQ(Peer::cursor(s), cursor);
        EXPECT_EQ(rig.db().loadCursor(), cursor);
    }

    testsupport::ScopedManualClock clock; // no second passes: only a catch-up's first and last pages reach the preferences
    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::map<qint64, v1::UpdateBatch> pages;
};

class CatchUpStoreFault : public CatchUpStore, public ::testing::WithParamInterface<Fault> {};

TEST_P(CatchUpStoreFault, APageThatIsNotStoredKeepsBothCursorsAndIsStoredByTheNextCatchUp) {
    pages[5] = page(8, false,
                    {newMessage(6, secretMessage(1)), newMessage(7, secretMessage(2)), newMessage(8, secretMessage(3))});
    Release release = GetParam().start(rig.db(), dbPath());
    {
        testsupport::LogCapture log;
        try {
            run();
            ADD_FAILURE() << "the catch-up succeeded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Could not store the sync page"));
        }
        EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.session: sync page of 3 updates after cursor 5 not stored")))
            << log.all().toStdString();
        EXPECT_TRUE(log.all().contains(QString::fromUtf8(GetParam().reason))) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(QStringLiteral("Тайна")));
    }
    release();
    expectCursors(5);
    EXPECT_FALSE(prefsCursor());
    EXPECT_EQ(storedMessages(), 0);

    run();
    expectCursors(8);
    EXPECT_EQ(prefsCursor(), 8);
    EXPECT_EQ(storedMessages(), 3);
    ASSERT_TRUE(s.cachedMessage(kChat, 3));
    EXPECT_EQ(s.cachedMessage(kChat, 3)->text(), kSecret);
}

INSTANTIATE_TEST_SUITE_P(Faults, CatchUpStoreFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A page in the middle of a catch-up carries the database's cursor in its own
// transaction: when that row is refused, the page's rows go with it, and the
// pages before it stay stored.
TEST_F(CatchUpStore, ACursorThatCannotBeStoredTakesItsPagesRowsWithIt) {
    pages[5] = page(6, true, {newMessage(6, secretMessage(1))});
    pages[6] = page(8, true, {newMessage(7, secretMessage(2)), newMessage(8, secretMessage(3))});
    pages[8] = page(9, false, {newMessage(9, secretMessage(4))});
    execSql(rig.db().nativeHandle(),
            "CREATE TEMP TRIGGER refuse_cursor BEFORE INSERT ON main.meta "
            "WHEN NEW.key = 'cursor' AND NEW.value = '8' BEGIN SELECT RAISE(ABORT, 'cursor refused'); END");
    {
        testsupport::LogCapture log;
        try {
            run();
            ADD_FAILURE() << "the catch-up succeeded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Could not store the sync page"));
        }
        EXPECT_TRUE(log.all().contains(QStringLiteral("sync page of 2 updates after cursor 6 not stored: cursor: ")))
            << log.all().toStdString();
        EXPECT_TRUE(log.all().contains(QStringLiteral("cursor refused"))) << log.all().toStdString();
    }
    expectCursors(6);
    EXPECT_EQ(prefsCursor(), 6);
    EXPECT_EQ(storedMessages(), 1);

    execSql(rig.db().nativeHandle(), "DROP TRIGGER temp.refuse_cursor");
    run();
    expectCursors(9);
    EXPECT_EQ(prefsCursor(), 9);
    EXPECT_EQ(storedMessages(), 4);
}

// Pushes never move the cursor, so the page that lists a push again stores it,
// even though the model already holds that exact copy.
TEST_F(CatchUpStore, APushThatWasNotStoredIsStoredByThePageThatListsItAgain) {
    Release release = holdWriteLock(dbPath());
    {
        testsupport::LogCapture log;
        {
            UpdateApplier::Batch push(s._private().applier);
            s._private().applier.ingestServerMessage(secretMessage(1));
        }
        EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.LocalDb: message page not stored"))) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(QStringLiteral("Тайна")));
    }
    release();
    ASSERT_TRUE(s.cachedMessage(kChat, 1));
    EXPECT_EQ(storedMessages(), 0);
    expectCursors(5);

    pages[5] = page(6, false, {newMessage(6, secretMessage(1))});
    run();
    expectCursors(6);
    EXPECT_EQ(storedMessages(), 1);
}

// What another connection (or the next start after a crash) finds in the file.
struct OnDisk {
    qint64 rows = 0;
    std::optional<qint64> cursor;
};

OnDisk onDisk(const QString& path) {
    DbHandle other = openPlatformDatabaseBlocking(path, QStringLiteral("test-key"), std::nullopt);
    OnDisk seen;
    Statement rows(other.get(), "SELECT count(*) FROM messages");
    if (rows.step())
        seen.rows = rows.int64(0);
    Statement cursor(other.get(), "SELECT value FROM meta WHERE key = 'cursor'");
    if (cursor.step())
        seen.cursor = QString::fromUtf8(cursor.text(0).data(), qsizetype(cursor.text(0).size())).toLongLong();
    return seen;
}

// Pages go to the file in runs of one commit, told at most once each, and the
// last one leaves nothing open.
TEST_F(CatchUpStore, ManyPagesAreStoredInRunsWithOneNotificationEach) {
    constexpr qint64 kPages = 20;
    for (qint64 c = 5; c < 5 + kPages; ++c)
        pages[c] = page(c + 1, c + 1 < 5 + kPages, {newMessage(c + 1, secretMessage(c - 4))});
    QSignalSpy changed(&s, &ZunoSession::changed);
    run();
    // Pages of one turn are told together.
    const int told = testsupport::settledCount(changed, 1);
    EXPECT_GE(told, 1);
    EXPECT_LE(told, kPages);
    EXPECT_FALSE(rig.db().holdsPages());
    const OnDisk disk = onDisk(dbPath());
    EXPECT_EQ(disk.rows, kPages);
    EXPECT_EQ(disk.cursor, 5 + kPages);
    EXPECT_EQ(prefsCursor(), 5 + kPages);
}

// A catch-up that ends early (here a failed request) commits the pages it held.
TEST_F(CatchUpStore, ACatchUpThatFailsMidwayCommitsThePagesItHeld) {
    for (qint64 c = 5; c < 9; ++c)
        pages[c] = page(c + 1, true, {newMessage(c + 1, secretMessage(c - 4))});
    server.setHandler(v1::Envelope::kSync, [this](const LoopbackServer::Request& r) {
        const qint64 cursor = r.envelope.sync().last_update_id();
        if (cursor == 9)
            return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"));
        v1::Envelope reply;
        *reply.mutable_update_batch() = pages.at(cursor);
        return Reply::with(reply);
    });
    EXPECT_ANY_THROW(run());
    EXPECT_FALSE(rig.db().holdsPages());
    const OnDisk disk = onDisk(dbPath());
    EXPECT_EQ(disk.rows, 4);
    EXPECT_EQ(disk.cursor, 9);
    EXPECT_EQ(Peer::cursor(s), 9);
}

// A page that fails takes the held pages before it along: the cursor goes back to
// before them, and the next catch-up fetches and stores them all.
TEST_F(CatchUpStore, AFailingPageTakesTheCursorBackToBeforeThePagesHeldWithIt) {
    pages[5] = page(6, true, {newMessage(6, secretMessage(1))}); // the first page commits on its own
    pages[6] = page(7, true, {newMessage(7, secretMessage(2))});
    pages[7] = page(8, true, {newMessage(8, secretMessage(3))});
    pages[8] = page(9, true, {newMessage(9, secretMessage(4))});
    pages[9] = page(10, false, {newMessage(10, secretMessage(5))});
    execSql(rig.db().nativeHandle(),
            "CREATE TEMP TRIGGER refuse_cursor BEFORE INSERT ON main.meta "
            "WHEN NEW.key = 'cursor' AND NEW.value = '9' BEGIN SELECT RAISE(ABORT, 'cursor refused'); END");
    EXPECT_THROW(run(), StateError);
    expectCursors(6);
    EXPECT_EQ(prefsCursor(), 6);
    EXPECT_EQ(storedMessages(), 1);
    EXPECT_EQ(onDisk(dbPath()).rows, 1);
    ASSERT_TRUE(s.cachedMessage(kChat, 3)); // the model keeps what it applied

    execSql(rig.db().nativeHandle(), "DROP TRIGGER temp.refuse_cursor");
    run();
    expectCursors(10);
    EXPECT_EQ(onDisk(dbPath()).rows, 5);
}

// Acknowledged read marks wait for the next commit; a chat removed or a database
// cleared meanwhile does not get its read state back.
TEST_F(CatchUpStore, AReadMarkAcknowledgedBeforeItsChatWentDoesNotComeBack) {
    const struct {
        const char* name;
        std::function<void(ZunoSession&)> act;
        bool stored;
    } cases[] = {
        {"nothing", [](ZunoSession&) {}, true},
        {"the chat's removal", [](ZunoSession& s) { s._private().applier.removeChatLocally(kChat); }, false},
        {"clearing", [](ZunoSession& s) { s._private().db()->clearAll(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.db().clearAll();
        s._private().applier.mergeReadState(kChat, kMe, 3, 3);
        c.act(s);
        clock->advance(LocalDb::kHoldMs);
        DbHandle other = openPlatformDatabaseBlocking(dbPath(), QStringLiteral("test-key"), std::nullopt);
        Statement st(other.get(), "SELECT count(*) FROM read_states WHERE chat_id = 10");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), c.stored ? 1 : 0);
    }
}

} // namespace
} // namespace zuno
