// The start's load in two steps: the chat list's rows with my unread counts
// first, the rest of the history after; together they hold what `load` holds.
#include "store/local_db.h"
#include "store/local_db_path_io.h"

#include "support/run_task.h"

#include <QTemporaryDir>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::LoadedModel;
using zuno::LocalDb;
namespace v1 = zuno::v1;

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr qint64 kMe = 1;
constexpr qint64 kBob = 7;
constexpr qint64 kCarol = 8;

bool same(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

// The text depends on the seq alone, so a test can rebuild it without knowing the sender. The time
// includes the chat, which keeps rows of different chats apart: chat 10, seq 6 is at
// 1'700'010'006.
v1::Message message(qint64 chatId, qint64 seq, qint64 sender, bool deleted = false) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("строка " + std::to_string(seq));
    m.mutable_created_at()->set_seconds(1'700'000'000 + chatId * 1000 + seq);
    m.set_deleted(deleted);
    return m;
}

// Delivered and read are set to the same seq; the counting tests look at the read one.
v1::ReadState readState(qint64 chatId, qint64 account, qint64 seq) {
    v1::ReadState rs;
    rs.set_chat_id(chatId);
    rs.set_account_id(account);
    rs.set_delivered_seq(seq);
    rs.set_read_seq(seq);
    return rs;
}

// Four small chats, each a different case for the unread count: partly read, fully read, never
// read by me, and empty. The tests compare the two loading steps with each other and with the
// whole load over this data.
class LocalDbChatRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = runTask(LocalDb::open(path, kKey), std::chrono::seconds(30));
        for (qint64 id : {10, 11, 12, 13}) {
            v1::Chat chat;
            chat.set_id(id);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title("чат " + std::to_string(id));
            db->upsertChat(chat);
        }
        // 10: read up to 2; after it one of mine, one deleted, two of Bob's (written out of order).
        db->upsertMessages(std::vector{message(10, 6, kBob), message(10, 1, kBob), message(10, 2, kBob),
                                       message(10, 3, kMe), message(10, 4, kBob, true), message(10, 5, kCarol)});
        db->upsertReadState(readState(10, kMe, 2));
        // Bob has read everything here. Counting from his mark instead of mine would give 0.
        db->upsertReadState(readState(10, kBob, 6));
        // 11: read to the end.
        db->upsertMessages(std::vector{message(11, 1, kBob), message(11, 2, kBob)});
        db->upsertReadState(readState(11, kMe, 2));
        // 12: no read mark of mine, only Carol's far ahead of mine.
        db->upsertMessages(std::vector{message(12, 1, kBob), message(12, 2, kMe), message(12, 3, kBob)});
        db->upsertReadState(readState(12, kCarol, 3));
        // 13: no messages at all.
        v1::MessageReactions reactions;
        // The reaction sits on a row that is not the chat's newest, and only the history step is
        // expected to bring it.
        reactions.set_chat_id(10);
        reactions.set_seq(5);
        auto* group = reactions.add_groups();
        group->set_emoji("👍");
        group->add_account_ids(kBob);
        db->replaceReactions(reactions);
        db->setPinned(11, 1);
        db->hideChat(13);
        v1::Account bob;
        bob.set_id(kBob);
        bob.set_display_name("Bob");
        db->upsertPeer(11, bob);
    }
    // Closes the connection while the temporary directory still exists.
    void TearDown() override { db->dispose(); }

    QTemporaryDir dir;
    QString path = zuno::localDbFileNameIn(dir.path(), zuno::StoreScope::of(kMe, QStringLiteral("wss://zuno.test")));
    std::unique_ptr<LocalDb> db;
};

