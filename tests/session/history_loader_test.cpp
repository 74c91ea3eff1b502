/*
 * Checks how a session pages in history, comment threads and member lists. A loopback service
 * holds the chats, the loaders fetch from it into the session's model and database, and a signal
 * spy counts the change notices. Replies can be held back by a manual clock, which lets a test
 * push an update, sign out, switch accounts or replace the connection while a request is on its
 * way. A late reply must then be merged with the newer state or dropped, depending on what
 * changed.
 */
#include "sync_test_peer.h"

#include "core/errors.h"
#include "protocol/api_error.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using namespace std::chrono_literals;
using testsupport::LoopbackService;
using Peer = SyncTestPeer;

// The development server holds the chats; the session pages them in.
class HistoryLoaderTest : public ::testing::Test {
protected:
    // The messages are posted before the sign-in and get seqs 1 to 60, with "m1" at seq 1.
    HistoryLoaderTest() {
        for (int i = 1; i <= 60; ++i)
            service.postMessage(group, bob, QStringLiteral("m%1").arg(i));
        rig.adoptSignedIn(service);
    }

    // Looking up a chat with operator[] adds an empty entry, so an empty result covers both an
    // unknown chat and one without messages.
    std::vector<qint64> seqsInModel(qint64 chatId) {
        std::vector<qint64> seqs;
        for (const auto& [seq, message] : Peer::model(s).messages[chatId])
            seqs.push_back(seq);
        return seqs;
    }
    // The reply of `kind` waits for the manual clock.
    void slow(v1::Envelope::BodyCase kind) { service.setFault(kind, LoopbackService::Fault::slow(100ms, 1)); }
    // The service has answered (its reply waits for the clock).
    void afterTheRequestWentOut() {
        // The count is read first and then has to grow, so call this right after starting the
        // request, with no other wait in between. A request counted before this line would go
        // unnoticed.
        const int before = int(touched.count());
        ASSERT_TRUE(waitUntil([&] { return touched.count() > before; }));
    }

    // The first member, so manual time is in force before the service and the session are built
    // and lasts until they are gone.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    const qint64 me = service.addAccount({"mira", "mira@example.com", "Str0ng!password", "Me"});
    // The markup in the display name shows that names pass through as plain text, neither escaped
    // nor decoded.
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob <b>&amp;"});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("Team"));
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
    QSignalSpy touched{&service, &LoopbackService::stateTouched};
};

TEST_F(HistoryLoaderTest, PagesOlderMessagesFiftyAtATimeAndNotifiesOncePerPage) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    // The second argument is an exclusive upper bound: before 61 there are 60 messages, and a page
    // takes the newest 50 of them, seqs 11 to 60.
    EXPECT_TRUE(runTask(s.loadHistory(group, 61)));
    auto seqs = seqsInModel(group);
    ASSERT_EQ(seqs.size(), 50u);
    EXPECT_EQ(seqs.front(), 11);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);

    // Only seqs 1 to 10 are left, which makes this a short page that still returns true.
    EXPECT_TRUE(runTask(s.loadHistory(group, 11)));
    EXPECT_EQ(seqsInModel(group).size(), 60u);
    // Pages go into the database as well as into the model.
    EXPECT_EQ(rig.db().load().messages.value(group).size(), 60);

    // A page of messages already loaded still counts; nothing before seq 1 does not.
    EXPECT_TRUE(runTask(s.loadHistory(group, 11)));
    EXPECT_EQ(testsupport::settledCount(changed, 3), 3);
    // An empty page returns false and sends no change notice, so the count stays at 3.
    EXPECT_FALSE(runTask(s.loadHistory(group, 1)));
    EXPECT_EQ(testsupport::settledCount(changed, 0), 3);
}

TEST_F(HistoryLoaderTest, APageNeverUndeletesAKnownDeletionButBringsNewOnes) {
    // The service's copy of seq 5 is not deleted, so a page that simply overwrote the model would
    // bring the message back. Seq 6 is the counterpart: a plain outdated copy has to give way to
    // the server's text.
    auto known = message(group, 5, bob);
    known.set_deleted(true);
    Peer::model(s).messages[group][5] = known;
    auto stale = message(group, 6, bob, "old copy");
    Peer::model(s).messages[group][6] = stale;

    EXPECT_TRUE(runTask(s.loadHistory(group, 10)));
    EXPECT_TRUE(s.cachedMessage(group, 5)->deleted());
    EXPECT_EQ(s.cachedMessage(group, 6)->text(), "m6");
}

