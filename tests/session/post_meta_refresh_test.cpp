/*
 * Runs the session's refresh of cached post meta against a loopback service and checks what
 * reaches the model, the stored messages and the change signal. The fixture gives the server newer
 * comment counts than the cache and marks the channel stale; refresh() then asks for the posts and
 * patches the counts. Time is manual, so a test can hold a reply back, change the session
 * meanwhile and release the reply with clock->advance().
 */
#include "sync_test_peer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackService;
using testsupport::Reply;
using Peer = SyncTestPeer;
using B = v1::Envelope;
using namespace std::chrono_literals;

v1::ChannelPostMeta meta(qint64 chatId, qint64 seq, qint64 comments) {
    v1::ChannelPostMeta m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_thread_chat_id(9000);
    m.set_thread_seq(seq);
    m.set_comments_count(comments);
    return m;
}

// A channel whose posts the server counts comments for, and a session that
// loaded the posts from its database with older counts.
class PostMetaRefreshTest : public ::testing::Test {
protected:
    // The service numbers a channel's posts from 1, so the loop counter doubles as the seq to
    // edit. For post 2 the server ends with a count of 12 while the cache gets 0, so a count read
    // later tells which side it came from.
    explicit PostMetaRefreshTest(int posts = 3) {
        me = service.addAccount({QStringLiteral("mike"), QStringLiteral("mike@example.com"), kPassword, QStringLiteral("Me")});
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {me}, QStringLiteral("News"));
        for (int seq = 1; seq <= posts; ++seq) {
            service.postMessage(channel, me, QStringLiteral("post"));
            service.editMessage(channel, seq, [&](v1::Message& m) { *m.mutable_post_meta() = meta(channel, seq, 10 + seq); });
        }
        rig = std::make_unique<SessionRig>(me);
        rig->adoptSignedIn(service);
        model().chats[channel].set_id(channel);
        model().chats[channel].set_type(v1::CHAT_TYPE_CHANNEL);
        for (int seq = 1; seq <= posts; ++seq) {
            auto post = message(channel, seq, me);
            *post.mutable_post_meta() = meta(channel, seq, 0);
            model().messages[channel][seq] = post;
            model().postMetas[channel][seq] = post.post_meta();
        }
        // refresh() asks the server only while the chat is in this set; without the mark no
        // request would go out.
        model().postMetaStale.insert(channel);
        EXPECT_TRUE(testsupport::waitChangesTold(s())); // a test listens from after the set-up
    }

    ZunoSession& s() { return *rig->session; }
    ReadModel& model() { return Peer::model(s()); }
    // A QCoro task starts running as soon as it is called, so the request is under way before
    // anyone awaits the result.
    QCoro::Task<> refresh() { return s().refreshCachedPostMeta(channel); }
    // Returns -1 where the post has no meta, which keeps a removed meta apart from the cached
    // count of 0.
    qint64 comments(qint64 seq) {
        const auto* m = s().postMeta(channel, seq);
        return m ? m->comments_count() : -1;
    }
    // Holds one entry for each GetMessages request, namely how many seqs it asked for, so size()
    // counts requests.
    std::vector<int> seqsAsked() {
        std::vector<int> sizes;
        for (const auto& r : service.endpoint().received())
            if (r.envelope.body_case() == B::kGetMessages)
                sizes.push_back(r.envelope.get_messages().seqs_size());
        return sizes;
    }

    static inline const QString kPassword = QStringLiteral("Str0ng!password");
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 me = 0, channel = 0;
    std::unique_ptr<SessionRig> rig;
    // Keeps a released connection alive after the case that released it. It is declared last and
    // so destroyed first, before the service it talks to.
    std::unique_ptr<ZunoConnection> retired;
};

TEST_F(PostMetaRefreshTest, RenewsTheCachedPostsOnceAndUnmarksTheChat) {
    QSignalSpy changed(&s(), &ZunoSession::changed);
    runTask(refresh());
    EXPECT_EQ(comments(1), 11);
    EXPECT_EQ(comments(3), 13);
    // The meta is held twice in the model, on the message and in postMetas, and once more in the
    // database; the refresh has to bring all three up to date.
    EXPECT_EQ(s().cachedMessage(channel, 2)->post_meta().comments_count(), 12);
    EXPECT_EQ(rig->db().load().messages.value(channel).value(2).post_meta().comments_count(), 12);
    EXPECT_FALSE(model().postMetaStale.contains(channel));
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);

    runTask(refresh()); // no longer stale
    EXPECT_EQ(seqsAsked(), std::vector<int>{3});
}

