// The composer's rules without a window: what goes out of a typed text, the
// draft of a composer, the custom emoji, and the @-token with its members.
#include "screens/conversation/composer_rules.h"

#include "domain/formatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuno {
namespace {

// Checks the composer's pure functions by feeding them text, entities and carets directly, with no
// session or widget involved. Trimming and the @-token run through tables of named rows, the rest
// through single calls. Entities go in through one helper and come back out as a short string
// through another, so a whole list is compared in one expectation and a mismatch is readable. The
// tests share no state and can run in any order.
v1::Entity entity(const char* type, quint32 offset, quint32 length, const char* value = nullptr) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(offset);
    e.set_length(length);
    if (value)
        e.set_value(value);
    return e;
}

std::string describe(const std::vector<v1::Entity>& entities) {
    std::string out;
    for (const auto& e : entities) {
        out += (out.empty() ? "" : " ") + e.type() + " " + std::to_string(e.offset()) + "+" + std::to_string(e.length());
        if (e.has_value())
            out += "=" + e.value();
    }
    return out;
}

TEST(ComposerSendText, TheTrimTakesEntitiesAlongAndDropsThoseLeftEmpty) {
    struct Row {
        const char* name;
        QString typed;
        std::vector<v1::Entity> entities;
        QString text;
        const char* expected;
    };
    // In the first row two leading blanks go, so bold moves from 2+5 to 0+5. In the third, code
    // covers 1 to 3 but the trimmed text ends after index 1, which leaves 1+1. In the fourth, bold
    // 1+3 starts on the tab: two units are cut in front, one of them its own, giving 0+2. The last
    // row may expect a null QString because QString treats null and empty as equal.
    const std::vector<Row> rows = {
        {"bold word between blanks", QStringLiteral("  hello  "), {entity("bold", 2, 5)}, QStringLiteral("hello"),
         "bold 0+5"},
        {"an entity wholly in the leading blanks", QStringLiteral("  hello  "), {entity("italic", 0, 2)},
         QStringLiteral("hello"), ""},
        {"an entity over the trailing blanks is cut", QStringLiteral("hi  "), {entity("code", 1, 3)},
         QStringLiteral("hi"), "code 1+1"},
        {"lines and tabs count as blanks", QStringLiteral("\n\tab\n"), {entity("bold", 1, 3)}, QStringLiteral("ab"),
         "bold 0+2"},
        {"nothing to trim", QStringLiteral("a b"), {entity("text_link", 0, 3, "https://x.org")}, QStringLiteral("a b"),
         "text_link 0+3=https://x.org"},
        {"only blanks", QStringLiteral("   "), {entity("bold", 0, 3)}, QString(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto out = composer::trimmedForSend(row.typed, row.entities);
        EXPECT_EQ(out.text, row.text);
        EXPECT_EQ(describe(out.entities), row.expected);
    }
}

TEST(ComposerDraftSnapshot, AnEmptyComposerHasNoDraftAndOnlySetTargetsAreWritten) {
    EXPECT_EQ(composer::snapshotDraft({}, {}, {}), std::nullopt);
    // An entity without text does not make a draft; the reply target further down does, even with
    // no text.
    EXPECT_EQ(composer::snapshotDraft({}, {entity("bold", 0, 1)}, {}), std::nullopt);

    composer::Targets reply{.replyTo = 12, .replyPreview = QStringLiteral("Где?")};
    const auto replying = composer::snapshotDraft({}, {}, reply);
    ASSERT_TRUE(replying);
    EXPECT_TRUE(replying->has_text()) << "the text as typed, also when empty";
    EXPECT_EQ(replying->reply_to_seq(), 12);
    EXPECT_EQ(replying->reply_preview(), "Где?");
    EXPECT_FALSE(replying->has_editing_seq());

    // Unlike the text for sending, a draft keeps its outer blanks, so the entity at 2+3 still fits
    // without being shifted.
    const auto typed = composer::snapshotDraft(QStringLiteral("  untrimmed "), {entity("bold", 2, 3)}, {});
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text(), "  untrimmed ");
    EXPECT_FALSE(typed->has_reply_to_seq());
    EXPECT_FALSE(typed->has_reply_preview());
    ASSERT_EQ(typed->entities_size(), 1);

    composer::Targets editing{.editingSeq = 3, .emojiFileIds = {QStringLiteral("f1")}};
    const auto edit = composer::snapshotDraft({}, {}, editing);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->editing_seq(), 3);
    ASSERT_EQ(edit->emoji_file_ids_size(), 1);
}

