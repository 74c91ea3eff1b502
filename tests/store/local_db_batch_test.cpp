// Message batches as the catch-up writes them: a few multi-row statements per
// batch must store exactly what one replace per message would, all or nothing.
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/message_rows.h"
#include "store/statement_cache.h"

#include "support/run_task.h"

#include <QTemporaryDir>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::LocalDb;
namespace v1 = zuno::v1;

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// The optional fields vary with the seq, so rows with and without them meet in one statement: seq
// 4 has an entity, seq 5 a reply, seq 20 both, seq 1 neither. A value bound to the wrong row or
// column would show in the comparison.
v1::Message message(qint64 chatId, qint64 seq, const std::string& text) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(7);
    m.set_client_msg_id("c-" + std::to_string(seq));
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text(text);
    m.mutable_created_at()->set_seconds(1'700'000'000 + seq);
    if (seq % 4 == 0) {
        auto* e = m.add_entities();
        e->set_type("bold");
        e->set_offset(0);
        e->set_length(2);
    }
    if (seq % 5 == 0)
        m.set_reply_to_seq(seq - 1);
    return m;
}

class LocalDbBatchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Counts the databases a test has opened; the number goes into the file name, so two calls of
    // open() in one test give two separate files.
    int files = 0;

    std::unique_ptr<LocalDb> open() {
        return runTask(LocalDb::open(zuno::localDbFileNameIn(dir.path(), {++files, {}}), kKey), std::chrono::seconds(30));
    }
    // Gives the first column of the first row, or -1 when the statement yields no row.
    static qint64 pragma(LocalDb& db, const char* sql) {
        zuno::Statement st(db.nativeHandle(), sql);
        return st.step() ? st.int64(0) : -1;
    }
};

// Equal sizes together with a match for every wanted key leave no room for extra rows. A fatal
// assertion here ends the helper, not the test that called it.
void expectSameMessages(const zuno::LoadedModel& got, const zuno::LoadedModel& want) {
    ASSERT_EQ(got.messages.size(), want.messages.size());
    for (auto chat = want.messages.begin(); chat != want.messages.end(); ++chat) {
        const auto& rows = got.messages[chat.key()];
        ASSERT_EQ(rows.size(), chat.value().size()) << "chat " << chat.key();
        for (auto it = chat.value().begin(); it != chat.value().end(); ++it)
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(rows[it.key()], it.value()))
                << "chat " << chat.key() << " seq " << it.key();
    }
}

