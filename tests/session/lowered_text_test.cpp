#include "session/lowered_text.h"

#include <gtest/gtest.h>

#include <random>

namespace zuno {
namespace {

// What the search asked before, building both strings.
bool reference(const std::string& text, const QString& loweredQuery) {
    return QString::fromStdString(text).toLower().contains(loweredQuery);
}

TEST(LoweredSearchTest, EveryCodePointLowersAsQStringLowersIt) {
    int differing = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        std::u16string mine;
        LoweredSearch::appendLowered(cp, mine);
        // Not fromUcs4, which drops a leading U+FEFF as a byte order mark.
        const QChar pair[] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
        const QString one = cp < 0x10000 ? QString(QChar(char16_t(cp))) : QString(pair, 2);
        const QString theirs = one.toLower();
        if (QStringView(mine.data(), qsizetype(mine.size())) != theirs && ++differing < 5)
            ADD_FAILURE() << "U+" << std::hex << unsigned(cp);
    }
    EXPECT_EQ(differing, 0);
}

TEST(LoweredSearchTest, AnswersAsTheStringsWouldForMixedBrokenAndCasedTexts) {
    // Pieces with a case (also İ, whose lower case is two code points, K the kelvin
    // sign, final sigma), an emoji, and bytes that are not UTF-8.
    const std::vector<std::string> pieces = {"a", "A", "k", "K", "\u212A", "i", "I", "\u0130", "\u0307", "л", "Л",
                                             "ё", "Ё", "σ", "Σ", "ς", "😀", "\xF0\x9F", "\xC0\xAF", "\xED\xA0\x80",
                                             "\xFF", " ", "%", "_", "\\", "ß", "\uFFFD", "\uFEFF", "x"};
    std::mt19937 rng(5);
    const auto make = [&](int most) {
        std::string s;
        const int n = int(rng() % unsigned(most + 1));
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % pieces.size()];
        return s;
    };
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString query = QString::fromStdString(make(3)).toLower();
        LoweredSearch search(query);
        for (int t = 0; t < 20; ++t) {
            const std::string text = make(12);
            const bool want = reference(text, query);
            matched += want ? 1 : 0;
            ASSERT_EQ(search.foundIn(text), want) << "query " << query.toStdString() << " text " << text;
        }
    }
    EXPECT_GT(matched, 5000); // the cases are not all misses
}

TEST(LoweredSearchTest, AQueryWithALoneSurrogateStillAnswersAsTheStringsWould) {
    const QString lone = QString(QChar(0xD83D));
    for (const std::string text : {"😀", "a😀b", "plain"}) {
        LoweredSearch search(lone);
        EXPECT_EQ(search.foundIn(text), reference(text, lone)) << text;
    }
}

} // namespace
} // namespace zuno
