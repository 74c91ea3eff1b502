#include "domain/emoji_shortcodes.h"

#include "support/code_points.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

using testsupport::cp;

} // namespace

TEST(EmojiShortcodes, EveryShortcodeOnItsOwnBecomesItsEmoji) {
    const struct {
        const char* code;
        QString emoji;
    } table[] = {
        {":-)", cp({0x1F642})}, {":)", cp({0x1F642})},  {"=-)", cp({0x1F603})}, {"=)", cp({0x1F603})},
        {":-(", cp({0x1F641})}, {":(", cp({0x1F641})},  {"=-(", cp({0x1F641})}, {":-D", cp({0x1F604})},
        {":D", cp({0x1F604})},  {";-)", cp({0x1F609})}, {";)", cp({0x1F609})},  {":-P", cp({0x1F61C})},
        {":P", cp({0x1F61C})},  {":-p", cp({0x1F61C})}, {":p", cp({0x1F61C})},  {":-O", cp({0x1F62E})},
        {":O", cp({0x1F62E})},  {":-o", cp({0x1F62E})}, {":o", cp({0x1F62E})},  {":'(", cp({0x1F622})},
        {":-|", cp({0x1F610})}, {":|", cp({0x1F610})},  {"B)", cp({0x1F60E})},  {":-*", cp({0x1F618})},
        {":*", cp({0x1F618})},  {":-/", cp({0x1F615})}, {":/", cp({0x1F615})},  {">:-(", cp({0x1F620})},
        {"<3", cp({0x2764, 0xFE0F})},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        const QString code = QString::fromLatin1(row.code);
        const auto alone = substituteShortcodes(code, code.size());
        EXPECT_EQ(alone.text, row.emoji);
        EXPECT_EQ(alone.caret, row.emoji.size());
        EXPECT_EQ(substituteShortcodes(u"a "_qs + code + u" b"_qs, 0).text, u"a "_qs + row.emoji + u" b"_qs);
    }
}

TEST(EmojiShortcodes, OnlyShortcodesBetweenBoundariesAreReplaced) {
    const QString smile = cp({0x1F642});
    const QString wink = cp({0x1F61C});
    const struct {
        QString in;
        QString out;
    } rows[] = {
        {u"hi :)"_qs, u"hi "_qs + smile},
        {u"a:)"_qs, u"a:)"_qs},   // a letter before
        {u":)x"_qs, u":)x"_qs},   // a letter after
        {u"(:P)"_qs, u"(:P)"_qs}, // a closing bracket is no boundary
        {u"(:P"_qs, u"("_qs + wink},
        {u":):)"_qs, u":):)"_qs}, // each half spoils the other
        {u">:-("_qs, cp({0x1F620})},
        {u"x>:-("_qs, u"x>:-("_qs},
        {smile + u":)"_qs, smile + u":)"_qs}, // the low surrogate before is a word character
        {u"\":)\" ':)' `:)` [:) {:) <:) |:) ~:) -:)"_qs,
         u"\"#\" '#' `#` [# {# <# |# ~# -#"_qs.replace(u'#', smile)},
        {u":)\t:)\n:)"_qs, smile + u"\t"_qs + smile + u"\n"_qs + smile},
        {u":)- -:)"_qs, smile + u"- -"_qs + smile},
        {u":-)) :D."_qs, u":-)) :D."_qs},
        {u"<3<3"_qs, cp({0x2764, 0xFE0F}) + u"<3"_qs}, // "<" ends the first; "3" spoils the second
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in.toStdString());
        EXPECT_EQ(substituteShortcodes(row.in, -1).text, row.out);
    }
}

TEST(EmojiShortcodes, TheCaretKeepsItsPlace) {
    const struct {
        QString in;
        qsizetype caret;
        QString out;
        qsizetype newCaret;
    } rows[] = {
        {u"hi :)"_qs, 5, u"hi 🙂"_qs, 5},
        {u":-) ok"_qs, 6, u"🙂 ok"_qs, 5},
        {u"x :-P"_qs, 4, u"x 😜"_qs, 4},         // inside the shortcode: after the emoji
        {u"x :-P"_qs, 2, u"x 😜"_qs, 2},         // right before it: unmoved
        {u":-) :-) ok"_qs, 10, u"🙂 🙂 ok"_qs, 8}, // each replacement before it counts
        {u":-) ok :-)"_qs, 5, u"🙂 ok 🙂"_qs, 4},  // one after it does not
        {u">:-( x"_qs, 6, u"😠 x"_qs, 4},
        {u"<3"_qs, 2, u"\u2764\uFE0F"_qs, 2},
        {u":) x"_qs, -1, u"🙂 x"_qs, 0},     // no caret, on a text that changes
        {u"plain"_qs, -1, u"plain"_qs, 0},   // the caret is always clamped
        {u"plain"_qs, 99, u"plain"_qs, 5},
        {u""_qs, -1, u""_qs, -1},            // an empty text comes back as it was
        {u""_qs, 3, u""_qs, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in.toStdString() + " @" + std::to_string(row.caret));
        const auto result = substituteShortcodes(row.in, row.caret);
        EXPECT_EQ(result.text, row.out);
        EXPECT_EQ(result.caret, row.newCaret);
    }
}
