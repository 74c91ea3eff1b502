/*
 * Checks how edits of the model become notifications. The first tests feed ModelChanges directly
 * and look at how changes merge. The others send updates through a session's applier, log the
 * signals as short text lines and compare the lists. Changes pile up in the model until one
 * notification on the event loop empties them, so a test applies first and calls the fixture's
 * take() after. The rows a session hands out are cached by chat and compared with a fresh build.
 */
#include "sync_test_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Failures show the lists as text.
inline void PrintTo(const QStringList& lines, std::ostream* os) { *os << lines.join(u' ').toStdString(); }

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;
using Kind = ModelChanges::Kind;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;
constexpr qint64 kOther = 11;

TEST(ModelChanges, TwoChangesOfOneThingAreOne) {
    struct Case {
        const char* name;
        std::vector<Kind> kinds;
        // No value means that the two changes cancel out and nothing is told.
        std::optional<Kind> told;
    };
    // The result is what a listener needs who knows only the state before both changes. A chat
    // added and removed again was never seen, so it is left out; one removed and added again is
    // still on its list, so it is told as changed.
    const Case cases[] = {
        {"added then changed", {Kind::added, Kind::changed}, Kind::added},
        {"added then removed", {Kind::added, Kind::removed}, std::nullopt},
        {"removed then added", {Kind::removed, Kind::added}, Kind::changed},
        {"changed then removed", {Kind::changed, Kind::removed}, Kind::removed},
        {"changed twice", {Kind::changed, Kind::changed}, Kind::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelChanges changes;
        for (Kind kind : c.kinds) {
            changes.chat(kind, kChat);
            changes.message(kind, kChat, 4);
        }
        const auto taken = changes.take();
        EXPECT_TRUE(changes.empty());
        if (!c.told) {
            EXPECT_TRUE(taken.chats.empty());
            EXPECT_TRUE(taken.messages.empty());
            continue;
        }
        EXPECT_EQ(taken.chats.at(kChat), *c.told);
        // Both ends of a range are inclusive, so the single seq 4 becomes 4 to 4.
        EXPECT_EQ(taken.messages.at(kChat), (std::vector<ModelChanges::Range>{{*c.told, 4, 4}}));
    }
}

TEST(ModelChanges, ConsecutiveSeqsOfOneKindFormARange) {
    ModelChanges changes;
    // The seqs come unsorted on purpose: 5, 3, 4 must still join into 3 to 5. The change of 8
    // fills the gap between 7 and 9 but is of another kind, so these three stay separate ranges.
    for (qint64 seq : {5, 3, 4, 7, 9})
        changes.message(Kind::added, kChat, seq);
    changes.message(Kind::changed, kChat, 8);
    changes.localRows(kOther);
    const auto taken = changes.take();
    EXPECT_EQ(taken.messages.at(kChat), (std::vector<ModelChanges::Range>{
                                            {Kind::added, 3, 5}, {Kind::added, 7, 7}, {Kind::changed, 8, 8},
                                            {Kind::added, 9, 9}}));
    // kOther has no message change, but its local rows alone put it among the chats whose rows
    // must be built again.
    EXPECT_EQ(taken.rowsTouched(), (std::set<qint64>{kChat, kOther}));
}

// What a list model following the session sees, and whether the rows it is
// given are what a fresh query builds.
class SessionChangesTest : public ::testing::Test {
protected:
    // Turns each signal into one line: + is added, ~ changed and - removed. A change of rows 2 to
    // 3 in chat 10 reads "msg~10:2-3".
    SessionChangesTest() {
        auto log = [this](QString line) { seen.append(line); };
        QObject::connect(&s, &ZunoSession::chatAdded, [log](qint64 id) { log(QStringLiteral("chat+%1").arg(id)); });
        QObject::connect(&s, &ZunoSession::chatChanged, [log](qint64 id) { log(QStringLiteral("chat~%1").arg(id)); });
        QObject::connect(&s, &ZunoSession::chatRemoved, [log](qint64 id) { log(QStringLiteral("chat-%1").arg(id)); });
        const auto range = [log](const char* sign) {
            return [log, sign](qint64 id, qint64 from, qint64 to) {
                log(QStringLiteral("msg%1%2:%3-%4").arg(QLatin1String(sign)).arg(id).arg(from).arg(to));
            };
        };
        QObject::connect(&s, &ZunoSession::messagesAdded, range("+"));
        QObject::connect(&s, &ZunoSession::messagesChanged, range("~"));
        QObject::connect(&s, &ZunoSession::messagesRemoved, range("-"));
        QObject::connect(&s, &ZunoSession::localRowsChanged,
                         [log](qint64 id) { log(QStringLiteral("local%1").arg(id)); });
        QObject::connect(&s, &ZunoSession::modelReset, [log] { log(QStringLiteral("reset")); });
        QObject::connect(&s, &ZunoSession::changed, [log] { log(QStringLiteral("changed")); });
        // Without this the first list a test takes would begin with "reset".
        Peer::model(s).changes.take(); // the sign-in's reset
    }

    // One page of updates, as the catch-up applies it.
    void page(std::vector<v1::Update> updates) {
        // The batch ends when the function returns, so all updates of the page fall into it.
        UpdateApplier::Batch batch(s._private().applier);
        batch.force();
        for (const auto& u : updates)
            s._private().applier.applyUpdate(u);
    }
    // What the notification of the changes so far told, once it came.
    QStringList take() {
        // "changed" comes after the detailed signals, so once it is there the list is complete.
        // Emptying the log lets the next call see only what is new.
        EXPECT_TRUE(testsupport::waitUntil([&] { return seen.contains(QStringLiteral("changed")); }));
        return std::exchange(seen, {});
    }

    // The rows the session hands out are the rows a fresh build gives.
    void expectRowsFresh(qint64 chatId) {
        const auto& cached = s.messagesOf(chatId);
        // Built from the same outbox and failed items as the session's own rows, so a difference
        // means that the cached list is stale.
        const auto fresh = Peer::model(s).messagesOf(chatId, s.myAccountId(), s.outbox(), s.failedItems());
        ASSERT_EQ(cached.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cached[i].seq, fresh[i].seq);
            EXPECT_EQ(cached[i].clientMsgId, fresh[i].clientMsgId);
            EXPECT_EQ(cached[i].text, fresh[i].text);
            EXPECT_EQ(cached[i].status, fresh[i].status);
            EXPECT_EQ(cached[i].deleted, fresh[i].deleted);
            // Only the presence of reactions is compared, not their content.
            EXPECT_EQ(cached[i].reactions.has_value(), fresh[i].reactions.has_value());
        }
    }

    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    QStringList seen;
};

