// The development server's automatic deletion and running conferences: who may
// set a period, what the members hear, the countdown on the clock, and the
// conference question only a server with conference admission answers.
#include "session/session_loop_peer.h"

#include "loopback_fixture.h"

#include "protocol/api_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zuno::looptest {
namespace {

using devservertest::refusalOf;
using testsupport::LoopbackService;

// Anna owns a group with Bob; Carol is in neither it nor their private chat.
class LoopbackAutoDeleteTest : public devservertest::LoopbackFixture {
protected:
    LoopbackAutoDeleteTest() {
        anna = add("anna");
        bob = add("bob");
        carol = add("carol");
        direct = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        group = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Hike"));
    }
    // The period the account's last CHAT_UPDATED of the chat names; none without one.
    std::optional<quint32> heardPeriod(qint64 accountId, qint64 chatId) const {
        std::optional<quint32> period;
        for (const auto& u : service.updates(accountId))
            if (u.kind() == v1::UPDATE_KIND_CHAT_UPDATED && u.chat_id() == chatId)
                period = u.chat().auto_delete_after();
        return period;
    }
    v1::Message stored(qint64 chatId, qint64 seq) const { return service.messages(chatId).at(int(seq - 1)); }

    qint64 anna = 0, bob = 0, carol = 0, direct = 0, group = 0;
};

TEST_F(LoopbackAutoDeleteTest, APeriodReachesEveryMemberAndOffClearsIt) {
    auto annas = signedIn(anna);
    runTask(annas->setChatAutoDelete(direct, 86400));
    EXPECT_EQ(heardPeriod(anna, direct), 86400u);
    EXPECT_EQ(heardPeriod(bob, direct), 86400u);
    runTask(annas->setChatAutoDelete(direct, 0));
    EXPECT_EQ(heardPeriod(bob, direct), 0u);
}

TEST_F(LoopbackAutoDeleteTest, RefusesOutsidersPlainGroupMembersAndPeriodsOutOfRange) {
    auto annas = signedIn(anna);
    auto bobs = signedIn(bob);
    auto carols = signedIn(carol);
    struct Case {
        const char* name;
        ZunoConnection* who;
        qint64 chat;
        quint32 seconds;
        std::optional<v1::ErrorCode> refusal;
    };
    const Case cases[] = {
        {"an outsider", carols.get(), direct, 86400, v1::ERROR_CODE_FORBIDDEN},
        {"a group member without the right", bobs.get(), group, 86400, v1::ERROR_CODE_FORBIDDEN},
        {"under an hour", annas.get(), direct, 3599, v1::ERROR_CODE_BAD_REQUEST},
        {"over thirty days", annas.get(), direct, 2592001, v1::ERROR_CODE_BAD_REQUEST},
        {"the group's owner", annas.get(), group, 3600, std::nullopt},
        {"either side of a private chat", bobs.get(), direct, 2592000, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto refusal = refusalOf(c.who->setChatAutoDelete(c.chat, c.seconds));
        if (c.refusal)
            EXPECT_EQ(refusal, c.refusal) << c.name;
        else
            EXPECT_FALSE(refusal.has_value()) << c.name;
    }
    EXPECT_EQ(heardPeriod(bob, group), 3600u);
    EXPECT_EQ(heardPeriod(anna, direct), 2592000u);
}

TEST_F(LoopbackAutoDeleteTest, MessagesGoForEveryoneOnceThePeriodHasPassed) {
    const qint64 old = service.postMessage(direct, bob, QStringLiteral("two hours old")).seq();
    clock->advance(3600 * 1000);
    const qint64 recent = service.postMessage(direct, anna, QStringLiteral("one hour old")).seq();
    clock->advance(3600 * 1000);
    auto annas = signedIn(anna);
    // Older history falls under the new period at once.
    runTask(annas->setChatAutoDelete(direct, 7200));
    EXPECT_TRUE(stored(direct, old).deleted());
    EXPECT_TRUE(stored(direct, old).text().empty());
    EXPECT_FALSE(stored(direct, recent).deleted());

    // The rest goes on the clock, without a request to wake the server.
    clock->advance(3600 * 1000 + 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(direct, recent).deleted(); }));
    int heard = 0;
    for (const auto& u : service.updates(bob))
        if (u.kind() == v1::UPDATE_KIND_MESSAGE_UPDATED && u.message().deleted())
            ++heard;
    EXPECT_EQ(heard, 2) << "each member hears of every deletion";
}

// The server keeps each chat's next due time between requests: what is posted, and a
// period changed, after it last looked must still go exactly on time.
TEST_F(LoopbackAutoDeleteTest, LaterMessagesAndChangedPeriodsGoExactlyOnTime) {
    auto annas = signedIn(anna);
    runTask(annas->setChatAutoDelete(direct, 3600));
    runTask(annas->setChatAutoDelete(group, 7200));
    const qint64 first = service.postMessage(direct, bob, QStringLiteral("first")).seq();
    const qint64 inGroup = service.postMessage(group, bob, QStringLiteral("in the group")).seq();
    clock->advance(1800 * 1000);
    runTask(annas->setChatAutoDelete(group, 7200)); // a request between the two posts
    const qint64 later = service.postMessage(direct, bob, QStringLiteral("later")).seq();

    clock->advance(1800 * 1000 - 1);
    runTask(annas->setChatAutoDelete(group, 7200));
    EXPECT_FALSE(stored(direct, first).deleted()) << "not a moment early";
    clock->advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(direct, first).deleted(); }));
    EXPECT_FALSE(stored(direct, later).deleted());
    EXPECT_FALSE(stored(group, inGroup).deleted());

    // Posted after the server last looked, it falls due on the clock all the same.
    clock->advance(1800 * 1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(direct, later).deleted(); }));
    EXPECT_FALSE(stored(group, inGroup).deleted());

    // A shorter period brings the group's message forward to now.
    runTask(annas->setChatAutoDelete(group, 3600));
    EXPECT_TRUE(stored(group, inGroup).deleted());
}

TEST_F(LoopbackAutoDeleteTest, TheRunningConferenceIsAnsweredOnlyWithAdmission) {
    auto annas = signedIn(anna);
    v1::Envelope ask;
    ask.mutable_active_conference_request()->set_chat_id(group);
    EXPECT_EQ(refusalOf(annas->_call(ask)), v1::ERROR_CODE_NOT_IMPLEMENTED);

    service.setConferenceAdmission(true);
    auto again = signedIn(anna); // the admission comes with the hello
    EXPECT_FALSE(runTask(again->activeConference(group)).has_value());
    v1::ConferencePreview running;
    running.mutable_call()->set_id(77);
    running.set_occupied(3);
    running.set_capacity(8);
    service.setActiveConference(group, running);
    const auto answer = runTask(again->activeConference(group));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->call().id(), 77);
    EXPECT_EQ(answer->occupied(), 3);
    auto carols = signedIn(carol);
    EXPECT_EQ(refusalOf(carols->activeConference(group)), v1::ERROR_CODE_FORBIDDEN) << "members only";
    service.setActiveConference(group, std::nullopt);
    EXPECT_FALSE(runTask(again->activeConference(group)).has_value());
}

} // namespace
} // namespace zuno::looptest
