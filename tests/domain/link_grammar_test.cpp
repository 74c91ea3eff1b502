/*
 * Holds the hand-written scanners of link_grammar against regular expressions that state the same
 * rules. Each finder is called again from the end of its last match, which gives a list that can
 * be compared with a global regular expression search. Hand-picked texts aim at known edges and
 * random ones look for the rest. Checks of a whole text are compared with anchored patterns, while
 * the domain list and the character classes are pinned by value.
 */
#include "domain/link_grammar.h"
#include "domain/link_tlds.h"

#include "link_random_text.h"
#include "link_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace zuno::link_grammar;
using linktest::patterns;
using linktest::Patterns;
using namespace Qt::StringLiterals;

namespace {

// Per finder test; the whole-text test takes a quarter of it.
constexpr int kRandomTexts = 40000;

// Every match of a global search, with the start of `group` as the match's start.
std::vector<Match> regexMatches(const QRegularExpression& re, const QString& text, int group) {
    std::vector<Match> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The end is that of the whole match, which is also the end of the group: what follows the
        // group in these patterns is a look-ahead and takes up no text.
        out.push_back({m.capturedStart(group), m.capturedEnd(0)});
    }
    return out;
}

std::vector<Match> scannerMatches(const std::function<std::optional<Match>(QStringView, qsizetype)>& find,
                                  const QString& text) {
    std::vector<Match> out;
    // The finder gets the full text with a position, not the rest of the text, so it can still see
    // the character before that position. The loop ends only because a match ends beyond the place
    // where its search began.
    for (auto m = find(text, 0); m; m = find(text, m->end))
        out.push_back(*m);
    return out;
}

// The user name group starts one past the "@", where the scanner's match starts.
std::vector<Match> regexMentions(const QString& text) {
    std::vector<Match> mentions = regexMatches(patterns().mention, text, 2);
    for (Match& m : mentions)
        --m.start;
    return mentions;
}

bool wholeMatch(const QString& pattern, const QString& text) {
    // The anchored pattern ends at the very end of the text. A plain "$" would also match before a
    // final line break and let "abc\n" pass.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

} // namespace

TEST(LinkGrammar, TopLevelDomainsAreTheListedOnesInOrder) {
    const auto listed = listedTopLevelDomains();
    // Checked first, since the indexes below rely on the size.
    ASSERT_EQ(listed.size(), 138u);
    EXPECT_EQ(listed.front(), "com");
    EXPECT_EQ(listed[13], "ai");
    EXPECT_EQ(listed[66], "ru");
    EXPECT_EQ(listed.back(), "uk");
    // Case does not matter, and the Cyrillic name is the one in this loop that must be refused.
    for (QStringView name : {u"com", u"COM", u"Technology", u"uk", u"рф"})
        EXPECT_EQ(isListedTopLevelDomain(name), name != u"рф") << name.toString().toStdString();
    // Neither a part of a listed name nor a listed name with something added counts.
    for (QStringView name : {u"", u"c", u"comx", u"txt", u"co1", u"technologyx"})
        EXPECT_FALSE(isListedTopLevelDomain(name)) << name.toString().toStdString();
}

TEST(LinkGrammar, FindersMatchTheirExpressionsOnHandPickedTexts) {
    struct Case {
        const char* name;
        QString text;
    };
    // Rows carry no expected matches, as the expressions supply them. In the row of mentions back
    // to back, "@abc", "@def" and "@x1y" match; "@ghi" fails because an at sign follows it and
    // "@jkl" because a letter precedes it.
    const Case cases[] = {
        {"domain at the start", u"example.com, and more"_s},
        {"domain after a bracket at the start", u"(example.com)"_s},
        {"top-level domain in the middle", u"a.com.b.comx"_s},
        {"label with a hyphen", u"my-site.example.co.uk/x"_s},
        {"bad labels", u"-a.com a-.com a..com"_s},
        {"underscore after the domain", u"example.com_ x.ru"_s},
        {"e-mail with a trailing label", u"x@host.ab-cd a@b.c@d.ef"_s},
        {"e-mail after dots", u"..me@mail.ru"_s},
        {"e-mail with digits in the last label", u"a@b.com1x@c.com"_s},
        {"mentions back to back", u"@abc @def,@ghi@jkl @x1y"_s},
        {"long mention", u"@"_s + QString(32, u'a') + u" @"_s + QString(33, u'b')},
        {"schemes", u"https://a httP://b zuno://c httpss://d"_s},
        {"surrogates around", u"\U0001F600example.com\U0001F600 \U0001F600@alice"_s},
    };
    const Patterns& p = patterns();
    for (const Case& c : cases) {
        EXPECT_EQ(scannerMatches(findScheme, c.text), regexMatches(p.scheme, c.text, 0)) << c.name;
        EXPECT_EQ(scannerMatches(findEmail, c.text), regexMatches(p.email, c.text, 0)) << c.name;
        // Group 2 leaves out the character before the domain, which the expression has to consume
        // but the scanner does not report.
        EXPECT_EQ(scannerMatches(findDomain, c.text), regexMatches(p.domain, c.text, 2)) << c.name;
        EXPECT_EQ(scannerMatches(findMention, c.text), regexMentions(c.text)) << c.name;
    }
}

