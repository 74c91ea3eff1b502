/*
 * Checks the unread numbers a session keeps, one per chat and two totals, against a slow count
 * over the model's message and read-state maps. One suite runs a seeded random mix of updates,
 * read marks, mutes, hides and database loads; the other walks a fixed list of changes whose
 * totals are written out by hand. Both share a rig that holds the session, references into it and
 * a running update id. After each change the rig recounts the chats and compares, so a writer that
 * changes the maps without adjusting the kept numbers fails at the step that did it.
 */
#include "sync_test_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kEve = 3;
constexpr qint64 kFirstChat = 10;
constexpr int kChats = 5;
constexpr qint64 kMaxSeq = 60;

v1::Update chatAdded(qint64 id, qint64 chatId) {
    auto u = update(id, v1::UPDATE_KIND_CHAT_ADDED, chatId);
    u.mutable_chat()->set_id(chatId);
    u.mutable_chat()->set_type(v1::CHAT_TYPE_GROUP);
    return u;
}

v1::Update memberRemoved(qint64 id, qint64 chatId, qint64 accountId) {
    auto u = update(id, v1::UPDATE_KIND_MEMBER_REMOVED, chatId);
    u.mutable_member()->set_account_id(accountId);
    return u;
}

// A session whose kept counts and totals are checked against a count from the maps.
class UnreadRig {
protected:
    SessionRig rig{kMe};
    // s, model and applier refer into rig, so rig must stay declared first: members are
    // initialised in declaration order.
    ZunoSession& s = *rig.session;
    ReadModel& model = Peer::model(s);
    UpdateApplier& applier = s._private().applier;
    qint64 nextUpdateId = 1;

    // The slow reference count reads only the model's maps, never the kept numbers. A chat without
    // a read state of mine counts from seq 0, so each of its messages from others that isn't
    // deleted is unread.
    int recount(qint64 chatId) const {
        qint64 read = 0;
        if (auto states = model.readStates.find(chatId); states != model.readStates.end())
            if (auto mine = states->second.find(kMe); mine != states->second.end())
                read = mine->second.read_seq();
        int count = 0;
        // The whole && chain is the condition of the ?:, so a row must pass all three tests to add
        // 1. With read at 2 and rows 1 to 4 from kBob, of which 4 is deleted, only 3 counts.
        if (auto rows = model.messages.find(chatId); rows != model.messages.end())
            for (const auto& [seq, m] : rows->second)
                count += seq > read && !m.deleted() && m.sender_id() != kMe ? 1 : 0;
        return count;
    }
    // A chat that is gone or hidden must still report its own recount, yet adds nothing to either
    // total; a muted one adds to the list total only. The ASSERTs return from this function alone,
    // so a caller has to look at the failure state before it goes on.
    void expectCountsAgree(const std::string& step, qint64 lastChat = kFirstChat + kChats - 1) {
        int listed = 0, outsideMuted = 0;
        for (qint64 chatId = kFirstChat; chatId <= lastChat; ++chatId) {
            const int expected = recount(chatId);
            ASSERT_EQ(s.unreadCount(chatId), expected) << "chat " << chatId << " after " << step;
            if (!model.chats.contains(chatId) || s.isChatHidden(chatId))
                continue;
            listed += expected;
            outsideMuted += s.isChatMuted(chatId) ? 0 : expected;
        }
        ASSERT_EQ(s.unreadInChatList(), listed) << "after " << step;
        ASSERT_EQ(s.unreadOutsideMuted(), outsideMuted) << "after " << step;
    }
};

// The kept counts against a count from the maps after every step of a random mix
// of what moves them, each through the writer the session itself uses.
class UnreadCountsTest : public ::testing::TestWithParam<unsigned>, protected UnreadRig {
protected:
    // Seeded by the test parameter, so a failing seed replays the same steps with the same
    // standard library. Adding or dropping a single pick shifts the steps drawn after it.
    std::mt19937 random{GetParam()};

