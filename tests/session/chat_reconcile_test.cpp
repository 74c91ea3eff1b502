/*
 * Checks how a chat listing from the server is merged into the cached model and the database, and
 * how the newest message is fetched as a preview for chats that have none loaded. The fixture
 * builds accounts and chats on a loopback server, and the session joins it only in connect(),
 * which has to come before a reconciler task is run. Tests then make the model and the server
 * differ, run the task and compare the model, the stored rows and the number of notifications.
 * Time comes from a manual clock, so ages and delayed replies move only when a test advances it.
 * The preview fixture builds on the first one and runs a listing in its constructor, since
 * previews are chosen by the lastSeq of cached chats.
 */
#include "sync_test_peer.h"

#include <QSignalSpy>

#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackService;
using testsupport::Reply;
using Peer = SyncTestPeer;
using B = v1::Envelope;
using namespace std::chrono_literals;

constexpr qint64 kStray = 999; // a chat the server does not list

// A service with the signed-in account, Bob, a private chat, a group and a
// channel; the session connects once the test has made the server's state.
class ChatReconcileTest : public ::testing::Test {
protected:
    // Accounts come before chats because their ids go into the member lists. The session is
    // created for the first account but not connected yet, so a test can still change the server
    // unnoticed.
    ChatReconcileTest() {
        me = service.addAccount({QStringLiteral("mike"), QStringLiteral("mike@example.com"), kPassword, QStringLiteral("Me")});
        bob = service.addAccount(
            {QStringLiteral("bob"), QStringLiteral("bob@example.com"), kPassword, QStringLiteral("Bob")});
        direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
        team = service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("Team"));
        news = service.addChat(v1::CHAT_TYPE_CHANNEL, {me, bob}, QStringLiteral("News"));
        rig = std::make_unique<SessionRig>(me);
    }

    // Connected after the server's state is made: nothing reaches the model by push.
    void connect() {
        rig->adoptSignedIn(service);
        s()._private().notify(); // the sign-in's pending reset goes out before the test listens
    }
    ZunoSession& s() { return *rig->session; }
    ReadModel& model() { return Peer::model(s()); }
    ChatReconciler& reconciler() { return s()._private().reconciler; }
    // A QPointer turns null by itself when the connection object is destroyed, so a task that is
    // still waiting at that moment can notice it.
    QPointer<ZunoConnection> connection() { return QPointer<ZunoConnection>(s().connection()); }
    // Returns when the whole task has finished, so the model can be checked on the next line.
    void reconcile() { runTask(reconciler().reconcileChats(connection())); }
    // Puts the chat into both the model and the database, so that a removal can be checked in
    // both. Its lastSeq stays 0 and the server knows nothing of it.
    void strayChat(qint64 id = kStray, v1::ChatType type = v1::CHAT_TYPE_GROUP) {
        model().chats[id].set_id(id);
        model().chats[id].set_type(type);
        rig->db().upsertChat(model().chats[id]);
    }
    // Counts over the whole life of the service, not since the last call. A test that needs the
    // requests of one step takes the count before it and compares with that.
    int received(B::BodyCase kind) {
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == kind;
        return n;
    }

    static inline const QString kPassword = QStringLiteral("Str0ng!password");
    // Declared before the service and the rig, so the manual time is in place when they are built
    // and is still there when they are destroyed.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 me = 0, bob = 0, direct = 0, team = 0, news = 0;
    // Declared last and so destroyed first: the session ends while the service it talks to still
    // exists.
    std::unique_ptr<SessionRig> rig;
};

TEST_F(ChatReconcileTest, TheListingAddsMissingChatsWithPeersAndRemovesUnlistedOnes) {
    connect();
    strayChat();
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s(), &ZunoSession::changed);
    QSignalSpy removed(&s(), &ZunoSession::chatRemoved);

    reconcile();

    // The model held only the stray chat. The listing adds the private chat, the group and the
    // channel and takes the stray one out: 1 + 3 - 1 = 3.
    EXPECT_EQ(model().chats.size(), 3u);
    EXPECT_EQ(s().chatTitle(team), QStringLiteral("Team"));
    ASSERT_TRUE(s().peerOf(direct));
    EXPECT_EQ(s().peerOf(direct)->id(), bob);
    EXPECT_FALSE(s().chatOf(kStray));
    EXPECT_EQ(testsupport::settledCount(removed, 1), 1);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1) << "one notification for the whole listing";
    // Read back from the database, because a chat could be right in the model and still return or
    // be lost at the next load.
    const auto stored = rig->db().load();
    EXPECT_TRUE(stored.chats.contains(team) && stored.chats.contains(news) && stored.chats.contains(direct));
    EXPECT_FALSE(stored.chats.contains(kStray));
    EXPECT_EQ(stored.peers.value(direct).id(), bob);
}

