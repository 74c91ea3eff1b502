// Pictures of the privacy pages and their dialogs in both themes and
// languages, written only when ZUNO_RENDER_DIR is set.
#include "screens/settings/privacy_page.h"
#include "screens/settings/profile_privacy_page.h"

#include "kit/theme.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace zuno;
using settingstest::SettingsFixture;
using testsupport::runTask;
using testsupport::waitUntil;

// Puts two settings screens into one state after another on a signed-in session and writes a
// picture of each state. No pixels are compared: the assertions stop a pass when an expected row,
// dialog or error does not appear. inEveryLook runs a test's body once per look, four times in
// all, and the passes share one session and one PIN lock. A body therefore has to put back at its
// start whatever the pass before it left changed.
class PrivacyRendersTest : public SettingsFixture {
protected:
    template <typename Each>
    void inEveryLook(Each each) {
        // The order is light_en, dark_en, light_ru, dark_ru. A failed ASSERT inside the callback
        // returns from that callback alone, so the remaining looks still run.
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale(QString::fromLatin1(language));
            for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
                kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
                each(QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language));
            }
        }
    }
    // Opens the dialog by tapping `row`, pictures it and closes it.
    void renderDialog(const QString& row, const QString& dialog, const QString& name) {
        QTest::mouseClick(find<QWidget>(row), Qt::LeftButton);
        // On a timeout this returns from the helper but not from its caller, which goes on to its
        // next picture.
        ASSERT_TRUE(waitUntil([&] { return overlay(dialog) != nullptr; }));
        testsupport::processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), name);
        // The dialog has to be gone before the next step, or it would cover the row that the
        // following call taps.
        overlay(dialog)->dismiss();
        testsupport::processQueuedEvents();
    }
    // The lower window scrolled to the end of the list.
    void renderEnd(const QString& name) {
        // Resizing comes first because the scroll range depends on the window height; a maximum
        // read earlier could stop short of the end.
        nav->resize(800, 600);
        testsupport::processQueuedEvents();
        for (auto* area : nav->findChildren<SettingsListView*>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        testsupport::processQueuedEvents();
        testsupport::renderPng(nav.get(), name, 800, 600);
    }
};

TEST_F(PrivacyRendersTest, PrivacyPage) {
    signIn("bob");
    inEveryLook([&](const QString& look) {
        // The second half of the previous pass left a PIN set and anna blocked, so both are undone
        // before the empty state is pictured.
        runTask(lock->removePin());
        runTask(session->unblock(QStringLiteral("anna")));
        show(new SettingsPrivacyScreen(*session, *lock));
        ASSERT_TRUE(waitUntil([&] { return nav->findChild<SettingsItem*>(QStringLiteral("autoDeleteRow")) != nullptr; }));
        testsupport::processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("privacy_%1_empty").arg(look));
        // The code dialog is dismissed without typing, so no PIN comes from it.
        renderDialog(QStringLiteral("pinSetOrChange"), QStringLiteral("passcodeDialog"),
                     QStringLiteral("privacy_%1_code").arg(look));

        runTask(session->block(QStringLiteral("anna")));
        // The PIN has to exist before the page is built again, since the interval and disable rows
        // are tapped further down.
        runTask(lock->setPin(QStringLiteral("1234")));
        runTask(session->setAutoDeletePrivateAfter(604800));
        show(new SettingsPrivacyScreen(*session, *lock));
        ASSERT_TRUE(waitUntil([&] { return nav->findChild<SettingsItem*>(QStringLiteral("privacyBlocked-anna")) != nullptr; }));
        testsupport::processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("privacy_%1_set").arg(look));
        renderEnd(QStringLiteral("privacy_%1_set_end_800x600").arg(look));
        renderDialog(QStringLiteral("autoDeleteRow"), QStringLiteral("autoDeleteDefaultDialog"),
                     QStringLiteral("privacy_%1_autodelete").arg(look));
        renderDialog(QStringLiteral("pinInterval"), QStringLiteral("pinIntervalDialog"),
                     QStringLiteral("privacy_%1_interval").arg(look));
        // The dialog is dismissed, not confirmed, so the PIN stays set until the next pass removes
        // it.
        renderDialog(QStringLiteral("pinDisable"), QStringLiteral("pinDisableDialog"),
                     QStringLiteral("privacy_%1_disable").arg(look));
    });
}

TEST_F(PrivacyRendersTest, ProfilePrivacyPage) {
    signIn("bob");
    // Set once, outside the looks: the one save in each pass is made to fail, so the account keeps
    // 5 throughout.
    runTask(session->setProfilePrivacy(5));
    inEveryLook([&](const QString& look) {
        auto* page = show(new SettingsProfilePrivacyScreen(*session));
        testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_privacy_%1").arg(look));
        // An unsaved change makes Escape bring up the leave dialog instead of closing the page.
        page->setValue(1, true);
        QTest::keyClick(nav.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("profPrivLeaveDialog")) != nullptr; }));
        testsupport::processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_privacy_%1_leave").arg(look));
        // Dismissing leaves the page open with its edit, which the Save below then tries to send.
        overlay(QStringLiteral("profPrivLeaveDialog"))->dismiss();
        testsupport::processQueuedEvents();
        // Armed again in each pass, right before Save is pressed.
        service.setFault(v1::Envelope::kUpdateProfile,
                         {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
        ASSERT_TRUE(press(QStringLiteral("profPrivSave")));
        ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }));
        testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_privacy_%1_failed").arg(look));
    });
    // Before the account is known.
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    // Pictured in one look only: the dark theme of the last pass is still applied, while the
    // scoped language has ended with its loop.
    show(new SettingsProfilePrivacyScreen(*session));
    testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_privacy_not_loaded"));
}

} // namespace
