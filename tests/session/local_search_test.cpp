/*
 * Checks how searchLocal() answers a query from two sources, the SQLite cache and the session's
 * in-memory model. Tests write rows through rig.db() and put chats and messages straight into the
 * model, which lets them decide what each source knows. Small cases spell out the expected hits,
 * while the larger ones compare with searchedAsBefore(), a plain single pass over the same two
 * sources. SQLite's statement trace shows whether the database was asked at all.
 */
#include "sync_test_peer.h"

#include "session/local_search.h"
#include "domain/wire_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <sqlite3.h>

namespace zuno {
namespace {

using namespace synctest;

constexpr qint64 kMe = 1;

// lastSeq decides the order of the database's chat hits: chat 6 with 9 is listed before chat 5
// with 3.
v1::Chat chat(qint64 id, const char* title, qint64 lastSeq = 0) {
    v1::Chat c;
    c.set_id(id);
    c.set_type(v1::CHAT_TYPE_GROUP);
    c.set_title(title);
    c.set_last_seq(lastSeq);
    return c;
}

// Keeps the order of the hits, so comparing keys checks the sorting as well as the content.
std::vector<std::pair<qint64, qint64>> keysOf(const QList<SearchHit>& hits) {
    std::vector<std::pair<qint64, qint64>> keys;
    for (const auto& hit : hits)
        keys.emplace_back(hit.chatId, hit.seq);
    return keys;
}

class LocalSearchTest : public ::testing::Test {
protected:
    ReadModel& model() { return SyncTestPeer::model(s); }
    // Writes to memory alone; a test that wants the message in both sources must also upsert it.
    void remember(const v1::Message& m) { model().messages[m.chat_id()][m.seq()] = m; }

    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
};

TEST_F(LocalSearchTest, ABlankQueryAnswersNothingWithoutAskingTheDatabase) {
    // The stored title and text are themselves blanks, so a query searched for untrimmed would
    // find them.
    rig.db().upsertChat(chat(5, "  "));
    rig.db().upsertMessage(message(5, 1, kMe, "  "));
    int statements = 0;
    // The callback is a plain C function pointer, so the lambda captures nothing and reaches the
    // counter through the context argument.
    sqlite3_trace_v2(
        rig.db().nativeHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void*, void*) {
            ++*static_cast<int*>(count);
            return 0;
        },
        &statements);
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        const auto [chats, messages] = s.searchLocal(query);
        EXPECT_TRUE(chats.isEmpty());
        EXPECT_TRUE(messages.isEmpty());
    }
    EXPECT_EQ(statements, 0);
    // The hook points at the local counter and the database outlives this test body, so it is
    // removed here.
    sqlite3_trace_v2(rig.db().nativeHandle(), 0, nullptr, nullptr);
}

TEST_F(LocalSearchTest, ChatsComeFromTheDatabaseFirstAndTheModelAddsOnlyWhatItLacks) {
    rig.db().upsertChat(chat(5, "Alpha team", 3));
    rig.db().upsertChat(chat(6, "alpha fans", 9));
    // Chat 5 is in both sources under different titles, which shows whose title wins; chats 7 to 9
    // exist only in the model.
    model().chats[5] = chat(5, "Alpha team (renamed)");
    model().chats[7] = chat(7, "ALPHA news");     // only in memory
    model().chats[8] = chat(8, "Команда Альфа"); // only in memory, Cyrillic case
    model().chats[9] = chat(9, "beta");

    const auto latin = s.searchLocal(QStringLiteral(" alpha "));
    ASSERT_EQ(latin.first.size(), 3);
    EXPECT_EQ(latin.first[0].chatId, 6); // the database's order: newest first
    EXPECT_EQ(latin.first[1].chatId, 5);
    EXPECT_EQ(latin.first[1].title, QStringLiteral("Alpha team")); // the database's title
    EXPECT_EQ(latin.first[2].chatId, 7);

    const auto cyrillic = s.searchLocal(QStringLiteral("АЛЬФА"));
    ASSERT_EQ(cyrillic.first.size(), 1);
    EXPECT_EQ(cyrillic.first[0].title, QStringLiteral("Команда Альфа"));
}