// The first argument is the number of the update itself, which the tests count upwards; the second
// is the chat.
v1::Update chatAdded(qint64 id, qint64 chatId) {
    auto u = update(id, v1::UPDATE_KIND_CHAT_ADDED, chatId);
    u.mutable_chat()->set_id(chatId);
    u.mutable_chat()->set_type(v1::CHAT_TYPE_GROUP);
    return u;
}

TEST_F(SessionChangesTest, EachChangeIsToldForTheRowsItTouches) {
    page({chatAdded(1, kChat), chatAdded(2, kOther)});
    EXPECT_EQ(take(), (QStringList{"chat+10", "chat+11", "changed"}));

    // Seq 4 is missing, so the new rows are told as two ranges, 1 to 3 and 5 to 5. The chat itself
    // counts as changed too.
    page({newMessage(3, message(kChat, 1, kBob)), newMessage(4, message(kChat, 2, kBob)),
          newMessage(5, message(kChat, 3, kMe)), newMessage(6, message(kChat, 5, kBob))});
    EXPECT_EQ(take(), (QStringList{"chat~10", "msg+10:1-3", "msg+10:5-5", "changed"}));
    expectRowsFresh(kChat);
    // Asking now puts the list of the quiet chat into the cache. Its address is kept to check
    // later that the same list is still handed out.
    const auto* otherRows = &s.messagesOf(kOther);

    auto edit = update(7, v1::UPDATE_KIND_MESSAGE_UPDATED, kChat);
    *edit.mutable_message() = message(kChat, 2, kBob, "edited");
    auto reactions = update(8, v1::UPDATE_KIND_REACTIONS, kChat);
    reactions.mutable_reactions()->set_chat_id(kChat);
    reactions.mutable_reactions()->set_seq(5);
    reactions.mutable_reactions()->add_groups()->set_emoji("🔥");
    page({edit, reactions});
    EXPECT_EQ(take(), (QStringList{"chat~10", "msg~10:2-2", "msg~10:5-5", "changed"}));
    expectRowsFresh(kChat);
    // Rows of a chat nothing touched are not built again.
    EXPECT_EQ(&s.messagesOf(kOther), otherRows);

    // Bob read up to 5: the ticks of my row 3 change, nothing else.
    auto read = update(9, v1::UPDATE_KIND_READ_STATE, kChat);
    read.mutable_read_state()->set_chat_id(kChat);
    read.mutable_read_state()->set_account_id(kBob);
    read.mutable_read_state()->set_delivered_seq(5);
    read.mutable_read_state()->set_read_seq(5);
    page({read});
    EXPECT_EQ(take(), (QStringList{"chat~10", "msg~10:3-3", "changed"}));
    expectRowsFresh(kChat);
    // Index 2 is seq 3, as the rows are 1, 2, 3 and 5.
    EXPECT_EQ(s.messagesOf(kChat)[2].status, SendStatus::read);

    // A pin touches no row, only what the chat shows over them.
    auto pin = update(10, v1::UPDATE_KIND_PINNED, kChat);
    pin.mutable_pinned()->set_seq(2);
    page({pin});
    EXPECT_EQ(take(), (QStringList{"chat~10", "changed"}));
    EXPECT_EQ(&s.messagesOf(kOther), otherRows);

    // A message still waiting to be sent has no seq, so it cannot be part of a range and is told
    // as a change of the chat's local rows.
    s.enqueueMessage(kChat, QStringLiteral("pending"));
    EXPECT_EQ(take(), (QStringList{"chat~10", "local10", "changed"}));
    expectRowsFresh(kChat);
    EXPECT_EQ(&s.messagesOf(kOther), otherRows);

    auto gone = update(11, v1::UPDATE_KIND_MEMBER_REMOVED, kOther);
    // The member removed is this account itself, so the whole chat goes instead of being told as
    // changed.
    gone.mutable_member()->set_account_id(kMe);
    page({gone});
    EXPECT_EQ(take(), (QStringList{"chat-11", "changed"}));
    // Asking for the rows of a chat that is gone must still work and must not return the old list.
    expectRowsFresh(kOther);

    // A reset stands for everything: the chat that was still there is not told as removed.
    s._private().clearModel();
    s._private().notify();
    EXPECT_EQ(take(), (QStringList{"reset", "changed"}));
    expectRowsFresh(kChat);
}

