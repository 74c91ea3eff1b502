/*
 * Checks the list of recently used emoji, which has the newest first, holds no duplicates and is
 * cut to 24 when something is recorded. An EmojiRecents object reads the stored list once, on
 * load() or on the first record(), and from then on works from memory while writing changes to
 * preferences. There is no fixture, so each test creates its own scoped store before it uses the
 * list.
 */
#include "store/emoji_recents.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;

const QString kKey = QString::fromLatin1(EmojiRecents::kKey);

// Gives distinct placeholders in order, so numbered(3) is e0, e1, e2.
QStringList numbered(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("e%1").arg(i);
    return out;
}

TEST(EmojiRecents, RecordingPutsTheEmojiFirstOnceAndKeeps24) {
    testsupport::ScopedPreferences prefs;
    EmojiRecents recents;
    runTask(recents.load());
    EXPECT_TRUE(recents.items().isEmpty());

    runTask(recents.record(u"👍"_qs));
    runTask(recents.record(u"🔥"_qs));
    runTask(recents.record(u"👍"_qs));
    runTask(recents.record(QString())); // ignored
    EXPECT_EQ(recents.items(), (QStringList{u"👍"_qs, u"🔥"_qs}));
    // An empty optional never equals a list, so this also proves that the key was written.
    EXPECT_EQ(prefs.prefs().getStringList(kKey), recents.items());

    for (const QString& emoji : numbered(24))
        runTask(recents.record(emoji));
    ASSERT_EQ(recents.items().size(), 24);
    EXPECT_EQ(recents.items().constFirst(), u"e23"_qs);
    EXPECT_EQ(recents.items().constLast(), u"e0"_qs); // both older ones dropped
    EXPECT_FALSE(recents.items().contains(u"🔥"_qs));

    // A restarted process finds the list again.
    const auto reopened = prefs.reopen();
    // The reopened store must be installed before load() and replaced again before it is destroyed
    // at the end of the test.
    core::Preferences::setInstance(reopened.get());
    EmojiRecents later;
    runTask(later.load());
    EXPECT_EQ(later.items(), recents.items());
    core::Preferences::setInstance(&prefs.prefs());
}

TEST(EmojiRecents, ALongerStoredListLoadsWholeAndIsCutAtTheNextRecord) {
    testsupport::ScopedPreferences prefs;
    // 31 entries are stored, one of them empty, so 30 are loaded and the limit of 24 does not
    // apply yet.
    QStringList stored = numbered(30);
    stored.insert(3, QString()); // empty entries are dropped
    prefs.prefs().setStringList(kKey, stored);

    EmojiRecents recents;
    runTask(recents.load());
    EXPECT_EQ(recents.items(), numbered(30));

    // Loading happens once per process: a later change of the store is not read again.
    prefs.prefs().setStringList(kKey, {u"other"_qs});
    runTask(recents.load());
    EXPECT_EQ(recents.items().size(), 30);

    // e5 moves to the front, followed by e0 to e4 and e6 to e23: 1 + 5 + 18 = 24.
    runTask(recents.record(u"e5"_qs));
    ASSERT_EQ(recents.items().size(), 24);
    EXPECT_EQ(recents.items().mid(0, 3), (QStringList{u"e5"_qs, u"e0"_qs, u"e1"_qs}));
    EXPECT_EQ(recents.items().constLast(), u"e23"_qs); // e5 moved up: one fewer from behind it
}

TEST(EmojiRecents, UnreadableOrRefusedStorageNeverLosesTheListInMemory) {
    testsupport::ScopedPreferences prefs;
    // Stores a plain string under the key where a list is expected, which loads as an empty list.
    prefs.prefs().setString(kKey, u"not a list"_qs);
    EmojiRecents unreadable;
    runTask(unreadable.load());
    EXPECT_TRUE(unreadable.items().isEmpty());

    // Recording before anything loaded keeps what was stored.
    prefs.prefs().setStringList(kKey, {u"a"_qs, u"b"_qs});
    EmojiRecents early;
    // record() has to load first, otherwise it would write a list of only c over the stored a and
    // b.
    runTask(early.record(u"c"_qs));
    EXPECT_EQ(early.items(), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));

    core::Preferences refusing{QString()};
    core::Preferences::setInstance(&refusing);
    EmojiRecents recents;
    runTask(recents.record(u"x"_qs));
    // The second record must build on memory, because x never reached the store and reading it
    // again would lose x.
    runTask(recents.record(u"y"_qs));
    EXPECT_EQ(recents.items(), (QStringList{u"y"_qs, u"x"_qs}));
    core::Preferences::setInstance(&prefs.prefs());
}

} // namespace
} // namespace zuno