TEST_F(ChatReconcileTest, CardFieldsFollowTheListingWhileTypeSeqAndAnUnknownCountStay) {
    connect();
    reconcile();
    auto& cached = model().chats[team];
    // The server has neither of these values. They stand for what the session learned itself and
    // show below whether the listing overwrites it.
    cached.set_last_seq(7);
    cached.set_member_count(5);
    // Three of these edits must not reach the cached chat: the type, the count of 0 and the last
    // seq of 0. The others are card fields and must.
    service.editChat(team, [](v1::Chat& chat) {
        chat.set_type(v1::CHAT_TYPE_CHANNEL);
        chat.set_title("Team 2");
        chat.set_description("about");
        chat.set_avatar_file_id("f1");
        chat.set_username("team2");
        chat.set_is_public(true);
        chat.set_welcome_message("hello");
        chat.set_join_requests_required(true);
        chat.set_discussion_chat_id(42);
        chat.set_auto_delete_after(86400);
        chat.set_member_count(0);
        chat.set_last_seq(0);
    });

    reconcile();

    const v1::Chat& card = model().chats[team];
    EXPECT_EQ(card.title(), "Team 2");
    EXPECT_EQ(card.description(), "about");
    EXPECT_EQ(card.avatar_file_id(), "f1");
    EXPECT_EQ(card.username(), "team2");
    EXPECT_TRUE(card.is_public());
    EXPECT_EQ(card.welcome_message(), "hello");
    EXPECT_TRUE(card.join_requests_required());
    EXPECT_EQ(card.discussion_chat_id(), 42);
    EXPECT_EQ(card.auto_delete_after(), 86400u);
    // The listing said channel and seq 0, yet the cached group type and seq 7 stay. Taking the
    // listed seq would move the chat's newest message backwards.
    EXPECT_EQ(card.type(), v1::CHAT_TYPE_GROUP);
    EXPECT_EQ(card.last_seq(), 7);
    EXPECT_EQ(card.member_count(), 5) << "a listed count of 0 is no count";
    EXPECT_EQ(rig->db().load().chats.value(team).title(), "Team 2");

    // A count above 0 is a real one and replaces the cached 5.
    service.editChat(team, [](v1::Chat& chat) { chat.set_member_count(12); });
    reconcile();
    EXPECT_EQ(model().chats[team].member_count(), 12);

    // The result tells whether anything was changed. An identical card gives false, and so does an
    // id that is not in the model, which is not added by this call.
    v1::Chat same = model().chats[team];
    EXPECT_FALSE(reconciler().refreshChatCard(same));
    same.set_id(12345);
    EXPECT_FALSE(reconciler().refreshChatCard(same)) << "a chat the model does not hold";
}

