/*
 * Checks where UrlEndScanner ends an address, first on single addresses with known ends, then with
 * one scanner moved forward through random texts. The second test takes its expected ends from
 * referenceUrlEnd, which keeps nothing between calls, so anything the scanner carries over wrongly
 * would show.
 */
#include "domain/link_url_end.h"

#include "link_random_text.h"
#include "link_reference.h"

#include <gtest/gtest.h>

#include <random>

using namespace zuno::link_grammar;
using namespace Qt::StringLiterals;

TEST(LinkUrlEnd, StopsAndTrims) {
    struct Case {
        const char* name;
        QString text;
        // Trimming stops here, and brackets before it are not counted: "(a/b)" from 1 loses its
        // closing bracket and ends at 4.
        qsizetype lowerBound;
        qsizetype end;
    };
    const Case cases[] = {
        {"stops at a blank", u"a.b/c d"_s, 0, 5},
        {"stops at a quote", u"a.b/c\"d"_s, 0, 5},
        {"stops at the object replacement character", u"a.b/c\uFFFCd"_s, 0, 5},
        {"stops at a no-break space", u"a.b/c\u00A0d"_s, 0, 5},
        {"sentence punctuation goes", u"a.b/c.,;:!?'\u00BB\u201D\u2019\u2026"_s, 0, 5},
        {"a balanced bracket stays", u"a/(b)"_s, 0, 5},
        {"an unbalanced bracket goes", u"a/b))"_s, 0, 3},
        {"one of two goes", u"a/(b))."_s, 0, 5},
        {"square brackets", u"a/[b]]"_s, 0, 5},
        {"kinds are counted apart", u"a/(b)]"_s, 0, 5},
        {"brackets before the lower bound do not count", u"(a/b)"_s, 1, 4},
        {"never below the lower bound", u"...."_s, 2, 2},
        {"a surrogate pair stays whole", u"a/\U0001F600."_s, 0, 4},
    };
    for (const Case& c : cases) {
        // A new scanner for each row, so rows cannot influence one another.
        UrlEndScanner scanner(c.text);
        EXPECT_EQ(scanner.end(c.lowerBound, c.lowerBound), c.end) << c.name;
    }
}

// One scanner over many addresses of a text, in order, against a trim that
// recounts at every step.
TEST(LinkUrlEnd, MatchesPlainTrimmingOverManyAddresses) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> step(0, 3);
    for (int i = 0; i < 20000; ++i) {
        // Adds one to four characters that are mostly brackets, to make trimming at the end of the
        // text frequent.
        const QString text = linktest::randomLinkText(random, 16) + u"))].."_s.left(step(random) + 1);
        UrlEndScanner scanner(text);
        // Lower bounds only rise, by one to four at a time, which keeps the calls in text order.
        for (qsizetype lower = step(random); lower < text.size(); lower += step(random) + 1) {
            // Reading starts at the lower bound or one past it, the two ways in which
            // referenceDetect calls the trim, and not beyond the text.
            const qsizetype from = std::min(text.size(), lower + step(random) % 2);
            ASSERT_EQ(scanner.end(lower, from), linktest::referenceUrlEnd(text, lower, from))
                << text.toStdString() << " from " << lower;
        }
    }
}
