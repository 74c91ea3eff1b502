/*
 * Checks how chat entries are grouped into blocks: first the pairwise rule in canJoin, then build
 * over whole lists, then the keys that identify an entry and the test for resending. Most entries
 * come from entry(), which fills a ChatEntry directly with millisecond times; the window test goes
 * through ChatEntry::fromServer instead, so that stamps finer than a millisecond take part. The
 * tests share only a constant and stateless helpers, so they can run in any order.
 */
#include "models/feed_blocks.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zuno::ChatEntry;
using zuno::MessageBlocks::build;
using zuno::MessageBlocks::canJoin;
namespace v1 = zuno::v1;

// A fixed instant in UTC, so no expectation depends on the wall clock or the local time zone.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Takes times as offsets from kStart and leaves the other fields at their defaults, so a test sets
// only the field it is about. The seq is filled in on each call; a test that needs an unsent entry
// has to reset it.
ChatEntry entry(qint64 seq, qint64 msAfterStart, qint64 sender = 7, v1::MessageKind kind = v1::MESSAGE_KIND_TEXT) {
    ChatEntry e;
    e.seq = seq;
    e.senderId = sender;
    e.createdAt = kStart.addMSecs(msAfterStart);
    e.kind = kind;
    return e;
}

// One row with one button. The join table sets this against a default Keyboard, which is present
// but has no rows and does not stop a join.
v1::Keyboard inlineKeyboard() {
    v1::Keyboard k;
    k.mutable_inline_()->add_rows()->add_buttons()->set_text("OK");
    return k;
}

// One change to a pair that joins when left alone. implicitReplyTo is passed to canJoin as its
// third argument: a reply to that seq does not count as a reply.
struct JoinCase {
    const char* name;
    std::function<void(ChatEntry& prev, ChatEntry& next)> change;
    std::optional<qint64> implicitReplyTo;
    bool joins;
};

