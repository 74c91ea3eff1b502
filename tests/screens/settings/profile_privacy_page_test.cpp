// The profile privacy page against the loopback service: the switches from
// the own account's mask, Save sending the edited mask, the error line, and
// the back guard that asks before unsaved changes are lost.
#include "screens/settings/profile_privacy_page.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "store/prefs_store.h"

#include "screens/settings/settings_fixture.h"
#include "support/scoped_locale.h"

#include <QPointer>

namespace {

using namespace zuno;
using settingstest::SettingsFixture;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Follows a four-bit mask from the account into four switches and back through Save, comparing
// what the page shows, what the requests carried and what the service holds. A test signs in, may
// plant a mask, and then opens the page, because the page does not pick up later account changes
// by itself. Edits stay in the page until Save, and leaving with unsaved ones goes through a
// dialog. The index in this array is also the bit number: mask 5 is 1 + 4, so switches 0 and 2 are
// on.
const char* const kSwitches[] = {"profPrivHideAvatarSwitch", "profPrivHideNameSwitch", "profPrivHideBioSwitch",
                                 "profPrivHideFromSearchSwitch"};

class ProfilePrivacyPageTest : public SettingsFixture {
protected:
    SettingsProfilePrivacyScreen* open() {
        page = show(new SettingsProfilePrivacyScreen(*session));
        return page;
    }
    kit::Switch* toggle(int i) const { return find<kit::Switch>(QString::fromLatin1(kSwitches[i])); }
    void flip(int i) {
        QTest::mouseClick(toggle(i), Qt::LeftButton);
        testsupport::processQueuedEvents();
    }
    // Escape goes to the navigator, not to the page. Depending on unsaved edits, it either closes
    // the page or brings up the leave dialog.
    void back() {
        QTest::keyClick(nav.get(), Qt::Key_Escape);
        testsupport::processQueuedEvents();
    }
    // The null check comes first because the page may already be deleted after it closes; QPointer
    // turns null then, where a plain pointer would dangle.
    bool pageShown() const { return !page.isNull() && nav->isCurrent(page); }
    // Reads the service's own record, not the session's copy, so an edit that never left the
    // client does not show here.
    quint32 serverMask() const { return service.account(bob)->privacy(); }
    void setServerMask(quint32 mask) { runTask(session->setProfilePrivacy(mask)); }

    testsupport::ScopedLocale english{QStringLiteral("en")};
    QPointer<SettingsProfilePrivacyScreen> page;
};

TEST_F(ProfilePrivacyPageTest, TheSwitchesShowTheAccountsMask) {
    signIn("bob");
    setServerMask(5);
    open();
    const bool expected[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(toggle(i)->isChecked(), expected[i]) << kSwitches[i];
        EXPECT_TRUE(toggle(i)->isEnabled());
    }
    EXPECT_FALSE(page->dirty());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("profPrivNotLoaded")));
    EXPECT_TRUE(find(QStringLiteral("profPrivSave"))->isEnabled());
}

TEST_F(ProfilePrivacyPageTest, SavingSendsTheEditedMaskAndLeavesThePageClean) {
    signIn("bob");
    open();
    flip(1);
    flip(3);
    // Bits 1 and 3 on top of an empty mask: 2 + 8 = 10, the value expected on both sides after
    // saving.
    EXPECT_EQ(page->editedMask(), 2u | 8u);
    EXPECT_TRUE(page->dirty());
    ASSERT_TRUE(press(QStringLiteral("profPrivSave")));
    ASSERT_TRUE(waitUntil([&] { return snack() == L::profPrivSaved(); }));
    EXPECT_EQ(serverMask(), 10u);
    EXPECT_EQ(session->account()->privacy(), 10u);
    // The request carries the display name next to the mask, so a change of privacy must not blank
    // it.
    EXPECT_EQ(requests(Body::kUpdateProfile).back().update_profile().display_name(), "Bob") << "the name is kept";
    EXPECT_FALSE(page->dirty());
    back();
    EXPECT_FALSE(overlay(QStringLiteral("profPrivLeaveDialog")));
    EXPECT_FALSE(pageShown()) << "clean after saving: back closes at once";
}

