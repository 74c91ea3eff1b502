/*
 * Checks the chat model on its own, with no session or server. A test fills the model's public
 * maps directly or through calls such as putMessage and putReadState, then asks for a derived
 * view: message rows, the chat list, unread counts, typing names, titles or keyboards. Small
 * builders turn a few numbers into protocol messages and outbox items whose times are minutes
 * after one fixed instant, so the expected order is exact. The unsent and failed items live in the
 * fixture, not in the model, and are passed into each query that shows them.
 */
#include "domain/wire_time.h"
#include "session/read_model.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

constexpr qint64 kMe = 10;
constexpr qint64 kBob = 20;
constexpr qint64 kEve = 30;

// Minute 30 in a builder means 12:30 UTC. The typing and pill tests pass this instant as "now", so
// no result depends on when the test runs.
const QDateTime kT0 = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

// The text is derived from the seq, so seq 4 reads "m4"; the tail preview test relies on that to
// tell a stored message from a preview.
v1::Message message(qint64 chatId, qint64 seq, qint64 sender, int minute, bool deleted = false) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("m" + std::to_string(seq));
    *m.mutable_created_at() = toTimestamp(kT0.addSecs(minute * 60));
    if (deleted)
        m.set_deleted(true);
    return m;
}

// Has no seq and no sender, as the server hasn't seen the item yet. The id doubles as the text.
// The time is the same instant as a message of that minute but held in local time, so rows sort
// properly only if instants are compared, not clock digits.
OutboxItem queued(qint64 chatId, const QString& id, int minute) {
    OutboxItem item;
    item.clientMsgId = id;
    item.chatId = chatId;
    item.text = id;
    item.createdAt = kT0.addSecs(minute * 60).toLocalTime();
    return item;
}

v1::Chat chat(qint64 id, v1::ChatType type = v1::CHAT_TYPE_PRIVATE, const char* title = "") {
    v1::Chat c;
    c.set_id(id);
    c.set_type(type);
    c.set_title(title);
    return c;
}

// The two marks are set independently, so a test can put read ahead of delivered, as with 0 and 7
// below.
v1::ReadState readState(qint64 chatId, qint64 account, qint64 delivered, qint64 read) {
    v1::ReadState s;
    s.set_chat_id(chatId);
    s.set_account_id(account);
    s.set_delivered_seq(delivered);
    s.set_read_seq(read);
    return s;
}

// Callers pass negative seqs, which can't meet the positive seqs of the server messages used here.
ChatEntry pill(qint64 chatId, qint64 seq) {
    ChatEntry row;
    row.chatId = chatId;
    row.seq = seq;
    row.kind = v1::MESSAGE_KIND_SYSTEM;
    row.text = QStringLiteral("pill");
    return row;
}

// GoogleTest builds a new fixture for each test, so the model and both lists start empty every
// time.
class ReadModelTest : public ::testing::Test {
protected:
    void add(const v1::Message& m) { model.putMessage(m); }

    ReadModel model;
    std::vector<OutboxItem> outbox, failed;
};

