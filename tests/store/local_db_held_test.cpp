// Held catch-up pages and queued read states: what a crash at any moment leaves in
// the file. A crash image is the file and its write-ahead log copied while the
// connection is still open, as a killed process leaves them.
#include "store/local_db.h"
#include "store/local_db_path_io.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using testsupport::runTask;
using zuno::execSql;
using zuno::LocalDb;
namespace v1 = zuno::v1;

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr qint64 kChat = 10;
constexpr qint64 kOther = 11;
constexpr qint64 kMe = 1;

v1::Message message(qint64 chatId, qint64 seq) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(7);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("строка " + std::to_string(seq));
    m.mutable_created_at()->set_seconds(1'700'000'000 + seq);
    return m;
}

v1::ReadState readState(qint64 chatId, qint64 seq) {
    v1::ReadState s;
    s.set_chat_id(chatId);
    s.set_account_id(kMe);
    s.set_delivered_seq(seq);
    s.set_read_seq(seq);
    return s;
}

// What the file says after a crash now.
struct Image {
    int rows = 0; // of kChat
    std::optional<qint64> cursor;
    std::optional<qint64> readSeq; // mine in kChat
    std::optional<qint64> otherReadSeq; // mine in kOther
};

class LocalDbHeldTest : public ::testing::Test {
public: // the cases' actions reach in
    LocalDbHeldTest() {
        db = runTask(LocalDb::open(path(), kKey), std::chrono::seconds(30));
        db->saveCursor(0);
    }

    QString path() const { return zuno::localDbFileNameIn(dir.path(), {1, {}}); }

    Image crashImage() {
        QTemporaryDir copy;
        const QString target = zuno::localDbFileNameIn(copy.path(), {1, {}});
        EXPECT_TRUE(QFile::copy(path(), target));
        if (QFile::exists(path() + QStringLiteral("-wal")))
            EXPECT_TRUE(QFile::copy(path() + QStringLiteral("-wal"), target + QStringLiteral("-wal")));
        auto image = runTask(LocalDb::open(target, kKey), std::chrono::seconds(30));
        const zuno::LoadedModel loaded = image->load();
        Image seen;
        seen.rows = int(loaded.messages.value(kChat).size());
        seen.cursor = image->loadCursor();
        if (loaded.readStates.value(kChat).contains(kMe))
            seen.readSeq = loaded.readStates.value(kChat).value(kMe).read_seq();
        if (loaded.readStates.value(kOther).contains(kMe))
            seen.otherReadSeq = loaded.readStates.value(kOther).value(kMe).read_seq();
        return seen;
    }

    // One page of rows first..last of kChat with its cursor, held or committed.
    void page(qint64 first, qint64 last, bool hold, const std::function<void()>& inside = {}) {
        LocalDb::Page p(*db);
        std::vector<v1::Message> rows;
        for (qint64 seq = first; seq <= last; ++seq)
            rows.push_back(message(kChat, seq));
        db->upsertMessages(rows);
        if (inside)
            inside();
        db->saveCursor(last);
        if (hold)
            p.hold();
        else
            p.commit();
    }

    testsupport::ScopedManualClock clock; // before the database: its timers run on it
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
};

TEST_F(LocalDbHeldTest, HeldPagesReachTheFileTogetherWithTheirCursor) {
    page(1, 3, true);
    page(4, 6, true);
    EXPECT_TRUE(db->holdsPages());
    Image before = crashImage();
    EXPECT_EQ(before.rows, 0);
    EXPECT_EQ(before.cursor, 0);
    EXPECT_EQ(db->loadCursor(), 6); // the connection itself sees them

    page(7, 9, false);
    EXPECT_FALSE(db->holdsPages());
    const Image after = crashImage();
    EXPECT_EQ(after.rows, 9);
    EXPECT_EQ(after.cursor, 9);
}

