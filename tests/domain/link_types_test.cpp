/*
 * Pins what a TextLink reports about itself and the addresses the URL builders make. Links are
 * built by hand with fixed ranges, so no detection is involved.
 */
#include "domain/link_types.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zuno;
using namespace Qt::StringLiterals;

TEST(LinkTypes, AddressOfEachKind) {
    struct Case {
        TextLinkKind kind;
        QString value;
        QString address;
    };
    // Mentions and profiles share one address form, and a forward source has no address.
    const Case cases[] = {
        {TextLinkKind::url, u"https://example.com/a"_s, u"https://example.com/a"_s},
        {TextLinkKind::email, u"me@mail.ru"_s, u"mailto:me@mail.ru"_s},
        {TextLinkKind::mention, u"alice"_s, u"https://zuno.chat/u/alice"_s},
        {TextLinkKind::profile, u"bob"_s, u"https://zuno.chat/u/bob"_s},
        {TextLinkKind::conference, u"c-1"_s, u"https://zuno.chat/call/c-1"_s},
        {TextLinkKind::invite, u"Tok"_s, u"https://zuno.chat/join/Tok"_s},
        {TextLinkKind::emojiSet, u"pack"_s, u"https://zuno.chat/set/pack"_s},
        {TextLinkKind::forwardSource, u"News"_s, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLink(c.kind, 0, 1, c.value).address(), c.address) << textLinkKindName(c.kind).toStdString();
}

TEST(LinkTypes, TextFormSliceAndEquality) {
    const QString text = u"see https://example.com/abc!"_s;
    // The end is exclusive: 23 characters from 4 on give 27, where the "!" stands.
    const TextLink link(TextLinkKind::url, 4, 27, u"https://example.com/abc"_s);
    EXPECT_EQ(link.toString(), u"url[4,27) https://example.com/abc"_s);
    EXPECT_EQ(link.slice(text), u"https://example.com/abc"_s);
    // A value that looks like a placeholder must come through unchanged, which chained arg calls
    // would not ensure.
    EXPECT_EQ(TextLink(TextLinkKind::emojiSet, 0, 3, u"%1"_s).toString(), u"emojiSet[0,3) %1"_s);

    const TextLink source(TextLinkKind::forwardSource, 0, 6, u"News"_s, u"news_bot"_s);
    const QSet<TextLink> links = {link, TextLink(link), source};
    // Two of the three are equal, so equal links must also hash alike.
    EXPECT_EQ(links.size(), 2);
    // The fifth argument takes part in equality.
    EXPECT_NE(source, TextLink(TextLinkKind::forwardSource, 0, 6, u"News"_s));
    EXPECT_NE(link, TextLink(TextLinkKind::url, 4, 26, link.value()));
}

TEST(LinkTypes, Builders) {
    EXPECT_EQ(conferenceUrl(u"abc-DEF_1"_s), u"https://zuno.chat/call/abc-DEF_1"_s);
    // The slash and the question mark are encoded, so the whole id stays one path segment.
    EXPECT_EQ(conferenceUrl(u"a b/c?d"_s), u"https://zuno.chat/call/a%20b%2Fc%3Fd"_s);
    EXPECT_EQ(profileUrl(u"Bob"_s), u"https://zuno.chat/u/Bob"_s);
}