TEST_F(PostMetaRefreshTest, DoesNothingOfflineAndKeepsTheMark) {
    Peer::setOffline(s());
    EXPECT_NO_THROW(runTask(refresh()));
    EXPECT_TRUE(seqsAsked().empty());
    EXPECT_TRUE(model().postMetaStale.contains(channel));
}

TEST_F(PostMetaRefreshTest, ADeletedPostLosesItsMetaAndAnUpdateMeanwhileWins) {
    // The server's answer now has no meta for post 3, so the client must drop its cached 0 rather
    // than keep it.
    service.editMessage(channel, 3, [](v1::Message& m) {
        m.set_deleted(true);
        m.clear_post_meta();
    });
    service.setReplyDelay(B::kGetMessages, 500ms, 1);
    auto running = refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return seqsAsked().size() == 1; }));
    // Post 1 comes back from the server as 11, but 99 was applied while the request ran and must
    // survive it; post 2, untouched meanwhile, takes its 12.
    s()._private().applier.applyPostMeta(channel, 1, meta(channel, 1, 99)); // a newer count by update
    clock->advance(500);
    runTask(std::move(running));
    EXPECT_EQ(comments(1), 99);
    EXPECT_EQ(comments(2), 12);
    EXPECT_EQ(comments(3), -1);
}

TEST_F(PostMetaRefreshTest, AFailureMarksTheChatAgainAndIsPassedOn) {
    service.setFault(B::kGetMessages, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой")), 1});
    EXPECT_THROW(runTask(refresh()), std::exception);
    EXPECT_TRUE(model().postMetaStale.contains(channel));
    EXPECT_EQ(comments(1), 0);
}

// A reply after the session moved on patches nothing; the mark comes back only
// where the same model still holds the chat.
TEST_F(PostMetaRefreshTest, ALateReplyIsDropped) {
    struct Case {
        const char* name;
        std::function<void()> moveOn;
        bool markedAgain;
    };
    const std::vector<Case> cases = {
        {"another connection",
         [this] {
             retired = Peer::release(s()); // open still: the reply reaches it
             rig->adoptSignedIn(service);
         },
         true},
        {"another account signed in", [this] { Peer::signIn(s(), 4242, "other"); }, false},
        {"sign-out under way", [this] { s()._private().modelState.dropToken(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one session, so each puts the mark back first and counts its requests
        // from the number already received.
        model().postMetaStale.insert(channel);
        const size_t before = seqsAsked().size();
        service.setReplyDelay(B::kGetMessages, 500ms, 1);
        auto running = refresh();
        ASSERT_TRUE(testsupport::waitUntil([&] { return seqsAsked().size() == before + 1; }));
        c.moveOn();
        clock->advance(500);
        EXPECT_NO_THROW(runTask(std::move(running)));
        EXPECT_EQ(comments(1), 0);
        EXPECT_EQ(model().postMetaStale.contains(channel), c.markedAgain);
    }
}

class ManyPostsTest : public PostMetaRefreshTest {
protected:
    ManyPostsTest() : PostMetaRefreshTest(250) {}
};

TEST_F(ManyPostsTest, RefreshesInRequestsOfAtMostOneHundred) {
    QSignalSpy changed(&s(), &ZunoSession::changed);
    // Each answer waits for the clock, so each request's patch is told before the next answer.
    service.setReplyDelay(B::kGetMessages, 100ms, 3);
    auto running = refresh();
    for (int asked = 1; asked <= 3; ++asked) {
        SCOPED_TRACE(asked);
        ASSERT_TRUE(testsupport::waitUntil([&] { return seqsAsked().size() == size_t(asked); }));
        // Releases exactly one answer, as the next request goes out only after this one has been
        // answered.
        clock->advance(100);
        EXPECT_EQ(testsupport::settledCount(changed, asked), asked) << "once per request";
    }
    runTask(std::move(running));
    EXPECT_EQ(seqsAsked(), (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(comments(250), 260);
    EXPECT_EQ(testsupport::settledCount(changed, 3), 3);
}

} // namespace
} // namespace zuno