TEST_F(HistoryLoaderTest, PostMetaPushedWhileThePageIsOnItsWaySurvivesIt) {
    v1::ChannelPostMeta meta;
    meta.set_chat_id(group);
    meta.set_seq(60);
    meta.set_thread_chat_id(99);
    meta.set_comments_count(3);
    slow(v1::Envelope::kGetMessages);
    // The order matters: the service answers while the reply is held, the newer meta is applied
    // locally, and only then is the page let through. Its older view of seq 60 must not wipe out
    // the 3 comments.
    auto loading = s.loadHistory(group, 61);
    afterTheRequestWentOut();
    Peer::d(s).applier.applyPostMeta(group, 60, meta);
    clock->advance(100);
    EXPECT_TRUE(runTask(std::move(loading)));
    ASSERT_TRUE(s.postMeta(group, 60));
    EXPECT_EQ(s.postMeta(group, 60)->comments_count(), 3);
    // The meta is kept in two places, the separate lookup and the message itself, and the two must
    // agree.
    EXPECT_EQ(s.cachedMessage(group, 60)->post_meta().comments_count(), 3);
}

TEST_F(HistoryLoaderTest, OfflineNothingIsSentAndNothingThrows) {
    // Taking the connection away makes the session offline. Each loader then reports that it has
    // nothing and does not throw.
    auto offline = Peer::release(s);
    EXPECT_FALSE(runTask(s.loadHistory(group, 61)));
    EXPECT_FALSE(runTask(s.loadCommentHistory(group, 1)));
    EXPECT_FALSE(runTask(s.loadMembers(group)));
    Peer::model(s).members[group] = {ChatMemberInfo{.accountId = me, .username = "me", .displayName = {}, .avatarFileId = {}}};
    // Forcing normally asks the server again; offline it falls back to the cached list.
    const auto cached = runTask(s.loadMembers(group, true));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 1u);
    EXPECT_TRUE(seqsInModel(group).empty());
}

TEST_F(HistoryLoaderTest, HistoryErrorsReachTheCallerAndMemberErrorsAnswerNone) {
    // The two loaders treat the same server error differently: history throws it to the caller,
    // while the member list answers with nothing and caches nothing.
    service.setFault(v1::Envelope::kGetMessages, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, "boom"), 1});
    EXPECT_THROW(runTask(s.loadHistory(group, 61)), ZunoApiError);
    service.setFault(v1::Envelope::kGetChatMembers, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, "boom"), 1});
    EXPECT_FALSE(runTask(s.loadMembers(group)));
    EXPECT_FALSE(s.cachedMembers(group));
}

TEST_F(HistoryLoaderTest, MembersAreCachedAndServedFromTheCacheUntilForced) {
    const auto members = runTask(s.loadMembers(group));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ(members->at(1).displayName, QStringLiteral("Bob <b>&amp;"));
    EXPECT_TRUE(members->at(0).isAdmin); // the first member owns the group
    const qint64 carol = service.addAccount({"carol", "carol@example.com", "Str0ng!password", "Carol"});
    service.addMember(group, carol);
    // The service already has three members, but the plain call answers from the cache and still
    // gives two. Forcing asks again and refreshes the cache too.
    EXPECT_EQ(runTask(s.loadMembers(group))->size(), 2u);
    EXPECT_EQ(runTask(s.loadMembers(group, true))->size(), 3u);
    EXPECT_EQ(s.cachedMembers(group)->size(), 3u);
}

TEST_F(HistoryLoaderTest, APrivateChatsMemberListRepairsItsPeerOnce) {
    const qint64 direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
    QSignalSpy changed(&s, &ZunoSession::changed);
    // The peer of a private chat is the member who is not the signed-in user. Loading the list
    // sets it, saves it to the database and gives one change notice.
    runTask(s.loadMembers(direct));
    ASSERT_TRUE(s.peerOf(direct));
    EXPECT_EQ(s.peerOf(direct)->id(), bob);
    EXPECT_EQ(s.peerOf(direct)->display_name(), "Bob <b>&amp;");
    EXPECT_EQ(rig.db().load().peers.value(direct).id(), bob);
    EXPECT_EQ(changed.count(), 1);

    runTask(s.loadMembers(direct, true));
    EXPECT_EQ(changed.count(), 1) << "the peer is already the other member";
}