// Pages, pushes and actions of one event-loop turn are told once, after it,
// joined as one batch.
TEST_F(SessionChangesTest, TheChangesOfOneTurnAreToldOnceAfterIt) {
    page({chatAdded(1, kChat)});
    page({chatAdded(2, kOther), newMessage(3, message(kChat, 1, kBob))});
    s.enqueueMessage(kChat, QStringLiteral("pending"));
    // No event loop has run yet, so nothing may have been told.
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
    // The message also changes chat 11, but added and then changed is still added, so there is no
    // "chat~11". The same holds for chat 10 and its pending message.
    EXPECT_EQ(take(), (QStringList{"chat+10", "chat+11", "msg+10:1-1", "local10", "changed"}));
    // Another round of events would bring out a second notification if one had been queued for
    // each page.
    testsupport::processQueuedEvents();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
}

TEST_F(SessionChangesTest, RowsAskedForBeforeTheNotificationAreNotKeptStale) {
    page({chatAdded(1, kChat), newMessage(2, message(kChat, 1, kBob))});
    // This call fills the cache with one row, which the next message has to make invalid.
    ASSERT_EQ(s.messagesOf(kChat).size(), 1u);
    // Applied outside a batch: nothing notified yet, and still the rows are current.
    s._private().applier.ingestServerMessage(message(kChat, 2, kBob));
    EXPECT_EQ(s.messagesOf(kChat).size(), 2u);
    // The notification must not bring back the shorter list either.
    s._private().notify();
    EXPECT_EQ(s.messagesOf(kChat).size(), 2u);
    expectRowsFresh(kChat);
}

} // namespace
} // namespace zuno
