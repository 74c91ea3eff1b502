/*
 * Checks how a reply quote gets its author name, its text and document lines, and its sender's
 * colour. quoted() builds the message being replied to, and the tests pass it straight to the
 * functions and compare the returned values, so no widget or window is involved. The first two
 * tests compare localised words, so they fix preferences and language for their own scope before
 * calling anything. The colour test needs neither, as it works from an account id and a dark or
 * light flag alone.
 */
#include "ui/bubbles/reply_quote.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using zuno::ChatEntry;
using zuno::ChatMemberInfo;
namespace v1 = zuno::v1;

ChatEntry quoted(qint64 sender, const QString& text, bool mine = false) {
    ChatEntry e;
    e.seq = 5;
    e.senderId = sender;
    e.text = text;
    e.mine = mine;
    return e;
}

TEST(ReplyQuoteTest, AuthorOnlyInGroupsAndDiscussions) {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale en(QStringLiteral("en"));
    ChatMemberInfo anna{.accountId = 3, .username = QStringLiteral("anna"), .displayName = QStringLiteral("Анна")};
    ChatMemberInfo nameless{.accountId = 4};
    // The lookup hands out pointers to the two locals above. Any other id, such as 9 in the table,
    // gives null, which stands for a member that is not cached.
    const auto members = [&](qint64 id) -> const ChatMemberInfo* {
        return id == 3 ? &anna : id == 4 ? &nameless : nullptr;
    };
    struct Case {
        const char* name;
        ChatEntry entry;
        v1::ChatType type;
        bool discussion;
        std::optional<QString> author;
    };
    // Id 1 is unknown to the lookup, so "You" can only come from the mine flag. The discussion row
    // has a private chat type, so there the flag alone brings the author in.
    const std::vector<Case> cases = {
        {"private chat", quoted(3, QStringLiteral("x")), v1::CHAT_TYPE_PRIVATE, false, std::nullopt},
        {"group member", quoted(3, QStringLiteral("x")), v1::CHAT_TYPE_GROUP, false, QStringLiteral("Анна")},
        {"own message in a group", quoted(1, QStringLiteral("x"), true), v1::CHAT_TYPE_GROUP, false, QStringLiteral("You")},
        {"own message in a private chat", quoted(1, QStringLiteral("x"), true), v1::CHAT_TYPE_PRIVATE, false, std::nullopt},
        {"channel discussion", quoted(3, QStringLiteral("x")), v1::CHAT_TYPE_PRIVATE, true, QStringLiteral("Анна")},
        {"member not cached", quoted(9, QStringLiteral("x")), v1::CHAT_TYPE_GROUP, false, std::nullopt},
        {"member without any name", quoted(4, QStringLiteral("x")), v1::CHAT_TYPE_GROUP, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuno::quoteAuthorOf(c.entry, c.type, c.discussion, members), c.author) << c.name;
}

TEST(ReplyQuoteTest, TextOfTheQuote) {
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    // Text of nothing but spaces counts as no text, so the placeholder for media takes its place.
    auto photo = quoted(3, QStringLiteral("   "));
    photo.kind = v1::MESSAGE_KIND_PHOTO;
    const auto media = zuno::quoteTextOf(photo, QStringLiteral("Анна"), false);
    EXPECT_EQ(media.text, QStringLiteral("(медиа)"));
    EXPECT_EQ(media.accessibleLabel, QStringLiteral("Ответ на: Анна: (медиа)"));

    auto doc = quoted(3, QString());
    doc.kind = v1::MESSAGE_KIND_DOCUMENT;
    doc.attachment.emplace();
    doc.attachment->set_name("отчёт.pdf");
    // 2 * 1024 * 1024 is 2097152 bytes, and the expected "2.0 MB" shows that a megabyte here is
    // 1048576 bytes.
    doc.attachment->set_size(2 * 1024 * 1024);
    const auto d = zuno::quoteTextOf(doc, std::nullopt, false);
    EXPECT_TRUE(d.document);
    EXPECT_EQ(d.title, QStringLiteral("отчёт.pdf"));
    EXPECT_EQ(d.sizeText, QStringLiteral("2.0 MB"));
    EXPECT_TRUE(d.text.isEmpty());
    EXPECT_EQ(d.accessibleLabel, QStringLiteral("Ответ на: отчёт.pdf"));

    // An empty file name falls back to a localised word. The caption is trimmed and shown next to
    // the title, not instead of it.
    doc.attachment->set_name("");
    doc.text = QStringLiteral(" подпись ");
    const auto unnamed = zuno::quoteTextOf(doc, std::nullopt, false);
    EXPECT_EQ(unnamed.title, QStringLiteral("Документ"));
    EXPECT_EQ(unnamed.text, QStringLiteral("подпись"));
}

TEST(ReplyQuoteTest, SenderColourIsStableForNegativeIds) {
    // Ids 7 and 0 share a colour, and so do -3 and 3. In C++ -3 % 7 is -3, so a remainder used as
    // an index needs its sign removed.
    EXPECT_EQ(zuno::senderColor(7, true), zuno::senderColor(0, true));
    EXPECT_EQ(zuno::senderColor(-3, false), zuno::senderColor(3, false));
    EXPECT_EQ(zuno::senderColor(1, false), QColor(0xFF8A5A00u));
    EXPECT_NE(zuno::senderColor(1, false), zuno::senderColor(1, true));
}

} // namespace