// Chats changed or added within the last minute are the model's word, not the listing's.
TEST_F(ChatReconcileTest, AChatInItsFirstMinuteIsNeitherRemovedNorChanged) {
    connect();
    reconcile();
    strayChat(); // created by an own action, not yet listed
    // Starts the stray chat's first minute at the current manual time; the update applied below
    // does the same for the renamed group.
    s()._private().applier.markChatAdded(kStray);
    // The new title goes to the model only. The server still lists the group as "Team", so each
    // later listing contradicts the update.
    auto renamed = update(1, v1::UPDATE_KIND_CHAT_UPDATED, team);
    *renamed.mutable_chat() = model().chats[team];
    renamed.mutable_chat()->set_title("Renamed");
    s()._private().applier.applyUpdate(renamed);

    // Both marks are now 30 s old, so the listing may neither remove the one chat nor rename the
    // other.
    clock->advance(30'000);
    reconcile();
    EXPECT_TRUE(s().chatOf(kStray));
    EXPECT_EQ(s().chatTitle(team), QStringLiteral("Renamed")) << "the listing is older than the update";

    // 30 s + 31 s = 61 s, just past the minute. From here the listing wins again: the stray chat
    // goes and the old title returns.
    clock->advance(31'000);
    reconcile();
    EXPECT_FALSE(s().chatOf(kStray));
    EXPECT_EQ(s().chatTitle(team), QStringLiteral("Team"));
}

TEST_F(ChatReconcileTest, AHiddenDiscussionGroupOfAListedChannelStays) {
    constexpr qint64 kDiscussion = 777;
    constexpr qint64 kOtherHidden = 888;
    // Set before connecting, so the first listing already names 777 as the channel's discussion
    // group.
    service.editChat(news, [](v1::Chat& chat) { chat.set_discussion_chat_id(kDiscussion); });
    connect();
    strayChat(kDiscussion);
    strayChat(kOtherHidden);
    // Both chats are hidden and neither is listed. Only 777 is named by a listed channel, so being
    // hidden is not enough to keep 888.
    model().hiddenChats = {kDiscussion, kOtherHidden};

    reconcile();

    EXPECT_TRUE(s().chatOf(kDiscussion));
    EXPECT_FALSE(s().chatOf(kOtherHidden));
}

TEST_F(ChatReconcileTest, TheListedOwnershipOffersReplaceTheCachedOnes) {
    connect();
    reconcile();
    v1::OwnerTransferOffer cachedOffer;
    cachedOffer.set_chat_id(news);
    cachedOffer.set_to_account(me);
    // The server has no offer for this channel. The listed set replaces the cached one as a whole,
    // so an entry it lacks has to disappear.
    model().ownershipOffers[news] = cachedOffer;
    testsupport::processQueuedEvents(); // what the first listing told
    QSignalSpy changed(&s(), &ZunoSession::changed);

    reconcile();
    EXPECT_TRUE(model().ownershipOffers.empty());
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);

    reconcile(); // neither side has offers, nothing else changed
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);

    // The chat id is left unset in the offer; the chat is given to setOwnerOffer() and is the key
    // under which the model holds the offer.
    v1::OwnerTransferOffer listed;
    listed.set_from_account(bob);
    listed.set_to_account(me);
    service.setOwnerOffer(team, listed);
    reconcile();
    ASSERT_EQ(model().ownershipOffers.size(), 1u);
    EXPECT_EQ(model().ownershipOffers.at(team).from_account(), bob);
    // The spy counts from its creation: one notification for the offer that vanished, none for the
    // unchanged listing, one for the new offer.
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2);
}

