/*
 * Pins down when two store scopes, each made from an account id and a server address, count as
 * one. The first test runs pairs of address spellings through `StoreScope::of` and compares the
 * scopes, their tags and their bindings; the second checks which characters a tag may hold and
 * that it depends on both parts.
 */
#include "store/store_scope.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

TEST(StoreScope, SpellingsOfOneServerShareAScopeAndOtherServersDoNot) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool same;
    };
    const Case cases[] = {
        {"identical", "wss://a.example/ws", "wss://a.example/ws", true},
        {"host and scheme case", "WSS://A.Example/ws", "wss://a.example/ws", true},
        {"trailing slash", "wss://a.example/ws/", "wss://a.example/ws", true},
        {"default port spelled out", "wss://a.example:443/ws", "wss://a.example/ws", true},
        {"user part", "wss://anna@a.example/ws", "wss://a.example/ws", true},
        {"surrounding blanks", " wss://a.example/ws\n", "wss://a.example/ws", true},
        {"another host", "wss://a.example/ws", "wss://b.example/ws", false},
        {"another port", "wss://a.example:8443/ws", "wss://a.example/ws", false},
        {"another scheme", "ws://a.example/ws", "wss://a.example/ws", false},
        {"another path", "wss://a.example/v2", "wss://a.example/ws", false},
        {"no server at all", "", "wss://a.example/ws", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides use id 1001, so just the address can make a difference: port 443 may be left
        // out of a wss address, while 8443 sets the scopes apart.
        const auto first = StoreScope::of(1001, QString::fromUtf8(c.first));
        const auto second = StoreScope::of(1001, QString::fromUtf8(c.second));
        EXPECT_EQ(first == second, c.same);
        EXPECT_EQ(first.tag() == second.tag(), c.same);
        EXPECT_EQ(first.binding() == second.binding(), c.same);
    }
}

TEST(StoreScope, TheTagNamesBothAndNeverTheIdAlone) {
    const auto anna = StoreScope::of(1001, QStringLiteral("wss://a.example/ws"));
    EXPECT_TRUE(anna.tag().startsWith(u"1001@"));
    // Passing `anna.server` back in leaves the id as the sole difference.
    EXPECT_NE(anna.tag(), StoreScope::of(1002, anna.server).tag());
    // Fits a preferences key and a file name.
    for (const QChar c : anna.tag())
        EXPECT_TRUE(c.isLetterOrNumber() || c == u'@' || c == u'-' || c == u'_') << int(c.unicode());
    // Without a server the tag still has to differ from the bare id.
    EXPECT_NE(StoreScope::of(1001, QString()).tag(), QStringLiteral("1001"));
}

} // namespace
} // namespace zuno