TEST_F(LocalDbHeldTest, HeldPagesAreCommittedBeforeAnyOtherWriteAndAtTheLatestAfterTheHoldTime) {
    const struct {
        const char* name;
        std::function<void(LocalDbHeldTest&)> act;
    } cases[] = {
        {"another write", [](LocalDbHeldTest& t) { t.db->hideChat(99); }},
        {"a draft", [](LocalDbHeldTest& t) { t.db->saveComposerDraft(99, 1, 1, true, std::nullopt); }},
        {"the hold time", [](LocalDbHeldTest& t) { t.clock->advance(LocalDb::kHoldMs); }},
        {"commitHeld", [](LocalDbHeldTest& t) { EXPECT_TRUE(t.db->commitHeld()); }},
        {"dispose", [](LocalDbHeldTest& t) { t.db->dispose(); }},
    };
    qint64 last = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!db->isOpen())
            db = runTask(LocalDb::open(path(), kKey), std::chrono::seconds(30));
        page(last + 1, last + 2, true);
        last += 2;
        EXPECT_EQ(crashImage().rows, last - 2);
        c.act(*this);
        EXPECT_FALSE(db->holdsPages());
        const Image image = crashImage();
        EXPECT_EQ(image.rows, last);
        EXPECT_EQ(image.cursor, last);
    }
}

TEST_F(LocalDbHeldTest, AFailingPageTakesTheHeldPagesBeforeItWithIt) {
    page(1, 2, false);
    execSql(db->nativeHandle(), "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.meta WHEN NEW.value = '6' "
                                "BEGIN SELECT RAISE(ABORT, 'cursor refused'); END");
    page(3, 4, true);
    EXPECT_THROW(page(5, 6, false), zuno::DatabaseError);
    EXPECT_FALSE(db->holdsPages());
    EXPECT_EQ(db->load().messages.value(kChat).size(), 2);
    EXPECT_EQ(db->loadCursor(), 2);

    execSql(db->nativeHandle(), "DROP TRIGGER temp.refuse");
    page(3, 6, false);
    EXPECT_EQ(crashImage().rows, 6);
}