TEST_F(LocalSearchTest, MessagesMergeWithoutRepeatsOrDeletedOnesNewestFirst) {
    rig.db().upsertMessage(message(5, 1, kMe, "lunch at noon"));
    rig.db().upsertMessage(message(5, 2, kMe, "LUNCH moved"));
    auto gone = message(5, 3, kMe, "lunch cancelled");
    gone.set_deleted(true);
    rig.db().upsertMessage(gone);
    remember(message(5, 2, kMe, "lunch moved")); // also in the database
    remember(message(5, 4, kMe, "Обед или lunch?"));
    auto deletedInMemory = message(6, 9, kMe, "lunch secret");
    deletedInMemory.set_deleted(true);
    remember(deletedInMemory);
    remember(message(6, 1, kMe, "dinner"));

    const auto [chats, messages] = s.searchLocal(QStringLiteral("lunch"));
    EXPECT_TRUE(chats.isEmpty());
    using Keys = std::vector<std::pair<qint64, qint64>>;
    // Message 4 comes from memory and 2 and 1 from the database, with 2 listed once although both
    // hold it. Messages are dated 1767268800 plus their seq, so newest first means highest seq
    // first.
    EXPECT_EQ(keysOf(messages), (Keys{{5, 4}, {5, 2}, {5, 1}}));
    EXPECT_EQ(messages[1].text, QStringLiteral("LUNCH moved")); // the database's copy
    EXPECT_EQ(messages[0].createdAt.toSecsSinceEpoch(), 1767268800 + 4);
}

TEST_F(LocalSearchTest, OnlyTheFiftyNewestMessageHitsAreKept) {
    std::vector<v1::Message> stored;
    for (qint64 seq = 1; seq <= 40; ++seq)
        stored.push_back(message(5, seq, kMe, "report"));
    rig.db().upsertMessages(stored);
    for (qint64 seq = 41; seq <= 70; ++seq)
        remember(message(5, seq, kMe, "Report"));
    // 40 stored and 30 remembered messages match. The newest 50 are 70 down to 21, all 30 from
    // memory and 20 from the database, so the limit applies to the merged list and not to each
    // source.
    const auto messages = s.searchLocal(QStringLiteral("report")).second;
    ASSERT_EQ(messages.size(), 50);
    EXPECT_EQ(messages.front().seq, 70);
    EXPECT_EQ(messages.back().seq, 21);
}

TEST_F(LocalSearchTest, WithoutADatabaseTheModelAloneAnswers) {
    SessionRig bare(kMe, /*withDb=*/false);
    auto& m = SyncTestPeer::model(*bare.session);
    m.chats[5] = chat(5, "Привет, мир");
    m.messages[5][1] = message(5, 1, kMe, "ПРИВЕТ всем");
    m.messages[5][2] = message(5, 2, kMe, "пока");
    const auto [chats, messages] = bare.session->searchLocal(QStringLiteral("привет"));
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0].chatId, 5);
    using Keys = std::vector<std::pair<qint64, qint64>>;
    EXPECT_EQ(keysOf(messages), (Keys{{5, 1}}));
}

// "%", "_" and "\" mean themselves in the database's search, not patterns.
TEST_F(LocalSearchTest, LikePatternCharactersInTheQueryMatchLiterally) {
    // Numbered 1 to 7 by seq. Several texts have a near twin that only a wildcard would match:
    // "0%" as a pattern would also find "1000 sure", and "e_c" would also find "snakeXcase".
    const char* texts[] = {"100% sure", "1000 sure", "snake_case", "snakeXcase", R"(C:\temp)", "C:temp", R"(a\%b)"};
    qint64 seq = 0;
    for (const char* text : texts)
        rig.db().upsertMessage(message(5, ++seq, kMe, text));
    rig.db().upsertChat(chat(7, "50% off", 1));
    rig.db().upsertChat(chat(8, "500 off", 2));
    struct Row {
        const char* query;
        std::vector<qint64> seqs; // newest first
    };
    const Row rows[] = {
        {"%", {7, 1}},          {"0%", {1}},     {"_", {3}},          {"e_c", {3}},
        {R"(\)", {7, 5}},       {R"(:\t)", {5}}, {R"(\%)", {7}},      {"%b", {7}},
        {R"(C:\temp)", {5}},    {"C:t", {6}},
    };
    for (const Row& row : rows) {
        std::vector<qint64> seqs;
        for (const auto& hit : s.searchLocal(QString::fromUtf8(row.query)).second)
            seqs.push_back(hit.seq);
        EXPECT_EQ(seqs, row.seqs) << row.query;
    }
    const auto chats = s.searchLocal(QStringLiteral("0%")).first;
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0].chatId, 7);
}


