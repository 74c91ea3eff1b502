/*
 * Checks a set of ids that remembers the order of arrival, and its form as comma-separated text.
 * What idListText writes, parseIdList must read back in the same order.
 */
#include "domain/id_list.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

TEST(OrderedIdSetTest, KeepsTheOrderOfArrivalAndEachIdOnce) {
    OrderedIdSet ids;
    EXPECT_TRUE(ids.insert(5));
    EXPECT_TRUE(ids.insert(3));
    EXPECT_FALSE(ids.insert(5));
    EXPECT_TRUE(ids.insert(7));
    // The refused second 5 does not move the first one to the end.
    EXPECT_EQ(ids.ids(), (std::vector<qint64>{5, 3, 7}));
    EXPECT_TRUE(ids.erase(3));
    EXPECT_FALSE(ids.erase(3));
    EXPECT_FALSE(ids.contains(3));
    EXPECT_TRUE(ids.insert(3)); // back in, at the end
    EXPECT_EQ(ids.ids(), (std::vector<qint64>{5, 7, 3}));
    ids.clear();
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(ids.contains(5));
}

TEST(IdListTextTest, WritesDecimalsJoinedByCommasAndReadsBackWhatParses) {
    OrderedIdSet ids;
    EXPECT_EQ(idListText(ids), QString());
    for (qint64 id : {3, 5, -7})
        ids.insert(id);
    EXPECT_EQ(idListText(ids), QStringLiteral("3,5,-7"));
    EXPECT_EQ(parseIdList(idListText(ids)), ids.ids());

    struct Case {
        const char* text;
        std::vector<qint64> ids;
    };
    // Blanks around a number are trimmed, and pieces that are not plain decimals are skipped
    // without spoiling their neighbours. The last number is one past the largest qint64; it is
    // dropped, not clamped.
    const Case cases[] = {
        {"", {}},
        {" 3 ,x,5", {3, 5}},
        {",,4,", {4}},
        {"1.5,2e3,0x10,12", {12}},
        {"9223372036854775807,9223372036854775808", {9223372036854775807}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIdList(QString::fromUtf8(c.text)), c.ids);
    }
}

} // namespace
} // namespace zuno