// A commit that fails after the hold (here a deferred constraint) loses the held
// pages; the next page says so once, so that its caller fetches them again.
TEST_F(LocalDbHeldTest, HeldPagesLostAtALaterCommitFailTheNextPageOnce) {
    execSql(db->nativeHandle(), "PRAGMA foreign_keys = ON; CREATE TEMP TABLE parent (id INTEGER PRIMARY KEY); "
                                "CREATE TEMP TABLE child (id INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    page(1, 2, true, [&] { execSql(db->nativeHandle(), "INSERT INTO temp.child VALUES (1)"); });

    db->hideChat(99); // commits the held page first, which fails
    EXPECT_EQ(db->loadHiddenChats(), QSet<qint64>{99});
    EXPECT_EQ(crashImage().rows, 0);
    EXPECT_EQ(db->loadCursor(), 0);
    EXPECT_THROW(LocalDb::Page p(*db), zuno::DatabaseError);
    page(1, 2, false);
    EXPECT_EQ(crashImage().rows, 2);
}

// An acknowledged read mark waits for the next commit: it never reaches the file
// before the rows it speaks of, and costs no commit of its own.
TEST_F(LocalDbHeldTest, AQueuedReadStateRidesOnTheNextCommitAndNeverAheadOfItsRows) {
    page(1, 3, true);
    db->queueReadState(readState(kChat, 3));
    EXPECT_EQ(db->load().readStates.value(kChat).value(kMe).read_seq(), 3); // readers see it at once
    Image before = crashImage();
    EXPECT_EQ(before.rows, 0);
    EXPECT_FALSE(before.readSeq);

    page(4, 5, false);
    const Image after = crashImage();
    EXPECT_EQ(after.rows, 5);
    EXPECT_EQ(after.readSeq, 3);

    // Without a page it goes on its own after the hold time.
    db->queueReadState(readState(kChat, 5));
    EXPECT_EQ(crashImage().readSeq, 3);
    clock->advance(LocalDb::kHoldMs);
    EXPECT_EQ(crashImage().readSeq, 5);
}

TEST_F(LocalDbHeldTest, AQueuedReadStateIsOvertakenByWhatComesAfterIt) {
    const struct {
        const char* name;
        std::function<void(LocalDb&)> act;
        std::optional<qint64> stored; // my read seq of kChat in the end
        bool otherStays;              // the queued state of another chat still lands
    } cases[] = {
        {"the chat's removal", [](LocalDb& db) { db.deleteChat(kChat); }, std::nullopt, true},
        {"clearing all", [](LocalDb& db) { db.clearAll(); }, std::nullopt, false},
        {"the state's removal", [](LocalDb& db) { db.deleteReadState(kChat, kMe); }, std::nullopt, true},
        {"a later write", [](LocalDb& db) { db.upsertReadState(readState(kChat, 2)); }, 2, true},
        {"a later queued one", [](LocalDb& db) { db.queueReadState(readState(kChat, 8)); }, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->clearAll();
        db->queueReadState(readState(kChat, 4));
        db->queueReadState(readState(kOther, 4));
        c.act(*db);
        clock->advance(LocalDb::kHoldMs);
        page(1, 1, false);
        const Image image = crashImage();
        EXPECT_EQ(image.readSeq, c.stored);
        EXPECT_EQ(image.otherReadSeq, c.otherStays ? std::optional<qint64>(4) : std::nullopt);
        EXPECT_EQ(db->load().readStates.value(kChat).contains(kMe), bool(c.stored));
    }
}

// A page's own read state falls with the page; one acknowledged before it is kept
// for the next commit.
TEST_F(LocalDbHeldTest, AFailedPageDropsItsOwnReadStateButNotAQueuedOne) {
    db->queueReadState(readState(kOther, 6));
    execSql(db->nativeHandle(), "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.meta WHEN NEW.value = '2' "
                                "BEGIN SELECT RAISE(ABORT, 'cursor refused'); END");
    EXPECT_THROW(page(1, 2, false, [&] { db->queueReadState(readState(kChat, 2)); }), zuno::DatabaseError);
    execSql(db->nativeHandle(), "DROP TRIGGER temp.refuse");
    Image failed = crashImage();
    EXPECT_EQ(failed.rows, 0);
    EXPECT_FALSE(failed.readSeq);

    page(3, 3, false);
    const Image next = crashImage();
    EXPECT_FALSE(next.readSeq);
    EXPECT_EQ(next.otherReadSeq, 6);
}

// Ten thousand acknowledged marks written in one transaction held the window for
// 90 ms: the timer writes a slice a turn until none is left, and closing writes the rest.
TEST_F(LocalDbHeldTest, ManyQueuedReadStatesReachTheFileASliceAtATime) {
    struct Writes {
        int rows = 0;                  // in the open transaction
        std::vector<int> perCommit;    // read states each commit carried
    } writes;
    sqlite3_update_hook(
        db->nativeHandle(),
        [](void* self, int, const char*, const char* table, sqlite3_int64) {
            if (std::string_view(table) == "read_states")
                ++static_cast<Writes*>(self)->rows;
        },
        &writes);
    sqlite3_commit_hook(
        db->nativeHandle(),
        [](void* self) {
            auto* w = static_cast<Writes*>(self);
            if (w->rows > 0)
                w->perCommit.push_back(std::exchange(w->rows, 0));
            return 0;
        },
        &writes);
    const int states = int(LocalDb::kFlushSlice) * 2 + 5;
    for (int c = 0; c < states; ++c)
        db->queueReadState(readState(1000 + c, 3));
    clock->advance(LocalDb::kHoldMs);
    EXPECT_EQ(writes.perCommit, (std::vector<int>{int(LocalDb::kFlushSlice), int(LocalDb::kFlushSlice), 5}));
    EXPECT_EQ(db->load().readStates.size(), states);

    writes.perCommit.clear();
    for (int c = 0; c < states; ++c)
        db->queueReadState(readState(1000 + c, 4));
    db->dispose(); // before the timer: everything at once
    EXPECT_EQ(writes.perCommit, std::vector<int>{states});
    auto reopened = runTask(LocalDb::open(path(), kKey), std::chrono::seconds(30));
    const auto stored = reopened->load().readStates;
    EXPECT_EQ(stored.size(), states);
    EXPECT_EQ(stored.value(1000 + states - 1).value(kMe).read_seq(), 4);
}

} // namespace
