// The chat tabs pages' rules apart from their widgets: where a moved tab lands,
// what a row's menu offers, how long a name may be and how the search reads.
#include "screens/home/chat_tabs_rules.h"

#include "support/code_points.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;

QList<ChatTabItem> tabs(const QStringList& ids) {
    QList<ChatTabItem> out;
    for (const QString& id : ids)
        out.append({id, id, QStringLiteral("folder"), {}});
    return out;
}

TEST(ChatTabMoveAnchor, TheTabAtTheTargetOfTheListWithoutTheMovedOne) {
    const auto list = tabs({"a", "b", "c", "d"});
    const struct {
        const char* id;
        int to;
        std::optional<QString> before;
    } cases[] = {
        {"b", 0, "a"},               // up from the second place
        {"a", 1, "c"},               // down from the first: before the third of the original list
        {"c", 3, std::nullopt},      // the second-to-last down: the end
        {"d", 0, "a"},               // dragged from the end to the top
        {"b", 9, std::nullopt},      // past the end
        {"b", -1, std::nullopt},
        {"x", 1, "b"},               // an unknown tab is placed in the full list
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatTabMoveAnchor(list, QString::fromLatin1(c.id), c.to), c.before) << c.id << " to " << c.to;
}

TEST(ChatTabMenuValues, NoMoveUpForTheFirstAndNoMoveDownForTheLast) {
    const struct {
        int index, count;
        QStringList values;
    } cases[] = {
        {0, 3, {"down", "delete"}},
        {1, 3, {"up", "down", "delete"}},
        {2, 3, {"up", "delete"}},
        {0, 1, {"delete"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatTabMenuValues(c.index, c.count), c.values) << c.index << " of " << c.count;
}

TEST(ChatTabsHolding, TheTabsWithTheChatInTheStoresOrder) {
    QList<ChatTabItem> list = tabs({"a", "b", "c"});
    list[0].chatIds = {1, 2};
    list[2].chatIds = {2};
    EXPECT_EQ(chatTabsHolding(list, 2), (QList<QString>{"a", "c"}));
    EXPECT_TRUE(chatTabsHolding(list, 3).isEmpty());
}

TEST(ChatTabNameLimit, EightOrTheLongerPreviousName) {
    EXPECT_EQ(chatTabNameLimit(std::nullopt), 8);
    EXPECT_EQ(chatTabNameLimit(QStringLiteral("Work")), 8);
    EXPECT_EQ(chatTabNameLimit(QStringLiteral("Colleagues")), 10);
    // Counted in user-perceived characters: a family emoji is one.
    const QString family = testsupport::cp({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    EXPECT_EQ(chatTabNameLimit(family.repeated(9)), 9);
}

TEST(ChatTabSearchFilter, TrimmedOneAtDroppedLowerCase) {
    const struct {
        const char* typed;
        const char* filter;
    } cases[] = {
        {"  @Anna ", "anna"}, {"@@x", "@x"}, {"Work", "work"}, {"   ", ""}, {"a@b", "a@b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatTabSearchFilter(QString::fromUtf8(c.typed)), QString::fromUtf8(c.filter)) << c.typed;
}

} // namespace
