/*
 * Checks how the address behind a text link is sorted into a kind and a value, or refused. Tables
 * of cases go through expectAll, which calls classifyLink and compares both parts. The first table
 * covers the service's own links, the second web and mail addresses, the third pattern characters.
 * The last test compares parsesAsUri with QUrl on chosen and random texts.
 */
#include "domain/link_classify.h"

#include "link_random_text.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <random>

using namespace zuno;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    QString address;
    // nullopt means the address must be refused, which is different from being kept as an ordinary
    // web link.
    std::optional<ClassifiedLink> expected;
};

// The value is the full address to open. It stays as written, except that blanks around it go and
// a bare host gains the https scheme.
ClassifiedLink url(const QString& value) { return {TextLinkKind::url, value}; }
ClassifiedLink of(TextLinkKind kind, const QString& value) { return {kind, value}; }

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto got = classifyLink(c.address);
        // Non-fatal checks let the remaining cases run after a failure, and the name tells which
        // one it was.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        // The fields can be read only if both sides hold a link; a mismatch has been reported
        // above.
        if (got && c.expected) {
            // Compared as int so that a failure prints readable numbers.
            EXPECT_EQ(int(got->kind), int(c.expected->kind)) << c.name;
            EXPECT_EQ(got->value, c.expected->value) << c.name;
        }
    }
}

} // namespace

TEST(LinkClassify, TheServicesOwnLinks) {
    // A link on the web host needs exactly a kind and a token in its path; if it has more parts or
    // a bad token, it falls back to an ordinary web link. The app scheme has no such fallback, so
    // the same faults give nothing. Host, scheme and kind ignore case; profile names are lowered,
    // while Pack_1 keeps its capitals. Tokens are checked after decoding: to%6B becomes tok, but
    // a%2Fb holds a slash and is refused.
    expectAll({
        {"call on the web host", u"https://zuno.chat/call/abc-DEF_1"_s, of(TextLinkKind::conference, u"abc-DEF_1"_s)},
        {"call over http", u"http://zuno.chat/call/abc-DEF_1"_s, of(TextLinkKind::conference, u"abc-DEF_1"_s)},
        {"call on the second host, one part too many", u"https://web.zuno.chat/call/abc/x"_s,
         url(u"https://web.zuno.chat/call/abc/x"_s)},
        {"profile, kind and name in capitals", u"https://zuno.chat/U/Bob"_s, of(TextLinkKind::profile, u"bob"_s)},
        {"profile name too short", u"https://zuno.chat/u/ab"_s, url(u"https://zuno.chat/u/ab"_s)},
        {"emoji set keeps its case", u"https://ZUNO.CHAT/set/Pack_1"_s, of(TextLinkKind::emojiSet, u"Pack_1"_s)},
        {"query and fragment are ignored", u"https://zuno.chat/join/tok?x=1#y"_s, of(TextLinkKind::invite, u"tok"_s)},
        {"a trailing slash is no part", u"https://zuno.chat/join/tok/"_s, of(TextLinkKind::invite, u"tok"_s)},
        {"user and port do not matter", u"https://me@zuno.chat:8443/call/c1"_s, of(TextLinkKind::conference, u"c1"_s)},
        {"the web host alone", u"https://zuno.chat"_s, url(u"https://zuno.chat"_s)},
        {"a look-alike host", u"https://zuno.chat.example.com/call/abc"_s, url(u"https://zuno.chat.example.com/call/abc"_s)},
        {"app scheme", u"zuno://join/tok"_s, of(TextLinkKind::invite, u"tok"_s)},
        {"app scheme in capitals", u"ZUNO://JOIN/tok"_s, of(TextLinkKind::invite, u"tok"_s)},
        {"app scheme without authority", u"zuno:join/tok"_s, of(TextLinkKind::invite, u"tok"_s)},
        {"app scheme, profile too short", u"zuno://u/x"_s, std::nullopt},
        {"app scheme, emoji set", u"zuno://set/pack"_s, of(TextLinkKind::emojiSet, u"pack"_s)},
        {"app scheme, encoded token", u"zuno://call/to%6B"_s, of(TextLinkKind::conference, u"tok"_s)},
        {"app scheme, encoded slash", u"zuno://call/a%2Fb"_s, std::nullopt},
        {"app scheme, three parts", u"zuno://join/tok/more"_s, std::nullopt},
        {"app scheme, no token", u"zuno://join/"_s, std::nullopt},
        {"app scheme, unknown kind", u"zuno://login/tok"_s, std::nullopt},
        {"bare web host", u"zuno.chat/call/abc"_s, of(TextLinkKind::conference, u"abc"_s)},
        {"bare web host, other path", u"zuno.chat/about"_s, url(u"https://zuno.chat/about"_s)},
    });
}

