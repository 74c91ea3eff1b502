/*
 * Drives the update dialog in a test window with real mouse and key events, while a held installer
 * takes the place of a real download. Opening the dialog gives a task that stays pending as long
 * as the dialog is open. The action button starts an install, the test then reports progress and
 * finishes it with an outcome, and that outcome either leaves the dialog open with a message or
 * closes it. A test must therefore press Later or finish with a closing outcome before it runs the
 * task to its end. The last part renders the dialog in both themes and two languages.
 */
#include "ui/self_update/update_dialog.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "ui/self_update/update_progress_bar.h"

#include "sheet_test_support.h"
#include "support/render_png.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"
#include "update_fakes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zuno;
using testsupport::runTask;

namespace {

// Takes the notes by value and moves them in; passing `{}` gives a manifest without notes.
UpdateManifest manifestWithNotes(QString notes) {
    UpdateManifest manifest{QStringLiteral("1.0.92")};
    manifest.notes = std::move(notes);
    return manifest;
}

// The target is handed to the dialog by the test, so the Windows texts can be checked on whatever
// platform the tests run.
const UpdateTarget kWindows{QStringLiteral("https://zuno.chat/apk/zuno-windows.zip"), UpdateSource::windowsZip};

// Nothing is cached here: each helper looks its widget up again, so none of them keeps a pointer
// to a dialog that has closed.
struct UpdateDialogTest : uitest::WindowFixture {
    kit::ModalOverlay* dialog() { return overlay(QStringLiteral("updateDialog")); }
    template <typename T = QWidget>
    T* child(const char* name) {
        // With no dialog open this gives null, as it does for an unknown name. `text()` and
        // `click()` don't check for that, so they need a dialog that has the widget.
        auto* o = dialog();
        return o ? o->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool shows(const char* name) {
        auto* w = child(name);
        // Visibility is asked relative to the dialog, so a label hidden on its own is told apart
        // from one in a window that isn't on screen. A widget that doesn't exist counts as not
        // shown.
        return w && w->isVisibleTo(dialog());
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }

    // It becomes the app's installer as the fixture is built, so a press on the action lands here.
    // Its `savesOnly` must be set before a dialog is opened.
    uitest::HeldInstaller installer;
};

} // namespace

TEST_F(UpdateDialogTest, ShowsTheVersionItsNotesAndWhatTheTargetWillDo) {
    // The notes carry spaces, a line break and a tag at once, to check the trimming and the plain
    // text format together.
    auto task = showUpdateDialog(&window, manifestWithNotes(QStringLiteral("  <b>Faster</b> sync\n")), kWindows);
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(text("updateDialogTitle"), L::updateTitle());
    EXPECT_EQ(text("updateDialogBody"), L::updateBody(QStringLiteral("1.0.92")));
    auto* notes = child<QLabel>("updateDialogNotesText");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), QStringLiteral("<b>Faster</b> sync")); // trimmed, never markup
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_LE(child("updateDialogNotes")->maximumHeight(), 140);
    EXPECT_EQ(text("updateDialogTargetNote"), L::updateNoteWindows());
    EXPECT_EQ(child<kit::Button>("updateDialogAction")->label(), L::updateDownloadWindows());
    EXPECT_EQ(child<kit::Button>("updateDialogLater")->label(), L::updateLater());
    EXPECT_FALSE(shows("updateDialogProgressLine"));
    EXPECT_FALSE(shows("updateDialogMessage"));
    EXPECT_FALSE(shows("updateDialogFailed"));
    // Later ends the dialog, which lets the task finish; run without it, the task would have
    // nothing to wait for but a press that never comes.
    click("updateDialogLater");
    runTask(std::move(task));
}

TEST_F(UpdateDialogTest, BlankNotesShowNoBox) {
    auto task = showUpdateDialog(&window, manifestWithNotes(QStringLiteral(" \n ")), kWindows);
    settle();
    // Notes that are empty after trimming make no box at all, so the lookup gives null, not a
    // hidden widget.
    EXPECT_EQ(child("updateDialogNotes"), nullptr);
    click("updateDialogLater");
    runTask(std::move(task));
}

// Asks the two text functions directly, since a dialog for each source would add nothing to this
// table.
TEST_F(UpdateDialogTest, EachTargetHasItsLabelAndNote) {
    struct Case {
        UpdateSource source;
        QString label;
        QString note;
    };
    const Case cases[] = {
        {UpdateSource::windowsZip, L::updateDownloadWindows(), L::updateNoteWindows()},
        {UpdateSource::appImage, L::updateDownloadLinux(), L::updateNoteAppImage()},
        {UpdateSource::apk, L::updateDownloadApk(), L::updateNoteApk()},
        {UpdateSource::appStore, L::updateOpenAppStore(), L::updateNoteAppStore()},
        {UpdateSource::play, L::updateOpenPlay(), L::updateNotePlay()},
        {UpdateSource::web, L::updateReload(), L::updateNoteWeb()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateActionLabel(c.source), c.label);
        EXPECT_EQ(updateTargetNote(c.source), c.note);
    }
}

