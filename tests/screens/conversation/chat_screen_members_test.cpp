// The member list behind a group's or channel's status line: loaded on
// opening, and asked for again while the session's cache stays empty, at most
// every 15 seconds of the app's clock and only while online.
#include "chat_screen_fixture.h"

#include "screens/conversation/chat_header.h"

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::waitUntil;

using MembersTest = ChatScreenFixture;

TEST_F(MembersTest, OnOpeningGroupsFetchAFreshListAndPrivateChatsUseTheCache) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Team"_qs);
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(group); }));

    open(group);
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), 1);
    ASSERT_TRUE(screen->members());
    EXPECT_EQ(screen->members()->size(), 3u);
    open(group);
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), 2) << "a group asks again although its list is cached";

    open(pair);
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), 3);
    open(pair);
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), 3) << "a private chat's cached list is enough";
    ASSERT_TRUE(screen->members());
    EXPECT_EQ(screen->members()->size(), 2u);
}

TEST_F(MembersTest, AnEmptyCacheIsAskedForAtMostEvery15SecondsAndNeverOffline) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Team"_qs);
    service.setFault(B::kGetChatMembers, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, u"down"_qs)});
    signInAnn(group);
    ChatScreen& page = open(group);
    settle();
    // The opening's own load counts as the first look at the empty cache.
    ASSERT_EQ(count(B::kGetChatMembers), 1);
    EXPECT_EQ(page.header()->status(), QString());

    // A request that is due is waited for (its load starts after the refresh,
    // off the session's notification); then whatever else would go out has.
    const auto refreshesAfter = [&](qint64 ms, int due) {
        clock->advance(ms);
        page.refresh();
        waitUntil([&] { return count(B::kGetChatMembers) >= due; });
        settle();
        return count(B::kGetChatMembers);
    };
    EXPECT_EQ(refreshesAfter(0, 1), 1);
    EXPECT_EQ(refreshesAfter(ChatScreen::membersRefreshIntervalMs - 1, 1), 1);
    EXPECT_EQ(refreshesAfter(1, 2), 2);
    EXPECT_EQ(refreshesAfter(0, 2), 2);

    dropConnection();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(refreshesAfter(ChatScreen::membersRefreshIntervalMs, 2), 2) << "offline, nothing is scheduled";
    reconnect();
    ASSERT_TRUE(waitUntil([&] { return count(B::kGetChatMembers) == 3; }))
        << "back online, the next refresh asks again";
    EXPECT_EQ(refreshesAfter(0, 3), 3);

    // Once the list loads, the cache is no longer empty and nothing more is asked.
    service.clearFaults();
    EXPECT_EQ(refreshesAfter(ChatScreen::membersRefreshIntervalMs, 4), 4);
    ASSERT_TRUE(waitUntil([&] { return page.header()->status() == u"3 members"_qs; }));
    EXPECT_EQ(refreshesAfter(ChatScreen::membersRefreshIntervalMs, 4), 4);
}

} // namespace
} // namespace chatscreentest
