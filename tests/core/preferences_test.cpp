/*
 * Exercises the preference store against real files: what is written must come back from a fresh
 * reading with its type, and a refused write must report failure yet leave the value in memory for
 * the next write to carry out. The tests tell memory from disk by reading through a reopened store
 * or through a copy of the file. The later ones cover who may read the file and where it may live,
 * down to an empty path, which refuses writes.
 */
#include "core/preferences.h"

#include "support/file_size_limit.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Masking a file's permissions with this leaves 0 exactly when group and others hold no right at
// all.
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// What the file holds now. A second store over the same path in this process
// would share the first one's unwritten changes, so it reads a copy.
std::unique_ptr<core::Preferences> onDisk(const testsupport::ScopedPreferences& env) {
    // QFile::copy does not overwrite an existing file, so a reused name would hand back the first
    // call's stale copy.
    static int n = 0;
    const QString copy = env.dir() + QStringLiteral("/copy-%1.ini").arg(++n);
    QFile::copy(env.dir() + QStringLiteral("/prefs.ini"), copy);
    return std::make_unique<core::Preferences>(copy);
}
} // namespace

TEST(Preferences, ValuesSurviveAReopenWithTheirShape) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    ASSERT_TRUE(p.setString(QStringLiteral("zuno.auth"), QStringLiteral("{\"a\":1}")));
    // This is 2^53 + 1, the first whole number a double cannot hold: a store that went through one
    // would return a value ending in 992.
    ASSERT_TRUE(p.setInt(QStringLiteral("zuno.cursor.42"), 9'007'199'254'740'993LL));
    ASSERT_TRUE(p.setBool(QStringLiteral("zuno.pin.biometry"), false));
    // A comma, an empty item and a line break are what a plain text list would split, drop or cut.
    ASSERT_TRUE(p.setStringList(QStringLiteral("zuno.outbox.42"),
                                {QStringLiteral("one, with comma"), QString(), QStringLiteral("line\nbreak")}));
    // Lists of one item and of none are easily mistaken for a plain string and a missing key, so
    // both must come back as lists.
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
    // A value of the wrong shape gives nullopt, not 0, false or a one-item list, so the caller can
    // tell it from a real value.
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
    // /proc takes no new folders even from root, so the failure does not depend on who runs the
    // test.
    core::Preferences p(QStringLiteral("/proc/zuno-cannot-write-here/prefs.ini"));
    EXPECT_FALSE(p.setString(QStringLiteral("k"), QStringLiteral("v")));
}

TEST(Preferences, AWriteRefusedOnceDoesNotRefuseTheNextOnes) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    ASSERT_TRUE(p.setString(QStringLiteral("before"), QStringLiteral("kept")));
    {
        // The value's 64 characters alone exceed the 16 allowed, so the write must fail. The limit
        // lasts for this block, and the writes after it have room again.
        testsupport::FileSizeLimit full(16);
        EXPECT_FALSE(p.setString(QStringLiteral("during"), QString(64, u'x')));
    }
    EXPECT_EQ(p.getString(QStringLiteral("during")), QString(64, u'x')); // still there for this run
    EXPECT_TRUE(p.setInt(QStringLiteral("zuno.cursor.42"), 7));
    EXPECT_TRUE(p.remove(QStringLiteral("before")));

    // The refused value went out with the next write.
    auto again = onDisk(env);
    EXPECT_EQ(again->getString(QStringLiteral("during")), QString(64, u'x'));
    EXPECT_EQ(again->getInt(QStringLiteral("zuno.cursor.42")), 7);
    EXPECT_FALSE(again->contains(QStringLiteral("before")));
}

TEST(Preferences, ListsWrittenTogetherReachTheFileTogetherOrNotAtAll) {
    testsupport::ScopedPreferences env;
    auto& p = env.prefs();
    ASSERT_TRUE(p.setStringLists({{QStringLiteral("a"), {QStringLiteral("1")}}, {QStringLiteral("b"), {}}}));
    {
        // The refused call swaps the two lists: a goes from one item to none, b from none to one.
        // A half-done write would therefore show as both empty or both filled.
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(p.setStringLists({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {QStringLiteral("1")}}}));
    }
    {
        // Making the copy writes a file too, so it has to wait until the size limit is gone.
        auto file = onDisk(env);
        EXPECT_EQ(file->getStringList(QStringLiteral("a")), QStringList{QStringLiteral("1")});
        EXPECT_EQ(file->getStringList(QStringLiteral("b")), QStringList{});
    }
    // A write to an unrelated key takes the whole refused pair out with it.
    ASSERT_TRUE(p.setString(QStringLiteral("other"), QStringLiteral("x")));
    auto file = onDisk(env);
    EXPECT_EQ(file->getStringList(QStringLiteral("a")), QStringList{});
    EXPECT_EQ(file->getStringList(QStringLiteral("b")), QStringList{QStringLiteral("1")});
}

TEST(Preferences, TheFileIsTheOwnersAlone) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    {
        core::Preferences p(fresh);
        ASSERT_TRUE(p.setString(QStringLiteral("k"), QStringLiteral("v")));
    }
    EXPECT_EQ(QFileInfo(fresh).permissions() & kOthers, 0) << fresh.toStdString();

    const QString old = dir.filePath(QStringLiteral("old.ini"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nk=v\n");
    }
    // An existing file that group and others can read, as one made outside the store may be.
    ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther));
    core::Preferences p(old);
    EXPECT_EQ(p.getString(QStringLiteral("k")), QStringLiteral("v"));
    // Opening the store is enough to narrow the rights. They are checked again after a write,
    // because saving may replace the file and bring wider rights back.
    EXPECT_EQ(QFileInfo(old).permissions() & kOthers, 0);
    ASSERT_TRUE(p.setString(QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_EQ(QFileInfo(old).permissions() & kOthers, 0);
}

TEST(Preferences, WithoutAPathEveryWriteIsRefused) {
    // The braces matter: with parentheses this line would declare a function named p instead of a
    // store.
    core::Preferences p{QString()};
    EXPECT_FALSE(p.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(p.setStringLists({{QStringLiteral("a"), {}}}));
}

TEST(Preferences, TheAppDataFolderIsPrivateAndNeverTheTemporaryOne) {
    {
        // The inner block ends this home before the lines below change HOME by hand.
        testsupport::ScopedHome home;
        const auto dir = core::privateAppDataDir();
        ASSERT_TRUE(dir);
        EXPECT_TRUE(dir->startsWith(home.path()));
        EXPECT_EQ(QFileInfo(*dir).permissions() & kOthers, 0);
        EXPECT_TRUE(core::Preferences::defaultPath().startsWith(*dir));
    }
    // HOME is a plain file: there is no folder to be had.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(file).open(QIODevice::WriteOnly);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", file.toUtf8());
    // The checks up to the restore are EXPECT, which carries on after a failure, so HOME is put
    // back for later tests either way.
    EXPECT_FALSE(core::privateAppDataDir());
    EXPECT_EQ(core::Preferences::defaultPath(), QString());
    qputenv("HOME", oldHome);
}