TEST_F(LocalDbBatchTest, ABatchStoresWhatOneReplacePerMessageWould) {
    // The row numbers lie around the chunk size of 256 and count distinct keys; repeats come on
    // top. 500 rows with repeats make a batch of 556 messages, since i = 0, 9, … 495 add 56
    // copies.
    const struct {
        const char* name;
        int rows;
        int storedBefore; // every n-th key is in the database already (0: none)
        bool repeats;     // some keys come twice in the batch, the later copy differing
    } cases[] = {
        {"one new", 1, 0, false},
        {"three, one stored", 3, 2, false},
        {"a full chunk", 256, 0, false},
        {"a chunk and one", 257, 0, false},
        {"a page, some stored", 500, 3, false},
        {"a page with repeats", 500, 0, true},
        {"more than two chunks, stored and repeated", 600, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<v1::Message> before, batch;
        for (int i = 0; i < c.rows; ++i) {
            // Each i gets a key of its own, spread over three chats: i = 4 is chat 2, seq 2, and i
            // = 5 is chat 3, seq 2.
            const qint64 chat = 1 + i % 3;
            const qint64 seq = 1 + i / 3;
            if (c.storedBefore && i % c.storedBefore == 0)
                before.push_back(message(chat, seq, "old " + std::to_string(i)));
            batch.push_back(message(chat, seq, "Сообщение 👩‍👩‍👧 " + std::to_string(i)));
            // The copy follows its original directly, and the later one must win. In the last case
            // i = 63 is stored as well: chat 1, seq 22 goes from "old 63" through the batch's
            // first text to "edited 63".
            if (c.repeats && i % 9 == 0)
                batch.push_back(message(chat, seq, "edited " + std::to_string(i)));
        }
        auto batched = open();
        auto single = open();
        // Both databases get the earlier rows the same way, so a difference at the end can come
        // only from how the batch was written.
        for (const auto& m : before) {
            batched->upsertMessage(m);
            single->upsertMessage(m);
        }
        batched->upsertMessages(batch);
        for (const auto& m : batch)
            single->upsertMessage(m);
        expectSameMessages(batched->load(), single->load());
    }
}

TEST_F(LocalDbBatchTest, AFailureInALaterChunkKeepsNoneOfTheBatch) {
    auto db = open();
    db->upsertMessage(message(1, 1, "kept"));
    // ABORT undoes the failing statement but leaves earlier ones of the transaction in place. With
    // 600 rows cut into 256, 256, 64, 16 and 8, seq 590 is in the fourth statement, so three have
    // succeeded by then and need a rollback of the whole batch.
    zuno::execSql(db->nativeHandle(),
                  "CREATE TRIGGER boom BEFORE INSERT ON messages WHEN NEW.seq = 590 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    std::vector<v1::Message> batch;
    for (qint64 seq = 1; seq <= 600; ++seq)
        batch.push_back(message(1, seq, "new"));
    db->upsertMessages(batch); // silent
    const auto model = db->load();
    // Seq 1 was in the batch with the text "new", so its old text shows that replaced rows come
    // back too.
    ASSERT_EQ(model.messages[1].size(), 1);
    EXPECT_EQ(model.messages[1][1].text(), "kept");
}

// The largest size is used as often as it fits, then the rest is cut into falling powers of two:
// 500 = 256 + 128 + 64 + 32 + 16 + 4. Few sizes mean few different SQL texts to prepare.
TEST(MessageRows, BatchesAreCutIntoFewSizes) {
    const struct {
        size_t rows;
        int largest;
        std::vector<int> sizes;
    } cases[] = {
        {0, 256, {}},
        {1, 256, {1}},
        {3, 256, {2, 1}},
        {500, 256, {256, 128, 64, 32, 16, 4}},
        {600, 256, {256, 256, 64, 16, 8}},
        {9, 4, {4, 4, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuno::message_rows::chunkSizes(c.rows, c.largest), c.sizes) << c.rows;
}

// The key is chat and seq together: the two copies of (1, 1) become one row in front, while (2, 1)
// stays a row of its own.
TEST(MessageRows, TheLastCopyOfAKeyWinsInItsFirstPlace) {
    const v1::Message batch[] = {message(1, 1, "a"), message(1, 2, "b"), message(1, 1, "a2"), message(2, 1, "c")};
    const auto rows = zuno::message_rows::rowsOf(batch);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].message->text(), "a2");
    EXPECT_EQ(rows[1].message->text(), "b");
    EXPECT_EQ(rows[2].message->text(), "c");
}

TEST_F(LocalDbBatchTest, ALeaseEndsWithItsBindingsClearedAndASecondUseStaysApart) {
    auto db = open();
    zuno::StatementCache cache(db->nativeHandle());
    // A parameter that is not bound reads as NULL, so the echoed value shows directly whether an
    // earlier binding is still there.
    constexpr char kEcho[] = "SELECT ?";
    try {
        auto lease = cache.take(kEcho);
        lease->bind(1, qint64(42));
        // The lease is given back while the exception unwinds the block, without any call by the
        // writer. SQLite keeps bindings across a reset, so they have to be cleared separately.
        throw std::runtime_error("a writer fails half-way");
    } catch (const std::runtime_error&) {
    }
    {
        auto again = cache.take(kEcho);
        ASSERT_TRUE(again->step());
        EXPECT_TRUE(again->isNull(0)) << "the old binding is gone";
        // The same SQL is taken while the outer lease stands on its row; sharing one statement
        // would rebind and step it under the outer user.
        auto inner = cache.take(kEcho);
        inner->bind(1, qint64(7));
        ASSERT_TRUE(inner->step());
        EXPECT_EQ(inner->int64(0), 7);
        EXPECT_TRUE(again->isNull(0)) << "the first use keeps its own row";
    }
    // The nested use has left no second entry for the same SQL.
    EXPECT_EQ(cache.size(), 1u);
    // The text does not parse, so the error comes from take itself, before there is a lease to
    // step.
    EXPECT_THROW(cache.take("SELECT FROM nowhere"), zuno::DatabaseError);
}

TEST_F(LocalDbBatchTest, CommitsAreNormalAndADraftWaitsForTheDisk) {
    auto db = open();
    // SQLite reports this level as a number: 1 is NORMAL, 2 is FULL.
    EXPECT_EQ(pragma(*db, "PRAGMA synchronous"), 1) << "NORMAL";
    v1::ComposerDraft draft;
    db->saveComposerDraft(1, 1, 1, true, draft);
    EXPECT_EQ(pragma(*db, "PRAGMA synchronous"), 1) << "back to NORMAL after the draft";
    {
        LocalDb::Page page(*db);
        // SQLite does not change the synchronous level inside a transaction, so this draft is
        // stored with the page's commit; both drafts must be there afterwards.
        db->saveComposerDraft(2, 1, 1, true, draft); // inside a transaction the level stays
        page.commit();
    }
    EXPECT_EQ(db->loadComposerDrafts().size(), 2);
    EXPECT_EQ(pragma(*db, "PRAGMA synchronous"), 1);
}

} // namespace