TEST(LinkClassify, WebAndMailAddresses) {
    // With an explicit web scheme the host needs a dot, localhost excepted, yet a bare single name
    // is accepted and gets https. A bare domain may carry a port, but localhost with a port and no
    // scheme is refused because its name reads as the scheme. Blanks at the ends are trimmed, the
    // no-break space included; a tab or delete character inside refuses the address.
    expectAll({
        {"mailto", u"mailto:abc1@example.com"_s, of(TextLinkKind::email, u"abc1@example.com"_s)},
        {"mailto with blanks after the colon", u"MAILTO: abc1@example.com"_s, of(TextLinkKind::email, u"abc1@example.com"_s)},
        {"mailto with a subject", u"mailto:abc1@example.com?subject=x"_s, std::nullopt},
        {"mailto without a domain", u"mailto:abc1"_s, std::nullopt},
        {"other scheme", u"ftp://example.com"_s, std::nullopt},
        {"javascript", u"javascript:alert(1)"_s, std::nullopt},
        {"a host without a dot", u"http://intranet"_s, std::nullopt},
        {"localhost with a port", u"http://localhost:3000"_s, url(u"http://localhost:3000"_s)},
        {"an address kept as written", u"HTTPS://Example.COM/A?b=C#d"_s, url(u"HTTPS://Example.COM/A?b=C#d"_s)},
        {"a path in Cyrillic", u"https://ru.wikipedia.org/wiki/Москва"_s, url(u"https://ru.wikipedia.org/wiki/Москва"_s)},
        {"a Cyrillic host", u"https://пример.рф/"_s, url(u"https://пример.рф/"_s)},
        {"an address literal without a dot", u"http://[::1]:3000"_s, std::nullopt},
        {"an address with dots", u"http://127.0.0.1:8080/x"_s, url(u"http://127.0.0.1:8080/x"_s)},
        {"no host", u"http:///a.b"_s, std::nullopt},
        {"a comma in the host", u"https://a,b.com"_s, std::nullopt},
        {"a port out of range", u"https://example.com:99999"_s, std::nullopt},
        {"bare domain with a port", u"example.com:8443"_s, url(u"https://example.com:8443"_s)},
        {"bare domain with a path", u"example.com/a?b#c"_s, url(u"https://example.com/a?b#c"_s)},
        {"bare host name", u"intranet"_s, url(u"https://intranet"_s)},
        {"bare name and port reads as a scheme", u"localhost:3000"_s, std::nullopt},
        {"bare host with an underscore", u"a_b.com"_s, std::nullopt},
        {"bare host with a bad port", u"example.com:x"_s, std::nullopt},
        {"bare host starting with a digit and a port", u"1a.com:80"_s, std::nullopt},
        {"blanks around", u" \u00A0https://example.com/x \n"_s, url(u"https://example.com/x"_s)},
        {"a control character inside", u"https://example.com/a\tb"_s, std::nullopt},
        {"delete inside", u"https://example.com/a\u007Fb"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"blank", u" \n "_s, std::nullopt},
    });
}

// The address is data, never a pattern: what would mean something to a regular
// expression or a LIKE means nothing here.
TEST(LinkClassify, PatternCharactersAreOnlyCharacters) {
    // The two fallbacks differ here as well: on the web host a token of pattern characters leaves
    // an ordinary link with its text unchanged, while in the app scheme it gives nothing. The mail
    // address and the host made of wildcards are refused as well.
    expectAll({
        {"regex in a call token", u"https://zuno.chat/call/.*"_s, url(u"https://zuno.chat/call/.*"_s)},
        {"regex in an app link", u"zuno://join/(a+)+$"_s, std::nullopt},
        {"like wildcards in a profile", u"https://zuno.chat/u/%25_%25"_s, url(u"https://zuno.chat/u/%25_%25"_s)},
        {"like wildcards in an app link", u"zuno://u/abc%"_s, std::nullopt},
        {"regex in mailto", u"mailto:.*@.*"_s, std::nullopt},
        {"backslashes", u"zuno://join/\\d+"_s, std::nullopt},
        {"a host made of wildcards", u"https://*.*/"_s, std::nullopt},
    });
}

TEST(LinkClassify, ParsingTheHeadIsParsingTheWhole) {
    // Chosen texts in which a colon, slash, question mark, @ or percent sign moves or breaks the
    // borders between scheme, host, port and path.
    std::vector<QString> addresses = {
        u"http://a,http://a"_s, u"1a.com:80/x"_s, u"a/b:c"_s, u"ab?c:d"_s, u"//a.com/x"_s, u"x:/a:b"_s,
        u"https://a.com/%zz"_s, u"https://a.com/a b"_s, u"https://a.com:x/"_s, u"http://a%zz.com/"_s,
        u"https://a.com:8080:9/"_s, u"mailto:a@b.com"_s, u"zuno:join/tok"_s, u"https://@/"_s, u":"_s, u"a:"_s,
    };
    // A fixed seed starts the generator in the same state on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i)
        addresses.push_back(linktest::randomLinkText(random, 8));
    // The QUrl verdict on the whole address is the reference. The check is fatal, so the run stops
    // at the first difference and prints that address.
    for (const QString& address : addresses)
        ASSERT_EQ(parsesAsUri(address), QUrl(address).isValid()) << address.toStdString();
}
