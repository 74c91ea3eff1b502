/*
 * Checks how a custom auto-delete time becomes seconds, which number stands for muted, and how a
 * list of blocked accounts becomes a lookup from username to account id.
 */
#include "domain/chat_settings_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using Unit = auto_delete::Unit;

TEST(ChatSettingsRules, CustomAutoDelete) {
    struct Row {
        qint64 count;
        Unit unit;
        std::optional<quint32> seconds;
    };
    // The limit applies to the resulting seconds, not to the count: 720 hours and 30 days both
    // give 2592000 and pass, while 721 hours give 2595600 and yield nothing. Zero and negative
    // counts yield nothing either.
    const Row rows[] = {
        {2, Unit::hours, 7200},      {1, Unit::hours, 3600},       {30, Unit::days, 2592000},
        {31, Unit::days, {}},        {5, Unit::weeks, {}},         {4, Unit::weeks, 2419200},
        {720, Unit::hours, 2592000}, {721, Unit::hours, {}},       {0, Unit::hours, {}},
        {10001, Unit::hours, {}},    {-1, Unit::days, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(auto_delete::customSeconds(row.count, row.unit), row.seconds);
    }
}

TEST(ChatSettingsRules, MuteAndBlocked) {
    EXPECT_EQ(mute::valueFor(true), -1);
    EXPECT_EQ(mute::valueFor(false), 0);
    v1::AccountList list;
    auto* a = list.add_accounts();
    a->set_id(3);
    a->set_username("ann");
    auto* b = list.add_accounts();
    b->set_id(4);
    b->set_username("bob");
    const auto map = blockedByUsername(list);
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(u"bob"_qs), 4);
}
