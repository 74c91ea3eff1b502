/*
 * Checks how a login token is taken out of a link, what counts as a token on its own, and that the
 * link made by qrLoginUrl leads back to its token. One 16-character token serves throughout, so
 * the rows differ mainly in what surrounds it.
 */
#include "domain/login_links.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Has the shortest accepted length and mixes both cases, digits, "_" and "-", so a lost capital or
// a refused sign would show.
const QString k16 = QStringLiteral("AbCdEfGh_-012345");

struct LinkCase {
    const char* name;
    QString link;
    // Empty means that the link is no login link.
    std::optional<QString> token;
};

} // namespace

TEST(LoginLinks, TokenFromLink) {
    // 128 is the longest accepted length and 129 the first refused; at the other end the limit
    // lies between 15 and 16.
    const QString k128(128, u'a');
    const QString k129(129, u'a');
    // Under the app scheme "login" is the host and the token the only segment; on the web hosts
    // "login" is the first of exactly two segments. Capitals are ignored in the host and in
    // "login" but kept in the token. Blanks around the link and one trailing slash are dropped,
    // whereas an encoded line break belongs to the segment and spoils the token.
    const LinkCase cases[] = {
        {"app scheme", QStringLiteral("zuno://login/") + k16, k16},
        {"app scheme, 15 characters", QStringLiteral("zuno://login/") + k16.left(15), std::nullopt},
        {"app scheme, 128 characters", QStringLiteral("zuno://login/") + k128, k128},
        {"app scheme, 129 characters", QStringLiteral("zuno://login/") + k129, std::nullopt},
        {"app scheme, two segments", QStringLiteral("zuno://login/") + k16 + QStringLiteral("/more"), std::nullopt},
        {"app scheme, other host", QStringLiteral("zuno://u/") + k16, std::nullopt},
        {"app scheme, no segment", QStringLiteral("zuno://login/"), std::nullopt},
        {"app scheme, trailing slash", QStringLiteral("zuno://login/") + k16 + QStringLiteral("/"), k16},
        {"https on the web host", QStringLiteral("https://zuno.chat/login/") + k16, k16},
        {"http on the second web host", QStringLiteral("http://web.zuno.chat/login/") + k16, k16},
        {"login in capitals", QStringLiteral("https://zuno.chat/LOGIN/") + k16, k16},
        {"host in capitals", QStringLiteral("https://ZUNO.chat/login/") + k16, k16},
        {"another host", QStringLiteral("https://evil.example/login/") + k16, std::nullopt},
        {"a look-alike host", QStringLiteral("https://zuno.chat.evil.example/login/") + k16, std::nullopt},
        {"web host, one segment", QStringLiteral("https://zuno.chat/") + k16, std::nullopt},
        {"web host, three segments", QStringLiteral("https://zuno.chat/login/") + k16 + QStringLiteral("/x"), std::nullopt},
        {"web host, other path", QStringLiteral("https://zuno.chat/u/") + k16, std::nullopt},
        {"blanks around", QStringLiteral("  https://zuno.chat/login/") + k16 + QStringLiteral("/ \n"), k16},
        {"a bad character", QStringLiteral("https://zuno.chat/login/") + k16 + QStringLiteral("%21"), std::nullopt},
        {"an encoded line break after the token", QStringLiteral("zuno://login/") + k16 + QStringLiteral("%0A"), std::nullopt},
        {"an encoded line break on the web host", QStringLiteral("https://zuno.chat/login/") + k16 + QStringLiteral("%0A"),
         std::nullopt},
        {"other scheme", QStringLiteral("ftp://zuno.chat/login/") + k16, std::nullopt},
        {"no link at all", QStringLiteral("hello"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(loginTokenFromLink(c.link), c.token) << c.name;
}

TEST(LoginLinks, TokenIsTheWholeText) {
    EXPECT_TRUE(isLoginToken(k16));
    // Nothing is trimmed here, unlike in a link. The final line break matters most, as a pattern
    // ending in "$" would let it through.
    for (const QString& text : {k16 + u'\n', k16 + QStringLiteral("\r\n"), u'\n' + k16, k16 + u' '})
        EXPECT_FALSE(isLoginToken(text)) << text.toStdString();
}

TEST(LoginLinks, TheShownLinkIsOneTheScannerAccepts) {
    EXPECT_EQ(qrLoginUrl(k16), QStringLiteral("https://zuno.chat/login/") + k16);
    // Ties both directions together: a change to the built link that the parser does not follow
    // fails here.
    EXPECT_EQ(loginTokenFromLink(qrLoginUrl(k16)), k16);
}
