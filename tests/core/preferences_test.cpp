#include "core/preferences.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

TEST(Preferences, ValuesSurviveAReopenWithTheirShape) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    ASSERT_TRUE(p.setString(QStringLiteral("zuno.auth"), QStringLiteral("{\"a\":1}")));
    ASSERT_TRUE(p.setInt(QStringLiteral("zuno.cursor.42"), 9'007'199'254'740'993LL));
    ASSERT_TRUE(p.setBool(QStringLiteral("zuno.pin.biometry"), false));
    ASSERT_TRUE(p.setStringList(QStringLiteral("zuno.outbox.42"),
                                {QStringLiteral("one, with comma"), QString(), QStringLiteral("line\nbreak")}));
    ASSERT_TRUE(p.setStringList(QStringLiteral("single"), {QStringLiteral("only")}));
    ASSERT_TRUE(p.setStringList(QStringLiteral("empty"), {}));

    auto again = env.reopen();
    EXPECT_EQ(again->getString(QStringLiteral("zuno.auth")), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(again->getInt(QStringLiteral("zuno.cursor.42")), 9'007'199'254'740'993LL);
    EXPECT_EQ(again->getBool(QStringLiteral("zuno.pin.biometry")), false);
    EXPECT_EQ(again->getStringList(QStringLiteral("zuno.outbox.42")),
              (QStringList{QStringLiteral("one, with comma"), QString(), QStringLiteral("line\nbreak")}));
    EXPECT_EQ(again->getStringList(QStringLiteral("single")), QStringList{QStringLiteral("only")});
    EXPECT_EQ(again->getStringList(QStringLiteral("empty")), QStringList{});
}

TEST(Preferences, MissingOrOtherShapeReadsAsNothing) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    EXPECT_EQ(p.getString(QStringLiteral("nope")), std::nullopt);
    p.setString(QStringLiteral("text"), QStringLiteral("abc"));
    EXPECT_EQ(p.getInt(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(p.getBool(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(p.getStringList(QStringLiteral("text")), std::nullopt);
    p.setStringList(QStringLiteral("list"), {QStringLiteral("x")});
    EXPECT_EQ(p.getString(QStringLiteral("list")), std::nullopt);
}

TEST(Preferences, RemoveDeletesTheKey) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    p.setString(QStringLiteral("zuno.refresh.enc"), QStringLiteral("x"));
    EXPECT_TRUE(p.contains(QStringLiteral("zuno.refresh.enc")));
    EXPECT_TRUE(p.remove(QStringLiteral("zuno.refresh.enc")));
    EXPECT_FALSE(env.reopen()->contains(QStringLiteral("zuno.refresh.enc")));
}

TEST(Preferences, WriteToAnUnwritablePlaceReportsFailure) {
    core::Preferences p(QStringLiteral("/proc/zuno-cannot-write-here/prefs.ini"));
    EXPECT_FALSE(p.setString(QStringLiteral("k"), QStringLiteral("v")));
}
