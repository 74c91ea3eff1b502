// The channel actions of a signed-in session against the stateful development
// server: what they change arrives in the model as the server tells it.
#include "session/session_loop_peer.h"

#include "support/api_refusal.h"

#include <gtest/gtest.h>

namespace zuno::looptest {
namespace {

// Both ids stay 0 until signedInAnna() has run, so each test calls it before it names a chat's
// members.
class ChannelLoopTest : public LoopFixture {
protected:
    // Only Anna signs in; Olga exists on the server alone. The wait is an EXPECT because gtest's
    // ASSERT macros need a function that returns void, so a session that stays offline is reported
    // but the test goes on.
    ZunoSession& signedInAnna() {
        anna = addAnna();
        olga = service.addAccount({u"olga"_qs, u"olga@example.com"_qs, QString::fromLatin1(kPassword), u"Ольга"_qs});
        auto& s = newSession();
        runTask(s.authenticate(u"anna@example.com"_qs, QString::fromLatin1(kPassword), url()));
        EXPECT_TRUE(waitForOnline());
        return s;
    }
    qint64 anna = 0, olga = 0;
};

TEST_F(ChannelLoopTest, APublicChannelFoundAndJoinedIsInTheListAtOnce) {
    auto& s = signedInAnna();
    // Olga is the sole member, so Anna has to find the channel and join it; the count of 2 checked
    // below is Olga plus Anna.
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {olga}, u"Горные тропы"_qs);
    service.editChat(channel, [](v1::Chat& c) {
        c.set_is_public(true);
        c.set_username("trails");
    });
    service.postMessage(channel, olga, u"Первая публикация"_qs);

    const auto found = runTask(s.searchChannels(u"тропы"_qs));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), channel);
    EXPECT_EQ(runTask(s.previewChannel(u"@trails"_qs)).recent(0).text(), "Первая публикация");
    const ChannelJoin join = runTask(s.joinChannel(u"@trails"_qs));
    EXPECT_TRUE(join.joined);
    ASSERT_NE(s.chatOf(channel), nullptr) << "stored from the reply";
    EXPECT_EQ(s.chatOf(channel)->member_count(), 2);
    // Seq 1 is Olga's post. Joining makes Anna a subscriber only, so editing and statistics are
    // both refused.
    EXPECT_EQ(testsupport::refusalCode(s.editPost(channel, 1, u"моё"_qs)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(testsupport::refusalCode(s.channelStats(channel)), v1::ERROR_CODE_FORBIDDEN);
}

TEST_F(ChannelLoopTest, TheOwnersScheduledPostArrivesAtItsTimeAndAnEditShowsAtOnce) {
    auto& s = signedInAnna();
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {anna, olga}, u"Горные тропы"_qs);
    // The session is online already, so the new chat arrives on its own and has to be awaited
    // before it is used.
    ASSERT_TRUE(waitUntil([&] { return s.chatOf(channel) != nullptr; }));
    runTask(s.schedulePost(channel, {.text = u"в субботу"_qs, .kind = v1::MESSAGE_KIND_TEXT, .attachment = std::nullopt},
                           clock->now().addSecs(30)));
    ASSERT_EQ(runTask(s.listScheduledPosts(channel)).size(), 1u);
    // In steps, each answered, so the heartbeats keep the connection.
    for (int step = 0; step < 6; ++step) {
        // Six steps of 5000 ms add up to the 30 s of the schedule, so the post falls due on the
        // last one.
        clock->advance(5000);
        roundTrip();
    }
    ASSERT_TRUE(waitUntil([&] { return s.cachedMessage(channel, 1) != nullptr; })) << "pushed as a new message";
    EXPECT_EQ(s.cachedMessage(channel, 1)->text(), "в субботу");

    const v1::Message edited = runTask(s.editPost(channel, 1, u"в воскресенье"_qs));
    EXPECT_EQ(edited.text(), "в воскресенье");
    EXPECT_EQ(s.cachedMessage(channel, 1)->text(), "в воскресенье") << "from the reply, before the update";
    const auto stats = runTask(s.channelStats(channel));
    EXPECT_EQ(stats.posts(), 1);
    EXPECT_EQ(stats.subscribers(), 2);
    const auto log = runTask(s.adminLog(channel));
    // Scheduling leaves the one entry; the later publication and the edit add none.
    ASSERT_EQ(log.entries_size(), 1);
    EXPECT_EQ(log.entries(0).action(), "Запланирована публикация");
}

} // namespace
} // namespace zuno::looptest
