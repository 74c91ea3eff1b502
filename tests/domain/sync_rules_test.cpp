/*
 * Pins down the decisions made while applying server updates: whether paging goes on, which cursor
 * is stored, which service lines and message extras are kept, and when a read mark may be dropped
 * from the pending ones. The rules are called as plain functions on values and protobuf messages,
 * so no test depends on another. Most cases sit right at a boundary, such as a cursor that is
 * equal, one lower or one higher.
 */
#include "domain/sync_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::sync;

TEST(SyncRules, Paging) {
    struct Row {
        bool hasMore;
        qint64 next;
        qint64 cursor;
        bool advances;
        // Empty means the stored cursor is left as it is, so it does not move backwards.
        std::optional<qint64> stored;
    };
    const Row rows[] = {
        {true, 10, 10, false, {}}, {true, 9, 10, false, {}}, {true, 11, 10, true, 11},
        {false, 10, 10, true, {}}, {false, 5, 10, true, {}}, {false, 12, 10, true, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.next);
        v1::UpdateBatch batch;
        batch.set_has_more(row.hasMore);
        batch.set_next_cursor(row.next);
        // When more pages are promised, the next cursor must be greater than the current one,
        // otherwise the same page could be requested forever: 10 after 10 stops, 11 after 10 goes
        // on. A last page counts as an advance even with a lower cursor.
        EXPECT_EQ(pageAdvances(batch, row.cursor), row.advances);
        EXPECT_EQ(cursorAfter(batch, row.cursor), row.stored);
    }
    // Zero is exempt from the comparison with the cursor and applies anyway; other values must be
    // greater than it.
    EXPECT_TRUE(updateApplies(0, 1000));
    EXPECT_FALSE(updateApplies(1000, 1000));
    EXPECT_TRUE(updateApplies(1001, 1000));
}

TEST(SyncRules, ServiceLines) {
    EXPECT_EQ(serviceLineKey(77, v1::UPDATE_KIND_MEMBER_ADDED, 5), u"u77"_qs);
    // Without an update id the key is built from the kind's number and the second id, so the kind
    // values 6 and 16 are part of the expected text.
    EXPECT_EQ(serviceLineKey(0, v1::UPDATE_KIND_MEMBER_REMOVED, 5), u"s6:5"_qs);
    EXPECT_EQ(serviceLineKey(0, v1::UPDATE_KIND_USERNAME_CHANGED, 9), u"s16:9"_qs);

    EXPECT_TRUE(memberLineWanted(v1::CHAT_TYPE_CHANNEL, true, 5, 7, u"bob"_qs));
    EXPECT_FALSE(memberLineWanted(v1::CHAT_TYPE_GROUP, true, 5, 7, u"bob"_qs));
    EXPECT_FALSE(memberLineWanted(v1::CHAT_TYPE_CHANNEL, false, 5, 7, u"bob"_qs));
    // Here the member is the viewer, both ids being 7, so no line is wanted. The other refusals
    // each change one argument of the accepted call.
    EXPECT_FALSE(memberLineWanted(v1::CHAT_TYPE_CHANNEL, true, 7, 7, u"me"_qs));
    EXPECT_FALSE(memberLineWanted(v1::CHAT_TYPE_CHANNEL, true, 5, 7, QString()));
    EXPECT_TRUE(usernameLineWanted(v1::CHAT_TYPE_GROUP, true, u"new"_qs));
    EXPECT_FALSE(usernameLineWanted(v1::CHAT_TYPE_PRIVATE, true, u"new"_qs));
    EXPECT_FALSE(usernameLineWanted(v1::CHAT_TYPE_CHANNEL, true, QString()));
}

TEST(SyncRules, SnapshotsKeptOrRemoved) {
    v1::PollResults poll;
    EXPECT_FALSE(keepsPoll(poll));
    poll.set_poll_id(3);
    EXPECT_TRUE(keepsPoll(poll));
    v1::TaskListSnapshot list;
    EXPECT_FALSE(keepsTaskList(list));
    list.set_list_id(3);
    EXPECT_TRUE(keepsTaskList(list));
    v1::MessageReactions reactions;
    EXPECT_FALSE(keepsReactions(reactions));
    reactions.add_groups()->set_emoji("👍");
    EXPECT_TRUE(keepsReactions(reactions));
    v1::ChannelPostMeta meta;
    meta.set_comments_count(4);
    // A comment count alone does not keep the meta; a thread chat id does.
    EXPECT_FALSE(keepsPostMeta(meta));
    meta.set_thread_chat_id(9);
    EXPECT_TRUE(keepsPostMeta(meta));
}

TEST(SyncRules, ReadMarks) {
    EXPECT_EQ(readSeqToSend(40, true), 40);
    EXPECT_EQ(readSeqToSend(40, false), 0);
    struct Row {
        qint64 pending;
        SentMark sent;
        qint64 replyRead;
        MarkContext context;
        bool stays;
        int line;
    };
    const Row rows[] = {
        {40, {40, 40}, 40, {true, true}, false, __LINE__},
        {41, {40, 40}, 40, {true, true}, true, __LINE__}, // a newer message meanwhile
        {40, {40, 0}, 30, {false, true}, false, __LINE__},
        // The open chat on screen sent as delivered only: stays until read.
        {40, {40, 0}, 30, {true, true}, true, __LINE__},
        {40, {40, 0}, 40, {true, true}, false, __LINE__},
        {40, {40, 0}, 30, {true, false}, false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::UpdateReadStateAck reply;
        reply.set_delivered_seq(row.sent.deliveredSeq);
        reply.set_read_seq(row.replyRead);
        // A mark stays when the pending value is above what was sent (41 against 40). It also
        // stays when both context flags hold, no read value was sent and the reply's read value is
        // behind: 30 against 40. A reply already at 40 releases it.
        EXPECT_EQ(markStaysPending(row.pending, row.sent, reply, row.context), row.stays);
    }
}