    // Both ends are included and from must not exceed to, hence the empty check and the size - 1
    // in loadedSeq.
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }
    qint64 anyChat() { return kFirstChat + pick(0, kChats - 1); }
    qint64 anySender() { return std::array{kMe, kBob, kEve}[size_t(pick(0, 2))]; }
    // A seq the chat holds, if any.
    std::optional<qint64> loadedSeq(qint64 chatId) {
        const auto rows = model.messages.find(chatId);
        if (rows == model.messages.end() || rows->second.empty())
            return std::nullopt;
        auto it = rows->second.begin();
        std::advance(it, pick(0, int(rows->second.size()) - 1));
        return it->first;
    }

    v1::Message anyMessage(qint64 chatId) {
        auto m = message(chatId, pick(1, int(kMaxSeq)), anySender());
        return m;
    }

    // One step; its name for the failure message.
    std::string step() {
        const qint64 chatId = anyChat();
        // Fourteen equal draws: the doubled labels give new messages and my read marks 2 chances
        // in 14 each, and default stands for 13 alone. A new case needs a higher upper bound, or
        // it takes default's only draw.
        switch (pick(0, 13)) {
        case 0:
        case 1:
            applier.applyUpdate(newMessage(nextUpdateId++, anyMessage(chatId)));
            return "a new message";
        case 2:
            applier.ingestServerMessage(message(chatId, pick(1, int(kMaxSeq)), kMe), false);
            return "an own message";
        case 3:
        case 4: {
            const qint64 seq = pick(0, int(kMaxSeq));
            // The third argument is the delivered seq, the fourth the read seq. About half of
            // these marks carry read 0 and must leave my count alone; the others may lie below an
            // earlier mark, which must not raise it again.
            applier.mergeReadState(chatId, kMe, seq, pick(0, 1) ? seq : 0);
            return "my read mark";
        }
        case 5:
            applier.mergeReadState(chatId, kBob, pick(0, int(kMaxSeq)), pick(0, int(kMaxSeq)));
            return "the peer's read mark";
        case 6:
            if (const auto seq = loadedSeq(chatId)) {
                // The copy keeps the stored sender, so the deleted flag is what can move the
                // count. For a chat without messages the step does nothing.
                auto gone = message(chatId, *seq, model.messages[chatId][*seq].sender_id());
                gone.set_deleted(true);
                auto u = update(nextUpdateId++, v1::UPDATE_KIND_MESSAGE_UPDATED, chatId);
                *u.mutable_message() = gone;
                applier.applyUpdate(u);
            }
            return "a deleted message";
        case 7:
            model.setChatMuted(chatId, !model.mutedChats.contains(chatId));
            return "mute or unmute";
        case 8:
            if (s.isChatHidden(chatId))
                s.unhideChatLocally(chatId);
            else
                s.hideChatLocally(chatId);
            return "hide or unhide";
        case 9:
            // Removing me drops the chat; adding it back at once keeps all five chats in play for
            // later steps. When kBob is drawn, CHAT_ADDED meets a chat the model already holds.
            applier.applyUpdate(memberRemoved(nextUpdateId++, chatId, pick(0, 1) ? kMe : kBob));
            applier.applyUpdate(chatAdded(nextUpdateId++, chatId));
            return "a member removed (me: the chat goes) and the chat back";
        case 10: {
            // A page of a catch-up: many chats, messages and marks in one batch.
            v1::UpdateBatch page;
            for (int i = pick(1, 12); i > 0; --i) {
                const qint64 chat = anyChat();
                if (pick(0, 3) == 0) {
                    auto* u = page.add_updates();
                    *u = update(nextUpdateId++, v1::UPDATE_KIND_READ_STATE, chat);
                    u->mutable_read_state()->set_chat_id(chat);
                    u->mutable_read_state()->set_account_id(pick(0, 1) ? kMe : kEve);
                    u->mutable_read_state()->set_read_seq(pick(0, int(kMaxSeq)));
                } else {
                    *page.add_updates() = newMessage(nextUpdateId++, anyMessage(chat));
                }
            }
            // The batch lives to the end of this block: the whole page is applied inside it, and
            // it has closed before the test compares the counts.
            UpdateApplier::Batch batch(applier, UpdateApplier::Writes::all);
            s._private().sync.applyUpdates(std::move(page), 0);
            return "a catch-up page";
        }
        case 11:
            Peer::loadFromLocalDb(s);
            return "the history loaded from the database";
        case 12: {
            auto edited = anyMessage(chatId);
            edited.set_text("edited");
            auto u = update(nextUpdateId++, v1::UPDATE_KIND_MESSAGE_UPDATED, chatId);
            *u.mutable_message() = edited;
            applier.applyUpdate(u);
            return "an edit (or a late copy)";
        }
        default:
            applier.ingestServerMessage(anyMessage(chatId), false);
            return "a history page's message";
        }
    }
};