TEST_F(ChatReconcileTest, APeerIsWrittenOnlyWhenWhatTheListShowsOfItChanged) {
    connect();
    reconcile();
    v1::Account peer = *s().peerOf(direct);
    peer.set_bio("new bio");
    // The bio is not among the fields that count as a change, so the call gives false and even the
    // model keeps the old, empty bio.
    EXPECT_FALSE(reconciler().refreshPeer(direct, peer));
    EXPECT_EQ(s().peerOf(direct)->bio(), "");

    struct Case {
        const char* name;
        std::function<void(v1::Account&)> change;
    };
    // The cases build on each other, since each starts from the peer the one before it wrote. By
    // the last one the peer is already "bobby", "Robert" and has the avatar "pic".
    const std::vector<Case> cases = {
        {"user name", [](v1::Account& a) { a.set_username("bobby"); }},
        {"display name", [](v1::Account& a) { a.set_display_name("Robert"); }},
        {"avatar", [](v1::Account& a) { a.set_avatar_file_id("pic"); }},
        {"type", [](v1::Account& a) { a.set_type(v1::ACCOUNT_TYPE_BOT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v1::Account changed = *s().peerOf(direct);
        c.change(changed);
        EXPECT_TRUE(reconciler().refreshPeer(direct, changed));
        // The model must take over the whole account, so all fields are compared here, while the
        // stored peer is compared only in the four that can trigger a write.
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*s().peerOf(direct), changed));
        const v1::Account stored = rig->db().load().peers.value(direct); // what the database keeps of a peer
        EXPECT_EQ(stored.username(), changed.username());
        EXPECT_EQ(stored.display_name(), changed.display_name());
        EXPECT_EQ(stored.avatar_file_id(), changed.avatar_file_id());
        EXPECT_EQ(stored.type(), changed.type());
    }
    EXPECT_TRUE(reconciler().refreshPeer(12345, peer)) << "a chat without a cached peer gets one";
}

// A long listing goes in slices, one turn and one notification each, and every
// told state is whole: at most a slice more chats than the one before, the list
// and the unread total in step. A push that comes meanwhile is newer than the
// listing and applies after its last slice: my removal from a chat it still names stands.
TEST_F(ChatReconcileTest, ALongListingGoesInSlicesAndAPushMeanwhileAppliesAfterIt) {
    constexpr int kSlice = ChatReconciler::kChatsPerTurn;
    std::vector<qint64> groups;
    // Two full slices and 100 groups more, plus the three chats of the fixture, cannot fit in two
    // turns. That is why at least three notifications are expected at the end.
    for (int i = 0; i < 2 * kSlice + 100; ++i)
        groups.push_back(service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("Group %1").arg(i)));
    for (size_t i : {size_t(0), groups.size() / 2, groups.size() - 1})
        service.postMessage(groups[i], bob, QStringLiteral("unread"));
    connect();
    testsupport::processQueuedEvents();
    std::vector<qint64> told; // chats in the model at each notification
    std::optional<qint64> leftChat;
    // Without a context object the lambda is called directly by the emitting code, so it sees the
    // model exactly as it is at that notification and not a later state.
    const auto listening = QObject::connect(&s(), &ZunoSession::changed, [&] {
        told.push_back(qint64(model().chats.size()));
        const auto rows = s().chatsList();
        EXPECT_EQ(rows.size(), model().chats.size());
        int unread = 0;
        for (const auto& row : rows)
            unread += s().unreadCount(row.chatId);
        EXPECT_EQ(s().unreadInChatList(), unread);
        // The push is sent once only, but the checks above this line run at every notification.
        if (leftChat)
            return;
        // Looks for a group that has not been added yet. If there were none, no push would be sent
        // and the ASSERT after the listing would report it.
        const auto later = std::ranges::find_if(groups, [&](qint64 id) { return !model().chats.contains(id); });
        if (later == groups.end())
            return;
        // Set before the push is dispatched, so that a notification raised from within the
        // dispatch would return early and not send a second push.
        leftChat = *later;
        // As the connection hands it over: I was removed from a chat of a later slice.
        v1::Envelope push;
        *push.mutable_update_batch()->add_updates() = update(1'000'000, v1::UPDATE_KIND_MEMBER_REMOVED, *leftChat);
        // The removed member is the signed-in account itself, which is what makes the chat leave
        // the model.
        push.mutable_update_batch()->mutable_updates(0)->mutable_member()->set_account_id(me);
        s()._private().dispatchPush(push);
    });

    reconcile();
    testsupport::processQueuedEvents();
    // The lambda holds references to locals of this test, while the session lives on until the
    // fixture is destroyed.
    QObject::disconnect(listening);

    ASSERT_TRUE(leftChat);
    EXPECT_FALSE(s().chatOf(*leftChat)) << "the push applied after the listing";
    EXPECT_EQ(model().chats.size(), groups.size() + 2);
    ASSERT_GE(told.size(), 3u);
    qint64 before = 0;
    // The first count is compared with 0, so the first slice is bounded too. A drop in the count,
    // as after the removal, gives a negative difference and passes.
    for (qint64 count : told) {
        EXPECT_LE(count - before, kSlice);
        before = count;
    }
}

