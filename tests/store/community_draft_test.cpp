/*
 * Runs the channel and group drafts through storing, loading, clearing and a refused write,
 * against a preference store that belongs to the test. Both drafts are shared objects reached
 * through static accessors, so what one test leaves in them would be seen by the next unless it is
 * cleared. Fields live in memory until persistNonSecrets() writes them, and load() overwrites them
 * from whichever Preferences instance is installed at that moment. Tests that install another
 * instance put the fixture's one back before they end.
 */
#include "store/community_draft.h"

#include "core/preferences.h"

#include "support/scoped_env.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using zuno::CommunityDraft;

namespace {

class CommunityDraftTest : public ::testing::Test {
protected:
    // The prefs member is constructed before this body runs, so both clears already act on the
    // test's own store.
    CommunityDraftTest() {
        CommunityDraft::channel().clear();
        CommunityDraft::group().clear();
    }
    // A destructor body runs before the members are destroyed, so the scoped store still exists
    // for these clears.
    ~CommunityDraftTest() override {
        CommunityDraft::channel().clear();
        CommunityDraft::group().clear();
    }
    testsupport::ScopedPreferences prefs;
};

bool isUuidV4(const QString& text) {
    // Accepts lower case without braces only. The third group must start with 4 (the version) and
    // the fourth with 8, 9, a or b (the variant).
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(text).hasMatch();
}

TEST_F(CommunityDraftTest, FirstStoreMakesOneCreationKeyThatLaterStoresAndRestartsKeep) {
    auto& draft = CommunityDraft::channel();
    draft.title = QStringLiteral("  Daily news ");
    ASSERT_TRUE(draft.persistNonSecrets());
    // Copied by value, so the check after the second store compares with the first key and not
    // with the field itself.
    const QString key = draft.createKey;
    EXPECT_TRUE(isUuidV4(key)) << key.toStdString();
    draft.title = QStringLiteral("Daily news 2");
    ASSERT_TRUE(draft.persistNonSecrets());
    EXPECT_EQ(draft.createKey, key);

    // A restarted process reads the same store.
    auto reopened = prefs.reopen();
    // Drafts go through the installed instance, so the reopened store has to be in place before
    // load().
    core::Preferences::setInstance(reopened.get());
    // A new object with the channel draft's prefix has none of the shared draft's memory, so its
    // values can only come from the store.
    CommunityDraft fresh(QStringLiteral("channel_draft"));
    fresh.load();
    EXPECT_EQ(fresh.createKey, key);
    EXPECT_EQ(fresh.title, QStringLiteral("Daily news 2"));
    EXPECT_FALSE(fresh.avatar.has_value());
    // The reopened store dies with this test body, while the fixture's destructor still clears
    // through the installed instance afterwards.
    core::Preferences::setInstance(&prefs.prefs());
}

TEST_F(CommunityDraftTest, EveryFieldButThePhotoSurvivesAStoreAndLoad) {
    auto& draft = CommunityDraft::group();
    draft.title = QStringLiteral("Hikers");
    draft.description = QStringLiteral("Weekend walks");
    draft.selected = {QStringLiteral("anna"), QStringLiteral("carl")};
    draft.address = QStringLiteral("hikers");
    // Both flags are set opposite to their defaults (public, no requests required), so a load that
    // merely fell back to defaults would fail below.
    draft.isPublic = false;
    draft.requestsRequired = true;
    draft.avatar = QByteArray("jpeg bytes");
    ASSERT_TRUE(draft.persistNonSecrets());

    CommunityDraft loaded(QStringLiteral("group_draft"));
    // Differs from the photo of the stored draft, so both a reset and an overwrite by load() would
    // show.
    loaded.avatar = QByteArray("kept");
    loaded.load();
    EXPECT_EQ(loaded.title, draft.title);
    EXPECT_EQ(loaded.description, draft.description);
    EXPECT_EQ(loaded.selected, draft.selected);
    EXPECT_EQ(loaded.createKey, draft.createKey);
    EXPECT_EQ(loaded.address, draft.address);
    EXPECT_FALSE(loaded.isPublic);
    EXPECT_TRUE(loaded.requestsRequired);
    EXPECT_EQ(loaded.avatar, QByteArray("kept")); // load never touches the photo
    for (const QString& key : prefs.prefs().keys())
        EXPECT_FALSE(prefs.prefs().getString(key).value_or(QString()).contains(u"jpeg")) << key.toStdString();
}

TEST_F(CommunityDraftTest, LoadWithNothingStoredGivesTheDefaultsAndEmptiesTheList) {
    // These values are set in memory only and never stored, so load() has to replace them actively
    // instead of skipping absent keys.
    auto& draft = CommunityDraft::group();
    draft.title = QStringLiteral("stale");
    draft.selected = {QStringLiteral("anna")};
    draft.isPublic = false;
    draft.requestsRequired = true;
    draft.load();
    EXPECT_TRUE(draft.title.isEmpty());
    EXPECT_TRUE(draft.description.isEmpty());
    EXPECT_TRUE(draft.selected.isEmpty());
    EXPECT_TRUE(draft.createKey.isEmpty());
    EXPECT_TRUE(draft.address.isEmpty());
    EXPECT_TRUE(draft.isPublic);
    EXPECT_FALSE(draft.requestsRequired);
}

TEST_F(CommunityDraftTest, ClearRemovesEveryStoredKeyAndThePhoto) {
    auto& draft = CommunityDraft::channel();
    draft.title = QStringLiteral("News");
    draft.avatar = QByteArray("photo");
    draft.isPublic = false;
    ASSERT_TRUE(draft.persistNonSecrets());
    // Seven keys are title, description, members, creation key, address and the two flags. Fields
    // left empty are written too, and the photo has no key.
    ASSERT_EQ(prefs.prefs().keys().size(), 7);
    ASSERT_TRUE(draft.clear());
    EXPECT_TRUE(prefs.prefs().keys().isEmpty());
    EXPECT_FALSE(draft.avatar.has_value());
    EXPECT_TRUE(draft.createKey.isEmpty());
    // Loading again shows that the stored title and the stored false for isPublic are really gone,
    // not just reset in memory.
    draft.load();
    EXPECT_TRUE(draft.title.isEmpty());
    EXPECT_TRUE(draft.isPublic);
}

TEST_F(CommunityDraftTest, TheTwoDraftsShareNoKeyAndDoNotDisturbEachOther) {
    const QStringList channelKeys = CommunityDraft::channel().keys();
    const QStringList groupKeys = CommunityDraft::group().keys();
    EXPECT_EQ(channelKeys.size(), 7);
    EXPECT_EQ(QSet<QString>(channelKeys.begin(), channelKeys.end())
                  .intersect(QSet<QString>(groupKeys.begin(), groupKeys.end()))
                  .size(),
              0);
    CommunityDraft::channel().title = QStringLiteral("Channel");
    CommunityDraft::group().title = QStringLiteral("Group");
    CommunityDraft::channel().persistNonSecrets();
    CommunityDraft::group().persistNonSecrets();
    EXPECT_NE(CommunityDraft::channel().createKey, CommunityDraft::group().createKey);
    CommunityDraft::channel().clear();
    // Rereads the store, so the title checked next proves that clearing the channel left the
    // group's stored values alone.
    CommunityDraft::group().load();
    EXPECT_EQ(CommunityDraft::group().title, QStringLiteral("Group"));
    EXPECT_EQ(prefs.prefs().getString(QStringLiteral("group_draft_title")), QStringLiteral("Group"));
}

TEST_F(CommunityDraftTest, ARefusedStoreIsReportedAndKeepsTheFieldsInMemory) {
    core::Preferences refusing{QString()};
    core::Preferences::setInstance(&refusing);
    auto& draft = CommunityDraft::channel();
    draft.title = QStringLiteral("Offline disk");
    EXPECT_FALSE(draft.persistNonSecrets());
    // The creation key is made even though the write fails.
    EXPECT_FALSE(draft.createKey.isEmpty());
    EXPECT_EQ(draft.title, QStringLiteral("Offline disk"));
    // The refusing instance is a local, so it must be uninstalled before it goes out of scope and
    // the fixture clears the drafts.
    core::Preferences::setInstance(&prefs.prefs());
}

} // namespace
