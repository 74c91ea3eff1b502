/*
 * Pins the table of rights that a dialog offers, and the helpers that turn a stored mask into
 * initial ticks and the ticks back into a mask.
 */
#include "domain/member_rights_map.h"
#include "l10n/l10n.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(MemberRightsMap, SevenRightsInDialogOrderWithTexts) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const std::vector<MemberRight> map = memberRightsMap();
    ASSERT_EQ(map.size(), 7u);
    const quint64 bits[] = {8, 16, 32, 64, 128, 256, 512};
    quint64 all = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].bit, bits[i]);
        all |= map[i].bit;
    }
    EXPECT_EQ(all, 1016u);
    EXPECT_EQ(map[0].title, QStringLiteral("Invite members"));
    EXPECT_EQ(map[6].hint, QStringLiteral("except the owner"));
    // Takes over from the English locale, which is still in scope. The map is fetched again below
    // to see its titles follow the switch.
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    EXPECT_EQ(memberRightsMap()[3].title, QStringLiteral("Закреплять сообщения"));
}

TEST(MemberRightsMap, DialogMaskKeepsOnlyUnofferedBits) {
    struct Row {
        quint64 old;
        std::set<quint64> chosen;
        quint64 expected;
    };
    // 3075 is 3072 + 3: bits 1 and 2 drop out, 3072 stays, and the ticks 8 + 32 make 3112. 4116 is
    // 4096 + 16 + 4, and none of it survives.
    const Row rows[] = {
        {3075, {8, 32}, 3112},
        {3075, {}, 3072},
        {4116, {64}, 64},
        {1019, {8, 16, 32, 64, 128, 256, 512}, 1016},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.old);
        EXPECT_EQ(memberRightsDialogMask(row.old, row.chosen), row.expected);
    }
}

TEST(MemberRightsMap, InitialSelectionFollowsMapOrder) {
    EXPECT_EQ(memberRightsInitialSelection(0x1000 | 512 | 8 | 2 | 1024), (std::vector<quint64>{8, 512}));
    EXPECT_TRUE(memberRightsInitialSelection(3).empty());
}
