/*
 * Checks what an incoming update or server message does to the session's model and to the rows in
 * its database. A table holds a setup, an update and a check that gets both the session and the
 * rows read back; one fixture runs the whole table and empties itself between cases. The tests
 * after it cover effects that need several steps: deletion, edits, the echo of a sent message,
 * read marks that only rise, repeated copies and a database that fails. The last group covers
 * local service lines, which depend on the chat's type and on my rights in the cached member list.
 */
#include "sync_test_peer.h"

#include "l10n/l10n.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;

class UpdateApplierTest : public ::testing::Test {
protected:
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    ReadModel& model = Peer::model(s);

    // Reads the rows anew from the database instead of asking the session, so a check on them
    // fails when a change reached memory but was never written.
    LoadedModel stored() { return rig.db().load(); }

    // What a newly signed-in rig starts with, without keying a new database: an empty
    // model (the account's own maps too), no marks or their timers, no outbox, no rows.
    void startOver() {
        // One fixture serves the entire table, so whatever a case leaves behind leaks into the
        // next; the last cases expect no messages and no chat rows at all. State that a new case
        // touches has to be emptied here as well.
        s._private().clearModel();
        model.clearAccountState();
        s._private().marks.stopTimers();
        Peer::setLists(s, {}, {});
        rig.db().clearAll();
    }
};

// Every kind: what it does to the model and what the database holds afterwards.
struct KindCase {
    const char* name;
    // Puts in place what the update is to change or remove. Without it a removal case would pass
    // on an empty model.
    std::function<void(ZunoSession&)> before;
    v1::Update update;
    // Gets the session and the rows as loaded after the update. An ASSERT in it ends this check
    // alone; the table goes on with the next case.
    std::function<void(ZunoSession&, const LoadedModel&)> check;
};

