/*
 * Checks how links are found in a message: the forward header at its start, mentions, explicit
 * entities and addresses detected in the text, which messageLinks() merges into one list. Most of
 * these tests hold a ScopedDetection, which swaps the shared LinkDetection callbacks for a small
 * table and puts them back at scope end; one messageLinks() test does without it. Link lists are
 * mostly compared as strings from show(), with half-open ranges counted in UTF-16 units.
 */
#include "domain/emoji_links.h"
#include "domain/formatting.h"
#include "domain/join_links.h"
#include "domain/message_links.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Detection stands in as a few known addresses, found wherever they occur;
// classification knows the same addresses.
struct Known {
    QString address;
    TextLinkKind kind;
    QString value;
};

// The value is the bare token for call, invite and set addresses, and the whole address for url
// and email. Two invites are needed to check that the first one in a text wins.
const Known kKnown[] = {
    {u"https://zuno.chat/call/abc-DEF_1"_qs, TextLinkKind::conference, u"abc-DEF_1"_qs},
    {u"https://zuno.chat/join/tok_1"_qs, TextLinkKind::invite, u"tok_1"_qs},
    {u"zuno://join/second"_qs, TextLinkKind::invite, u"second"_qs},
    {u"https://zuno.chat/set/Cats-2"_qs, TextLinkKind::emojiSet, u"Cats-2"_qs},
    {u"https://a.io/x"_qs, TextLinkKind::url, u"https://a.io/x"_qs},
    {u"me@mail.io"_qs, TextLinkKind::email, u"me@mail.io"_qs},
};

// Replaces the callbacks of the shared LinkDetection with lookups in kKnown while it is in scope.
// It has to be declared before the first call that detects or classifies.
class ScopedDetection {
public:
    ScopedDetection() : _saved(LinkDetection::I()) {
        LinkDetection::I().detect = [](const QString& text) {
            QList<TextLink> links;
            for (const Known& known : kKnown) {
                // Searching on from at + 1 also finds repeats of the same address; indexOf()
                // returns -1 when there are no more.
                for (qsizetype at = text.indexOf(known.address); at >= 0; at = text.indexOf(known.address, at + 1))
                    links.append(TextLink(known.kind, at, at + known.address.size(), known.value));
            }
            // Links were collected address by address in table order, so they need sorting to come
            // out in text order.
            std::sort(links.begin(), links.end(), [](const TextLink& a, const TextLink& b) { return a.start() < b.start(); });
            return links;
        };
        // The whole address must match, while detect searches inside a text. An unknown address
        // gives nullopt, and the javascript:x row relies on that to get no link.
        LinkDetection::I().classify = [](const QString& address) -> std::optional<ClassifiedLink> {
            for (const Known& known : kKnown) {
                if (known.address == address)
                    return ClassifiedLink{known.kind, known.value};
            }
            return std::nullopt;
        };
    }
    ~ScopedDetection() { LinkDetection::I() = _saved; }

private:
    LinkDetection _saved;
};

const char* kindName(TextLinkKind kind) {
    switch (kind) {
    case TextLinkKind::url: return "url";
    case TextLinkKind::email: return "email";
    case TextLinkKind::mention: return "mention";
    case TextLinkKind::conference: return "conference";
    case TextLinkKind::invite: return "invite";
    case TextLinkKind::profile: return "profile";
    case TextLinkKind::emojiSet: return "emojiSet";
    case TextLinkKind::forwardSource: return "forwardSource";
    }
    return "?";
}

// "mention[3,7) bob": one entry per link, as a failure should show them.
std::string show(const QList<TextLink>& links) {
    std::string out;
    for (const TextLink& l : links) {
        out += std::string(kindName(l.kind())) + "[" + std::to_string(l.start()) + "," + std::to_string(l.end()) + ") " +
               l.value().toStdString();
        if (!l.label().isEmpty())
            out += " /" + l.label().toStdString();
        out += "; ";
    }
    return out;
}

