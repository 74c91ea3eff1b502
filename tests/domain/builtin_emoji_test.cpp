/*
 * Pins down the emoji palette that builtinEmojiGroups() returns: group order, titles in two
 * languages, sizes and end entries, and which emoji end in the variation selector U+FE0F. The
 * function is called anew under each locale, because the titles follow the language while the
 * emoji must not. Both tests depend on positions, so adding, moving or dropping a palette entry
 * means updating the numbers here as well.
 */
#include "domain/builtin_emoji.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QSet>

#include "support/code_points.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

using testsupport::cp;

} // namespace

TEST(BuiltinEmoji, EightGroupsInPaletteOrderWithTheirTitles) {
    testsupport::ScopedPreferences prefs;
    const struct {
        const char* ru;
        const char* en;
        qsizetype count;
        QString first;
        QString last;
    } rows[] = {
        {"Смайлы и люди", "Smileys & people", 48, cp({0x1F600}), cp({0x1F925})},
        {"Жесты", "Gestures", 24, cp({0x1F44B}), cp({0x1F9BE})},
        {"Сердца", "Hearts", 18, cp({0x2764, 0xFE0F}), cp({0x1F49D})},
        {"Животные", "Animals", 24, cp({0x1F436}), cp({0x1F40D})},
        {"Еда", "Food", 27, cp({0x1F34F}), cp({0x1F37A})},
        {"Путешествия и погода", "Travel & weather", 22, cp({0x1F697}), cp({0x1F308})},
        {"Объекты", "Objects", 22, cp({0x1F3A7}), cp({0x1F511})},
        {"Спорт и символы", "Sport & symbols", 22, cp({0x26BD}), cp({0x1F4AF})},
    };
    // Each list is filled in a block of its own, so the first scoped locale has ended before the
    // second begins; the lists are declared outside to outlive both.
    QList<EmojiGroup> russian, english;
    {
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        russian = builtinEmojiGroups();
    }
    {
        testsupport::ScopedLocale en(QStringLiteral("en"));
        english = builtinEmojiGroups();
    }
    // These are assertions, not expectations, because the loop below indexes up to 7 and would
    // read past the end of a shorter list.
    ASSERT_EQ(russian.size(), 8);
    ASSERT_EQ(english.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i].en);
        EXPECT_EQ(russian[i].title, QString::fromUtf8(rows[i].ru));
        EXPECT_EQ(english[i].title, QString::fromUtf8(rows[i].en));
        // Only titles may differ between languages. Since the emoji lists must be equal, the
        // checks below need to look at the Russian one only.
        EXPECT_EQ(russian[i].emoji, english[i].emoji);
        const QStringList& emoji = russian[i].emoji;
        EXPECT_EQ(emoji.size(), rows[i].count);
        EXPECT_EQ(emoji.constFirst(), rows[i].first);
        EXPECT_EQ(emoji.constLast(), rows[i].last);
        // A set drops repeats, so the sizes agree only if the group has no duplicate. The same
        // emoji in two different groups would not show up here.
        EXPECT_EQ(QSet<QString>(emoji.begin(), emoji.end()).size(), emoji.size()) << "an emoji twice";
    }
}

TEST(BuiltinEmoji, ExactlyTheListedEntriesCarryTheEmojiVariationSelector) {
    const QString vs16 = cp({0xFE0F});
    // Written without the selector and in palette order: the lists are compared element by
    // element, so a right entry in the wrong place fails too.
    const QStringList expected = {
        cp({0x270C}),  cp({0x261D}),  cp({0x270D}),  cp({0x2764}), cp({0x2763}),  cp({0x1F3CD}), cp({0x2708}),
        cp({0x2600}),  cp({0x1F327}), cp({0x2744}),  cp({0x2709}), cp({0x265F}),  cp({0x260E}),  cp({0x267B}),
        cp({0x26A0}),
    };
    QStringList found;
    for (const EmojiGroup& group : builtinEmojiGroups()) {
        for (const QString& emoji : group.emoji) {
            EXPECT_FALSE(emoji.isEmpty());
            EXPECT_FALSE(emoji.contains(u' '));
            // U+2764 U+FE0F is two UTF-16 units, and chopping one leaves U+2764 for the list. A
            // selector anywhere but at the end fails in the other branch.
            if (emoji.endsWith(vs16))
                found << emoji.chopped(vs16.size());
            else
                EXPECT_FALSE(emoji.contains(vs16)) << emoji.toStdString();
        }
    }
    EXPECT_EQ(found, expected);
    // Characters without a text form carry none.
    const auto groups = builtinEmojiGroups();
    // Indices count from zero within a group, so an emoji inserted earlier in the same group
    // shifts these positions.
    EXPECT_EQ(groups[1].emoji[2], cp({0x270B}));
    EXPECT_EQ(groups[4].emoji[24], cp({0x2615}));
    EXPECT_EQ(groups[5].emoji[9], cp({0x26F5}));
}