TEST_F(ProfilePrivacyPageTest, SaveWithoutChangesStillSends) {
    signIn("bob");
    setServerMask(4);
    open();
    // Counted after the mask is planted, so the difference below comes from Save alone.
    const size_t before = requests(Body::kUpdateProfile).size();
    ASSERT_TRUE(press(QStringLiteral("profPrivSave")));
    ASSERT_TRUE(waitUntil([&] { return snack() == L::profPrivSaved(); }));
    EXPECT_EQ(requests(Body::kUpdateProfile).size(), before + 1);
    EXPECT_EQ(requests(Body::kUpdateProfile).back().update_profile().privacy(), 4u);
}

TEST_F(ProfilePrivacyPageTest, BackWithUnsavedChangesAsksAndLeavingSendsNothing) {
    signIn("bob");
    open();
    // On and off again is no change.
    flip(0);
    flip(0);
    // Being dirty depends on the value, not on having been touched: the mask goes 0, 1, 0 and ends
    // equal to the loaded one.
    EXPECT_FALSE(page->dirty());

    flip(2);
    back();
    ASSERT_TRUE(answer(QStringLiteral("profPrivLeaveDialog"), QStringLiteral("confirmDialogCancel")));
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(toggle(2)->isChecked()) << "the edits stay";

    const size_t before = requests(Body::kUpdateProfile).size();
    // The app bar's button is the second way back and has to meet the same guard as Escape.
    page->appBar()->backButton()->click();
    ASSERT_TRUE(answer(QStringLiteral("profPrivLeaveDialog"), QStringLiteral("confirmDialogConfirm")));
    EXPECT_TRUE(waitUntil([&] { return !pageShown(); }));
    EXPECT_EQ(requests(Body::kUpdateProfile).size(), before);
    EXPECT_EQ(serverMask(), 0u);
}

TEST_F(ProfilePrivacyPageTest, AFailedSaveShowsTheLineKeepsTheEditsAndTheNextChangeClearsIt) {
    signIn("bob");
    open();
    flip(3);
    // The refused save runs first because the dropped connection is not restored here. Switch 0 is
    // flipped at the end of each pass, so the edited mask goes 8, 9, 8 and never returns to the
    // saved 0; the page is dirty in both passes.
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "refused");
        if (offline) {
            service.endpoint().dropWebSockets();
            // Save is pressed only after the session has noticed the loss, so this pass tests the
            // offline path.
            ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
        } else {
            service.setFault(Body::kUpdateProfile, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
        }
        ASSERT_TRUE(press(QStringLiteral("profPrivSave")));
        ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }));
        auto* line = find<kit::ClampedLabel>(QStringLiteral("profPrivError"));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), L::profPrivSaveFailed());
        EXPECT_TRUE(page->dirty());
        EXPECT_TRUE(toggle(3)->isChecked());
        flip(0);
        // Checked without waiting: the flip itself has to clear the error and remove its label.
        EXPECT_FALSE(page->error());
        EXPECT_FALSE(find<kit::ClampedLabel>(QStringLiteral("profPrivError")));
    }
    EXPECT_EQ(serverMask(), 0u);
}

TEST_F(ProfilePrivacyPageTest, BeforeTheAccountIsKnownNothingCanBeSavedAndRetryFillsTheSwitches) {
    // A session that has not signed in yet.
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    open();
    EXPECT_TRUE(page->notLoaded());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("profPrivNotLoaded")));
    EXPECT_FALSE(find(QStringLiteral("profPrivSave"))->isEnabled());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(toggle(i)->isEnabled());
    back();
    ASSERT_TRUE(pageShown() == false) << "nothing to lose: back closes at once";

    open();
    // Signing in happens behind the open page, which gives the session an account while the
    // switches are still unfilled.
    runTask(session->authenticate(QStringLiteral("bob@example.com"), password(), service.wsUrl().toString()));
    ASSERT_TRUE(waitUntil([&] { return session->account().has_value(); }));
    EXPECT_TRUE(page->notLoaded()) << "the page reads the account only when asked";
    ASSERT_TRUE(press(QStringLiteral("profPrivRetry")));
    // No wait is needed after the press, since the account is already in the session and Retry
    // fills the page from it directly.
    EXPECT_FALSE(page->notLoaded());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("profPrivNotLoaded")));
    EXPECT_TRUE(find(QStringLiteral("profPrivSave"))->isEnabled());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(toggle(i)->isEnabled());
}

} // namespace