TEST_F(HistoryLoaderTest, PeerFromMemberCopiesTheRowAndMarksBots) {
    // The fields are filled by position: account id, user name, display name, avatar file id and
    // the bot flag. Reordering them in ChatMemberInfo would silently shift these values.
    ChatMemberInfo row{7, "robot", "Robot", "file-7", true};
    const auto bot = ZunoSession::peerFromMember(row);
    EXPECT_EQ(bot.id(), 7);
    EXPECT_EQ(bot.username(), "robot");
    EXPECT_EQ(bot.avatar_file_id(), "file-7");
    EXPECT_EQ(bot.type(), v1::ACCOUNT_TYPE_BOT);
    row.isBot = false;
    row.isSystem = true;
    // Only the bot flag selects a type; a system member is left unspecified.
    EXPECT_EQ(ZunoSession::peerFromMember(row).type(), v1::ACCOUNT_TYPE_UNSPECIFIED);
}

// Replies that come back after the sign-in changed never touch the model.
TEST_F(HistoryLoaderTest, LateRepliesAfterSignOutOrAnAccountSwitchAreDropped) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"sign-out", [&] {
             Peer::d(s).modelState.dropToken();
             Peer::d(s).setAccount(std::nullopt);
         }},
        {"another account", [&] {
             v1::Account other;
             other.set_id(bob);
             Peer::d(s).setAccount(other);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the session signed out or under another account, so each round
        // signs in again and starts from an empty model.
        SyncTestPeer::signIn(s, me);
        Peer::d(s).clearModel();
        slow(v1::Envelope::kGetMessages);
        auto history = s.loadHistory(group, 61);
        afterTheRequestWentOut();
        // Both requests are held at the same manual time, so the single advance of 100 ms further
        // down lets both replies go.
        slow(v1::Envelope::kGetChatMembers);
        auto members = s.loadMembers(group);
        afterTheRequestWentOut();
        c.change();
        clock->advance(100);
        // A dropped reply looks like an empty result to the caller and not like an error.
        EXPECT_FALSE(runTask(std::move(history)));
        EXPECT_FALSE(runTask(std::move(members)));
        EXPECT_TRUE(seqsInModel(group).empty());
        EXPECT_FALSE(s.cachedMembers(group));
    }
}

TEST_F(HistoryLoaderTest, ARepliedToAReplacedConnectionIsDropped) {
    slow(v1::Envelope::kGetMessages);
    auto history = s.loadHistory(group, 61);
    afterTheRequestWentOut();
    auto old = Peer::release(s);
    // The account is the same before and after, so comparing accounts would let the old reply in.
    // It has to be tied to the connection it was asked on.
    rig.adoptSignedIn(service);
    clock->advance(100);
    EXPECT_FALSE(runTask(std::move(history)));
    EXPECT_TRUE(seqsInModel(group).empty());
}

TEST_F(HistoryLoaderTest, CommentThreadsPageTheRepliesToTheirPost) {
    const qint64 discussion = service.addChat(v1::CHAT_TYPE_GROUP, {me, bob}, QStringLiteral("Talk"));
    const auto post = service.postMessage(discussion, bob, QStringLiteral("post"));
    auto& conn = *s.connection();
    // Sent over the connection with the post's seq as the last argument, which makes each message
    // a comment on that post. The client ids c0, c1 and c2 must differ from one another.
    for (int i = 0; i < 3; ++i)
        runTask(conn.sendMessage(discussion, QStringLiteral("c%1").arg(i), QStringLiteral("comment"), std::nullopt, {},
                                 v1::MESSAGE_KIND_TEXT, post.seq()));
    QSignalSpy changed(&s, &ZunoSession::changed);
    const auto page = runTask(s.loadCommentHistory(discussion, post.seq()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->messages_size(), 3);
    EXPECT_EQ(page->thread_seq(), post.seq());
    // Comments are stored among the discussion chat's ordinary messages; the first one follows
    // directly after the post.
    EXPECT_TRUE(s.cachedMessage(discussion, post.seq() + 1));
    EXPECT_GE(changed.count(), 1);

    // No comment lies before the post itself, so the page is empty. It is still a page, unlike the
    // missing result of an offline call.
    const auto none = runTask(s.loadCommentHistory(discussion, post.seq(), post.seq()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->messages_size(), 0);
}

} // namespace
} // namespace zuno