// push_back copies the update, so a block may go on changing u for its next case. Setup lambdas
// that need u capture it by value, because they run after the block that holds it has ended.
std::vector<KindCase> kindCases() {
    std::vector<KindCase> cases;
    auto none = [](ZunoSession&) {};

    cases.push_back({"MESSAGE_NEW stores and persists", none, newMessage(1, message(kChat, 3, kBob)),
                     [](ZunoSession& s, const LoadedModel& db) {
                         ASSERT_TRUE(s.cachedMessage(kChat, 3));
                         EXPECT_EQ(db.messages.value(kChat).value(3).text(), "hi");
                         // A message from someone else also leaves a pending mark at its seq, here
                         // 3. That is why two tests below clear the marks before they check that
                         // none was added.
                         EXPECT_EQ(Peer::pendingMarks(s).at(kChat), 3);
                     }});
    {
        auto u = update(1, v1::UPDATE_KIND_MESSAGE_UPDATED, kChat);
        *u.mutable_message() = message(kChat, 3, kBob, "edited");
        cases.push_back({"MESSAGE_UPDATED replaces the copy",
                         [](ZunoSession& s) { s._private().applier.ingestServerMessage(message(kChat, 3, kBob)); }, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(s.cachedMessage(kChat, 3)->text(), "edited");
                             EXPECT_EQ(db.messages.value(kChat).value(3).text(), "edited");
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_CHAT_ADDED, kChat);
        u.mutable_chat()->set_id(kChat);
        u.mutable_chat()->set_type(v1::CHAT_TYPE_PRIVATE);
        u.mutable_counterparty()->set_id(kBob);
        u.mutable_counterparty()->set_display_name("Bob");
        cases.push_back({"CHAT_ADDED stores chat and peer", none, u, [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(s.chatTitle(kChat), QStringLiteral("Bob"));
                             EXPECT_TRUE(Peer::model(s).chatAddedAt.contains(kChat));
                             EXPECT_TRUE(db.chats.contains(kChat));
                             EXPECT_EQ(db.peers.value(kChat).display_name(), "Bob");
                         }});
        // Nothing of the CHAT_ADDED case is left when this one runs, so the chat is new to the
        // model and the update still has to store it. With the counterparty cleared, no peer may
        // appear.
        auto changed = u;
        changed.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
        changed.mutable_chat()->set_auto_delete_after(60);
        changed.mutable_chat()->set_title("Renamed");
        changed.clear_counterparty();
        cases.push_back({"CHAT_UPDATED is handled like CHAT_ADDED", none, changed,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(s.chatAutoDeleteAfter(kChat), 60u);
                             EXPECT_EQ(db.chats.value(kChat).title(), "Renamed");
                             EXPECT_FALSE(s.peerOf(kChat));
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_MEMBER_ADDED, kChat);
        u.mutable_member()->set_account_id(kMe);
        u.mutable_member()->set_hidden_from_list(true);
        // The setup caches an empty member list. Only with that entry does the last check show
        // that the update drops the list; a chat without one would pass anyway.
        cases.push_back({"MEMBER_ADDED of me hidden from the list hides the chat",
                         [](ZunoSession& s) { Peer::model(s).members[kChat] = {}; }, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_TRUE(s.isChatHidden(kChat));
                             EXPECT_TRUE(db.hiddenChats.contains(kChat));
                             EXPECT_FALSE(s.cachedMembers(kChat));
                         }});
        u.mutable_member()->set_hidden_from_list(false);
        cases.push_back({"MEMBER_ADDED of me unhides a hidden chat",
                         [](ZunoSession& s) { s.hideChatLocally(kChat); }, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_FALSE(s.isChatHidden(kChat));
                             EXPECT_FALSE(db.hiddenChats.contains(kChat));
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_MEMBER_REMOVED, kChat);
        u.mutable_member()->set_account_id(kBob);
        // Read states for both accounts and one message, shared by the two removals: kBob's must
        // take his read state alone, while mine must take the message and both read states.
        auto withBob = [](ZunoSession& s) {
            s._private().applier.mergeReadState(kChat, kBob, 4, 4);
            s._private().applier.mergeReadState(kChat, kMe, 4, 4);
            s._private().applier.ingestServerMessage(message(kChat, 4, kBob));
        };
        cases.push_back({"MEMBER_REMOVED of another drops its read state", withBob, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_FALSE(Peer::model(s).readStates.at(kChat).contains(kBob));
                             EXPECT_FALSE(db.readStates.value(kChat).contains(kBob));
                             EXPECT_TRUE(db.readStates.value(kChat).contains(kMe));
                             EXPECT_TRUE(s.cachedMessage(kChat, 4));
                         }});
        u.mutable_member()->set_account_id(kMe);
        cases.push_back({"MEMBER_REMOVED of me forgets the chat with its rows", withBob, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_FALSE(s.cachedMessage(kChat, 4));
                             EXPECT_FALSE(db.messages.contains(kChat));
                             EXPECT_FALSE(db.readStates.contains(kChat));
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_POLL, kChat);
        u.mutable_poll_results()->set_seq(5);
        u.mutable_poll_results()->set_poll_id(77);
        cases.push_back({"POLL stores the results", none, u, [](ZunoSession& s, const LoadedModel&) {
                             ASSERT_TRUE(s.pollResultsOf(kChat, 5));
                             EXPECT_EQ(s.pollResultsOf(kChat, 5)->poll_id(), 77);
                         }});
        auto removal = u;
        // Poll id 0 is the signal to remove. The seq stays 5, since it names the message whose
        // cached results go. The update id is 1 both times and the second is still applied, so
        // applyUpdate doesn't skip this kind for a repeated id.
        removal.mutable_poll_results()->set_poll_id(0);
        cases.push_back({"POLL with poll id 0 removes the cached poll",
                         [u](ZunoSession& s) { s._private().applier.applyUpdate(u); }, removal,
                         [](ZunoSession& s, const LoadedModel&) { EXPECT_FALSE(s.pollResultsOf(kChat, 5)); }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_TASK_LIST, kChat);
        u.mutable_task_list()->set_seq(6);
        u.mutable_task_list()->set_list_id(8);
        auto removal = u;
        removal.mutable_task_list()->set_list_id(0);
        cases.push_back({"TASK_LIST with list id 0 removes the cached list",
                         [u](ZunoSession& s) {
                             s._private().applier.applyUpdate(u);
                             // Shows that the list was cached before the removal, so the check
                             // afterwards can't pass just because nothing was ever stored.
                             ASSERT_TRUE(s.taskListOf(kChat, 6));
                         },
                         removal, [](ZunoSession& s, const LoadedModel&) { EXPECT_FALSE(s.taskListOf(kChat, 6)); }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_LOCATION, kChat);
        u.mutable_location()->set_seq(7);
        u.mutable_location()->set_stopped(true);
        // Stopping alone doesn't remove a location: it stays as long as it carries a point.
        // Setting only the latitude is enough, because that makes the point submessage present.
        u.mutable_location()->mutable_point()->set_latitude(55.7);
        cases.push_back({"LOCATION stopped with a point stays cached", none, u,
                         [](ZunoSession& s, const LoadedModel&) { EXPECT_TRUE(s.locationOf(kChat, 7)); }});
        auto gone = u;
        // Clearing the point drops its presence, which a point with zero coordinates would not do.
        // With stopped still set, the cached location goes.
        gone.mutable_location()->clear_point();
        cases.push_back({"LOCATION stopped without a point is removed", [u](ZunoSession& s) { s._private().applier.applyUpdate(u); },
                         gone, [](ZunoSession& s, const LoadedModel&) { EXPECT_FALSE(s.locationOf(kChat, 7)); }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_CHANNEL_POST_META, kChat);
        u.mutable_channel_post_meta()->set_seq(3);
        u.mutable_channel_post_meta()->set_thread_chat_id(99);
        u.mutable_channel_post_meta()->set_comments_count(4);
        // The post has to be stored first, since the update brings only the comment data and no
        // message. The count of 4 must then show in three places: the session's own lookup, the
        // message in memory and its row.
        cases.push_back({"CHANNEL_POST_META patches the stored post",
                         [](ZunoSession& s) { s._private().applier.ingestServerMessage(message(kChat, 3, kBob)); }, u,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(s.postMeta(kChat, 3)->comments_count(), 4);
                             EXPECT_EQ(s.cachedMessage(kChat, 3)->post_meta().comments_count(), 4);
                             EXPECT_EQ(db.messages.value(kChat).value(3).post_meta().comments_count(), 4);
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_OWNERSHIP_OFFER, kChat);
        u.mutable_offer()->set_to_account(kMe);
        cases.push_back({"OWNERSHIP_OFFER to me is kept", none, u, [](ZunoSession& s, const LoadedModel&) {
                             EXPECT_TRUE(Peer::model(s).ownershipOffers.contains(kChat));
                         }});
        auto elsewhere = u;
        // Only the addressee differs from the offer the setup applied. An offer to another account
        // isn't merely ignored: it takes away the one kept for me.
        elsewhere.mutable_offer()->set_to_account(kBob);
        cases.push_back({"OWNERSHIP_OFFER to someone else removes the cached one",
                         [u](ZunoSession& s) { s._private().applier.applyUpdate(u); }, elsewhere, [](ZunoSession& s, const LoadedModel&) {
                             EXPECT_FALSE(Peer::model(s).ownershipOffers.contains(kChat));
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_READ_STATE, 0); // the read state names its own chat
        // The update itself carries chat id 0, so a handler that used that id would file the marks
        // under chat 0, and the lookups for chat 10 would fail.
        u.mutable_read_state()->set_chat_id(kChat);
        u.mutable_read_state()->set_account_id(kBob);
        u.mutable_read_state()->set_delivered_seq(9);
        u.mutable_read_state()->set_read_seq(5);
        cases.push_back({"READ_STATE merges and persists", none, u, [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(Peer::model(s).readStates.at(kChat).at(kBob).delivered_seq(), 9);
                             EXPECT_EQ(db.readStates.value(kChat).value(kBob).read_seq(), 5);
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_REACTIONS, kChat);
        u.mutable_reactions()->set_chat_id(kChat);
        u.mutable_reactions()->set_seq(3);
        auto* group = u.mutable_reactions()->add_groups();
        group->set_emoji("👍");
        group->add_account_ids(kBob);
        cases.push_back({"REACTIONS stores the groups", none, u, [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_TRUE(s.reactionsOf(kChat, 3));
                             EXPECT_EQ(db.reactions.value(kChat).value(3).groups_size(), 1);
                         }});
        auto empty = u;
        // No groups means that no reactions are left. The row must go too and not stay as an empty
        // one: the check looks for seq 3 itself, and it also passes when the chat has no reaction
        // rows at all.
        empty.mutable_reactions()->clear_groups();
        cases.push_back({"REACTIONS without groups removes them everywhere",
                         [u](ZunoSession& s) { s._private().applier.applyUpdate(u); }, empty, [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_FALSE(s.reactionsOf(kChat, 3));
                             EXPECT_FALSE(db.reactions.value(kChat).contains(3));
                         }});
    }
    {
        auto u = update(1, v1::UPDATE_KIND_PINNED, kChat);
        u.mutable_pinned()->set_seq(3);
        // Adds the chat first, so the pin is set on a chat that the model and the database already
        // hold. The unpin case runs this, then the pin, then the unpin.
        auto known = [](ZunoSession& s) {
            auto added = update(1, v1::UPDATE_KIND_CHAT_ADDED, kChat);
            added.mutable_chat()->set_id(kChat);
            s._private().applier.applyUpdate(added);
        };
        cases.push_back({"PINNED pins in memory and on disk", known, u, [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_EQ(s.pinnedOf(kChat), 3);
                             EXPECT_EQ(db.pinnedSeqs.value(kChat), 3);
                         }});
        auto unpin = u;
        // Seq 0 stands for no pin. The entry has to disappear from the rows as well, where a
        // stored 0 would still count as contained.
        unpin.mutable_pinned()->set_seq(0);
        cases.push_back({"PINNED with seq 0 unpins", [u, known](ZunoSession& s) {
                             known(s);
                             s._private().applier.applyUpdate(u);
                         }, unpin,
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_FALSE(s.pinnedOf(kChat));
                             EXPECT_FALSE(db.pinnedSeqs.contains(kChat));
                         }});
    }
    // USERNAME_CHANGED belongs here because this update names no account and no member list is
    // cached. With an account, a group and an administrator's rights it adds a service line, as a
    // test further down shows.
    for (auto kind : {v1::UPDATE_KIND_CALLBACK_QUERY, v1::UPDATE_KIND_UNSPECIFIED, v1::UPDATE_KIND_USERNAME_CHANGED}) {
        cases.push_back({"kinds without a model effect", none, update(1, kind, kChat),
                         [](ZunoSession& s, const LoadedModel& db) {
                             EXPECT_TRUE(Peer::model(s).messages.empty());
                             EXPECT_TRUE(db.chats.isEmpty());
                         }});
    }
    return cases;
}

TEST_F(UpdateApplierTest, EveryKindIsAppliedAndPersisted) {
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.name);
        // Runs before the setup and not after the check, so a case that failed half way can't
        // spoil the next one.
        startOver();
        c.before(s);
        s._private().applier.applyUpdate(c.update);
        c.check(s, stored());
    }
}

TEST_F(UpdateApplierTest, DeletedMessageClearsPreviewPinAndReactions) {
    s._private().applier.ingestServerMessage(message(kChat, 3, kBob));
    // The preview is put straight into the model, so the test depends on no other writer to have
    // it there.
    model.tailPreviews[kChat] = message(kChat, 3, kBob);
    auto pin = update(1, v1::UPDATE_KIND_PINNED, kChat);
    pin.mutable_pinned()->set_seq(3);
    s._private().applier.applyUpdate(pin);
    auto reactions = update(2, v1::UPDATE_KIND_REACTIONS, kChat);
    reactions.mutable_reactions()->set_chat_id(kChat);
    reactions.mutable_reactions()->set_seq(3);
    reactions.mutable_reactions()->add_groups()->set_emoji("🔥");
    s._private().applier.applyUpdate(reactions);
    // Drops any mark the setup left, so the empty map below shows that the deleted copy adds none.
    Peer::clearMarks(s);

    auto deleted = message(kChat, 3, kBob);
    deleted.set_deleted(true);
    s._private().applier.ingestServerMessage(deleted);

    // The message itself is not removed: its deleted copy stays at seq 3 in memory and in its row,
    // while the preview, the pin and the reactions that referred to it go.
    EXPECT_TRUE(s.cachedMessage(kChat, 3)->deleted());
    EXPECT_FALSE(model.tailPreviews.contains(kChat));
    EXPECT_FALSE(s.pinnedOf(kChat));
    EXPECT_FALSE(s.reactionsOf(kChat, 3));
    EXPECT_TRUE(Peer::pendingMarks(s).empty());
    const auto db = stored();
    EXPECT_FALSE(db.pinnedSeqs.contains(kChat));
    EXPECT_FALSE(db.reactions.value(kChat).contains(3));
    EXPECT_TRUE(db.messages.value(kChat).value(3).deleted());
}

TEST_F(UpdateApplierTest, EditedPostKeepsItsCommentDataButADeletedOneDoesNot) {
    auto post = message(kChat, 3, kBob);
    post.mutable_post_meta()->set_thread_chat_id(99);
    post.mutable_post_meta()->set_comments_count(12);
    s._private().applier.ingestServerMessage(post);

    // This copy has no post_meta, yet the count of 12 must survive, so ingest has to carry the
    // stored data over. The deleted copy below also comes without it, and there the stored data
    // must go.
    s._private().applier.ingestServerMessage(message(kChat, 3, kBob, "edited"));
    EXPECT_EQ(s.cachedMessage(kChat, 3)->post_meta().comments_count(), 12);

    auto deleted = message(kChat, 3, kBob);
    deleted.set_deleted(true);
    s._private().applier.ingestServerMessage(deleted);
    EXPECT_FALSE(s.cachedMessage(kChat, 3)->has_post_meta());
    EXPECT_FALSE(s.postMeta(kChat, 3));
}

TEST_F(UpdateApplierTest, OwnEchoClearsTheOutboxItemAndItsFailedCopies) {
    const QString id = s.enqueueMessage(kChat, QStringLiteral("hello"));
    // A copy, not a reference, because setLists replaces the list that front() refers to. setLists
    // takes its lists by value, so the current queue passed back in is copied before it is
    // replaced.
    OutboxItem failedCopy = Peer::queued(s).front();
    Peer::setLists(s, Peer::queued(s), {failedCopy});
    Peer::clearMarks(s);

    auto echo = message(kChat, 8, kMe, "hello");
    // The client id ties the echo to the queued item. From that one match the message leaves both
    // lists and its status becomes sent.
    echo.set_client_msg_id(id.toStdString());
    s._private().applier.ingestServerMessage(echo);

    EXPECT_TRUE(s.outbox().empty());
    EXPECT_TRUE(s.failedItems().empty());
    EXPECT_EQ(s.statusOf(id), SendStatus::sent);
    EXPECT_TRUE(Peer::pendingMarks(s).empty());
    // The stored lists may be written after ingest returns, so the test waits for the outbox key
    // before it reads the failed one.
    EXPECT_TRUE(waitUntil([&] { return rig.prefs.prefs().getStringList(PrefsZunoStore::_outboxKey(rig.storeScope())) == QStringList(); }));
    EXPECT_EQ(rig.prefs.prefs().getStringList(PrefsZunoStore::_failedKey(rig.storeScope())), QStringList());
}

TEST_F(UpdateApplierTest, EchoOfAnUnknownClientIdChangesNoStatusAndMarksNothing) {
    auto echo = message(kChat, 8, kMe);
    // This session never queued such an id. The echo must not invent a status for it, and being my
    // own message it leaves no mark.
    echo.set_client_msg_id("from-another-device");
    s._private().applier.ingestServerMessage(echo);
    EXPECT_FALSE(s.statusOf(QStringLiteral("from-another-device")));
    EXPECT_TRUE(Peer::pendingMarks(s).empty());
}

TEST_F(UpdateApplierTest, ReadStatesOnlyMoveForwardAndNotifyOnChange) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    // Delivered and read rise independently: from 10 and 4, the pair 8 and 2 changes nothing and
    // the pair 0 and 12 gives 10 and 12. Delivered is not pulled up to the read seq, so read may
    // exceed it.
    s._private().applier.mergeReadState(kChat, kBob, 10, 4);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    s._private().applier.mergeReadState(kChat, kBob, 8, 2); // lower: nothing
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    s._private().applier.mergeReadState(kChat, kBob, 0, 12); // only the read seq rises; delivered stays higher
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2);
    const auto& state = model.readStates.at(kChat).at(kBob);
    EXPECT_EQ(state.delivered_seq(), 10);
    EXPECT_EQ(state.read_seq(), 12);
}

TEST_F(UpdateApplierTest, TheSameCopyAgainIsNeitherPublishedNorWrittenTwice) {
    QSignalSpy published(&s, &ZunoSession::messageChanges);
    const auto m = message(kChat, 3, kBob);
    // The return value tells whether the copy changed anything. messageChanges is counted without
    // running the event loop, so it has to be emitted before ingest returns.
    EXPECT_TRUE(s._private().applier.ingestServerMessage(m));
    EXPECT_FALSE(s._private().applier.ingestServerMessage(m));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(model.messages.at(kChat).size(), 1u);

    // A real change of the same seq is published again.
    EXPECT_TRUE(s._private().applier.ingestServerMessage(message(kChat, 3, kBob, "edited")));
    EXPECT_EQ(published.count(), 2);
}

// The silent writers keep an update going on a failing database; the removal of
// a departed member's read state raises, and its update ends there.
TEST_F(UpdateApplierTest, AFailingDatabaseStopsOnlyAMemberRemoval) {
    s._private().applier.mergeReadState(kChat, kBob, 3, 3);
    s._private().applier.mergeReadState(kChat, kMe, 3, 3);
    // Put directly into the model, so that the last check can show the chat was not forgotten.
    // This and the read states have to be there before the database is disposed.
    model.chats[kChat].set_id(kChat);
    rig.db().dispose(); // every write now fails; the raising one too
    EXPECT_NO_THROW(s._private().applier.ingestServerMessage(message(kChat, 4, kBob)));
    EXPECT_TRUE(s.cachedMessage(kChat, 4));

    auto removed = update(1, v1::UPDATE_KIND_MEMBER_REMOVED, kChat);
    // kBob's read state leaves memory before the delete throws, so the model has already changed
    // when the update ends early. The checks hold the code to that order.
    removed.mutable_member()->set_account_id(kBob);
    EXPECT_THROW(s._private().applier.applyUpdate(removed), DatabaseError);
    EXPECT_FALSE(model.readStates.at(kChat).contains(kBob)); // the step before the delete is done

    // My own removal stops before the chat is forgotten.
    removed.mutable_member()->set_account_id(kMe);
    EXPECT_THROW(s._private().applier.applyUpdate(removed), DatabaseError);
    EXPECT_TRUE(model.chats.contains(kChat));
    EXPECT_TRUE(s.cachedMessage(kChat, 4));
}

// Service lines for administrators: a username change in a group or channel, a join or a
// departure in a channel; each change at most once, however often its update arrives.
class PillLineTest : public UpdateApplierTest {
protected:
    // Caches a member list of me alone. isAdmin follows from the low two bits of the rights: 1 & 3
    // and 2 & 3 are non-zero, while 0x80 & 3 and 0x20 & 3 are 0. Call it again before each member
    // update that should add a line, since the update before it dropped the list and without a
    // list no line is written.
    void knownChat(v1::ChatType type, quint64 myRights) {
        model.chats[kChat].set_id(kChat);
        model.chats[kChat].set_type(type);
        ChatMemberInfo mine;
        mine.accountId = kMe;
        mine.rights = myRights;
        mine.isAdmin = (myRights & 3) != 0;
        model.members[kChat] = {mine};
    }
    // The member part says who joined or left; the account part carries the username that the line
    // shows. Both get the same id.
    static v1::Update memberUpdate(qint64 id, v1::UpdateKind kind, qint64 accountId, const char* username) {
        auto u = update(id, kind, kChat);
        u.mutable_member()->set_account_id(accountId);
        u.mutable_account()->set_id(accountId);
        u.mutable_account()->set_username(username);
        return u;
    }
    QStringList lines() {
        QStringList texts;
        // Indexing creates an empty entry for a chat without lines, so the result is then an empty
        // list.
        for (const auto& row : model.pillLines[kChat])
            texts.append(row.text);
        return texts;
    }
};

TEST_F(PillLineTest, ChannelJoinAndLeaveReachAdministratorsOnce) {
    knownChat(v1::CHAT_TYPE_CHANNEL, 2);
    QSignalSpy changed(&s, &ZunoSession::changed);
    const auto joined = memberUpdate(40, v1::UPDATE_KIND_MEMBER_ADDED, kBob, "bob");
    s._private().applier.applyUpdate(joined);
    // Without this call the repeat would add no line merely because the list is gone, and the test
    // would say nothing about repeats.
    knownChat(v1::CHAT_TYPE_CHANNEL, 2); // each member update drops the cached list
    s._private().applier.applyUpdate(joined);               // the push, then the catch-up page
    knownChat(v1::CHAT_TYPE_CHANNEL, 2);
    s._private().applier.applyUpdate(memberUpdate(41, v1::UPDATE_KIND_MEMBER_REMOVED, kBob, "bob"));

    EXPECT_EQ(lines(), QStringList({L::newMemberUsernameJoined(QStringLiteral("bob")),
                                    L::memberUsernameLeftTheChannel(QStringLiteral("bob"))}));
    const auto& rows = model.pillLines[kChat];
    // Lines get negative seqs that count down from -1 as they are added, which keeps them apart
    // from the positive seqs of the messages in these tests.
    EXPECT_EQ(rows[0].seq, -1);
    EXPECT_EQ(rows[1].seq, -2);
    EXPECT_EQ(rows[0].kind, v1::MESSAGE_KIND_SYSTEM);
    EXPECT_EQ(rows[0].senderId, 0);
    EXPECT_GE(testsupport::settledCount(changed, 1), 1);
}

TEST_F(PillLineTest, UsernameChangeInAGroupReachesAdministrators) {
    knownChat(v1::CHAT_TYPE_GROUP, 1);
    auto u = update(50, v1::UPDATE_KIND_USERNAME_CHANGED, kChat);
    // This kind needs no member part: the account alone names the person. The rights value 1 here
    // and 2 in the channel test show that either of the two low bits is enough.
    u.mutable_account()->set_id(kBob);
    u.mutable_account()->set_username("bobby");
    s._private().applier.applyUpdate(u);
    EXPECT_EQ(lines(), QStringList{L::userChangedUsernameUAccountUsername(QStringLiteral("bobby"))});
}

TEST_F(PillLineTest, NoLineWithoutTheRightOrInTheWrongChat) {
    // Each case breaks one condition for a line: the chat type, my rights, a loaded member list, a
    // change of someone else's, or a username to show.
    struct Case {
        const char* name;
        v1::ChatType type;
        quint64 myRights;
        bool membersLoaded;
        v1::Update update;
    };
    auto rename = update(0, v1::UPDATE_KIND_USERNAME_CHANGED, kChat);
    rename.mutable_account()->set_id(kBob);
    rename.mutable_account()->set_username("bobby");
    const std::vector<Case> cases = {
        {"join in a group", v1::CHAT_TYPE_GROUP, 2, true, memberUpdate(1, v1::UPDATE_KIND_MEMBER_ADDED, kBob, "bob")},
        {"join seen by a plain member", v1::CHAT_TYPE_CHANNEL, 0x80, true,
         memberUpdate(1, v1::UPDATE_KIND_MEMBER_ADDED, kBob, "bob")},
        {"join while the member list is not loaded", v1::CHAT_TYPE_CHANNEL, 2, false,
         memberUpdate(1, v1::UPDATE_KIND_MEMBER_ADDED, kBob, "bob")},
        {"my own join", v1::CHAT_TYPE_CHANNEL, 2, true, memberUpdate(1, v1::UPDATE_KIND_MEMBER_ADDED, kMe, "me")},
        {"a member without a username", v1::CHAT_TYPE_CHANNEL, 2, true,
         memberUpdate(1, v1::UPDATE_KIND_MEMBER_REMOVED, kBob, "")},
        {"rename in a private chat", v1::CHAT_TYPE_PRIVATE, 2, true, rename},
        {"rename seen by a plain member", v1::CHAT_TYPE_GROUP, 0x20, true, rename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new session because the cases reuse update ids: in a shared one, a case
        // could stay without a line just because its id had been seen. The rig also takes over the
        // SecureVault instance and sets it to null when it ends, so the fixture's own session is
        // left unused in this test.
        SessionRig fresh{kMe};
        auto& m = Peer::model(*fresh.session);
        m.chats[kChat].set_id(kChat);
        m.chats[kChat].set_type(c.type);
        // Without an entry for the chat my rights are unknown. That must count as having none,
        // even though the case itself gives 2.
        if (c.membersLoaded) {
            ChatMemberInfo mine;
            mine.accountId = kMe;
            mine.rights = c.myRights;
            mine.isAdmin = (c.myRights & 3) != 0;
            m.members[kChat] = {mine};
        }
        fresh.session->_private().applier.applyUpdate(c.update);
        EXPECT_TRUE(m.pillLines[kChat].empty());
    }
}

TEST_F(PillLineTest, TheTwentyFirstLineDropsTheOldest) {
    // Account and username repeat while the update id runs from 101 to 121, and each update still
    // adds a line. Repeats are recognised by the update, not by the person.
    for (int i = 1; i <= 21; ++i) {
        knownChat(v1::CHAT_TYPE_CHANNEL, 2); // each update drops the cached member list
        s._private().applier.applyUpdate(memberUpdate(100 + i, v1::UPDATE_KIND_MEMBER_ADDED, kBob, "bob"));
    }
    const auto& rows = model.pillLines[kChat];
    ASSERT_EQ(rows.size(), 20u);
    // Seqs -1 to -21 were handed out. Dropping the oldest, -1, leaves 20 lines, and those keep the
    // seqs they had.
    EXPECT_EQ(rows.front().seq, -2);
    EXPECT_EQ(rows.back().seq, -21);
}

} // namespace
} // namespace zuno
