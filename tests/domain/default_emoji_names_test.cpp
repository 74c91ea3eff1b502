/*
 * Checks the table that links names to the pictures of the default emoji set. The first test walks
 * the whole table for form and uniqueness, the second looks up chosen names, including near
 * misses, and builds the asset path from a code.
 */
#include "domain/default_emoji_names.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zuno::emoji_sets;

TEST(DefaultEmojiNames, OneNameForEachOfTheDefaultSetsPictures) {
    const auto rows = defaultEmojiNames();
    EXPECT_EQ(rows.size(), 136u);
    QSet<QString> names, codes;
    // Allows a single code point in capital hex digits. The code becomes part of the picture's
    // file name, so lower case or a joined sequence would change the path.
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{4,5}$"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toString().toStdString());
        EXPECT_FALSE(row.name.isEmpty());
        EXPECT_TRUE(hex.match(row.code).hasMatch());
        // Looks every row up by its own name; if two rows shared a name but not a code, one of
        // them would get the other's code here.
        EXPECT_EQ(defaultEmojiCode(row.name.toString()), row.code.toString());
        names.insert(row.name.toString());
        codes.insert(row.code.toString());
    }
    // Sets drop repeats, so both sizes equal the row count only if no name and no picture occurs
    // twice.
    EXPECT_EQ(names.size(), 136);
    EXPECT_EQ(codes.size(), 136);
}

TEST(DefaultEmojiNames, NamesLeadToTheirPictures) {
    const struct {
        const char* name;
        std::optional<QString> code;
    } rows[] = {
        {"лайк", u"1F44D"_qs},
        {"земной шар", u"1F30D"_qs},
        {"открытый замок", u"1F513"_qs},
        {"мордочка кошки", u"1F431"_qs},
        {"спит Zzz", u"1F4A4"_qs},
        {"Лайк", std::nullopt}, // names are matched exactly
        {"лайк ", std::nullopt},
        {"", std::nullopt},
        {"party", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(defaultEmojiCode(QString::fromUtf8(row.name)), row.code);
    }
    EXPECT_EQ(defaultEmojiAssetPath(u"1F44D"_qs), u"assets/openmoji/1F44D.png"_qs);
}
