// What the chat menu offers and how the auto-delete periods read, by chat kind
// and language.
#include "screens/conversation/chat_menu_rules.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace chatscreentest {
namespace {

using namespace zuno;
using namespace zuno::chat_menu;

// Keeps the order and any duplicates, so comparing the result checks the number and the order of
// the entries as well as their presence.
QStringList values(const std::vector<MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.value;
    return out;
}

// The id and the user name are fixed; the display name may be empty, which the blockName check
// uses to reach its fallback.
ChatFacts privateWith(const char* name, bool blocked = false) {
    ChatFacts facts;
    v1::Account peer;
    peer.set_id(7);
    peer.set_username("bob");
    peer.set_display_name(name);
    facts.peer = peer;
    facts.peerBlocked = blocked;
    return facts;
}

// The facts differ by one flag at a time. The read-only channel is a copy of the channel with
// canPublish cleared, so "suggest" is the one entry between them. Favourites has no peer set and
// therefore gets no "block".
TEST(ChatMenuRulesTest, EntriesByChatKindInTheirOrder) {
    ChatFacts group;
    group.group = true;
    ChatFacts channel;
    channel.channel = true;
    ChatFacts readOnly = channel;
    readOnly.canPublish = false;
    ChatFacts favourites;
    favourites.favourites = true;
    struct Row {
        const char* name;
        ChatFacts facts;
        QStringList expected;
    };
    const Row rows[] = {
        {"private", privateWith("Bob"), {"chat_tabs", "chat_appearance", "mute", "auto_delete", "block"}},
        {"favourites: no peer to block", favourites, {"chat_tabs", "chat_appearance", "mute", "auto_delete"}},
        {"group", group, {"chat_tabs", "chat_appearance", "invite", "settings", "mute", "auto_delete"}},
        {"channel the user publishes in", channel,
         {"chat_tabs", "chat_appearance", "invite", "settings", "mute", "auto_delete"}},
        {"read-only channel", readOnly,
         {"chat_tabs", "chat_appearance", "invite", "suggest", "settings", "mute", "auto_delete"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(values(menuEntries(row.facts)), row.expected) << row.name;
}

TEST(ChatMenuRulesTest, TitlesAndIconsFollowTheMuteAndBlockStates) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    ChatFacts facts = privateWith("Bob");
    // Returns a copy, and an empty entry when the value is absent, so a missing entry shows up as
    // a wrong title.
    auto find = [](const std::vector<MenuEntry>& entries, const char* value) {
        for (const auto& e : entries)
            if (e.value == QLatin1String(value))
                return e;
        return MenuEntry{};
    };
    auto entries = menuEntries(facts);
    EXPECT_EQ(find(entries, "mute").title, u"Turn notifications off"_qs);
    EXPECT_EQ(find(entries, "mute").icon, u"notifications_off"_qs);
    EXPECT_EQ(find(entries, "block").title, u"Block"_qs);
    EXPECT_EQ(find(entries, "block").icon, u"block"_qs);
    facts.muted = true;
    facts.peerBlocked = true;
    // The list is computed from the facts passed in and does not follow later changes, so it has
    // to be built again. Its titles name what a tap will do: a muted chat offers to turn
    // notifications on.
    entries = menuEntries(facts);
    EXPECT_EQ(find(entries, "mute").title, u"Turn notifications on"_qs);
    EXPECT_EQ(find(entries, "mute").icon, u"notifications_active"_qs);
    EXPECT_EQ(find(entries, "block").title, u"Unblock"_qs);
    EXPECT_EQ(find(entries, "block").icon, u"lock_open"_qs);
    // Nested inside the English locale, which is still alive; the two are undone in reverse order
    // at the end of the test.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    EXPECT_EQ(find(menuEntries(facts), "auto_delete").title, u"Автоудаление сообщений"_qs);
    EXPECT_EQ(find(menuEntries(facts), "chat_tabs").title, u"Выбрать табы"_qs);
}

TEST(ChatMenuRulesTest, CallButtonAndTitleTapByChatKind) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    ChatFacts group;
    group.group = true;
    // A channel's discussion is a group with one more flag, and that flag alone takes the call
    // away from it.
    ChatFacts discussion = group;
    discussion.discussionOfChannel = true;
    ChatFacts channel;
    channel.channel = true;
    ChatFacts favourites;
    favourites.favourites = true;
    ChatFacts unknownPeer; // a private chat whose peer is not cached
    EXPECT_EQ(callButtonTooltip(privateWith("Bob")), u"Audio call"_qs);
    EXPECT_EQ(callButtonTooltip(group), u"Group audio call"_qs);
    EXPECT_FALSE(callButtonTooltip(discussion));
    EXPECT_FALSE(callButtonTooltip(channel));
    EXPECT_FALSE(callButtonTooltip(favourites));
    EXPECT_EQ(infoTarget(privateWith("Bob")), InfoTarget::profile);
    // Without a cached peer there is no profile to open, so the title leads nowhere, just as in
    // favourites.
    EXPECT_EQ(infoTarget(unknownPeer), InfoTarget::none);
    EXPECT_EQ(infoTarget(favourites), InfoTarget::none);
    EXPECT_EQ(infoTarget(group), InfoTarget::groupSettings);
    EXPECT_EQ(infoTarget(channel), InfoTarget::channelSettings);
    EXPECT_EQ(blockName(*privateWith("Bob Stone").peer), u"Bob Stone"_qs);
    EXPECT_EQ(blockName(*privateWith("").peer), u"bob"_qs) << "the user name stands in for an empty name";
}

// The label uses the largest unit that fits and rounds down. 86399 seconds are one short of a day
// and read 23 h; 2591999 hold four whole weeks of 604800 and read 4 wk; 2592000, thirty days, is
// the first to read as a month.
TEST(ChatMenuRulesTest, PeriodLabelsDropTheRemainder) {
    struct Row {
        std::optional<quint32> seconds;
        QString en;
        QString ru;
    };
    // No value and zero read the same, and the failure message prints 0 for both.
    const Row rows[] = {
        {std::nullopt, u"Off"_qs, u"Выключено"_qs},
        {0, u"Off"_qs, u"Выключено"_qs},
        {3600, u"1 h"_qs, u"1 ч"_qs},
        {43200, u"12 h"_qs, u"12 ч"_qs},
        {86399, u"23 h"_qs, u"23 ч"_qs},
        {86400, u"1 d"_qs, u"1 дн"_qs},
        {259200, u"3 d"_qs, u"3 дн"_qs},
        {604799, u"6 d"_qs, u"6 дн"_qs},
        {604800, u"1 wk"_qs, u"1 нед"_qs},
        {1209600, u"2 wk"_qs, u"2 нед"_qs},
        {2591999, u"4 wk"_qs, u"4 нед"_qs},
        {2592000, u"1 month"_qs, u"1 месяц"_qs},
    };
    for (const Row& row : rows) {
        {
            // The inner block ends the English locale before the Russian one is set.
            testsupport::ScopedLocale en(QStringLiteral("en"));
            EXPECT_EQ(autoDeleteLabel(row.seconds), row.en) << row.seconds.value_or(0);
        }
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(autoDeleteLabel(row.seconds), row.ru) << row.seconds.value_or(0);
    }
}

// Two checks in a row: customNumber takes whole numbers from 1 to 10000, then customPeriod
// multiplies by the unit and accepts 3600 to 2592000 seconds, both ends included.
TEST(ChatMenuRulesTest, CustomPeriodsMustBeANumberAndLieFromAnHourToAMonth) {
    EXPECT_EQ(customNumber(u" 12 "_qs), 12);
    EXPECT_EQ(customNumber(u"10000"_qs), 10000);
    // Both neighbours of the range are here, along with a sign, an empty field, letters, a
    // fraction and a number too long for an integer type.
    for (const QString& bad : {u"0"_qs, u"10001"_qs, u"-3"_qs, u""_qs, u"abc"_qs, u"1.5"_qs, u"99999999999999999999"_qs})
        EXPECT_FALSE(customNumber(bad)) << bad.toStdString();
    EXPECT_EQ(customPeriod(1, PeriodUnit::hours), 3600u);
    EXPECT_EQ(customPeriod(30, PeriodUnit::days), 2592000u);
    // 720 hours are the same 2592000 seconds as 30 days, so the upper limit applies to the result
    // and not to the number typed.
    EXPECT_EQ(customPeriod(720, PeriodUnit::hours), 2592000u);
    // Four weeks are 2419200 seconds and still fit; a fifth makes 3024000 and is refused below.
    EXPECT_EQ(customPeriod(4, PeriodUnit::weeks), 2419200u);
    EXPECT_FALSE(customPeriod(31, PeriodUnit::days));
    EXPECT_FALSE(customPeriod(5, PeriodUnit::weeks));
    // 10000 weeks are 6048000000 seconds, more than 32 bits can hold, so the product must not be
    // formed in a quint32 before it is compared.
    EXPECT_FALSE(customPeriod(10000, PeriodUnit::weeks)) << "far beyond, without overflowing";
}

} // namespace
} // namespace chatscreentest
