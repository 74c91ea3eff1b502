// Which history pages the conversation page asks for, on opening and at the
// top of the feed, against the development server.
#include "chat_screen_fixture.h"

#include "screens/conversation/message_feed.h"
#include "session/session.h"
#include "store/prefs_store.h"

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

using HistoryTest = ChatScreenFixture;

std::vector<qint64> beforeSeqs(const std::vector<B>& requests) {
    std::vector<qint64> out;
    for (const auto& r : requests)
        if (r.get_messages().has_before_seq())
            out.push_back(r.get_messages().before_seq());
    return out;
}

TEST_F(HistoryTest, NothingIsAskedForAChatWithoutMessagesOrOneNobodyKnows) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Quiet"_qs);
    signInAnn(group);
    for (const qint64 chatId : {pair, group, qint64(424242)}) {
        SCOPED_TRACE(chatId);
        open(chatId);
        settle();
        EXPECT_EQ(count(B::kGetMessages), 0);
        EXPECT_TRUE(screen->initialHistoryDone());
    }
}

TEST_F(HistoryTest, AGroupPagesBackFromItsOldestLoadedMessageUntilTheFirst) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Long"_qs);
    for (int i = 1; i <= 60; ++i)
        service.postHistoryOnly(group, bob, QStringLiteral("old %1").arg(i));
    for (int i = 61; i <= 63; ++i)
        service.postMessage(group, cat, QStringLiteral("new %1").arg(i));
    signInAnn(group, 3);
    ASSERT_EQ(session->messagesOf(group).front().seq, 61);

    ChatScreen& page = open(group);
    settle();
    EXPECT_EQ(beforeSeqs(requests(B::kGetMessages)), std::vector<qint64>{61});
    ASSERT_EQ(session->messagesOf(group).size(), 53u);

    // Each end of a scroll at the top asks for the page before the oldest loaded one.
    Q_EMIT page.feed()->reachedTop();
    ASSERT_TRUE(waitUntil([&] { return !page.loadingOlder() && session->messagesOf(group).size() == 63; }));
    EXPECT_EQ(beforeSeqs(requests(B::kGetMessages)), (std::vector<qint64>{61, 11}));

    // Seq 1 is loaded: there is nothing older to ask for.
    Q_EMIT page.feed()->reachedTop();
    runTask(page.loadOlderPage());
    EXPECT_EQ(count(B::kGetMessages), 2);
    EXPECT_FALSE(page.loadingOlder());
}

TEST_F(HistoryTest, OneOlderPageAtATimeAndAFailedOneIsTriedAgainAtTheNextTop) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    for (int i = 1; i <= 120; ++i)
        service.postHistoryOnly(pair, i % 2 ? bob : ann, QStringLiteral("line %1").arg(i));
    service.postMessage(pair, bob, u"latest"_qs);
    signInAnn(pair, 1);
    ChatScreen& page = open(pair);
    settle();
    ASSERT_EQ(count(B::kGetMessages), 1);

    service.setReplyDelay(B::kGetMessages, std::chrono::milliseconds(500), 1);
    Q_EMIT page.feed()->reachedTop();
    ASSERT_TRUE(waitUntil([&] { return count(B::kGetMessages) == 2; }));
    EXPECT_TRUE(page.loadingOlder());
    Q_EMIT page.feed()->reachedTop();
    Q_EMIT page.feed()->reachedTop();
    testsupport::drainQueuedEvents();
    roundTrip(); // another page asked for would have reached the service first
    EXPECT_EQ(count(B::kGetMessages), 2) << "a page is under way";
    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return !page.loadingOlder(); }));
    const size_t loaded = session->messagesOf(pair).size();

    service.setFault(B::kGetMessages, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, u"down"_qs), 1});
    runTask(page.loadOlderPage());
    EXPECT_EQ(count(B::kGetMessages), 3);
    EXPECT_FALSE(page.loadingOlder());
    EXPECT_EQ(session->messagesOf(pair).size(), loaded);

    runTask(page.loadOlderPage());
    EXPECT_EQ(count(B::kGetMessages), 4);
    EXPECT_GT(session->messagesOf(pair).size(), loaded);
}

// A channel's cached posts change their counters while nobody looks: on opening
// it asks for its newest page even with posts loaded, then for their counters.
TEST_F(HistoryTest, AChannelReloadsItsNewestPageAndThenItsPostsCounters) {
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob}, u"News"_qs);
    for (int seq = 1; seq <= 3; ++seq) {
        service.postHistoryOnly(channel, ann, QStringLiteral("post %1").arg(seq));
        service.editMessage(channel, seq, [&](v1::Message& m) {
            auto& meta = *m.mutable_post_meta();
            meta.set_chat_id(channel);
            meta.set_seq(seq);
            meta.set_comments_count(seq);
        });
    }
    service.postMessage(channel, ann, u"post 4"_qs);
    signInAnn(channel, 1);
    open(channel);
    settle();
    EXPECT_EQ(beforeSeqs(requests(B::kGetMessages)), std::vector<qint64>{5});
    ASSERT_EQ(session->messagesOf(channel).size(), 4u);
    close();

    // The next start reads the posts from the database: their counters are old by now.
    endSession();
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    runTask(session->restore());
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::online; }));
    service.editMessage(channel, 2, [](v1::Message& m) { m.mutable_post_meta()->set_comments_count(7); });
    open(channel);
    settle();
    const auto asked = requests(B::kGetMessages);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].get_messages().before_seq(), 5) << "the newest page again, though all posts are loaded";
    EXPECT_EQ(asked[2].get_messages().seqs_size(), 3) << "then the loaded posts' counters";
    ASSERT_TRUE(waitUntil([&] {
        const auto* meta = session->postMeta(channel, 2);
        return meta && meta->comments_count() == 7;
    }));
}

} // namespace
} // namespace chatscreentest