// Chat 1 gets two messages, two queued items, one failed item and two pills, which makes the seven
// rows. The message and the queued item of chat 2 must not show up.
TEST_F(ReadModelTest, RowsAreServerThenPendingThenPills) {
    add(message(1, 3, kBob, 3));
    add(message(1, 1, kMe, 1));
    add(message(2, 9, kBob, 9)); // another chat
    outbox = {queued(1, "late", 20), queued(2, "elsewhere", 1), queued(1, "early", 10)};
    failed = {queued(1, "broken", 15)};
    model.pillLines[1] = {pill(1, -1), pill(1, -2)};

    const auto rows = model.messagesOf(1, kMe, outbox, failed);
    ASSERT_EQ(rows.size(), 7u);
    // The messages went in as 3, then 1, and come out by seq.
    EXPECT_EQ(rows[0].seq, 1);
    EXPECT_EQ(rows[1].seq, 3);
    // Queued and failed items form one block ordered by creation time: minutes 10, 15 and 20 give
    // early, broken, late, although broken comes from the other list.
    EXPECT_EQ(rows[2].clientMsgId, u"early");
    EXPECT_EQ(rows[3].clientMsgId, u"broken");
    EXPECT_EQ(rows[4].clientMsgId, u"late");
    // Pills close the list in the order they were stored.
    EXPECT_EQ(rows[5].seq, -1);
    EXPECT_EQ(rows[6].seq, -2);

    EXPECT_EQ(rows[0].status, SendStatus::sent);
    EXPECT_TRUE(rows[0].mine);
    EXPECT_FALSE(rows[1].status); // others' rows carry none
    EXPECT_EQ(rows[2].status, SendStatus::sending);
    EXPECT_EQ(rows[3].status, SendStatus::failed);
    // The outbox item names no sender, so the row takes the account id given to the query.
    EXPECT_EQ(rows[2].senderId, kMe);
    EXPECT_FALSE(rows[2].seq);
    EXPECT_FALSE(rows[5].status);
}

TEST_F(ReadModelTest, EmptyChatHasNoRows) {
    EXPECT_TRUE(model.messagesOf(1, kMe, outbox, failed).empty());
}

// My message has seq 5. Another member's mark counts once it reaches that seq, so delivered 5 is
// enough and 4 is not. A single reader lifts the status to read, even if others only have it
// delivered, and my own marks of 9 change nothing.
TEST_F(ReadModelTest, StatusOfMyMessageFollowsOtherMembersMarks) {
    struct Row {
        const char* name;
        std::vector<v1::ReadState> states;
        SendStatus expected;
    } rows[] = {
        {"no read states", {}, SendStatus::sent},
        {"only my own state", {readState(1, kMe, 9, 9)}, SendStatus::sent},
        {"delivered to bob", {readState(1, kBob, 5, 0)}, SendStatus::delivered},
        {"delivered below", {readState(1, kBob, 4, 0)}, SendStatus::sent},
        {"read by eve, delivered to bob", {readState(1, kBob, 5, 0), readState(1, kEve, 5, 5)}, SendStatus::read},
        {"read mark beats delivered", {readState(1, kBob, 0, 7)}, SendStatus::read},
    };
    model.chats[1] = chat(1);
    add(message(1, 5, kMe, 5));
    for (const auto& row : rows) {
        // Without this, Bob's marks from one row would still count in the next.
        model.readStates.clear();
        for (const auto& s : row.states)
            model.putReadState(s);
        const auto entries = model.messagesOf(1, kMe, outbox, failed);
        ASSERT_EQ(entries.size(), 1u) << row.name;
        EXPECT_EQ(entries[0].status, row.expected) << row.name;
        // The chat list's tick is the chat's own.
        const auto list = model.chatsList(kMe, outbox, failed);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_TRUE(list[0].last);
        EXPECT_EQ(list[0].last->status, row.expected) << row.name << ", in the chat list";
    }
}

// The rows are the message with seq 2, the queued item with no seq and the pill with seq -1.
// Reactions are filed by chat and then by seq, so only the first row finds any.
TEST_F(ReadModelTest, ReactionsAttachByServerSeqOnly) {
    add(message(1, 2, kBob, 2));
    outbox = {queued(1, "q", 5)};
    model.pillLines[1] = {pill(1, -1)};
    v1::MessageReactions r;
    r.set_chat_id(1);
    r.set_seq(2);
    r.add_groups()->set_emoji("👍");
    model.reactions[1][2] = r;
    const auto rows = model.messagesOf(1, kMe, outbox, failed);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(rows[0].reactions);
    EXPECT_EQ(rows[0].reactions->groups(0).emoji(), "👍");
    EXPECT_FALSE(rows[1].reactions);
    EXPECT_FALSE(rows[2].reactions);
}