TEST(ComposerCustomEmoji, EachStandInTakesTheNextFileId) {
    const QString text = QStringLiteral("a\uFFFCb\uFFFC\uFFFC");
    EXPECT_EQ(describe(zuno::formatting::customEntitiesFromText(text, {QStringLiteral("f1"), QStringLiteral("f2")})),
              "custom_emoji 1+1=f1 custom_emoji 3+1=f2");
    EXPECT_EQ(describe(zuno::formatting::customEntitiesFromText(QStringLiteral("none"), {QStringLiteral("f1")})), "");
    // More ids than stand-ins: the surplus ids get none.
    EXPECT_EQ(describe(zuno::formatting::customEntitiesFromText(QStringLiteral("\uFFFC!"),
                                                                {QStringLiteral("f1"), QStringLiteral("f2")})),
              "custom_emoji 0+1=f1");
}

TEST(ComposerMentions, TheTokenBeforeTheCaret) {
    struct Row {
        const char* name;
        QString text;
        qsizetype caret;
        std::optional<qsizetype> start;
        QString token;
    };
    // In "hi @al" with the caret at 6 the at sign is at 3 and the token is what lies between it
    // and the caret. A lone at sign gives an empty token, which differs from no token at all. What
    // follows the caret is left out, so "@alice!" at 3 yields "al".
    const std::vector<Row> rows = {
        {"letters after an at sign", QStringLiteral("hi @al"), 6, 3, QStringLiteral("al")},
        {"an at sign alone", QStringLiteral("@"), 1, 0, QString()},
        {"the caret inside the word", QStringLiteral("@alice!"), 3, 0, QStringLiteral("al")},
        {"a blank after the name", QStringLiteral("@al "), 4, std::nullopt, {}},
        {"a line break after it", QStringLiteral("@al\n"), 4, std::nullopt, {}},
        {"no at sign", QStringLiteral("alice"), 5, std::nullopt, {}},
        {"caret at the start", QStringLiteral("@al"), 0, std::nullopt, {}},
        {"caret past the end", QStringLiteral("@al"), 9, std::nullopt, {}},
        {"a letter outside the pattern", QStringLiteral("@алиса"), 6, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto token = composer::mentionTokenBefore(row.text, row.caret);
        // Stops here on a mismatch, because the block below dereferences row.start whenever a
        // token came back.
        ASSERT_EQ(token.has_value(), row.start.has_value());
        if (token) {
            EXPECT_EQ(token->start, *row.start);
            EXPECT_EQ(token->token, row.token);
        }
    }
}

TEST(ComposerMentions, MembersMatchByTheStartOfTheirNameOrAnywhereInTheirDisplayName) {
    // The names are picked to tell the two rules apart: "al" starts alice, appears in bob's
    // display name through Alvarez, and in malcolm sits inside the user name only, which must not
    // match. The expected ids also fix the order, which is that of this list.
    const std::vector<ChatMemberInfo> members = {
        {.accountId = 1, .username = QStringLiteral("alice"), .displayName = QStringLiteral("Alice Smith")},
        {.accountId = 2, .username = QStringLiteral("bob"), .displayName = QStringLiteral("Bobby Alvarez")},
        {.accountId = 3, .username = QStringLiteral("malcolm"), .displayName = QStringLiteral("Mac")},
    };
    auto ids = [&](const QString& token) {
        std::vector<qint64> out;
        for (const auto& m : composer::mentionSuggestions(members, token))
            out.push_back(m.accountId);
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<qint64>{1, 2, 3})) << "an empty token offers everyone";
    EXPECT_EQ(ids(QStringLiteral("AL")), (std::vector<qint64>{1, 2})) << "user name start or display name, any case";
    EXPECT_EQ(ids(QStringLiteral("lc")), (std::vector<qint64>{})) << "inside a user name does not count";
    EXPECT_EQ(ids(QStringLiteral("mal")), (std::vector<qint64>{3}));
    EXPECT_EQ(ids(QStringLiteral("zed")), (std::vector<qint64>{}));
}

} // namespace
} // namespace zuno