// The casts keep 0xFFFFFFFF as it is, so a row can place an entity at the far end of the 32-bit
// range.
v1::Entity E(const char* type, qsizetype offset, qsizetype length, const QString& value = {}) {
    return formatting::_entity(QString::fromUtf8(type), quint32(offset), quint32(length), value);
}

std::vector<MentionMatch> all(const MentionMatches& matches) {
    std::vector<MentionMatch> out;
    for (const MentionMatch& m : matches)
        out.push_back(m);
    return out;
}

} // namespace

TEST(ForwardAttribution, Headers) {
    struct Row {
        const char* name;
        QString text;
        std::optional<ForwardAttribution> header;
    };
    const QString en = u"Forwarded from “News” (@News_Bot):\nbody"_qs;
    // start is the opening quote, end lies past the closing quote or the bracketed user name, and
    // headerEnd also skips a colon and a line break. In the first row 15 units precede the quote,
    // the bracket closes at 33, and the colon and line break bring headerEnd to 35.
    const Row rows[] = {
        {"English with a user name and a body", en, ForwardAttribution{u"News"_qs, u"news_bot"_qs, 15, 33, 35}},
        {"Russian without a user name at the end", u"Переслано от «Канал»"_qs,
         ForwardAttribution{u"Канал"_qs, {}, 13, 20, 20}},
        {"Russian, a colon and no line break", u"Переслано от «A» (@abc):"_qs, ForwardAttribution{u"A"_qs, u"abc"_qs, 13, 23, 24}},
        {"a line break without a colon", u"Forwarded from “News”\nbody"_qs, ForwardAttribution{u"News"_qs, {}, 15, 21, 22}},
        {"a quote inside the title", u"Forwarded from “a”b”\nc"_qs, ForwardAttribution{u"a”b"_qs, {}, 15, 20, 21}},
        {"an emoji in the title counts two units", u"Forwarded from “😀 News”:\nx"_qs,
         ForwardAttribution{u"😀 News"_qs, {}, 15, 24, 26}},
        {"not at the very beginning", u" Forwarded from “News”"_qs, std::nullopt},
        {"text on the header's line", u"Forwarded from “News” said"_qs, std::nullopt},
        {"no closing quote", u"Forwarded from “News"_qs, std::nullopt},
        {"a user name too short", u"Forwarded from “N” (@ab):\nx"_qs, std::nullopt},
        {"the other language's quotes", u"Forwarded from «News»"_qs, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<ForwardAttribution> header = forwardAttribution(row.text);
        // ASSERT rather than EXPECT: with only one side present, the code below would read an
        // empty optional.
        ASSERT_EQ(header.has_value(), row.header.has_value());
        if (!header)
            continue;
        EXPECT_EQ(header->title, row.header->title);
        EXPECT_EQ(header->username, row.header->username);
        EXPECT_EQ(header->start, row.header->start);
        EXPECT_EQ(header->end, row.header->end);
        EXPECT_EQ(header->headerEnd, row.header->headerEnd);
    }
}

TEST(MentionMatches, Mentions) {
    struct Row {
        const char* name;
        QString text;
        std::vector<MentionMatch> mentions;
    };
    // One letter and 31 more make 32, the longest name accepted; with the @ its match spans 33
    // units.
    const QString name32 = u"a"_qs + QString(31, u'b');
    // Ranges include the @ and count UTF-16 units, while names come back in lower case. The family
    // emoji is three surrogate pairs and two joiners, 8 units, so its mention starts at 8. An
    // ASCII letter, underscore or @ right before the @ rules a mention out; an emoji or a
    // combining mark does not.
    const Row rows[] = {
        {"a mention and an e-mail-like text", u"@Alice and me@bob"_qs, {{0, 6, u"alice"_qs}}},
        {"after a blank, before punctuation", u"hi @Alice_99!"_qs, {{3, 12, u"alice_99"_qs}}},
        {"two", u"@bob,@carol"_qs, {{0, 4, u"bob"_qs}, {5, 11, u"carol"_qs}}},
        {"in brackets", u"(@bob)"_qs, {{1, 5, u"bob"_qs}}},
        {"too short", u"@ab"_qs, {}},
        {"32 characters", u"@"_qs + name32, {{0, 33, name32.toLower()}}},
        {"33 characters", u"@"_qs + name32 + u"c"_qs, {}},
        {"a digit first", u"@1abc"_qs, {}},
        {"an @ right after", u"@abc@def"_qs, {}},
        {"two @", u"@@abc"_qs, {}},
        {"after an underscore", u"_@bob"_qs, {}},
        {"an underscore at the end", u"@bob_ x"_qs, {{0, 5, u"bob_"_qs}}},
        {"a non-ASCII letter ends the name", u"@bobé"_qs, {{0, 4, u"bob"_qs}}},
        {"after an emoji of two units", u"😀@Bob"_qs, {{2, 6, u"bob"_qs}}},
        {"after a ZWJ sequence", u"👨‍👩‍👧@Bob"_qs, {{8, 12, u"bob"_qs}}},
        {"after a combining mark", u"e\u0301@bob"_qs, {{2, 6, u"bob"_qs}}},
        {"a Cyrillic name is none", u"@Иван"_qs, {}},
        {"nothing", u""_qs, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(all(mentionMatches(row.text)), row.mentions);
    }
}

TEST(MentionMatches, AgreeWithTheMentionGrammar) {
    // The grammar as a pattern, only here: the texts are fixed, not the user's.
    static const QRegularExpression grammar(u"(^|[^A-Za-z0-9_@])@([A-Za-z][A-Za-z0-9_]{2,31})(?![A-Za-z0-9_@])"_qs);
    const QString texts[] = {
        u"@a @ab @abc @abcd"_qs, u"x@abc y @abc@ @abc_@x"_qs, u"@abc\n@def\t@ghi"_qs, u"@@@abc @ @_abc"_qs,
        u"«@abc» “@Def” @Ghi…"_qs, u"😀@abc😀@def"_qs, u"@"_qs + QString(40, u'z') + u" @zz9"_qs, u"a@bcd @bcd.e"_qs,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        std::vector<MentionMatch> expected;
        // The lookahead does not consume the character after a name, so between @abc and @def the
        // line break is still free to be the character before the second @.
        for (auto it = grammar.globalMatch(text); it.hasNext();) {
            // Group 1 is the character before the @, or nothing at the text's start, so its length
            // is added to reach the @. An emoji there takes 2 units, which puts the first mention
            // of that text at 2.
            const QRegularExpressionMatch m = it.next();
            expected.push_back({m.capturedStart(0) + m.capturedLength(1), m.capturedEnd(0), m.captured(2).toLower()});
        }
        EXPECT_EQ(all(mentionMatches(text)), expected);
    }
}

TEST(MessageLinks, ForwardHeader) {
    ScopedDetection detection;
    const QString text = u"Forwarded from “News” (@news_bot):\nsee @Bob"_qs;
    const qsizetype bob = text.indexOf(u"@Bob");
    // The first two entities carry well-formed names but lie within the header, which ends at 35,
    // so it is their position that rules them out. @Bob at 39 lies past it and stays; having no
    // value, it takes its name from the text.
    const std::vector<v1::Entity> entities = {E("mention", 0, 4, u"@Forw"_qs), E("mention", 20, 3, u"@news"_qs),
                                              E("mention", bob, 4)};
    EXPECT_EQ(show(messageLinks(text, entities)), "forwardSource[15,33) News /news_bot; mention[39,43) bob; ");
}

TEST(MessageLinks, MentionEntities) {
    ScopedDetection detection;
    struct Row {
        const char* name;
        QString text;
        v1::Entity entity;
        const char* links;
    };
    // The value wins only if it is an @ followed by a valid name; otherwise the characters in the
    // range are read. For the offset near 2^32, adding 4 in 32 bits would wrap to 3 and seem to
    // fit this text of 4 units, so the range check must not wrap.
    const Row rows[] = {
        {"the value names the user", u"@Bob"_qs, E("mention", 0, 4, u"@Bob"_qs), "mention[0,4) bob; "},
        {"an empty value: the text names the user", u"@Bob"_qs, E("mention", 0, 4), "mention[0,4) bob; "},
        {"a value without @: the text", u"@Carol"_qs, E("mention", 0, 6, u"Bob"_qs), "mention[0,6) carol; "},
        {"a bad value: the text", u"@Carol"_qs, E("mention", 0, 6, u"@b"_qs), "mention[0,6) carol; "},
        {"too short either way", u"@b"_qs, E("mention", 0, 2), ""},
        {"past the text's end", u"@Bob"_qs, E("mention", 0, 5), ""},
        {"no length", u"@Bob"_qs, E("mention", 0, 0, u"@Bob"_qs), ""},
        {"an offset near 2^32", u"@Bob"_qs, E("mention", 0xFFFFFFFF, 4, u"@Bob"_qs), ""},
        {"after a ZWJ sequence", u"👨‍👩‍👧 @Bob"_qs, E("mention", 9, 4), "mention[9,13) bob; "},
        {"another type", u"@Bob"_qs, E("bold", 0, 4, u"@Bob"_qs), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(show(messageLinks(row.text, {row.entity})), row.links);
    }
}

TEST(MessageLinks, TextLinksAndCode) {
    ScopedDetection detection;
    struct Row {
        const char* name;
        QString text;
        std::vector<v1::Entity> entities;
        const char* links;
    };
    const QString url = u"https://a.io/x"_qs; // 14 units
    // Code drops a detected link that starts inside it: the link is [3,17), so code from 3 removes
    // it and code from 10 does not. An explicit link displaces a detected one it overlaps, here
    // [0,5) against [3,17). Explicit links may overlap each other; at the same start the longer
    // comes first, although its entity was given second.
    const Row rows[] = {
        {"a conference link, whatever the text says", u"join the call"_qs,
         {E("text_link", 9, 4, u"https://zuno.chat/call/abc-DEF_1"_qs)}, "conference[9,13) abc-DEF_1; "},
        {"an address that is no link", u"join the call"_qs, {E("text_link", 9, 4, u"javascript:x"_qs)}, ""},
        {"detected outside code", u"at "_qs + url, {}, "url[3,17) https://a.io/x; "},
        {"detected inside code", u"at "_qs + url, {E("code", 3, 14)}, ""},
        {"detected inside pre", u"at "_qs + url, {E("pre", 0, 17)}, ""},
        {"starts before code and reaches in", u"at "_qs + url, {E("code", 10, 7)}, "url[3,17) https://a.io/x; "},
        {"detected under an explicit link", u"at "_qs + url, {E("text_link", 0, 5, u"https://zuno.chat/join/tok_1"_qs)},
         "invite[0,5) tok_1; "},
        {"explicit links may overlap, longer first", u"@Bobby and more"_qs,
         {E("mention", 0, 6), E("text_link", 0, 10, u"https://a.io/x"_qs)}, "url[0,10) https://a.io/x; mention[0,6) bobby; "},
        {"detected and explicit by start", url + u" @Bob me@mail.io"_qs, {E("mention", 15, 4)},
         "url[0,14) https://a.io/x; mention[15,19) bob; email[20,30) me@mail.io; "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(show(messageLinks(row.text, row.entities)), row.links);
    }
}

// Without a ScopedDetection the callbacks already installed do the work. They find mentions too:
// @Bobby becomes a link with no entity given, which the kKnown table could not provide.
TEST(MessageLinks, WithTheLinkGrammarItself) {
    const QString url = u"https://a.io/x"_qs;
    const struct {
        const char* name;
        QString text;
        std::vector<v1::Entity> entities;
        const char* links;
    } rows[] = {
        {"an own call link under a text link", u"join the call"_qs,
         {E("text_link", 9, 4, u"https://zuno.chat/call/abc-DEF_1"_qs)}, "conference[9,13) abc-DEF_1; "},
        {"detected after an emoji of two units", u"👍 "_qs + url, {}, "url[3,17) https://a.io/x; "},
        {"not inside code", u"at "_qs + url, {E("code", 3, 14)}, ""},
        {"a mention and an address", u"@Bobby, me@mail.io"_qs, {}, "mention[0,6) bobby; email[8,18) me@mail.io; "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(show(messageLinks(row.text, row.entities)), row.links);
    }
}

TEST(MessageLinks, MentionsFoundBuildEntitiesThatStayOnTheirNames) {
    // As the composer does: mentions found in the text become entities, fitted
    // around the user's bold, and are drawn over the same characters.
    ScopedDetection detection;
    // A joined emoji (5 units), a combining accent and a flag (4 units) stand between the names,
    // so counting visible characters would shift the ranges: @Ann starts at 6, @Bob at 15 and
    // @Carol at 25. The bold starts at 12, on the accented e, after @Ann.
    const QString text = u"🧑‍💻 @Ann, e\u0301 @Bob 🇷🇺 @Carol"_qs;
    std::vector<v1::Entity> mentions;
    for (const MentionMatch& m : mentionMatches(text))
        mentions.push_back(E("mention", m.start, m.end - m.start, u"@"_qs + m.username));
    ASSERT_EQ(mentions.size(), 3u);
    const qsizetype boldStart = text.indexOf(u"e\u0301");
    const auto bolded = formatting::applyFormat({}, u"bold"_qs, boldStart, text.size());
    const auto entities = formatting::mergeEntities(mentions, bolded);
    QStringList slices;
    // The slice keeps the case of the text while the value is lower case, so each entry shows that
    // range and name still belong together.
    for (const TextLink& link : messageLinks(text, entities))
        slices.append(link.slice(text) + u"="_qs + link.value());
    EXPECT_EQ(slices, (QStringList{u"@Ann=ann"_qs, u"@Bob=bob"_qs, u"@Carol=carol"_qs}));
}

TEST(LinkHelpers, FirstOfAKind) {
    ScopedDetection detection;
    // Two invites follow a plain url: the helpers must pass over the other kind and take tok_1,
    // not second.
    const QString text = u"see https://a.io/x or https://zuno.chat/join/tok_1 and zuno://join/second"_qs;
    const std::optional<TextLink> invite = firstLinkOf(text, TextLinkKind::invite);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->value(), u"tok_1"_qs);
    EXPECT_FALSE(firstLinkOf(text, TextLinkKind::emojiSet));

    const std::optional<JoinLink> join = JoinLink::firstFromText(text);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->token, u"tok_1"_qs);
    EXPECT_EQ(join->text, u"https://zuno.chat/join/tok_1"_qs);
    EXPECT_FALSE(JoinLink::firstFromText(u"nothing here"_qs));

    // The text field holds the address alone, without the emoji before it or the exclamation mark
    // after it.
    const std::optional<EmojiSetLink> set = EmojiSetLink::firstFromText(u"😀 https://zuno.chat/set/Cats-2!"_qs);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->token, u"Cats-2"_qs);
    EXPECT_EQ(set->text, u"https://zuno.chat/set/Cats-2"_qs);
    EXPECT_FALSE(EmojiSetLink::firstFromText(text));
}

TEST(LinkHelpers, EmojiSetTokenFromInput) {
    ScopedDetection detection;
    // A set link within the input gives its token. Other input comes back trimmed, even a link of
    // another kind, and blanks alone give an empty token.
    const struct {
        QString input;
        QString token;
    } rows[] = {
        {u"  Cats-2 \n"_qs, u"Cats-2"_qs},
        {u"look: https://zuno.chat/set/Cats-2 "_qs, u"Cats-2"_qs},
        {u"https://a.io/x"_qs, u"https://a.io/x"_qs},
        {u"   "_qs, u""_qs},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EmojiSetLink::tokenFromInput(row.input), row.token) << row.input.toStdString();
}