// The activity minutes are 40 for chat 2, 30 for chat 1 and 10 for chat 6, which gives the order
// 2, 1, 6. Chats without activity follow, higher id first, so 4 comes before 3.
TEST_F(ReadModelTest, ChatListOrderAndLastRows) {
    model.chats[1] = chat(1);
    model.chats[2] = chat(2);
    model.chats[3] = chat(3);
    model.chats[4] = chat(4);
    model.chats[5] = chat(5);
    model.chats[6] = chat(6);
    add(message(1, 4, kBob, 30));
    outbox = {queued(2, "only-queued", 40)};
    // 3 and 4: no activity at all; 5 is hidden; 6 has an older message.
    model.hiddenChats.insert(5);
    // Minute 50 is the newest activity of all, so chat 5 would lead the list if hiding it failed.
    add(message(5, 1, kBob, 50));
    add(message(6, 1, kBob, 10));

    const auto rows = model.chatsList(kMe, outbox, failed);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].chatId, 2);
    // A chat with nothing but a queued item still gets a last row, and that item's time places the
    // chat.
    ASSERT_TRUE(rows[0].last);
    EXPECT_EQ(rows[0].last->clientMsgId, u"only-queued");
    EXPECT_EQ(rows[0].last->status, SendStatus::sending);
    EXPECT_EQ(rows[1].chatId, 1);
    EXPECT_EQ(rows[1].last->seq, 4);
    EXPECT_EQ(rows[2].chatId, 6);
    EXPECT_EQ(rows[3].chatId, 4);
    EXPECT_FALSE(rows[3].last);
    EXPECT_EQ(rows[4].chatId, 3);
}

// The failed item of minute 20 loses to the message of minute 30, while the one of minute 31 takes
// its place as the last row.
TEST_F(ReadModelTest, ChatListPendingRowOnlyWhenNewer) {
    model.chats[1] = chat(1);
    add(message(1, 4, kBob, 30));
    failed = {queued(1, "older", 20)};
    auto rows = model.chatsList(kMe, outbox, failed);
    EXPECT_EQ(rows[0].last->seq, 4);
    failed.push_back(queued(1, "newer", 31));
    rows = model.chatsList(kMe, outbox, failed);
    EXPECT_EQ(rows[0].last->clientMsgId, u"newer");
}

TEST_F(ReadModelTest, TailPreviewReplacesOnlyAnOlderTop) {
    model.chats[1] = chat(1);
    add(message(1, 4, kBob, 30));
    // Same seq as the stored message but a minute later: the stored one stays, so the seq decides
    // here and not the time.
    auto tail = message(1, 4, kBob, 31);
    tail.set_text("tail");
    model.tailPreviews[1] = tail;
    EXPECT_EQ(model.chatsList(kMe, outbox, failed)[0].last->text, u"m4");
    tail.set_seq(5);
    model.tailPreviews[1] = tail;
    EXPECT_EQ(model.chatsList(kMe, outbox, failed)[0].last->text, u"tail");
    // With no stored message to compare with, the preview stands as the last row by itself.
    model.messages.clear();
    EXPECT_EQ(model.chatsList(kMe, outbox, failed)[0].last->text, u"tail");
}

// Before any read mark, seqs 1, 2 and 5 count, which makes three; 3 is mine and 4 is deleted. With
// the mark at 2 only 5 is left.
TEST_F(ReadModelTest, UnreadCountsOthersUndeletedAfterMyReadMark) {
    add(message(1, 1, kBob, 1));
    add(message(1, 2, kBob, 2));
    add(message(1, 3, kMe, 3));
    add(message(1, 4, kBob, 4, true));
    add(message(1, 5, kEve, 5));
    EXPECT_EQ(model.unreadCount(1, kMe), 3);
    model.putReadState(readState(1, kMe, 2, 2));
    EXPECT_EQ(model.unreadCount(1, kMe), 1);
    // Without an account there is no telling whose messages are whose, and the count is zero, as
    // it is for an unknown chat.
    EXPECT_EQ(model.unreadCount(1, std::nullopt), 0);
    EXPECT_EQ(model.unreadCount(99, kMe), 0);
}