TEST_F(LocalDbChatRowsTest, TheChatRowsHoldEachChatsNewestMessageAndMyUnreadCounts) {
    const LoadedModel rows = db->loadChatRows(kMe);
    ASSERT_TRUE(rows.complete);
    EXPECT_EQ(rows.chats.size(), 4);
    EXPECT_EQ(rows.messages.size(), 3); // 13 has none
    // The newest row is the one with the highest seq, whoever sent it; exactly one per chat may be
    // loaded.
    for (const auto& [chatId, seq] : {std::pair<qint64, qint64>{10, 6}, {11, 2}, {12, 3}}) {
        const auto loaded = rows.messages.value(chatId);
        ASSERT_EQ(loaded.size(), 1) << chatId;
        EXPECT_EQ(loaded.first().seq(), seq) << chatId;
        EXPECT_EQ(loaded.first().text(), message(chatId, seq, kBob).text()) << chatId;
    }
    // Past my mark, neither mine nor deleted; Carol's mark in 12 is not mine.
    const QHash<qint64, int> unread{{10, 2}, {12, 2}};
    EXPECT_EQ(rows.unread, unread);
    // What the rows show besides: read ticks, names, pins, hidden chats; reactions wait.
    EXPECT_EQ(rows.readStates.value(10).size(), 2);
    EXPECT_EQ(rows.peers.value(11).display_name(), "Bob");
    EXPECT_EQ(rows.pinnedSeqs.value(11), 1);
    EXPECT_EQ(rows.hiddenChats, QSet<qint64>{13});
    EXPECT_TRUE(rows.reactions.isEmpty());

    // Not counted is different from nothing unread: the counts are absent here, where a known
    // account without unread rows would get an empty map.
    EXPECT_FALSE(db->loadChatRows(std::nullopt).unread) << "without my account nothing is counted";
}

TEST_F(LocalDbChatRowsTest, TheUnreadCountsAreTheOnesTheWholeHistoryGives) {
    // The same rule over every loaded row, for each reader: the database's counts must agree.
    const LoadedModel whole = db->load();
    for (const qint64 reader : {kMe, kBob, kCarol}) {
        QHash<qint64, int> expected;
        for (auto chat = whole.messages.begin(); chat != whole.messages.end(); ++chat) {
            // A reader without a mark gets a default state with read seq 0, and as the seqs start
            // at 1, every row of the chat is past it.
            const qint64 mark = whole.readStates.value(chat.key()).value(reader).read_seq();
            int count = 0;
            for (const v1::Message& m : chat.value())
                count += m.seq() > mark && !m.deleted() && m.sender_id() != reader ? 1 : 0;
            // Zero counts are left out, as in the database's result; an entry with 0 would make
            // the maps differ.
            if (count > 0)
                expected.insert(chat.key(), count);
        }
        EXPECT_EQ(db->loadChatRows(reader).unread, expected) << "reader " << reader;
    }
}

TEST_F(LocalDbChatRowsTest, BothStepsTogetherHoldWhatTheWholeLoadHolds) {
    const LoadedModel whole = db->load();
    const LoadedModel rows = db->loadChatRows(kMe);
    const LoadedModel history = db->loadHistory();
    ASSERT_TRUE(history.complete);
    EXPECT_TRUE(history.chats.isEmpty());
    // The history step brings every message, the newest ones included, so the two steps overlap in
    // one row per chat. Whoever joins them has to expect the same key twice.
    ASSERT_EQ(history.messages.keys(), whole.messages.keys());
    for (auto chat = whole.messages.begin(); chat != whole.messages.end(); ++chat) {
        const auto& loaded = history.messages.value(chat.key());
        ASSERT_EQ(loaded.keys(), chat.value().keys()) << chat.key();
        for (auto m = chat.value().begin(); m != chat.value().end(); ++m)
            EXPECT_TRUE(same(loaded.value(m.key()), m.value())) << chat.key() << "/" << m.key();
        // The chat row's message is the newest of the whole history.
        EXPECT_TRUE(same(rows.messages.value(chat.key()).first(), chat.value().last())) << chat.key();
    }
    // The reaction comes with the history, while the chats, read states, pins and hidden chats
    // below come with the first step.
    ASSERT_EQ(history.reactions.value(10).keys(), QList<qint64>{5});
    EXPECT_TRUE(same(history.reactions.value(10).value(5), whole.reactions.value(10).value(5)));
    EXPECT_EQ(rows.chats.keys(), whole.chats.keys());
    EXPECT_EQ(rows.readStates.keys(), whole.readStates.keys());
    EXPECT_EQ(rows.pinnedSeqs, whole.pinnedSeqs);
    EXPECT_EQ(rows.hiddenChats, whole.hiddenChats);
}

TEST_F(LocalDbChatRowsTest, AReadMarkStillQueuedLeavesTheCountingToTheCaller) {
    // The file still has my mark at 2, which would give two unread rows in chat 10; with the
    // queued mark at 6 there are none.
    db->queueReadState(readState(10, kMe, 6));
    const LoadedModel rows = db->loadChatRows(kMe);
    EXPECT_FALSE(rows.unread) << "the file's counts would miss the queued mark";
    // The queued mark is already laid over the loaded states, so a caller that counts for itself
    // from them starts at 6.
    EXPECT_EQ(rows.readStates.value(10).value(kMe).read_seq(), 6);
}

} // namespace
