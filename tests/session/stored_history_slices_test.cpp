// The stored history going into the model a bounded slice at a time: whatever
// the slice size, the model ends up as one whole adoption would leave it, the
// model's own newer rows win, a chat removed meanwhile stays out, and the unread
// counts are right again even where a read mark moved before the rows came. The
// chat open on screen has its rows first, so a chat reopened at once after a
// start shows its page on the next slice.
#include "session/stored_history_slices.h"

#include "domain/wire_time.h"
#include "session/read_model.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

constexpr qint64 kMe = 10;
constexpr qint64 kBob = 20;
constexpr qint64 kTeam = 1;  // 5 stored messages, the model holds the newest
constexpr qint64 kOld = 2;   // 3 stored messages, the model holds the newest
constexpr qint64 kGone = 3;  // in the chat rows, removed from the model since

v1::Message message(qint64 chatId, qint64 seq, qint64 sender, const char* text = "stored") {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text(text);
    *m.mutable_created_at() = timestampFromMs(1'767'268'800'000 + seq * 1000);
    return m;
}

v1::ReadState myMark(qint64 chatId, qint64 seq) {
    v1::ReadState s;
    s.set_chat_id(chatId);
    s.set_account_id(kMe);
    s.set_read_seq(seq);
    return s;
}

// What the file holds beyond the chat rows.
LoadedModel storedHistory() {
    LoadedModel loaded;
    for (qint64 seq = 1; seq <= 5; ++seq)
        loaded.messages[kTeam][seq] = message(kTeam, seq, seq == 3 ? kMe : kBob);
    for (qint64 seq = 1; seq <= 3; ++seq)
        loaded.messages[kOld][seq] = message(kOld, seq, kBob);
    loaded.messages[kGone][1] = message(kGone, 1, kBob);
    v1::MessageReactions thumbs;
    thumbs.set_chat_id(kTeam);
    thumbs.set_seq(2);
    auto* group = thumbs.add_groups();
    group->set_emoji("👍");
    group->add_account_ids(kBob);
    loaded.reactions[kTeam][2] = thumbs;
    loaded.complete = true;
    return loaded;
}

// The model as the chat rows left it, then told of more: the newest row of
// Team edited, my read mark there moved from 1 to 4 before its older rows were
// in, and the third chat removed.
void chatRowsAndSince(ReadModel& model) {
    for (const qint64 id : {kTeam, kOld}) {
        v1::Chat c;
        c.set_id(id);
        model.chats[id] = c;
    }
    model.messages[kTeam][5] = message(kTeam, 5, kBob, "edited since");
    model.messages[kOld][3] = message(kOld, 3, kBob);
    model.readStates[kTeam][kMe] = myMark(kTeam, 1);
    // As the database counted them: Team 2, 4, 5 (3 is mine); Old all three.
    model.unreadAdopt(kMe, {{kTeam, 3}, {kOld, 3}});
    model.putReadState(myMark(kTeam, 4));
    model.changes.take();
}

