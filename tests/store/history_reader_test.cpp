// The history read over a connection of its own on the worker pool: it holds
// what the main connection's own read holds (also with a write of that one
// left open meanwhile), one chat's pages beside it hold what the file holds,
// a key that does not fit fails the read, and a reader dropped at any point
// closes its connections without anyone waiting for it.
#include "store/history_reader.h"
#include "store/local_db.h"

#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::HistoryReader;
using zuno::LoadedModel;
using zuno::LocalDb;
namespace v1 = zuno::v1;
using namespace std::chrono_literals;

// The reader opens the file by itself, so it has to be given the same path and key as
// LocalDb::open; a key that differs is the failure case further down.
const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr int kRows = 3'000;

// The fields follow from the arguments alone. Every tenth row also carries an attachment, so the
// comparisons cover a nested message too: seq 10 has one, seq 11 has none.
v1::Message message(qint64 chatId, qint64 seq) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(7);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("строка " + std::to_string(seq));
    m.mutable_created_at()->set_seconds(1'700'000'000 + seq);
    if (seq % 10 == 0)
        m.mutable_attachment()->set_file_id("file-" + std::to_string(seq));
    return m;
}

class HistoryReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = runTask(LocalDb::open(path, kKey), 30s);
        std::vector<v1::Message> rows;
        // 10 + seq % 3 deals the rows out evenly over the chats 10, 11 and 12, 1000 each: seq 3
        // goes to 10, seq 4 to 11, seq 5 to 12.
        for (qint64 seq = 1; seq <= kRows; ++seq)
            rows.push_back(message(10 + seq % 3, seq));
        db->upsertMessages(rows);
        // Seq 4 lies near the old end of chat 11: a page of its newest rows must leave this
        // reaction out, a read of the whole chat must bring it.
        v1::MessageReactions reactions;
        reactions.set_chat_id(11);
        reactions.set_seq(4);
        auto* group = reactions.add_groups();
        group->set_emoji("👍");
        group->add_account_ids(7);
        group->add_account_ids(8);
        db->replaceReactions(reactions);
    }
    // The pool is drained after the main connection is gone and before the fixture's members are
    // destroyed, so no job still uses the file when the temporary directory is removed.
    void TearDown() override {
        db.reset();
        testsupport::finishWorkerJobs();
    }
    // Every connection to the file is closed once its log is gone.
    bool everyConnectionClosed() const { return !QFile::exists(path + QStringLiteral("-wal")); }

    // Declared before the path, whose initialiser asks it for the file name.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("account.db"));
    std::unique_ptr<LocalDb> db;
};

bool same(const LoadedModel& a, const LoadedModel& b) {
    // Equal key lists come first: after that, every row looked up in b below is known to be there.
    if (a.messages.keys() != b.messages.keys() || a.reactions.keys() != b.reactions.keys())
        return false;
    for (auto chat = a.messages.begin(); chat != a.messages.end(); ++chat) {
        const auto& other = b.messages[chat.key()];
        if (chat->keys() != other.keys())
            return false;
        for (auto row = chat->begin(); row != chat->end(); ++row)
            if (!google::protobuf::util::MessageDifferencer::Equals(*row, other[row.key()]))
                return false;
    }
    // A reaction that b lacks is read as a default message here, and so differs from a filled one.
    for (auto chat = a.reactions.begin(); chat != a.reactions.end(); ++chat)
        for (auto row = chat->begin(); row != chat->end(); ++row)
            if (!google::protobuf::util::MessageDifferencer::Equals(*row, b.reactions[chat.key()][row.key()]))
                return false;
    return true;
}

TEST_F(HistoryReaderTest, HoldsWhatTheMainConnectionReadsAlsoBesideItsOpenWrite) {
    const LoadedModel expected = db->loadHistory();
    ASSERT_TRUE(expected.complete);
    {
        HistoryReader reader(path, kKey);
        const LoadedModel read = runTask(reader.read(), 60s);
        EXPECT_TRUE(read.complete);
        EXPECT_TRUE(same(read, expected));
    }
    // A held page keeps the main connection's write transaction open: not seen,
    // and not waited for.
    {
        // SQLite's write-ahead log lets another connection read the last committed state while
        // this transaction is open, so chat 99 must be missing from the read below.
        LocalDb::Page page(*db);
        db->upsertMessage(message(99, 1));
        page.hold();
        HistoryReader reader(path, kKey);
        const LoadedModel read = runTask(reader.read(), 60s);
        EXPECT_TRUE(read.complete);
        EXPECT_FALSE(read.messages.contains(99));
        EXPECT_TRUE(same(read, expected));
        // The write held during the read must still commit: the reader neither ended nor spoiled
        // it.
        ASSERT_TRUE(db->commitHeld());
    }
}