// A build that can only save the package says so, not that it will replace anything.
TEST_F(UpdateDialogTest, APackageThatCanOnlyBeSavedIsOfferedAsADownload) {
    // For each target the dialog is opened twice, first with an installer that can only save and
    // then with one that can install, so the change of note comes from the installer alone.
    for (const UpdateTarget& target :
         {kWindows, UpdateTarget{QStringLiteral("https://zuno.chat/zuno.AppImage"), UpdateSource::appImage}}) {
        installer.savesOnly = true;
        auto task = showUpdateDialog(&window, manifestWithNotes({}), target);
        settle();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(text("updateDialogTargetNote"), L::updateNoteSavedOnly());
        EXPECT_FALSE(text("updateDialogTargetNote").contains(u"restart"_qs));
        click("updateDialogLater");
        runTask(std::move(task));
        // The closed dialog has to be gone before the next one opens, because `dialog()` finds it
        // by object name and both use the same one.
        settle();
        installer.savesOnly = false;
        auto installing = showUpdateDialog(&window, manifestWithNotes({}), target);
        settle();
        EXPECT_EQ(text("updateDialogTargetNote"), updateTargetNote(target.source));
        click("updateDialogLater");
        runTask(std::move(installing));
        settle();
    }
}

TEST_F(UpdateDialogTest, NeitherTheBarrierNorEscapeCloseItOnlyLaterDoes) {
    int later = 0;
    auto task = showUpdateDialog(&window, UpdateManifest{QStringLiteral("1.0.92")}, kWindows, [&] { ++later; });
    settle();
    // A point near the corner of the overlay lies on the barrier, away from the card in the
    // middle.
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    // Escape is sent to the button as well, since a key that a focused child ignores travels up to
    // its parents.
    QTest::keyClick(child("updateDialogAction"), Qt::Key_Escape);
    settle();
    ASSERT_NE(dialog(), nullptr);
    // The dialog could still be found while already on its way out, so the pending task is checked
    // too, and the callback must not have run.
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(later, 0);
    click("updateDialogLater");
    runTask(std::move(task));
    EXPECT_EQ(later, 1);
    // Leaving through Later must not start an install.
    EXPECT_TRUE(installer.targets.empty());
}

TEST_F(UpdateDialogTest, ProgressShowsThePercentOrASweepWhenTheSizeIsUnknown) {
    auto task = showUpdateDialog(&window, UpdateManifest{QStringLiteral("1.0.92")}, kWindows, [] {});
    settle();
    click("updateDialogAction");
    // Has to hold before the first target and version are read by index.
    ASSERT_EQ(installer.targets.size(), 1u);
    EXPECT_EQ(installer.targets[0].url, kWindows.url);
    EXPECT_EQ(installer.versions[0], QStringLiteral("1.0.92"));

    // Busy: nothing can be pressed, the action shows a spinner.
    EXPECT_FALSE(child("updateDialogLater")->isEnabled());
    EXPECT_TRUE(child<kit::Button>("updateDialogAction")->isBusy());
    EXPECT_EQ(text("updateDialogProgressLine"), L::updateDownloadingUnknown());
    // Both presses fall on a busy dialog: the count of installs stays at one and the dialog stays
    // open.
    click("updateDialogAction");
    click("updateDialogLater");
    EXPECT_EQ(installer.targets.size(), 1u);
    ASSERT_NE(dialog(), nullptr);

    installer.report(333, 1000);
    // 333 of 1000 is 33.3 percent, and the line shows whole percents, so 33. The bar keeps the
    // exact fraction.
    EXPECT_EQ(text("updateDialogProgressLine"), L::updateDownloading(33));
    EXPECT_EQ(child<UpdateProgressBar>("updateDialogProgress")->fraction(), 0.333);
    // A total may vanish in the middle of a download; both the line and the bar then go back to
    // the unknown form and don't keep the last 33.
    installer.report(400, std::nullopt);
    EXPECT_EQ(text("updateDialogProgressLine"), L::updateDownloadingUnknown());
    EXPECT_TRUE(child<UpdateProgressBar>("updateDialogProgress")->indeterminate());
    installer.report(5, 0); // a length of 0 tells nothing either
    EXPECT_TRUE(child<UpdateProgressBar>("updateDialogProgress")->indeterminate());

    // An outcome that closes the dialog, so the task can finish without a press on Later, which is
    // disabled during the install.
    installer.finish({UpdateInstallStatus::restarted});
    runTask(std::move(task));
}

