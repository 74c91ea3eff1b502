/*
 * Runs findTextLinks over tables of short texts, over random texts and over very long ones, and
 * then looks at the list cache behind detectTextLinks. The tables go through expectAll, which
 * compares kind, covered text and value link by link. The random texts are judged by
 * referenceDetect, so their expected links are computed and not written down. The cache tests
 * compare the data pointers of returned lists, because a shared list and a freshly built equal one
 * differ only there.
 */
#include "domain/link_detection.h"

#include "link_random_text.h"
#include "link_reference.h"

#include <gtest/gtest.h>

#include <random>

using namespace zuno;
using namespace Qt::StringLiterals;

namespace {

// A found link as the tests spell it: kind, the covered text, the value.
struct Found {
    TextLinkKind kind;
    QString covered;
    QString value;
};

struct Case {
    const char* name;
    QString text;
    std::vector<Found> links;
};

// Links must come in text order, as the comparison goes by index.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const QList<TextLink> links = findTextLinks(c.text);
        // A wrong count leaves this helper at once, so the indexing below stays in range; the
        // cases after it in the same table are then not run.
        ASSERT_EQ(size_t(links.size()), c.links.size()) << c.name;
        for (size_t i = 0; i < c.links.size(); ++i) {
            const TextLink& link = links[qsizetype(i)];
            EXPECT_EQ(int(link.kind()), int(c.links[i].kind)) << c.name << " link " << i;
            EXPECT_EQ(link.slice(c.text), c.links[i].covered) << c.name << " link " << i;
            EXPECT_EQ(link.value(), c.links[i].value) << c.name << " link " << i;
        }
    }
}

constexpr auto url = TextLinkKind::url;

} // namespace

TEST(LinkDetection, WebAddresses) {
    expectAll({
        {"unbalanced bracket and full stop go", u"see https://example.com/a_(b))."_s,
         {{url, u"https://example.com/a_(b)"_s, u"https://example.com/a_(b)"_s}}},
        {"a letter before the scheme", u"xhttps://example.com"_s, {}},
        {"an at sign before the scheme", u"x@https://example.com"_s, {}},
        {"in brackets", u"(https://example.com)"_s, {{url, u"https://example.com"_s, u"https://example.com"_s}}},
        {"a bare domain", u"example.com"_s, {{url, u"example.com"_s, u"https://example.com"_s}}},
        {"a letter after the domain", u"example.comx"_s, {}},
        {"a file name", u"file.txt"_s, {}},
        {"numbers", u"1.2.3"_s, {}},
        {"sub-domain and path", u"abc1.example.com/path?q=1"_s,
         {{url, u"abc1.example.com/path?q=1"_s, u"https://abc1.example.com/path?q=1"_s}}},
        {"a port and a path", u"example.com:8080/x"_s, {{url, u"example.com:8080/x"_s, u"https://example.com:8080/x"_s}}},
        {"nothing after the scheme", u"https:// x"_s, {}},
        {"only punctuation after the scheme", u"https://..."_s, {}},
        {"a question after a bare domain", u"did you see example.com?"_s,
         {{url, u"example.com"_s, u"https://example.com"_s}}},
        {"a question after an address", u"and https://example.com?"_s,
         {{url, u"https://example.com"_s, u"https://example.com"_s}}},
        {"a slash after a bare domain stays", u"(example.com/)"_s, {{url, u"example.com/"_s, u"https://example.com/"_s}}},
        {"an address that does not parse gives way", u"https://a.com,b.com"_s,
         {{url, u"b.com"_s, u"https://b.com"_s}}},
        {"two addresses", u"http://a.ru, https://b.org."_s,
         {{url, u"http://a.ru"_s, u"http://a.ru"_s}, {url, u"https://b.org"_s, u"https://b.org"_s}}},
        {"other schemes are not found", u"ftp://example.org"_s, {}},
    });
}

