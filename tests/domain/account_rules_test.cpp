/*
 * Checks small functions over account data with fixed inputs: privacy masks, user names and chat
 * titles, profile pushes, the device line of a QR sign-in, session times and account settings.
 * Where several inputs combine, a table holds the cases and SCOPED_TRACE names the row that
 * failed. The protobuf tests fill one message step by step, so a later expectation rests on the
 * fields set above it and the order of the lines matters.
 */
#include "domain/account_rules.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(AccountRules, PrivacyBits) {
    struct Row {
        quint32 mask;
        bool photo, name, bio, search;
    };
    // The mask values are 1 for photo, 2 for name, 4 for bio and 8 for search. 6 is 2 + 4, so name
    // and bio are hidden while photo and search stay visible.
    const Row rows[] = {
        {0, false, false, false, false},
        {1, true, false, false, false},
        {6, false, true, true, false},
        {8, false, false, false, true},
        {15, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(hidesPhoto(row.mask), row.photo);
        EXPECT_EQ(hidesName(row.mask), row.name);
        EXPECT_EQ(hidesBio(row.mask), row.bio);
        EXPECT_EQ(hidesFromSearch(row.mask), row.search);
    }
    // One bit changes and the others stay: 6 with 1 added is 7, and 6 with 2 taken out is 4. The
    // second case also tells name from bio, which the table only sets together.
    EXPECT_EQ(withPrivacyBit(6, privacy::hidePhoto, true), 7u);
    EXPECT_EQ(withPrivacyBit(6, privacy::hideName, false), 4u);
}

TEST(AccountRules, UserNamesAndTitles) {
    EXPECT_EQ(withoutAt(u"@bob"_qs), u"bob"_qs);
    // At most one leading @ is taken off.
    EXPECT_EQ(withoutAt(u"@@bob"_qs), u"@bob"_qs);
    EXPECT_EQ(withoutAt(u"bob"_qs), u"bob"_qs);
    v1::Chat chat;
    chat.set_username("news");
    EXPECT_EQ(chatDisplayTitle(chat), u"@news"_qs);
    // The username is still set, so this shows that a title wins over it; the @ form is the
    // fallback for a chat without a title.
    chat.set_title("Новости");
    EXPECT_EQ(chatDisplayTitle(chat), u"Новости"_qs);
}

TEST(AccountRules, ProfilePushOnlyForOwnAccount) {
    v1::ProfileUpdated push;
    EXPECT_FALSE(profilePushIsOwn(push, 7));
    push.mutable_account()->set_id(8);
    EXPECT_FALSE(profilePushIsOwn(push, 7));
    push.mutable_account()->set_id(7);
    EXPECT_TRUE(profilePushIsOwn(push, 7));
}

TEST(AccountRules, QrDeviceTextAndSessionTimes) {
    struct Row {
        const char* model;
        const char* os;
        QString expected;
    };
    // The bullet appears only between two non-empty parts. One part stands alone without it, and
    // with neither the text is empty.
    const Row rows[] = {
        {"Pixel 8", "Android 14", u"Pixel 8 • Android 14"_qs},
        {"", "Windows 11", u"Windows 11"_qs},
        {"MacBook", "", u"MacBook"_qs},
        {"", "", QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        v1::QrLoginPreview preview;
        preview.set_device_model(row.model);
        preview.set_os_version(row.os);
        EXPECT_EQ(qrLoginDeviceText(preview), row.expected);
    }

    v1::SessionInfo session;
    EXPECT_FALSE(sessionTimeShown(session, false));
    // Writing 0 makes the timestamp present, unlike the case before it. A time at the epoch still
    // counts as no time.
    session.mutable_created_at()->set_seconds(0);
    EXPECT_FALSE(sessionTimeShown(session, false));
    session.mutable_created_at()->set_seconds(1);
    EXPECT_TRUE(sessionTimeShown(session, false));
    // The same valid time is hidden by the second argument alone.
    EXPECT_FALSE(sessionTimeShown(session, true));
}

TEST(AccountRules, AbsentSettingsReadAsNotSet) {
    v1::GetAccountSettingsResult result;
    AccountSettingsView view = readAccountSettings(result);
    EXPECT_FALSE(view.autoSessionDays);
    EXPECT_FALSE(view.autoDeletePrivateAfter);
    result.mutable_settings()->set_auto_session_days(30);
    // An explicit 0 has to come back as 0 and not as absent, so the reading must go by field
    // presence, not by value.
    result.mutable_settings()->set_auto_delete_private_after(0);
    view = readAccountSettings(result);
    EXPECT_EQ(view.autoSessionDays, 30u);
    EXPECT_EQ(view.autoDeletePrivateAfter, 0u);
}
