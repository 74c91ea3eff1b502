// The conversation page's app bar: the title, the avatar and the status line,
// against the development server.
#include "chat_screen_fixture.h"

#include "screens/conversation/chat_header.h"
#include "screens/conversation/chat_header_rules.h"
#include "ui/avatars/avatar.h"

#include <functional>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

using HeaderTest = ChatScreenFixture;

// Each row builds a chat, lets "arrange" change the server before Ann signs in, opens the page,
// lets "act" play the other people, and then compares the status line. A private chat shows
// presence, groups and channels show a count, and typing takes the place of either.
TEST_F(HeaderTest, StatusLineFollowsTheChatKindPresenceMembersAndTyping) {
    struct Row {
        const char* name;
        v1::ChatType type;
        // Before Ann signs in: the chat as the server has it.
        std::function<void(HeaderTest&, qint64 chatId)> arrange = {};
        // With the page open: what the others do.
        std::function<void(HeaderTest&, qint64 chatId)> act = {};
        QString expected;
    };
    // Owns the other people's connections for the length of a row. A client that was not kept here
    // would be destroyed at once, and its person would not stay online.
    std::vector<std::unique_ptr<ZunoConnection>> peers;
    auto online = [&](HeaderTest& t, qint64) { peers.push_back(t.peerClient("bob")); };
    // Runs before sign-in, so the member request made on opening already fails. The group then has
    // no count to show, while a channel falls back on the server's own.
    auto membersFail = [](HeaderTest& t, qint64) {
        t.service.setFault(B::kGetChatMembers, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, u"down"_qs)});
    };
    auto typing = [&](const char* who) {
        // The name is captured by value because the parameter is gone when the row calls this
        // function. The list is captured by reference, so the new client lands in the shared one
        // and stays connected.
        return [&peers, who](HeaderTest& t, qint64 chatId) {
            peers.push_back(t.peerClient(who));
            runTask(peers.back()->sendTyping(chatId));
        };
    };
    const Row rows[] = {
        {"peer online", v1::CHAT_TYPE_PRIVATE, online, {}, u"online"_qs},
        {"peer offline", v1::CHAT_TYPE_PRIVATE, {}, {}, u"offline"_qs},
        {"group with members", v1::CHAT_TYPE_GROUP, {}, {}, u"3 members"_qs},
        {"group without a member list", v1::CHAT_TYPE_GROUP, membersFail, {}, QString()},
        {"private channel", v1::CHAT_TYPE_CHANNEL, {}, {}, u"3 subscribers"_qs},
        {"public channel",
         v1::CHAT_TYPE_CHANNEL,
         [](HeaderTest& t, qint64 chatId) {
             // With a username the channel is public, and its handle comes before the count.
             t.service.editChat(chatId, [](v1::Chat& c) { c.set_username("ann_news"); });
             t.service.announceChat(chatId);
         },
         {},
         u"@ann_news · 3 subscribers"_qs},
        // Without a member list a channel still has the count the server keeps.
        {"channel without a member list", v1::CHAT_TYPE_CHANNEL, membersFail, {}, u"3 subscribers"_qs},
        {"typing in a private chat", v1::CHAT_TYPE_PRIVATE, {}, typing("bob"), u"Bob Stone is typing…"_qs},
        {"typing in a channel", v1::CHAT_TYPE_CHANNEL, {}, typing("bob"), u"Bob Stone is typing…"_qs},
        {"two typing in a group",
         v1::CHAT_TYPE_GROUP,
         {},
         [&](HeaderTest& t, qint64 chatId) {
             // Each call signs in a client of its own, so two people are typing at the same time
             // and the line names both.
             typing("bob")(t, chatId);
             typing("cat")(t, chatId);
         },
         u"Bob Stone, Cat Moss are typing…"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The size of this list is where the expected "3 members" and "3 subscribers" come from.
        const QList<qint64> members =
            row.type == v1::CHAT_TYPE_PRIVATE ? QList<qint64>{ann, bob} : QList<qint64>{ann, bob, cat};
        const qint64 chatId = service.addChat(row.type, members, u"Team"_qs);
        if (row.arrange)
            row.arrange(*this, chatId);
        signInAnn(chatId);
        ChatScreen& page = open(chatId);
        // The page's own loading is finished before anyone types. It also matters for the row that
        // expects an empty line: its wait would succeed at first look, before a member list had a
        // chance to arrive.
        settle();
        if (row.act)
            row.act(*this, chatId);
        EXPECT_TRUE(waitUntil([&] { return page.header()->status() == row.expected; }, std::chrono::seconds(3)))
            << page.header()->status().toStdString();
        close();
        // Bob has to go offline between rows: "peer offline" comes right after "peer online" and
        // would otherwise find him still connected.
        peers.clear();
        service.clearFaults();
        endSession();
    }
}