// An address with a scheme wins over the e-mail address inside it, and a bare domain with its path
// wins over a mention in that path. Mentions need three characters after the at sign, so "@ab" is
// none, and their value drops the sign and the capitals.
TEST(LinkDetection, MailAndMentions) {
    expectAll({
        {"an e-mail address", u"write to abc1@example.com"_s,
         {{TextLinkKind::email, u"abc1@example.com"_s, u"abc1@example.com"_s}}},
        {"an e-mail address inside an address", u"https://abc1@example.com"_s,
         {{url, u"https://abc1@example.com"_s, u"https://abc1@example.com"_s}}},
        {"leading full stops go", u"..me@mail.ru"_s, {{TextLinkKind::email, u"me@mail.ru"_s, u"me@mail.ru"_s}}},
        {"only full stops before the at sign", u".@b.cd"_s, {}},
        {"a mention", u"hi @Alice_99!"_s, {{TextLinkKind::mention, u"@Alice_99"_s, u"alice_99"_s}}},
        {"no mention inside a word, none too short", u"me@alice, @ab"_s, {}},
        {"a mention inside an address gives way", u"example.com/@alice and @bob_1"_s,
         {{url, u"example.com/@alice"_s, u"https://example.com/@alice"_s},
          {TextLinkKind::mention, u"@bob_1"_s, u"bob_1"_s}}},
        {"an e-mail address wins over its domain", u"abc1@example.com"_s,
         {{TextLinkKind::email, u"abc1@example.com"_s, u"abc1@example.com"_s}}},
    });
}

// Invitation tokens keep their capitals ("AbC_1") while profile names are lowered ("Bob_the"
// becomes "bob_the"). The service's own host is found only behind a scheme here, since its
// top-level domain is not listed, and a longer host that merely begins with it is a plain url.
TEST(LinkDetection, TheServicesOwnLinks) {
    expectAll({
        {"an invitation", u"join us: https://zuno.chat/join/AbC_1 now"_s,
         {{TextLinkKind::invite, u"https://zuno.chat/join/AbC_1"_s, u"AbC_1"_s}}},
        {"a bare domain on an unlisted top-level domain, the web host's own", u"zuno.chat/call/x-1"_s, {}},
        {"a call behind a listed one", u"zuno.chat.example.com/call/x-1"_s,
         {{url, u"zuno.chat.example.com/call/x-1"_s, u"https://zuno.chat.example.com/call/x-1"_s}}},
        {"a profile under the app scheme", u"zuno://u/Bob_the"_s, {{TextLinkKind::profile, u"zuno://u/Bob_the"_s, u"bob_the"_s}}},
        {"an emoji set before a full stop", u"https://web.zuno.chat/set/pack."_s,
         {{TextLinkKind::emojiSet, u"https://web.zuno.chat/set/pack"_s, u"pack"_s}}},
        {"an app link that means nothing", u"zuno://nothing here"_s, {}},
    });
}

// Offsets count UTF-16 code units: emoji outside the basic plane take two, a
// family joined by zero-width joiners eight, a combining accent one of its own.
TEST(LinkDetection, OffsetsAreUtf16CodeUnits) {
    struct Case {
        const char* name;
        QString text;
        qsizetype start;
        qsizetype end;
    };
    // Three emoji of two units each and two joiners of one make the eight units that the rows
    // below add to their offsets.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    // For the combining accents, "cafe" with its accent and a blank takes 6 units, "ok" with its
    // accent and a blank 4 more, so the address starts at 10 and its 16 characters end at 26. The
    // end is exclusive.
    const Case cases[] = {
        {"after an emoji", u"\U0001F600 example.com"_s, 3, 14},
        {"after a family", family + u" @alice"_s, 9, 15},
        {"after combining accents", u"cafe\u0301 ok\u0308 abc1@example.com"_s, 10, 26},
        {"after a flag", u"\U0001F1F7\U0001F1FA https://example.ru!"_s, 5, 23},
        {"an emoji in the path", u"https://example.com/\U0001F600 x"_s, 0, 22},
        {"a family in the path", u"https://example.com/"_s + family + u"."_s, 0, 28},
        {"an accent in the path", u"https://example.com/cafe\u0301"_s, 0, 25},
        {"an emoji right before a mention", u"\U0001F600@alice"_s, 2, 8},
    };
    for (const Case& c : cases) {
        const QList<TextLink> links = findTextLinks(c.text);
        // Must stop on an empty list, because the next lines read the first link.
        ASSERT_EQ(links.size(), 1) << c.name;
        EXPECT_EQ(links[0].start(), c.start) << c.name;
        EXPECT_EQ(links[0].end(), c.end) << c.name;
    }
}