TEST_P(UnreadCountsTest, KeptCountsMatchARecountAfterEveryStep) {
    for (qint64 chatId = kFirstChat; chatId < kFirstChat + kChats; ++chatId)
        applier.applyUpdate(chatAdded(nextUpdateId++, chatId));
    expectCountsAgree("the chats were added"); // the first query counts once
    for (int i = 0; i < 400; ++i) {
        const std::string name = step();
        expectCountsAgree("step " + std::to_string(i) + ": " + name);
        // Without this check the loop would go on and bury the first wrong step under later ones.
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, UnreadCountsTest, ::testing::Values(1u, 7u, 2026u, 90125u));

// The totals the window title and the home shell read, step by step through the
// changes that move them, as the session sees them at once and once it told them.
class UnreadTotalsTest : public ::testing::Test, protected UnreadRig {
protected:
    static constexpr qint64 kA = kFirstChat, kB = kFirstChat + 1, kC = kFirstChat + 2, kLate = kFirstChat + 3;

    void messagesFrom(qint64 sender, qint64 chatId, qint64 fromSeq, qint64 toSeq) {
        for (qint64 seq = fromSeq; seq <= toSeq; ++seq)
            applier.applyUpdate(newMessage(nextUpdateId++, message(chatId, seq, sender)));
    }
};

TEST_F(UnreadTotalsTest, FollowEveryChangeOfACountOrOfWhereAChatStands) {
    struct Step {
        const char* name;
        std::function<void()> change;
        int inChatList;
        int outsideMuted;
    };
    // Each row's totals build on the rows before it, so the order matters. After two rows A holds
    // 3 unread and B 2, which gives 5 and 5. Muting A takes its 3 out of the second total only: 5
    // and 2. Hiding B takes its unread out of both, and what reaches it while hidden counts once
    // it is back.
    const std::vector<Step> steps{
        {"three messages from Bob in A", [&] { messagesFrom(kBob, kA, 1, 3); }, 3, 3},
        {"two from Eve in B", [&] { messagesFrom(kEve, kB, 1, 2); }, 5, 5},
        {"my own message in C", [&] { messagesFrom(kMe, kC, 1, 1); }, 5, 5},
        {"A muted", [&] { model.setChatMuted(kA, true); }, 5, 2},
        {"one more in muted A", [&] { messagesFrom(kBob, kA, 4, 4); }, 6, 2},
        {"my read mark in B past its first", [&] { applier.mergeReadState(kB, kMe, 1, 1); }, 5, 1},
        {"Bob's read mark in C", [&] { applier.mergeReadState(kC, kBob, 1, 1); }, 5, 1},
        {"A unmuted", [&] { model.setChatMuted(kA, false); }, 5, 5},
        {"B hidden from the list", [&] { s.hideChatLocally(kB); }, 4, 4},
        {"one more in hidden B", [&] { messagesFrom(kEve, kB, 3, 3); }, 4, 4},
        {"B back in the list", [&] { s.unhideChatLocally(kB); }, 6, 6},
        {"a message Bob deleted in A", [&] {
             auto gone = message(kA, 2, kBob);
             gone.set_deleted(true);
             auto u = update(nextUpdateId++, v1::UPDATE_KIND_MESSAGE_UPDATED, kA);
             *u.mutable_message() = gone;
             applier.applyUpdate(u);
         }, 5, 5},
        {"A gone: I left it", [&] { applier.applyUpdate(memberRemoved(nextUpdateId++, kA, kMe)); }, 2, 2},
        {"a muted chat added", [&] {
             // The mute is set before the chat is in the model and has to hold when it arrives:
             // its 4 messages raise the list from 2 to 6 and leave the other total at 2.
             model.setChatMuted(kLate, true);
             applier.applyUpdate(chatAdded(nextUpdateId++, kLate));
             messagesFrom(kBob, kLate, 1, 4);
         }, 6, 2},
        {"it unmuted and read to its end in one turn", [&] {
             // No events are processed between the two calls. The unmute alone would bring the
             // second total to 6; the read mark then takes 4 from both, and only the end state is
             // checked.
             model.setChatMuted(kLate, false);
             applier.mergeReadState(kLate, kMe, 4, 4);
         }, 2, 2},
        {"the history loaded from the database", [&] { Peer::loadFromLocalDb(s); }, 2, 2},
        {"my read marks to the end", [&] {
             applier.mergeReadState(kB, kMe, 3, 3);
             applier.mergeReadState(kC, kMe, 1, 1);
         }, 0, 0},
    };
    for (qint64 chatId : {kA, kB, kC})
        applier.applyUpdate(chatAdded(nextUpdateId++, chatId));
    testsupport::processQueuedEvents();
    ASSERT_EQ(s.unreadInChatList(), 0);
    for (const Step& step : steps) {
        step.change();
        // At once, before the change is told, and then once it was.
        EXPECT_EQ(s.unreadInChatList(), step.inChatList) << step.name;
        EXPECT_EQ(s.unreadOutsideMuted(), step.outsideMuted) << step.name;
        testsupport::processQueuedEvents();
        EXPECT_EQ(s.unreadInChatList(), step.inChatList) << step.name << ", told";
        EXPECT_EQ(s.unreadOutsideMuted(), step.outsideMuted) << step.name << ", told";
        expectCountsAgree(step.name, kLate);
        // HasFailure rather than HasFatalFailure, because the EXPECTs above are not fatal, and
        // after one wrong row the running totals of the next would fail too.
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace zuno
