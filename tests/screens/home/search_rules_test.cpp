/*
 * Checks how mergeDirectory joins the accounts and channels a server returned with what the device
 * search already found, giving one list of rows. The inputs are built by hand, so no session or
 * service is needed. Rows already visible as chats drop out, repeats collapse, and the rest sort
 * by rank, lowest first, then by address. The tests read that order through addresses().
 */
#include "screens/home/search_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;

v1::Account person(qint64 id, const char* username, const char* name) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    a.set_display_name(name);
    return a;
}

v1::Chat channel(qint64 id, const char* username, const char* title, v1::ChatType type = v1::CHAT_TYPE_CHANNEL) {
    v1::Chat c;
    c.set_id(id);
    c.set_type(type);
    c.set_username(username);
    c.set_title(title);
    return c;
}

QStringList addresses(const std::vector<DirectoryEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.address;
    return out;
}

TEST(MergeDirectory, PeopleAlreadyShownThroughTheirChatAreLeftOutOthersKeepTheirChat) {
    DeviceMatches device;
    device.chatHits = {10};
    // Maps an account id to the id of the private chat with that person. Chat 10 is among the
    // hits, so account 1 is dropped. Chat 20 is not, so account 2 stays and carries it.
    device.peerChats = {{1, 10}, {2, 20}};
    const QList<v1::Account> accounts = {person(1, "anna", "Anna"), person(2, "annika", "Annika"),
                                         person(3, "annette", "Annette"), person(2, "annika", "Annika")};
    const auto entries = mergeDirectory(device, accounts, {}, QStringLiteral("ann"));
    // Both user names start with the query, so the address decides: "anne..." comes before
    // "anni...".
    ASSERT_EQ(addresses(entries), (QStringList{"annette", "annika"}));
    EXPECT_FALSE(entries[0].privateChat.has_value());
    // Not a local hit, but the user talks to her: the row opens that chat.
    EXPECT_EQ(entries[1].privateChat, 20);
}

TEST(MergeDirectory, CommunitiesAmongTheChatHitsAreLeftOutAndDuplicatesListOnce) {
    DeviceMatches device;
    // A community is matched by its own chat id, with no peerChats entry involved: 100 drops out
    // and 101 stays.
    device.chatHits = {100};
    const std::vector<v1::Chat> channels = {channel(100, "news", "News"), channel(101, "newsroom", "Newsroom"),
                                            channel(101, "newsroom", "Newsroom")};
    const auto entries = mergeDirectory(device, {}, channels, QStringLiteral("news"));
    ASSERT_EQ(addresses(entries), (QStringList{"newsroom"}));
    ASSERT_TRUE(entries[0].community.has_value());
    EXPECT_EQ(entries[0].community->id(), 101);
}

TEST(MergeDirectory, RowsSortByRelevanceThenByAddressWithPeopleAndCommunitiesMixed) {
    const QList<v1::Account> accounts = {
        person(1, "zoe_kat", "Kat"),     // display name equals the query: 1
        person(2, "katrin", "Katrin"),   // user name starts with it: 2
        person(3, "kat", "Someone"),     // user name equals it: 0
        person(4, "bkat", "B"),          // user name contains it: 4
    };
    const std::vector<v1::Chat> channels = {
        channel(50, "katalog", "Catalogue"), // starts with it: 2, ties with katrin by address
        channel(51, "akat", "Akat"),         // contains it: 4, before "bkat"
        channel(52, "cats", "Kat"),          // title equals it: 1, before "zoe_kat" by address
    };
    // The query is trimmed and compared without case, so this acts as "kat". When several fields
    // match, the best rank counts: "katrin" gets 2 for its user name although its display name
    // matches too.
    const auto entries = mergeDirectory({}, accounts, channels, QStringLiteral("  Kat "));
    EXPECT_EQ(addresses(entries), (QStringList{"kat", "cats", "zoe_kat", "katalog", "katrin", "akat", "bkat"}));
    EXPECT_EQ(entries.front().rank, 0);
    EXPECT_EQ(entries.back().rank, 4);
}

TEST(MergeDirectory, ServerResultsThatDoNotMatchByNameStayLast) {
    const QList<v1::Account> accounts = {person(1, "xyz", "Unrelated"), person(2, "mila", "Mila")};
    const auto entries = mergeDirectory({}, accounts, {}, QStringLiteral("mil"));
    ASSERT_EQ(addresses(entries), (QStringList{"mila", "xyz"}));
    // A row that matches by neither name is kept, since the server chose to return it, but gets a
    // rank behind the real matches.
    EXPECT_EQ(entries[1].rank, 6);
}

} // namespace