// The search as it was written first: every text lowered as a QString, every hit
// built, one stable sort. The quicker one must answer exactly this.
LocalSearchResult searchedAsBefore(const ReadModel& model, LocalDb& db, const QString& query) {
    // Expects a query that is not blank, since it goes to the database without a check.
    const QString trimmed = query.trimmed();
    LocalSearchResult result{db.searchChats(trimmed), db.searchMessages(trimmed)};
    auto& [chatHits, messageHits] = result;
    const QString lowered = trimmed.toLower();
    const auto contains = [&](const std::string& text) { return QString::fromStdString(text).toLower().contains(lowered); };
    std::set<qint64> listedChats;
    for (const auto& hit : std::as_const(chatHits))
        listedChats.insert(hit.chatId);
    for (const auto& [chatId, c] : model.chats)
        if (!listedChats.contains(chatId) && contains(c.title()))
            chatHits.append({chatId, QString::fromStdString(c.title())});
    // Filled from the database's hits before the model is walked, so a message in both sources
    // keeps the database's copy.
    std::set<std::pair<qint64, qint64>> listed;
    for (const auto& hit : std::as_const(messageHits))
        listed.emplace(hit.chatId, hit.seq);
    for (const auto& [chatId, bySeq] : model.messages)
        for (const auto& [seq, m] : bySeq)
            if (!m.deleted() && !listed.contains({chatId, seq}) && contains(m.text()))
                messageHits.append({chatId, seq, QString::fromStdString(m.text()), fromTimestamp(m.created_at())});
    // Stability matters for equal times: database hits stay ahead of model hits, and each group
    // keeps its own order. The cut to 50 must follow the sort, or newer hits from the model could
    // be lost.
    std::stable_sort(messageHits.begin(), messageHits.end(),
                     [](const SearchHit& a, const SearchHit& b) { return a.createdAt > b.createdAt; });
    if (messageHits.size() > 50)
        messageHits.resize(50);
    return result;
}

TEST_F(LocalSearchTest, AnswersAsTheFirstWayDidWithTiesCasesAndBothSources) {
    const char* texts[] = {"Привет мир", "ПРИВЕТ", "привет abc", "ABC", "abc", "a_c 50%", "İstanbul", "😀 ok", "ёлка Ёлка"};
    std::vector<v1::Message> stored;
    for (qint64 seq = 1; seq <= 180; ++seq) {
        v1::Message m = message(1 + seq % 4, seq, kMe, texts[seq % 9]);
        m.mutable_created_at()->set_seconds(1'767'268'800 + seq / 6); // six to a second: ties
        m.set_deleted(seq % 17 == 0);
        // Odd numbers are stored and those not divisible by 3 are remembered: 1 is in both, 2 only
        // in memory, 3 only stored and 6 in neither.
        if (seq % 2)
            stored.push_back(m);
        if (seq % 3)
            remember(m); // some in both, some only in memory, some only stored
    }
    rig.db().upsertMessages(stored);
    for (qint64 c = 1; c <= 4; ++c) {
        rig.db().upsertChat(chat(c, texts[c], c));
        // The model gets chats 3 to 6 and the database has 1 to 4. Chats 3 and 4 overlap with
        // different titles ("ABC" stored, "abc" in memory for chat 3), and 5 and 6 are only in
        // memory.
        model().chats[c + 2] = chat(c + 2, texts[c + 3]);
    }
    // "İ" lowers to "i" followed by U+0307, so the lowered "İstanbul" contains "i" but not
    // "istanbul".
    for (const char* q : {"привет", "ПРИВЕТ", "abc", "A", "a", "ok", "%", "_", "istanbul", "i", "ё", "ЁЛ", "😀", "zz"}) {
        SCOPED_TRACE(q);
        const QString query = QString::fromUtf8(q);
        const auto [chats, messages] = s.searchLocal(query);
        const auto [wantChats, wantMessages] = searchedAsBefore(model(), rig.db(), query);
        ASSERT_EQ(chats.size(), wantChats.size());
        for (qsizetype i = 0; i < chats.size(); ++i)
            EXPECT_TRUE(chats[i].chatId == wantChats[i].chatId && chats[i].title == wantChats[i].title) << i;
        ASSERT_EQ(messages.size(), wantMessages.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(keysOf({messages[i]}), keysOf({wantMessages[i]})) << i;
            EXPECT_EQ(messages[i].text, wantMessages[i].text) << i;
            EXPECT_EQ(messages[i].createdAt, wantMessages[i].createdAt) << i;
            // QDateTime's == compares the instant only, so UTC and local time would pass as equal
            // without this line.
            EXPECT_EQ(messages[i].createdAt.timeSpec(), wantMessages[i].createdAt.timeSpec()) << i;
        }
    }
}

// Counts the message scans the database runs while it lives.
class MessageScanCounter {
public:
    // SQLite keeps the pointer to this object and one trace hook per connection, so a counter must
    // stay where it is and two must not share a connection.
    explicit MessageScanCounter(sqlite3* db) : _db(db) {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* self, void* stmt, void*) {
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                // Recognises the scan by its SQL text. If that statement is reworded, scans stays
                // 0: the "whole" case would still pass, and only the "broken off" case, which
                // expects 1, would fail.
                if (sql && std::string_view(sql).find("FROM messages WHERE deleted = 0 AND text LIKE") != std::string_view::npos)
                    ++static_cast<MessageScanCounter*>(self)->scans;
                return 0;
            },
            this);
    }
    ~MessageScanCounter() { sqlite3_trace_v2(_db, 0, nullptr, nullptr); }
    int scans = 0;