TEST_F(UpdateDialogTest, OutcomesThatNeedTheUserKeepTheDialogOpen) {
    struct Case {
        UpdateInstallResult result;
        std::optional<QString> message;
        bool failed;
    };
    // The cases run one after another in the same dialog, so each also checks that the last
    // outcome's mark is cleared: the failure comes after a permission message, which must be gone.
    // A save without a path still gets its message, with the path left empty.
    const Case cases[] = {
        {{UpdateInstallStatus::savedToDownloads, QStringLiteral("/home/a/Downloads/zuno-update-1.0.92-windows.zip")},
         L::updateSavedTo(QStringLiteral("/home/a/Downloads/zuno-update-1.0.92-windows.zip")), false},
        {{UpdateInstallStatus::savedToDownloads}, L::updateSavedTo(QString()), false},
        {{UpdateInstallStatus::needPermission}, L::updateNeedPermission(), false},
        {{UpdateInstallStatus::failed, QStringLiteral("oldVersion")}, std::nullopt, true},
    };
    int later = 0;
    auto task = showUpdateDialog(&window, UpdateManifest{QStringLiteral("1.0.92")}, kWindows, [&] { ++later; });
    settle();
    for (const Case& c : cases) {
        click("updateDialogAction");
        installer.finish(c.result);
        settle();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(shows("updateDialogMessage"), c.message.has_value());
        if (c.message) {
            EXPECT_EQ(text("updateDialogMessage"), *c.message);
        }
        EXPECT_EQ(shows("updateDialogFailed"), c.failed);
        EXPECT_FALSE(shows("updateDialogProgressLine"));
        // The action must be usable again, because the next round presses it to try once more.
        EXPECT_TRUE(child("updateDialogAction")->isEnabled());
    }
    // Four presses gave four installs, so no outcome left the dialog stuck as busy.
    EXPECT_EQ(installer.targets.size(), std::size(cases));
    click("updateDialogLater");
    runTask(std::move(task));
    // Exactly one call, from the press on Later; none of the four outcomes counts as putting the
    // update off.
    EXPECT_EQ(later, 1);
}

// Later is never pressed here: for these three outcomes the dialog ends its own task, and
// `runTask` returns only because of that.
TEST_F(UpdateDialogTest, HandingOverClosesTheDialog) {
    for (const UpdateInstallStatus status :
         {UpdateInstallStatus::ok, UpdateInstallStatus::openedStore, UpdateInstallStatus::restarted}) {
        auto task = showUpdateDialog(&window, UpdateManifest{QStringLiteral("1.0.92")}, kWindows, [] {});
        settle();
        click("updateDialogAction");
        installer.finish({status});
        runTask(std::move(task));
        settle();
        EXPECT_EQ(dialog(), nullptr) << int(status);
    }
}

// Built on the window fixture and not on the one above, so it makes its own installer and finds
// widgets by itself.
class UpdateDialogRender : public uitest::WindowFixture,
                           public ::testing::WithParamInterface<std::tuple<kit::Brightness, const char*>> {};

TEST_P(UpdateDialogRender, LightDarkEnglishRussian) {
    const auto [brightness, language] = GetParam();
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale locale(QString::fromLatin1(language));
    // A copy, not a reference, since the theme is replaced on the next line and this one has to be
    // put back at the end.
    const kit::Theme before = kit::theme();
    kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
    uitest::HeldInstaller installer;
    installer.savesOnly = true; // what a default build offers
    const bool ru = QString::fromLatin1(language) == u"ru";
    UpdateManifest manifest = manifestWithNotes(
        ru ? QStringLiteral("• Быстрее синхронизация чатов\n• Папки чатов на всех устройствах\n• Исправлены звонки в группах")
           : QStringLiteral("• Faster chat sync\n• Chat folders on every device\n• Fixed group calls"));
    manifest.version = QStringLiteral("1.0.92");
    auto task = showUpdateDialog(&window, manifest, kWindows, [] {});
    settle();
    auto click = [this](const char* name) {
        QTest::mouseClick(overlay(QStringLiteral("updateDialog"))->findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    click("updateDialogAction");
    // 420 of 1000, so the first picture shows the download at 42 percent.
    installer.report(420, 1000);
    const QString name = QStringLiteral("update_dialog_%1_%2")
                             .arg(brightness == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"),
                                  QString::fromLatin1(language));
    testsupport::renderPngSizes(&window, name);
    // Saving keeps the dialog open, which makes a second picture possible, with the message and
    // its long path in place.
    installer.finish({UpdateInstallStatus::savedToDownloads, QStringLiteral("/home/anna/Downloads/zuno-update-1.0.92-windows.zip")});
    settle();
    testsupport::renderPngSizes(&window, name + QStringLiteral("_saved"));
    click("updateDialogLater");
    runTask(std::move(task));
    // The theme is shared by the whole process, so tests that run later would otherwise inherit
    // this one.
    kit::applyTheme(before);
}

// Two themes by two languages make four runs, each with its own picture names, such as
// update_dialog_light_en and update_dialog_light_en_saved.
INSTANTIATE_TEST_SUITE_P(Looks, UpdateDialogRender,
                         ::testing::Combine(::testing::Values(kit::Brightness::light, kit::Brightness::dark),
                                            ::testing::Values("en", "ru")));