// The fixed seed repeats the same texts from run to run, so a failure can be reproduced. Texts
// stay at 14 pieces or fewer because the reference recounts brackets and compares candidates
// pairwise.
TEST(LinkDetection, MatchesThePlainRulesOnRandomTexts) {
    std::mt19937 random(424242);
    for (int i = 0; i < 30000; ++i) {
        const QString text = linktest::randomLinkText(random, 14);
        ASSERT_EQ(findTextLinks(text), linktest::referenceDetect(text)) << text.toStdString();
    }
}

TEST(LinkDetection, LongRunsOfNearLinksStayLinear) {
    // Each of these would cost the square of its length if every address were
    // scanned, trimmed or parsed to the end of the run again; such a run would not
    // finish within the test's time-out.
    const QString tails[] = {u"http://a,"_s, u"zuno://x,"_s, u"a.com/,"_s, u"a.com:1,"_s, u"a@b.c@"_s, u"@ab@"_s, u"a."_s};
    // The pieces are near-links of different sorts: schemes with a short rest, domains with a path
    // or port, chained at signs and bare labels.
    for (const QString& piece : tails) {
        // The closing brackets and full stops at the end are all trimmable, so a trim that starts
        // anew for each of the 20000 pieces would walk back over 40000 characters every time.
        const QString text = piece.repeated(20000) + QString(20000, u')') + QString(20000, u'.');
        const QList<TextLink> links = findTextLinks(text);
        // Only order and absence of overlap are checked, as the reference would be too slow here.
        // Starting at 1 lets lists of no or one link pass.
        for (qsizetype i = 1; i < links.size(); ++i)
            ASSERT_LE(links[i - 1].end(), links[i].start()) << piece.toStdString();
    }
}

TEST(LinkDetection, CachedTextsShareOneList) {
    const QString text = u"cache me: https://example.com/cached"_s;
    // Holding this list keeps its data alive, so an equal pointer below means the same list and
    // not a reused address.
    const QList<TextLink> first = detectTextLinks(text);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(detectTextLinks(text).constData(), first.constData());
    // Compared by value, since findTextLinks owes no shared data.
    EXPECT_EQ(findTextLinks(text), first);
}

TEST(LinkDetection, TheCacheForgetsTheOldestOf2001Texts) {
    const auto text = [](int i) { return u"evict https://example.com/"_s + QString::number(i); };
    // Keeps the evicted lists alive too. Without it a rebuilt list could land at the freed address
    // and the inequality checks below could fail by chance.
    std::vector<QList<TextLink>> held;
    // Filling the cache with 2000 new texts also pushes out whatever earlier tests left in it, so
    // the test does not depend on their order.
    for (int i = 0; i < 2000; ++i)
        held.push_back(detectTextLinks(text(i)));
    // A hit does not make a text younger.
    EXPECT_EQ(detectTextLinks(text(0)).constData(), held[0].constData());
    // The text over the limit pushes out text 0, although text 0 was asked for just before.
    detectTextLinks(text(2000));
    EXPECT_NE(detectTextLinks(text(0)).constData(), held[0].constData()); // asked anew, it pushes out text 1
    // This miss stores text 1 again and pushes out text 2, which is why the next line asks for
    // text 3, the oldest one still held.
    EXPECT_NE(detectTextLinks(text(1)).constData(), held[1].constData());
    EXPECT_EQ(detectTextLinks(text(3)).constData(), held[3].constData());
    // The rebuilt list has other data but equal links.
    EXPECT_EQ(detectTextLinks(text(0)), held[0]);
}
