/*
 * Checks how a text is split into highlighted and plain pieces around a query, and what a few
 * small list widgets hold after construction. The splitting tests compare whole lists of pieces,
 * so the order, the spelling and the highlight flags all have to match. The widget tests build
 * their objects directly and read them back through accessors, without showing a window.
 */
#include "ui/list_kit.h"

#include "kit/clamped_label.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zuno;

namespace {
std::vector<TextPiece> pieces(std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<TextPiece> out;
    for (const auto& [text, hl] : list)
        out.push_back({QString::fromUtf8(text), hl});
    return out;
}
} // namespace

TEST(HighlightMatch, Cases) {
    // The query is trimmed and case is ignored, so " an " finds "An".
    EXPECT_EQ(highlightMatch(QStringLiteral("Anna"), QStringLiteral(" an ")), pieces({{"An", true}, {"na", false}}));
    EXPECT_EQ(highlightMatch(QStringLiteral("Anna"), QStringLiteral("a")), pieces({{"A", true}, {"nn", false}, {"a", true}}));
    EXPECT_EQ(highlightMatch(QStringLiteral("Anna"), QStringLiteral("")), pieces({{"Anna", false}}));
    EXPECT_EQ(highlightMatch(QStringLiteral("Anna"), QStringLiteral("   ")), pieces({{"Anna", false}}));
    EXPECT_EQ(highlightMatch(QStringLiteral("Anna"), QStringLiteral("x")), pieces({{"Anna", false}}));
    // The search goes on after the end of a match: "aa" is found at 0 and at 2 but not at 1, and
    // the two neighbouring matches stay separate pieces.
    EXPECT_EQ(highlightMatch(QStringLiteral("aaaa"), QStringLiteral("aa")), pieces({{"aa", true}, {"aa", true}}));
    // Characters are kept as written; only their style changes.
    EXPECT_EQ(highlightMatch(QStringLiteral("Иван Иванов"), QStringLiteral("иван")),
              pieces({{"Иван", true}, {" ", false}, {"Иван", true}, {"ов", false}}));
}

TEST(HighlightMatch, LengthChangingLowerCaseGivesPlainText) {
    // "İ" lower-cases to two UTF-16 units.
    const QString dotted = QString::fromUtf8("İstanbul");
    // Guards the test's premise. Lower-casing makes this text one unit longer, so "stan" stands at
    // 2 in the lowered text but at 1 in the original, and a position found in one would cut the
    // other wrongly.
    ASSERT_NE(dotted.toLower().size(), dotted.size());
    EXPECT_EQ(highlightMatch(dotted, QStringLiteral("stan")), (std::vector<TextPiece>{{dotted, false}}));
    EXPECT_EQ(highlightMatch(QStringLiteral("Istanbul"), dotted), (std::vector<TextPiece>{{QStringLiteral("Istanbul"), false}}));
}

TEST(SectionLabel, AlwaysUpperCase) {
    SectionLabel label(QStringLiteral("Recent chats"));
    EXPECT_EQ(label.label()->text(), QStringLiteral("RECENT CHATS"));
    EXPECT_EQ(label.label()->property("kitColor").toString(), QStringLiteral("onSurfaceVariant"));
    // The second argument switches the label's colour role from onSurfaceVariant to primary.
    SectionLabel accent(QStringLiteral("x"), true);
    EXPECT_EQ(accent.label()->property("kitColor").toString(), QStringLiteral("primary"));
}

TEST(EmptyState, OnlyWhatIsGiven) {
    EmptyState bare(QStringLiteral("forum"), QStringLiteral("No chats yet"));
    EXPECT_EQ(bare.titleLabel()->text(), QStringLiteral("No chats yet"));
    // Parts that were not given are null, so callers have to check before using them.
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    EXPECT_EQ(bare.action(), nullptr);

    auto* retry = new QPushButton(QStringLiteral("Retry"));
    EmptyState full(QStringLiteral("wifi_off"), QStringLiteral("Failed"), QStringLiteral("Check the network"), retry);
    ASSERT_NE(full.subtitleLabel(), nullptr);
    EXPECT_EQ(full.subtitleLabel()->text(), QStringLiteral("Check the network"));
    EXPECT_EQ(full.action(), retry);
}

TEST(RowDivider, InsetOnTheLeftOnly) {
    RowDivider d(72);
    EXPECT_EQ(d.indent(), 72);
    EXPECT_EQ(d.height(), 1);
}