// The rule is not symmetric: a reply cannot join what precedes it, yet the entry after a reply can
// join the reply. In the same way, buttons on the previous entry end its block.
TEST(MessageBlocksTest, JoinRule) {
    const std::vector<JoinCase> cases = {
        {"same sender a minute apart", [](ChatEntry&, ChatEntry&) {}, std::nullopt, true},
        {"exactly five minutes", [](ChatEntry&, ChatEntry& n) { n.createdAt = kStart.addSecs(300); }, std::nullopt,
         true},
        {"just over five minutes", [](ChatEntry&, ChatEntry& n) { n.createdAt = kStart.addMSecs(300'001); },
         std::nullopt, false},
        {"dated before the previous", [](ChatEntry&, ChatEntry& n) { n.createdAt = kStart.addMSecs(-1); },
         std::nullopt, false},
        {"another sender", [](ChatEntry&, ChatEntry& n) { n.senderId = 8; }, std::nullopt, false},
        {"mine and not mine", [](ChatEntry&, ChatEntry& n) { n.mine = true; }, std::nullopt, false},
        {"next is a reply", [](ChatEntry&, ChatEntry& n) { n.replyToSeq = 1; }, std::nullopt, false},
        {"previous is a reply", [](ChatEntry& p, ChatEntry&) { p.replyToSeq = 1; }, std::nullopt, true},
        {"reply to the thread's post", [](ChatEntry&, ChatEntry& n) { n.replyToSeq = 40; }, 40, true},
        {"reply to another post", [](ChatEntry&, ChatEntry& n) { n.replyToSeq = 41; }, 40, false},
        {"photo then document",
         [](ChatEntry& p, ChatEntry& n) {
             // The two kinds need not be equal to join; the poll and system cases below show kinds
             // that stay apart.
             p.kind = v1::MESSAGE_KIND_PHOTO;
             n.kind = v1::MESSAGE_KIND_DOCUMENT;
         },
         std::nullopt, true},
        {"a poll", [](ChatEntry&, ChatEntry& n) { n.kind = v1::MESSAGE_KIND_POLL; }, std::nullopt, false},
        {"a system line", [](ChatEntry& p, ChatEntry&) { p.kind = v1::MESSAGE_KIND_SYSTEM; }, std::nullopt, false},
        {"previous has buttons", [](ChatEntry& p, ChatEntry&) { p.keyboard = inlineKeyboard(); }, std::nullopt,
         false},
        {"buttons without rows", [](ChatEntry& p, ChatEntry&) { p.keyboard = v1::Keyboard(); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        // A fresh pair for each case, so changes do not pile up. One minute lies well inside the
        // five-minute window, so a refusal comes from the case's own change.
        ChatEntry prev = entry(1, 0), next = entry(2, 60'000);
        c.change(prev, next);
        EXPECT_EQ(canJoin(prev, next, c.implicitReplyTo), c.joins) << c.name;
    }
}

// The wire's stamps are finer than a millisecond; the window is measured to the microsecond.
TEST(MessageBlocksTest, TheWindowIsMeasuredOnTheWiresStamps) {
    struct Case {
        const char* name;
        qint64 baseNanos; // within the first second
        // May be negative, which puts the next entry before the previous one.
        qint64 gapNanos;
        bool joins;
    };
    // Both stamps are cut to whole microseconds before they are compared. A base of 123'456'000
    // plus 300'000'000'999 gives 300'123'456'999 ns, so the difference is exactly 300'000'000 µs
    // and the pair joins. With 300'000'001'000 it is one microsecond more and the pair splits,
    // although in whole milliseconds both would read 300'000.
    const Case cases[] = {
        {"exactly five minutes", 123'456'000, 300'000'000'000, true},
        {"one microsecond over", 123'456'000, 300'000'001'000, false},
        {"one microsecond over, across a millisecond", 999'999'000, 300'000'001'000, false},
        {"one microsecond over, across a second", 999'999'999, 300'000'001'000, false},
        {"less than a microsecond over", 123'456'000, 300'000'000'999, true},
        {"one microsecond earlier", 123'456'001, -1'000, false},
        {"the same microsecond", 123'456'001, 998, true},
    };
    const auto stamped = [](qint64 seq, qint64 nanosSinceBase) {
        v1::Message m;
        m.set_chat_id(1);
        m.set_seq(seq);
        m.set_sender_id(7);
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        // The LL suffix keeps the product in 64 bits. The base is far larger than any gap in the
        // table, so the total stays positive and the remainder below is a valid nanos value from 0
        // to 999'999'999, even for the negative gap.
        const qint64 total = 1'700'000'000LL * 1'000'000'000 + nanosSinceBase;
        m.mutable_created_at()->set_seconds(total / 1'000'000'000);
        m.mutable_created_at()->set_nanos(int(total % 1'000'000'000));
        return ChatEntry::fromServer(m, 1);
    };
    for (const Case& c : cases) {
        const ChatEntry prev = stamped(1, c.baseNanos), next = stamped(2, c.baseNanos + c.gapNanos);
        EXPECT_EQ(canJoin(prev, next, std::nullopt), c.joins) << c.name;
        // build has to agree with canJoin: two entries give one block if they join and two if they
        // do not.
        EXPECT_EQ(build(std::vector{prev, next}).size(), c.joins ? 1u : 2u) << c.name;
    }
}

// The poll stands alone, so it also parts the photo from the document. The document (seq 3) and
// the text ten seconds later (seq 4) share a block, and sender 9 starts another.
TEST(MessageBlocksTest, RunsKeepOrderAndCoverEveryEntryOnce) {
    // photo, poll, document from one sender within a minute: three blocks;
    // then two texts that join, and a text from someone else.
    std::vector<ChatEntry> entries = {entry(1, 0, 7, v1::MESSAGE_KIND_PHOTO), entry(2, 10'000, 7, v1::MESSAGE_KIND_POLL),
                                      entry(3, 20'000, 7, v1::MESSAGE_KIND_DOCUMENT), entry(4, 30'000),
                                      entry(5, 40'000, 9)};
    const auto blocks = build(entries);
    // Reduces the blocks to their seqs, so one comparison checks the order, the borders and that
    // no entry is lost or repeated.
    std::vector<std::vector<qint64>> seqs;
    for (const auto& b : blocks) {
        seqs.emplace_back();
        for (const auto& e : b.entries)
            seqs.back().push_back(*e.seq);
    }
    EXPECT_EQ(seqs, (std::vector<std::vector<qint64>>{{1}, {2}, {3, 4}, {5}}));
    EXPECT_TRUE(build({}).empty());
}

// Entries 11 and 12 both reply to 40. Without the second argument each reply opens its own block,
// even after a reply to the same post, which makes three. With 40 passed in, those replies count
// as plain messages and all three entries join.
TEST(MessageBlocksTest, ReplyStartsABlockInTheFeedButNotInItsThread) {
    std::vector<ChatEntry> entries = {entry(10, 0), entry(11, 1000), entry(12, 2000)};
    entries[1].replyToSeq = 40;
    entries[2].replyToSeq = 40;
    EXPECT_EQ(build(entries).size(), 3u);
    EXPECT_EQ(build(entries, 40).size(), 1u);
}

// The key comes from the seq if there is one, else from a non-empty client id, else from the time.
// The prefixes s, c and t keep the three sources from colliding.
TEST(MessageBlocksTest, KeysFollowTheEntryFromClientIdToSeq) {
    ChatEntry e = entry(0, 0);
    e.seq.reset();
    e.clientMsgId = QStringLiteral("abc");
    EXPECT_EQ(zuno::entryKey(e), QStringLiteral("cabc"));
    EXPECT_EQ(zuno::rowKey(e), QStringLiteral("messageRow-abc"));
    // The client id is still set here, so this shows that the seq wins once it is known, and that
    // both keys change at that moment.
    e.seq = 42;
    EXPECT_EQ(zuno::entryKey(e), QStringLiteral("s42"));
    EXPECT_EQ(zuno::rowKey(e), QStringLiteral("messageRow-42"));
    e.seq.reset();
    // The optional holds a value, but an empty one, so the key falls back to the creation time in
    // microseconds: t1700000000000000.
    e.clientMsgId = QString();
    EXPECT_EQ(zuno::entryKey(e), u't' + QString::number(kStart.toMSecsSinceEpoch() * 1000));
}

// The cheap comparison the feed diffs with says what comparing the keys says,
// for every pair: seqs (a service line's negative one too), client ids (an
// empty one falls back to the time), times, and the mixes of those.
TEST(MessageBlocksTest, SameEntryKeyAgreesWithTheKeys) {
    std::vector<ChatEntry> entries;
    const auto add = [&](std::optional<qint64> seq, std::optional<QString> clientId, qint64 ms) {
        ChatEntry e = entry(0, ms);
        // Replaces the seq that entry() filled in, so std::nullopt really means an entry without
        // one.
        e.seq = seq;
        e.clientMsgId = std::move(clientId);
        entries.push_back(std::move(e));
    };
    // The first two are equal despite their client ids and times, since the seq decides. Further
    // down, the two "abc" entries are equal at different times, and the empty and the absent
    // client id are equal because both fall back to the same time.
    add(42, std::nullopt, 0);
    add(42, QStringLiteral("abc"), 5000);
    add(43, std::nullopt, 0);
    add(-1, std::nullopt, 0);
    add(std::nullopt, QStringLiteral("abc"), 0);
    add(std::nullopt, QStringLiteral("abc"), 7000);
    add(std::nullopt, QStringLiteral("abd"), 0);
    add(std::nullopt, QString(), 0);
    add(std::nullopt, std::nullopt, 0);
    add(std::nullopt, std::nullopt, 1);
    // Looks like the seq 42 above but must differ from it: the keys are c42 and s42.
    add(std::nullopt, QStringLiteral("42"), 0);
    // Runs over each ordered pair, an entry with itself included, so an answer that depended on
    // the argument order would show.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = 0; j < entries.size(); ++j)
            EXPECT_EQ(zuno::sameEntryKey(entries[i], entries[j]),
                      zuno::entryKey(entries[i]) == zuno::entryKey(entries[j]))
                << zuno::entryKey(entries[i]).toStdString() << " / " << zuno::entryKey(entries[j]).toStdString();
}

// The entry stays the user's own throughout; first the client id and then the status changes, so
// each new answer has a single cause.
TEST(MessageBlocksTest, OnlyOwnFailedMessagesWithAClientIdResend) {
    ChatEntry e = entry(0, 0);
    e.seq.reset();
    e.mine = true;
    e.status = zuno::SendStatus::failed;
    EXPECT_FALSE(zuno::canResend(e)); // no client id
    e.clientMsgId = QStringLiteral("x");
    EXPECT_TRUE(zuno::canResend(e));
    e.status = zuno::SendStatus::sending;
    EXPECT_FALSE(zuno::canResend(e));
}

} // namespace