// An entry exactly 5000 ms old still counts and one of 5001 ms doesn't. Names come in entry order:
// Eve from the member list, Bob from the chat's peer, and an ellipsis for 88, whom neither knows.
// My own entry is left out of the names.
TEST_F(ReadModelTest, TypingNamesLapseAfterFiveSeconds) {
    model.peers[1].set_id(kBob);
    model.peers[1].set_display_name("Bob");
    ChatMemberInfo eve;
    eve.accountId = kEve;
    eve.displayName = QStringLiteral("Eve");
    model.members[1] = {eve};
    const QDateTime now = kT0;
    model.typing[1] = {{kEve, now.addMSecs(-5000)}, {kMe, now}, {kBob, now.addMSecs(-1000)}, {77, now.addMSecs(-5001)},
                       {88, now}};
    EXPECT_EQ(model.typingNames(1, kMe, now), (QStringList{"Eve", "Bob", "…"}));
    // The query itself prunes the stored list, from five entries to four. My entry is skipped in
    // the answer but stays stored.
    EXPECT_EQ(model.typing[1].size(), 4u); // 77 lapsed and is gone
    EXPECT_TRUE(model.typingNames(2, kMe, now).isEmpty());
}

// Asking also records: a false answer marks the key as shown. The "u17" key is still suppressed
// three days later, whereas "s5:9" may show again after 60 seconds.
TEST_F(ReadModelTest, PillSuppression) {
    const QDateTime t = kT0;
    EXPECT_FALSE(model._pillAlreadyShown("u17", t));
    EXPECT_TRUE(model._pillAlreadyShown("u17", t.addDays(3)));

    EXPECT_FALSE(model._pillAlreadyShown("s5:9", t));
    EXPECT_TRUE(model._pillAlreadyShown("s5:9", t.addSecs(59)));
    // The suppressed call at second 59 didn't extend the window, or this one would be suppressed
    // too. This showing opens a new window, which is why second 61 is suppressed again.
    EXPECT_FALSE(model._pillAlreadyShown("s5:9", t.addSecs(60)));
    EXPECT_TRUE(model._pillAlreadyShown("s5:9", t.addSecs(61)));
}

// 257 different keys go in and 256 are kept, so the first one, u0, is dropped and counts as never
// shown.
TEST_F(ReadModelTest, PillKeysAreBoundedOldestFirst) {
    for (int i = 0; i < 257; ++i)
        EXPECT_FALSE(model._pillAlreadyShown("u" + QString::number(i), kT0));
    EXPECT_EQ(model.pillShownAt.size(), 256u);
    EXPECT_FALSE(model._pillAlreadyShown("u0", kT0)); // forgotten, shown again
    EXPECT_TRUE(model._pillAlreadyShown("u256", kT0));
}

// A group uses its own title and avatar. A private chat takes them from its peer, so the title
// "ignored" never appears, and the peer's username steps in only when there is no display name.
TEST_F(ReadModelTest, ChatFacts) {
    model.chats[1] = chat(1, v1::CHAT_TYPE_GROUP, "Team");
    model.chats[1].set_avatar_file_id("ga");
    model.chats[1].set_auto_delete_after(86400);
    model.chats[2] = chat(2, v1::CHAT_TYPE_PRIVATE, "ignored");
    model.peers[2].set_username("bob");
    model.peers[2].set_avatar_file_id("pa");
    // Chat 3 has a peer but no chat record, which is enough for a title.
    model.peers[3].set_display_name("Carol");
    model.peers[3].set_username("carol");

    EXPECT_EQ(model.chatTitle(1), QStringLiteral("Team"));
    EXPECT_EQ(model.chatTitle(2), QStringLiteral("bob"));
    EXPECT_EQ(model.chatTitle(3), QStringLiteral("Carol"));
    EXPECT_FALSE(model.chatTitle(4));
    EXPECT_EQ(model.chatTypeOf(1), v1::CHAT_TYPE_GROUP);
    // Nothing is known about chat 4: the type falls back to private and the auto-delete time to 0,
    // while title and avatar are absent.
    EXPECT_EQ(model.chatTypeOf(4), v1::CHAT_TYPE_PRIVATE);
    EXPECT_EQ(model.avatarFileIdOf(1), QStringLiteral("ga"));
    EXPECT_EQ(model.avatarFileIdOf(2), QStringLiteral("pa"));
    EXPECT_FALSE(model.avatarFileIdOf(4));
    EXPECT_EQ(model.chatAutoDeleteAfter(1), 86400u);
    EXPECT_EQ(model.chatAutoDeleteAfter(4), 0u);
}