TEST(StoredHistorySlices, AnySliceSizeEndsAsOneWholeAdoptionWithTheModelsNewerRows) {
    for (const int rows : {1, 2, 3, 1000}) {
        SCOPED_TRACE(rows);
        ReadModel model;
        chatRowsAndSince(model);
        StoredHistorySlices slices(storedHistory(), {kTeam, kOld, kGone});

        const auto held = [&] {
            size_t n = 0;
            for (const auto& [chatId, bySeq] : model.messages)
                n += bySeq.size();
            for (const auto& [chatId, bySeq] : model.reactions)
                n += bySeq.size();
            return n;
        };
        int calls = 0;
        std::set<std::pair<qint64, qint64>> told; // (chat, seq) recorded as added or changed
        std::set<qint64> chatsTold;
        bool more = true;
        while (more) {
            const size_t before = held();
            more = slices.applyNext(model, rows);
            EXPECT_LE(held() - before, size_t(rows)) << "a slice went over its bound";
            const ModelChanges::Taken taken = model.changes.take();
            EXPECT_FALSE(taken.reset);
            for (const auto& [chatId, kind] : taken.chats)
                chatsTold.insert(chatId);
            for (const auto& [chatId, ranges] : taken.messages)
                for (const auto& range : ranges)
                    for (qint64 seq = range.fromSeq; seq <= range.toSeq; ++seq)
                        told.insert({chatId, seq});
            ASSERT_LT(++calls, 100);
        }
        EXPECT_TRUE(slices.done());
        EXPECT_TRUE(slices.complete());
        // Nine rows to go through: eight stored messages of the two chats and a reaction.
        EXPECT_EQ(calls, (9 + rows - 1) / rows);

        EXPECT_EQ(model.messages[kTeam].size(), 5u);
        EXPECT_EQ(model.messages[kTeam][5].text(), "edited since") << "the model's copy is newer than the file's";
        EXPECT_EQ(model.messages[kOld].size(), 3u);
        EXPECT_FALSE(model.messages.contains(kGone)) << "a chat removed meanwhile came back";
        ASSERT_TRUE(model.reactionsOf(kTeam, 2));
        const std::set<std::pair<qint64, qint64>> expected = {
            {kTeam, 1}, {kTeam, 2}, {kTeam, 3}, {kTeam, 4}, {kOld, 1}, {kOld, 2}};
        EXPECT_EQ(told, expected) << "every row that entered is named, the kept ones are not";
        EXPECT_EQ(chatsTold, (std::set<qint64>{kTeam, kOld})) << "the chat list works out only these rows again";
        // Past my mark at 4 only 5 is left; the move from 1 had nothing to count over.
        EXPECT_EQ(model.unreadCount(kTeam, kMe), 1);
        EXPECT_EQ(model.unreadCount(kOld, kMe), 3);
    }
}

TEST(StoredHistorySlices, AnIncompleteReadSaysSoAndAnEmptyOneIsDoneAtOnce) {
    ReadModel model;
    LoadedModel partial = storedHistory();
    partial.complete = false;
    StoredHistorySlices some(std::move(partial), {});
    while (some.applyNext(model, 1000)) {
    }
    EXPECT_FALSE(some.complete());
    EXPECT_EQ(model.messages[kGone].size(), 1u) << "a chat the chat rows never had is not a removed one";

    StoredHistorySlices none(LoadedModel{}, {});
    EXPECT_FALSE(none.applyNext(model, 1000));
    EXPECT_TRUE(none.done());
}

// Twelve stored chats of three messages, each with a reaction on its first.
LoadedModel manyChats() {
    LoadedModel loaded;
    for (qint64 chatId = 100; chatId < 112; ++chatId) {
        for (qint64 seq = 1; seq <= 3; ++seq)
            loaded.messages[chatId][seq] = message(chatId, seq, kBob);
        v1::MessageReactions thumbs;
        thumbs.set_chat_id(chatId);
        thumbs.set_seq(1);
        thumbs.add_groups()->set_emoji("👍");
        loaded.reactions[chatId][1] = thumbs;
    }
    loaded.complete = true;
    return loaded;
}

TEST(StoredHistorySlices, TheOpenChatGoesFirstAndTheRestStillEndsWhole) {
    // The chat the slices would reach last, and one under way when another is opened.
    const LoadedModel stored = manyChats();
    qint64 last = 0;
    for (auto it = stored.messages.keyBegin(); it != stored.messages.keyEnd(); ++it)
        last = *it;
    ReadModel model;
    StoredHistorySlices slices(stored, {});
    const auto held = [&](qint64 chatId) { return model.messages.contains(chatId) ? model.messages[chatId].size() : 0; };

    // Two rows: the first chat is under way, one of its rows still waiting.
    ASSERT_TRUE(slices.applyNext(model, 2));
    qint64 underWay = 0;
    for (const auto& [chatId, bySeq] : model.messages)
        underWay = chatId;
    ASSERT_EQ(held(underWay), 2u);
    ASSERT_NE(underWay, last);

    // Opened now: its three rows on the next slice, before the rest of the one under way.
    ASSERT_TRUE(slices.applyNext(model, 3, last));
    EXPECT_EQ(held(last), 3u) << "the open chat waited behind the others";
    EXPECT_EQ(held(underWay), 2u);

    // Its reaction first among the reactions, which follow every message.
    while (model.reactions.empty())
        ASSERT_TRUE(slices.applyNext(model, 3, last));
    EXPECT_TRUE(model.reactionsOf(last, 1)) << "the open chat's reaction waited behind the others";

    while (slices.applyNext(model, 5, last)) {
    }
    EXPECT_TRUE(slices.done());
    for (qint64 chatId = 100; chatId < 112; ++chatId) {
        EXPECT_EQ(held(chatId), 3u) << chatId;
        EXPECT_TRUE(model.reactionsOf(chatId, 1)) << chatId;
    }
}