private:
    sqlite3* _db;
};

// Once the whole cache is loaded the model holds every stored message, so the
// answer is the same without scanning the table again; a load that broke off
// part-way keeps asking the database.
TEST_F(LocalSearchTest, AWholeLoadedCacheAnswersAsTheDatabaseWouldWithoutScanningIt) {
    const char* texts[] = {"Привет мир", "ПРИВЕТ", "привет abc", "ABC", "abc 50%", "snake_case", "ok"};
    std::vector<v1::Message> stored;
    for (qint64 seq = 1; seq <= 120; ++seq) {
        v1::Message m = message(1 + seq % 3, seq, kMe, texts[seq % 7]);
        m.set_deleted(seq % 13 == 0);
        stored.push_back(m);
    }
    rig.db().upsertMessages(stored);
    for (qint64 c = 1; c <= 3; ++c)
        rig.db().upsertChat(chat(c, texts[c], c));

    struct Case {
        const char* name;
        bool breakLoad;
        int scansPerQuery;
    };
    // The order matters: the second case drops a table for good, so the whole load has to come
    // first.
    for (const Case& c : {Case{"whole", false, 0}, Case{"broken off", true, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.breakLoad) { // a table read after the messages fails
            ASSERT_EQ(sqlite3_exec(rig.db().nativeHandle(), "DROP TABLE peers", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        model().clear();
        SyncTestPeer::loadFromLocalDb(s);
        for (const char* q : {"привет", "abc", "%", "_", "zz"}) {
            SCOPED_TRACE(q);
            const QString query = QString::fromUtf8(q);
            MessageScanCounter counter(rig.db().nativeHandle());
            const auto messages = s.searchLocal(query).second;
            // Must be read before searchedAsBefore() runs, because that calls searchMessages() on
            // the same connection while the counter is still alive.
            EXPECT_EQ(counter.scans, c.scansPerQuery);
            const auto want = searchedAsBefore(model(), rig.db(), query).second;
            EXPECT_EQ(keysOf(messages), keysOf(want));
        }
    }
}

// Large models are searched in parts on several threads; the answer, ties in the
// model's order included, is the one a single pass gives.
TEST_F(LocalSearchTest, ALargeModelSearchedInPartsAnswersAsOnePassWould) {
    const char* texts[] = {"Привет мир", "ПРИВЕТ", "abc", "ABC 50%", "ok", "İstanbul", "zz top"};
    for (qint64 seq = 1; seq <= 70'000; ++seq) {
        v1::Message m = message(1 + seq % 301, seq, kMe, texts[seq % 7]);
        // Seconds run from 0 to 77, and the last one holds seq 69300 to 70000, 701 messages. Each
        // text makes up about 100 of them, some 90 once the deleted are left out, so for a query
        // that matches, all 50 kept hits share one time and their order rests on the tie rule
        // alone.
        m.mutable_created_at()->set_seconds(1'767'268'800 + seq / 900); // many ties
        m.set_deleted(seq % 11 == 0);
        remember(m);
    }
    for (const char* q : {"привет", "abc", "%", "i", "zz top", "nothing"}) {
        SCOPED_TRACE(q);
        const QString query = QString::fromUtf8(q);
        const auto messages = s.searchLocal(query).second;
        const auto want = searchedAsBefore(model(), rig.db(), query).second;
        EXPECT_EQ(keysOf(messages), keysOf(want));
    }
}

} // namespace
} // namespace zuno