// Rights of 2 make an admin and rights of 4 don't, so a bit is tested, not a threshold.
TEST_F(ReadModelTest, MemberLookupAndAdminBit) {
    v1::MemberInfo info;
    info.mutable_member()->set_account_id(kBob);
    info.mutable_member()->set_rights(2);
    info.mutable_account()->set_type(v1::ACCOUNT_TYPE_BOT);
    info.mutable_account()->set_display_name("Bob");
    const auto row = ChatMemberInfo::fromProto(info);
    EXPECT_TRUE(row.isAdmin);
    EXPECT_TRUE(row.isBot);
    EXPECT_FALSE(row.isSystem);
    info.mutable_member()->set_rights(4);
    EXPECT_FALSE(ChatMemberInfo::fromProto(info).isAdmin);

    EXPECT_FALSE(model.memberOf(1, kBob));
    model.members[1] = {row};
    ASSERT_TRUE(model.memberOf(1, kBob));
    EXPECT_EQ(model.memberOf(1, kBob)->displayName, u"Bob");
    EXPECT_FALSE(model.memberOf(1, kEve));
}

TEST_F(ReadModelTest, ReplyKeyboardFromNewestMessageThatCarriesOne) {
    auto withRows = message(1, 1, kBob, 1);
    withRows.mutable_keyboard()->mutable_reply()->add_rows()->add_buttons()->set_text("Yes");
    auto emptyRows = message(1, 2, kBob, 2);
    // Calling the mutable accessor is enough to make the reply keyboard present, with no rows in
    // it. Adopting such a message removes the current keyboard.
    emptyRows.mutable_keyboard()->mutable_reply();
    auto inlineOnly = message(1, 3, kBob, 3);
    inlineOnly.mutable_keyboard()->mutable_inline_()->add_rows();

    model.adoptReplyKeyboard(1, withRows);
    ASSERT_TRUE(model.replyKeyboardFor(1));
    // A message with only an inline keyboard says nothing about the reply keyboard, so the earlier
    // one stays.
    model.adoptReplyKeyboard(1, inlineOnly);
    ASSERT_TRUE(model.replyKeyboardFor(1));
    model.hiddenReplyKeyboards.insert(1);
    EXPECT_FALSE(model.replyKeyboardFor(1));
    // Hiding masks the keyboard without dropping it. The mask has to go before the next step, or
    // the last check would pass even if the keyboard were still there.
    model.hiddenReplyKeyboards.clear();
    model.adoptReplyKeyboard(1, emptyRows);
    EXPECT_FALSE(model.replyKeyboardFor(1));
}

// There are two levels of reset: clear() drops the chats but keeps poll results and mutes, and
// clearAccountState() drops those as well.
TEST_F(ReadModelTest, ResetKeepsAccountStateUntilTheAccountGoes) {
    model.chats[1] = chat(1);
    model.polls[1][2].set_seq(2);
    model.mutedChats.insert(1);
    model.pillLines[1] = {pill(1, -1)};
    model.clear();
    EXPECT_TRUE(model.chats.empty());
    EXPECT_TRUE(model.pollResultsOf(1, 2));
    EXPECT_TRUE(model.isChatMuted(1));
    model.clearAccountState();
    EXPECT_FALSE(model.pollResultsOf(1, 2));
    EXPECT_FALSE(model.isChatMuted(1));
    EXPECT_TRUE(model.pillLines.empty());
}

} // namespace
} // namespace zuno