TEST_F(ChatReconcileTest, AFailedListingChangesNothingAndDoesNotFail) {
    connect();
    strayChat();
    service.setFault(B::kListChats, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой"))});
    // The error reply ends inside reconcileChats() and does not come out as an exception.
    EXPECT_NO_THROW(reconcile());
    EXPECT_TRUE(s().chatOf(kStray));
    // Nothing was added either: the stray chat is still the only one.
    EXPECT_EQ(model().chats.size(), 1u);
}

// A listing that arrives after the session moved on patches nothing.
TEST_F(ChatReconcileTest, ALateListingAfterTheSessionMovedOnIsDropped) {
    struct Case {
        const char* name;
        std::function<void(ZunoSession&)> moveOn;
        size_t chatsAfter; // the stray chat stays where the model does
    };
    // The expected count is 1 where only the token or the generation changes and the model stays,
    // and 0 where the model is emptied. In no case may the three listed chats appear.
    const std::vector<Case> cases = {
        {"sign-out under way", [](ZunoSession& s) { s._private().modelState.dropToken(); }, 1},
        {"signed out", [](ZunoSession& s) { runTask(s.logout()); }, 0},
        {"another account signed in",
         [](ZunoSession& s) {
             Peer::signIn(s, 4242, "other");
             s._private().clearModel();
         },
         0},
        {"model reset", [](ZunoSession& s) { s._private().clearModel(); }, 0},
        {"new loop generation", [](ZunoSession& s) { ++s._private().currentGeneration; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.reset(); // first: a rig's end unsets the process-wide vault
        rig = std::make_unique<SessionRig>(me);
        connect();
        strayChat();
        // The service is shared by all cases, so its count already includes the listings of
        // earlier ones.
        const int before = received(B::kListChats);
        service.setReplyDelay(B::kListChats, 1000ms, 1);
        auto running = reconciler().reconcileChats(connection());
        // The session may move on only once the request has reached the server. Otherwise the case
        // could end before anything was asked, and no late reply would be tested.
        ASSERT_TRUE(testsupport::waitUntil([&] { return received(B::kListChats) == before + 1; }));
        c.moveOn(s());
        // Releases the held reply, which now meets a session that has moved on.
        clock->advance(1000);
        EXPECT_NO_THROW(runTask(std::move(running)));
        EXPECT_EQ(model().chats.size(), c.chatsAfter);
        // The late listing did name this group, so its absence shows that the reply was dropped.
        EXPECT_FALSE(s().chatOf(team));
    }
}

// ---- tail previews ----

class TailBackfillTest : public ChatReconcileTest {
protected:
    // The lastSeq values are 3 for the group, 2 for the channel and 1 for the private chat.
    // Posting before connect() keeps the messages from being pushed, so the listing makes the
    // chats known without loading any message.
    TailBackfillTest() {
        for (int i = 1; i <= 3; ++i)
            service.postMessage(team, bob, QStringLiteral("team %1").arg(i));
        for (int i = 1; i <= 2; ++i)
            service.postMessage(news, me, QStringLiteral("news %1").arg(i));
        service.postMessage(direct, bob, QStringLiteral("hi"));
        connect();
        reconcile();
    }
    void backfill() { runTask(reconciler().backfillTailPreviews(connection())); }
    // Collects the history requests since the service was created, in the order received, and
    // checks on the way that each asks for a single message.
    std::vector<std::pair<qint64, qint64>> historyAsked() { // chat, beforeSeq
        std::vector<std::pair<qint64, qint64>> out;
        for (const auto& r : service.endpoint().received())
            if (r.envelope.body_case() == B::kGetMessages) {
                EXPECT_EQ(r.envelope.get_messages().limit(), 1);
                out.emplace_back(r.envelope.get_messages().chat_id(), r.envelope.get_messages().before_seq());
            }
        return out;
    }
    // An empty result means that there is no preview at all, which a plain 0 could not tell from a
    // preview with seq 0.
    std::optional<qint64> previewSeq(qint64 chatId) {
        auto it = model().tailPreviews.find(chatId);
        return it == model().tailPreviews.end() ? std::nullopt : std::optional<qint64>(it->second.seq());
    }
};

TEST_F(TailBackfillTest, FetchesTheNewestMessageOfChatsWhoseNewestIsNotLoaded) {
    s()._private().applier.ingestServerMessage(service.messages(direct).back()); // loaded up to its lastSeq
    constexpr qint64 kEmpty = 555;
    strayChat(kEmpty); // lastSeq 0
    testsupport::processQueuedEvents(); // the set-up's own change is told before counting
    QSignalSpy changed(&s(), &ZunoSession::changed);

    backfill();

    EXPECT_EQ(previewSeq(team), 3);
    EXPECT_EQ(model().tailPreviews.at(team).text(), "team 3");
    EXPECT_EQ(previewSeq(news), 2);
    EXPECT_FALSE(previewSeq(direct));
    EXPECT_FALSE(previewSeq(kEmpty));
    // Several workers ask at the same time, so the order of arrival is not fixed and the requests
    // are sorted before they are compared.
    auto asked = historyAsked();
    std::sort(asked.begin(), asked.end());
    // Each request asks for one message before lastSeq + 1, which is the newest: 3 + 1 = 4 for the
    // group and 2 + 1 = 3 for the channel. The loaded chat and the one with lastSeq 0 are not
    // asked for.
    EXPECT_EQ(asked, (std::vector<std::pair<qint64, qint64>>{{team, 4}, {news, 3}}));
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_FALSE(rig->db().load().messages.contains(team)) << "previews are not stored";

    backfill(); // the previews reach lastSeq now
    // Still the two requests of the first run, as the list is cumulative; the second run sent
    // none.
    EXPECT_EQ(historyAsked().size(), 2u);
}

TEST_F(TailBackfillTest, AnEmptyPageStopsOneWorkerAndTheOthersCarryOn) {
    // Chats the model believes to have messages the server has none of: each one's page is empty.
    std::vector<qint64> empties;
    for (int i = 0; i < 2; ++i) {
        empties.push_back(service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("empty")));
        reconcile();
        clock->advance(61'000); // the pushed chat leaves its first minute
    }
    // A lastSeq of 5 makes these chats due for a preview. It outlasts the next listing, which
    // leaves the cached seq alone.
    for (qint64 id : empties)
        model().chats[id].set_last_seq(5);
    // In id order the empty chats come before this one: two workers stop there, the third fetches it.
    const qint64 more = service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("more"));
    service.postMessage(more, bob, QStringLiteral("m"));
    clock->advance(61'000);
    reconcile();
    model().chats[more].set_last_seq(1);
    model().messages.erase(more); // the pushed message, as if never loaded

    backfill();
    EXPECT_EQ(previewSeq(direct), 1);
    EXPECT_EQ(previewSeq(team), 3);
    EXPECT_EQ(previewSeq(news), 2);
    EXPECT_EQ(previewSeq(more), 1);
    // One request for each of the six chats: three of the fixture, two empty ones and the last
    // group. An empty page is not asked for again.
    EXPECT_EQ(historyAsked().size(), 6u);
}

TEST_F(TailBackfillTest, AFailedRequestKeepsThatChatsPreviewAndTheRunGoesOn) {
    // This preview does not reach the chat's lastSeq of 1, so the chat is still due and its
    // request is sent.
    model().tailPreviews[direct] = message(direct, 0, bob, "old");
    // The trailing 1 limits the fault to one request, so those for the other two chats are
    // answered normally.
    service.setFault(B::kGetMessages, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой")), 1});
    backfill();
    EXPECT_EQ(model().tailPreviews.at(direct).text(), "old") << "the first chat's request failed";
    EXPECT_EQ(previewSeq(team), 3);
    EXPECT_EQ(previewSeq(news), 2);
}

TEST_F(TailBackfillTest, LateRepliesAfterTheModelChangedAreDropped) {
    struct Case {
        const char* name;
        std::function<void(ZunoSession&)> moveOn;
    };
    // The second and third case leave the cached chats in place, so the change of account or of
    // generation alone has to be enough to drop the replies.
    const std::vector<Case> cases = {
        {"model reset", [](ZunoSession& s) { s._private().clearModel(); }},
        {"another account signed in", [](ZunoSession& s) { Peer::signIn(s, 4242, "other"); }},
        {"new loop generation", [](ZunoSession& s) { ++s._private().currentGeneration; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is kept for all cases, so previews are cleared to make all three chats due
        // again.
        model().tailPreviews.clear();
        const size_t before = historyAsked().size();
        service.setReplyDelay(B::kGetMessages, 1000ms);
        testsupport::processQueuedEvents(); // what the listing before told
        QSignalSpy changed(&s(), &ZunoSession::changed);
        auto running = reconciler().backfillTailPreviews(connection());
        // All three requests are under way and held back by the delay, so the change below falls
        // between request and reply for each worker.
        ASSERT_TRUE(testsupport::waitUntil([&] { return historyAsked().size() == before + 3; }));
        c.moveOn(s());
        clock->advance(1000);
        runTask(std::move(running));
        EXPECT_TRUE(model().tailPreviews.empty());
        EXPECT_EQ(historyAsked().size(), before + 3) << "no worker went on";
        EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
        service.clearReplyDelay(B::kGetMessages);
        // One case leaves another account signed in. The first one has to be back before the
        // listing that refills the model for the next case.
        Peer::signIn(s(), me);
        // What the case dropped comes back for the next one.
        reconcile();
    }
}

} // namespace
} // namespace zuno