TEST_F(HeaderTest, FavouritesAreSavedMessagesWithABookmark) {
    const qint64 saved = service.addChat(v1::CHAT_TYPE_FAVORITES, {ann});
    signInAnn(saved);
    ChatScreen& page = open(saved);
    EXPECT_EQ(page.header()->title(), u"Saved messages"_qs);
    EXPECT_EQ(page.header()->avatar()->options().icon, u"bookmark"_qs);
    EXPECT_EQ(page.header()->avatar()->options().name, u"Saved messages"_qs);
    // The page stays open while the language changes, and the title is read again at once. It is a
    // translated phrase, not a name stored with the chat.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    EXPECT_EQ(page.header()->title(), u"Избранное"_qs);
}

TEST_F(HeaderTest, KindsGetTheirAvatarIconAndPicture) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hikers"_qs);
    service.editChat(group, [](v1::Chat& c) { c.set_avatar_file_id("group-picture"); });
    service.announceChat(group);
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob}, u"News"_qs);
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    // Sign-in waited for the private chat only, and the avatars below are worked out straight from
    // the session's model, without a page. The other two chats must be in it first.
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(group) && session->chatOf(channel); }));

    const auto g = chat_header::avatar(*session, group);
    EXPECT_EQ(g.icon, u"group"_qs);
    EXPECT_EQ(g.fileId, u"group-picture"_qs);
    EXPECT_EQ(g.name, u"Hikers"_qs);
    EXPECT_EQ(chat_header::avatar(*session, channel).icon, u"campaign"_qs);
    const auto p = chat_header::avatar(*session, pair);
    // No icon at all, as opposed to an empty one: a private chat's avatar goes by the other
    // person's name.
    EXPECT_EQ(p.icon, std::nullopt);
    EXPECT_EQ(p.name, u"Bob Stone"_qs);
}

TEST_F(HeaderTest, AnUnknownChatIsAPrivateChatCalledChat) {
    // Called without a chat to wait for, since the one opened below was never added to the service
    // and would never arrive.
    signInAnn();
    const qint64 unknown = 987654;
    ChatScreen& page = open(unknown);
    settle();
    EXPECT_EQ(page.header()->title(), u"Chat"_qs);
    EXPECT_EQ(page.header()->avatar()->options().name, QString());
    EXPECT_EQ(page.header()->status(), QString());
    // Treated as private: no history (nothing is known of it), presence asked for.
    EXPECT_EQ(count(B::kGetMessages), 0);
    EXPECT_FALSE(chat_header::isCommunity(*session, unknown));
}

TEST_F(HeaderTest, ANewTitleAndLanguageReachTheBarWithoutReopening) {
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hikers"_qs);
    signInAnn(group);
    ChatScreen& page = open(group);
    settle();
    // The English line must be there first, so that the Russian one can only come from the change
    // of language.
    ASSERT_EQ(page.header()->status(), u"3 members"_qs);
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    // Russian picks the noun's form by number: 3 takes "участника", where 5 would take
    // "участников". The check covers the plural rule as well as the translation.
    EXPECT_EQ(page.header()->status(), u"3 участника"_qs);
}

} // namespace
} // namespace chatscreentest