// A chat opened while the whole read ran: its newest page read apart, fresher
// than the whole read, and changes from the server since.
TEST(StoredHistorySlices, APageReadApartGoesInAtOnceAndTheSlicesLeaveItAndWhatCameSince) {
    ReadModel model;
    chatRowsAndSince(model); // Team holds its newest row, edited since
    // The page: Team's newest three, and a reaction on 4 the whole read does not have yet.
    LoadedModel page;
    for (qint64 seq = 3; seq <= 5; ++seq)
        page.messages[kTeam][seq] = message(kTeam, seq, seq == 3 ? kMe : kBob, "page");
    v1::MessageReactions fire;
    fire.set_chat_id(kTeam);
    fire.set_seq(4);
    fire.add_groups()->set_emoji("🔥");
    page.reactions[kTeam][4] = fire;
    page.complete = true;

    ASSERT_EQ(StoredHistorySlices::adoptPage(model, kTeam, page), 3);
    EXPECT_EQ(model.messages[kTeam].size(), 3u);
    EXPECT_EQ(model.messages[kTeam][5].text(), "edited since") << "the page undid the model's newer copy";
    EXPECT_EQ(model.messages[kTeam][4].text(), "page");
    ASSERT_TRUE(model.reactionsOf(kTeam, 4));
    const ModelChanges::Taken told = model.changes.take();
    EXPECT_TRUE(told.chats.contains(kTeam));
    EXPECT_EQ(model.unreadCount(kTeam, kMe), 3) << "the chat rows' count stands until every row is in";
    EXPECT_FALSE(StoredHistorySlices::adoptPage(model, kGone, page)) << "a chat the model does not hold";

    // Since the page: 4 deleted, its reaction with it, and 3's reaction taken back.
    v1::Message gone = message(kTeam, 4, kBob, "");
    gone.set_deleted(true);
    model.putMessage(gone);
    model.reactions[kTeam].erase(4);

    // The whole read is older than the page: 3 still carries a reaction there.
    LoadedModel whole = storedHistory();
    v1::MessageReactions stale = whole.reactions[kTeam][2];
    stale.set_seq(3);
    whole.reactions[kTeam][3] = stale;
    whole.reactions[kTeam][4] = fire;
    StoredHistorySlices slices(std::move(whole), {kTeam, kOld, kGone}, {{kTeam, 3}});
    while (slices.applyNext(model, 2, kTeam)) {
    }
    std::vector<qint64> seqs;
    for (const auto& [seq, row] : model.messages[kTeam])
        seqs.push_back(seq);
    EXPECT_EQ(seqs, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(model.messages[kTeam][3].text(), "page");
    EXPECT_TRUE(model.messages[kTeam][4].deleted()) << "the deletion since the page was undone";
    EXPECT_FALSE(model.reactionsOf(kTeam, 4)) << "the deleted message's reaction came back";
    EXPECT_FALSE(model.reactionsOf(kTeam, 3)) << "the older read brought back a reaction taken back since";
    EXPECT_TRUE(model.reactionsOf(kTeam, 2)) << "below the page the whole read still counts";
    EXPECT_EQ(model.messages[kTeam][5].text(), "edited since");
    // Past my mark at 4: 5 only (4 is deleted).
    EXPECT_EQ(model.unreadCount(kTeam, kMe), 1);
}

} // namespace
} // namespace zuno