TEST(LinkGrammar, FindersMatchTheirExpressionsOnRandomTexts) {
    const Patterns& p = patterns();
    std::mt19937 random(20240611);
    for (int i = 0; i < kRandomTexts; ++i) {
        const QString text = linktest::randomLinkText(random);
        // Converted once, so that a failure prints the text in readable form.
        const std::string shown = text.toStdString();
        ASSERT_EQ(scannerMatches(findScheme, text), regexMatches(p.scheme, text, 0)) << shown;
        ASSERT_EQ(scannerMatches(findEmail, text), regexMatches(p.email, text, 0)) << shown;
        ASSERT_EQ(scannerMatches(findDomain, text), regexMatches(p.domain, text, 2)) << shown;
        ASSERT_EQ(scannerMatches(findMention, text), regexMentions(text)) << shown;
    }
}

TEST(LinkGrammar, WholeTextPatterns) {
    std::mt19937 random(7);
    // The texts sit on the edges: 32 and 33 letters for a user name, a colon without digits for a
    // host, and a final line break for the anchoring.
    std::vector<QString> texts = {u""_s, u"abc"_s, u"ab"_s, QString(32, u'a'), QString(33, u'a'), u"a_1"_s,
                                  u"1ab"_s, u"tok-_9"_s, u"a.b-c:80"_s, u"a.b:"_s, u":80"_s, u"a.b:8x"_s,
                                  u"abc\n"_s, u"me@mail.ru"_s, u"me@mail.ru\n"_s, u"a.b+c-d:x"_s, u"a:"_s};
    // Four pieces at most, since longer texts would seldom match as a whole.
    for (int i = 0; i < kRandomTexts / 4; ++i)
        texts.push_back(linktest::randomLinkText(random, 4));
    // The pattern text alone is enough, because this expression is built without options that
    // would be lost.
    const QString email = patterns().email.pattern();
    for (const QString& text : texts) {
        const std::string shown = text.toStdString();
        EXPECT_EQ(isUserName(text), wholeMatch(u"[A-Za-z][A-Za-z0-9_]{2,31}"_s, text)) << shown;
        EXPECT_EQ(isLinkToken(text), wholeMatch(u"[A-Za-z0-9_-]+"_s, text)) << shown;
        EXPECT_EQ(isHost(text), wholeMatch(uR"([A-Za-z0-9.\-]+(?::[0-9]+)?)"_s, text)) << shown;
        EXPECT_EQ(isEmailAddress(text), wholeMatch(email, text)) << shown;
        // Not anchored at the end, as only the part before the first colon counts. "a.b-c:80" is
        // therefore both a host with a port and a text with the scheme name "a.b-c". Without a
        // match the capture is empty, and schemeName has to be empty too.
        const auto scheme = QRegularExpression(uR"(^([A-Za-z][A-Za-z0-9+.\-]*):)"_s).match(text);
        EXPECT_EQ(schemeName(text).toString(), scheme.captured(1)) << shown;
    }
}

TEST(LinkGrammar, CharacterClasses) {
    for (char16_t c : {u' ', u'\t', u'\n', u'\0', u'\x7F', u'\uFFFC', u'<', u'>', u'"', u'{', u'}', u'|', u'\\',
                       u'^', u'`', u'\u00A0', u'\u2003', u'\u3000', u'\u2028', u'\uFEFF'})
        EXPECT_FALSE(isUrlChar(QChar(c))) << int(c);
    // The class is asked about single UTF-16 units, so half of a surrogate pair has to pass or an
    // address would break off at an emoji.
    for (char16_t c : {u'a', u'/', u'(', u')', u'[', u']', u'.', u'\'', u'%', u'я', u'\u200D', u'\u0301', u'\xD83D'})
        EXPECT_TRUE(isUrlChar(QChar(c))) << int(c);
    // Blanks inside the text stay; only the ends are cut.
    EXPECT_EQ(trimLinkSpace(u"\uFEFF\u00A0 a b \u3000\n"), u"a b");
    // U+007F still counts as a control character, U+0080 no longer does.
    EXPECT_TRUE(containsControl(u"a\u007Fb"));
    EXPECT_FALSE(containsControl(u"a\u0080b"));
    for (char16_t c : {u'a', u'Z', u'5', u'_', u'@', u'.', u'/', u'%', u'#'})
        EXPECT_TRUE(isAddressChar(QChar(c))) << int(c);
    for (char16_t c : {u'-', u'+', u'(', u' ', u'я', u':'})
        EXPECT_FALSE(isAddressChar(QChar(c))) << int(c);
}