TEST_F(HistoryReaderTest, PagesOfOneChatComeBesideTheWholeReadAndHoldWhatTheFileHolds) {
    // Chat 11 holds the seqs 1, 4, … 2998, a reaction on 4.
    const LoadedModel expected = db->loadHistory();
    HistoryReader reader(path, kKey);
    // A QCoro task starts when it is called, so the whole read is already under way while the
    // pages below are awaited; it is collected last.
    auto whole = reader.read();
    const LoadedModel newest = runTask(reader.readPage(11, 3), 60s);
    ASSERT_TRUE(newest.complete);
    EXPECT_EQ(newest.messages.keys(), QList<qint64>{11});
    EXPECT_EQ(newest.messages.value(11).keys(), (QList<qint64>{2992, 2995, 2998}));
    EXPECT_TRUE(newest.reactions.isEmpty()) << "a reaction below the page came with it";
    // The limit of 3000 exceeds the chat's 1000 rows, so this page is the whole chat, with the
    // reaction on seq 4.
    const LoadedModel all = runTask(reader.readPage(11, kRows), 60s);
    LoadedModel onlyEleven;
    onlyEleven.messages[11] = expected.messages.value(11);
    onlyEleven.reactions[11] = expected.reactions.value(11);
    EXPECT_TRUE(same(all, onlyEleven));
    EXPECT_TRUE(runTask(reader.readPage(99, 10), 60s).messages.value(99).isEmpty());
    EXPECT_TRUE(runTask(std::move(whole), 60s).complete);
}

TEST_F(HistoryReaderTest, AKeyThatDoesNotFitFailsTheRead) {
    // Constructing the reader stands outside the expectation: the wrong key must show up as an
    // exception from the awaited read, not from the constructor.
    HistoryReader reader(path, QStringLiteral("not the key"));
    EXPECT_THROW(runTask(reader.read(), 60s), zuno::DatabaseError);
}

TEST_F(HistoryReaderTest, DroppedAtAnyPointItClosesItsConnection) {
    enum class Drop { beforeReading, whileReading, afterReading };
    for (const Drop drop : {Drop::beforeReading, Drop::whileReading, Drop::afterReading}) {
        SCOPED_TRACE(int(drop));
        auto reader = std::make_unique<HistoryReader>(path, kKey);
        // Optional, since nothing is started in the first case. The tasks are kept apart from the
        // reader and are still awaited after it is gone.
        std::optional<QCoro::Task<LoadedModel>> reading;
        std::optional<QCoro::Task<LoadedModel>> paging;
        if (drop != Drop::beforeReading) {
            reading.emplace(reader->read());
            paging.emplace(reader->readPage(10, 10));
        }
        // Just the whole read is awaited here; the page may still be on its way when the reader is
        // dropped.
        if (drop == Drop::afterReading) {
            EXPECT_TRUE(runTask(std::move(*reading), 60s).complete);
        }
        reader.reset();
        if (drop == Drop::whileReading) {
            const LoadedModel partial = runTask(std::move(*reading), 60s); // still ends, whole or not
            // Chat 10 has the seqs 3, 6, … 3000, which is 1000 rows; a read cut short may hold
            // fewer but never more.
            EXPECT_LE(partial.messages.value(10).size(), kRows / 3);
        }
        if (paging)
            runTask(std::move(*paging), 60s); // ends, whole or not
        // The pool has to run out first, and the main connection has to close too, since its own
        // use of the log would keep the file there. Reopening it afterwards serves the next round.
        testsupport::finishWorkerJobs();
        db->dispose();
        EXPECT_TRUE(everyConnectionClosed());
        db = runTask(LocalDb::open(path, kKey), 30s);
    }
}

} // namespace
