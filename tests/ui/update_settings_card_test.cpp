/*
 * Tests the settings card that offers a newer version. The card follows the shared `LatestUpdate`
 * value: publishing a version shows, retitles or hides it. A press goes to the held installer,
 * whose reports and final result the card turns into a progress line, a message or a failure mark,
 * and these are checked straight after each call. As the published version outlives a test, it is
 * cleared before and after. The end of the file renders the idle, busy and failed looks.
 */
#include "ui/self_update/update_settings_card.h"

#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/self_update/update_service.h"
#include "ui/self_update/update_progress_bar.h"

#include "sheet_test_support.h"
#include "support/render_png.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"
#include "update_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace zuno;

namespace {

// Puts one card into the window's column before each test; tests then act on it through
// `publish()`, `press()` and the installer.
struct UpdateCardTest : uitest::WindowFixture {
    void SetUp() override {
        uitest::WindowFixture::SetUp();
        // Cleared before the card is made, so the card starts out hidden whatever ran earlier.
        LatestUpdate::I().set(std::nullopt);
        auto* column = new QVBoxLayout(&window);
        // The card gets a callback and not a value, so a test can change `inCall` after the card
        // exists and the next press sees it.
        card = new UpdateSettingsCard([this] { return inCall; }, &window);
        column->addWidget(card);
        column->addStretch(1);
    }
    void TearDown() override {
        // Cleared while the card is still there, and before the window is torn down, so the next
        // test finds no version.
        LatestUpdate::I().set(std::nullopt);
        uitest::WindowFixture::TearDown();
    }

    void publish(const char* version) { LatestUpdate::I().set(UpdateManifest{QString::fromLatin1(version)}); }
    template <typename T = QWidget>
    T* child(const char* name) { return card->findChild<T*>(QString::fromLatin1(name)); }
    // Asked relative to the card, so a part can count as shown even when the card itself is
    // hidden.
    bool shows(const char* name) { return child(name)->isVisibleTo(card); }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    void press() { QTest::mouseClick(child<QPushButton>("updateCardButton"), Qt::LeftButton); }

    bool inCall = false;
    UpdateSettingsCard* card = nullptr;
    uitest::HeldInstaller installer;
};

} // namespace

// Takes one card through newer, not newer, newer again and none, so hiding has to be undone by a
// later version.
TEST_F(UpdateCardTest, ShownOnlyWhileANewerVersionIsKnown) {
    EXPECT_FALSE(card->isVisibleTo(&window));

    publish("1.0.92");
    ASSERT_TRUE(card->isVisibleTo(&window));
    EXPECT_EQ(text("updateCardTitle"), L::updateCardTitle(QStringLiteral("1.0.92")));
    // This build runs on Linux: the package comes as a download.
    EXPECT_EQ(card->target()->source, UpdateSource::appImage);
    EXPECT_EQ(text("updateCardSub"), L::updateCardSub(L::updateViaDownload()));
    EXPECT_TRUE(shows("updateCardButton"));
    EXPECT_FALSE(shows("updateCardSpinner"));
    EXPECT_FALSE(shows("updateCardFailed"));

    publish("1.0.91"); // the running version: nothing to offer
    EXPECT_FALSE(card->isVisibleTo(&window));
    // Hiding alone isn't enough: the card must also drop the manifest it held for 1.0.92.
    EXPECT_FALSE(card->manifest());
    publish("1.0.93");
    EXPECT_EQ(text("updateCardTitle"), L::updateCardTitle(QStringLiteral("1.0.93")));
    LatestUpdate::I().set(std::nullopt);
    EXPECT_FALSE(card->isVisibleTo(&window));
}

TEST_F(UpdateCardTest, DuringACallThePressOnlyExplains) {
    publish("1.0.92");
    // Set after publishing: the card stays visible in a call and asks only when it is pressed.
    inCall = true;
    press();
    // The press stops before the installer, so there is nothing to finish and the card isn't busy.
    EXPECT_TRUE(installer.targets.empty());
    EXPECT_EQ(kit::SnackBarHost::of(card)->currentText(), L::updateInCall());
    EXPECT_FALSE(card->busy());
}

TEST_F(UpdateCardTest, AnInstallShowsProgressThenItsOutcome) {
    struct Case {
        UpdateInstallResult result;
        std::optional<QString> message;
        bool failed;
    };
    // Unlike the dialog, the card has a message for each outcome but failure, since it stays in
    // place after the hand-over to a store, an installer or a restart.
    const Case cases[] = {
        {{UpdateInstallStatus::ok}, L::updateInstallerOpened(), false},
        {{UpdateInstallStatus::needPermission}, L::updateNeedPermission(), false},
        {{UpdateInstallStatus::openedStore}, L::updateStoreOpened(), false},
        {{UpdateInstallStatus::restarted}, L::updateRestarting(), false},
        {{UpdateInstallStatus::savedToDownloads, QStringLiteral("/d/zuno-update-1.0.92-linux.AppImage")},
         L::updateSavedTo(QStringLiteral("/d/zuno-update-1.0.92-linux.AppImage")), false},
        {{UpdateInstallStatus::failed}, std::nullopt, true},
    };
    publish("1.0.92");
    for (const Case& c : cases) {
        press();
        ASSERT_TRUE(card->busy());
        EXPECT_TRUE(shows("updateCardSpinner"));
        EXPECT_FALSE(shows("updateCardButton"));
        EXPECT_EQ(text("updateCardProgressLine"), L::updateDownloadingUnknown());
        // All the cases use the same card, so from the second round on this checks that a press
        // clears the message of the round before.
        EXPECT_FALSE(shows("updateCardMessage"));
        installer.report(900, 1000);
        // 900 of 1000 gives 90, and with a known total the bar stops sweeping.
        EXPECT_EQ(text("updateCardProgressLine"), L::updateDownloading(90));
        EXPECT_FALSE(child<UpdateProgressBar>("updateCardProgress")->indeterminate());

        installer.finish(c.result);
        EXPECT_FALSE(card->busy());
        // The button comes back after every outcome, even a restart; the next round needs it for
        // its press.
        EXPECT_TRUE(shows("updateCardButton"));
        EXPECT_FALSE(shows("updateCardProgressLine"));
        EXPECT_EQ(shows("updateCardMessage"), c.message.has_value());
        if (c.message) {
            EXPECT_EQ(text("updateCardMessage"), *c.message);
        }
        EXPECT_EQ(shows("updateCardFailed"), c.failed);
    }
    // Six presses, six copies of the version: each install got the version the card was showing.
    EXPECT_EQ(installer.versions, std::vector<QString>(std::size(cases), QStringLiteral("1.0.92")));
}

TEST_F(UpdateCardTest, ANewVersionWhileInstallingWaitsForTheNextSync) {
    publish("1.0.92");
    press();
    // Arrives while the install of 1.0.92 is held open. The card keeps its title, so what it names
    // is still what is being installed.
    publish("1.0.93");
    EXPECT_EQ(text("updateCardTitle"), L::updateCardTitle(QStringLiteral("1.0.92")));
    installer.finish({UpdateInstallStatus::failed});
    // Finishing doesn't bring in the version that was passed over; the card stays with 1.0.92 so
    // that the failure belongs to the version shown.
    EXPECT_EQ(card->manifest()->version, QStringLiteral("1.0.92"));
    EXPECT_TRUE(shows("updateCardFailed"));
    // The same version is published a second time, and this time the idle card takes it.
    publish("1.0.93");
    EXPECT_EQ(text("updateCardTitle"), L::updateCardTitle(QStringLiteral("1.0.93")));
    EXPECT_FALSE(shows("updateCardFailed")); // a new version starts clean
}

TEST_F(UpdateCardTest, ACardMadeWithoutAParentShowsOnlyOncePlaced) {
    publish("1.0.92");
    auto* loose = new UpdateSettingsCard([] { return false; });
    EXPECT_FALSE(loose->isVisible()); // not a window of its own
    // Adding it to the layout makes the window its parent, which from then on owns and deletes it.
    window.layout()->addWidget(loose);
    // Qt shows a widget added to a visible window's layout through a queued call, so the events
    // must run before the check.
    QApplication::processEvents();
    EXPECT_TRUE(loose->isVisible());
}

// The three sources that deliver a package share one text; the stores and the web each have their
// own.
TEST(UpdateCardChannels, EveryTargetNamesItsWay) {
    EXPECT_EQ(updateChannelText(UpdateSource::play), L::updateViaPlay());
    EXPECT_EQ(updateChannelText(UpdateSource::appStore), L::updateViaAppStore());
    EXPECT_EQ(updateChannelText(UpdateSource::web), L::updateViaWeb());
    for (const UpdateSource s : {UpdateSource::apk, UpdateSource::appImage, UpdateSource::windowsZip})
        EXPECT_EQ(updateChannelText(s), L::updateViaDownload());
}

class UpdateCardRender : public uitest::WindowFixture,
                         public ::testing::WithParamInterface<std::tuple<kit::Brightness, const char*>> {};

TEST_P(UpdateCardRender, LightDarkEnglishRussian) {
    const auto [brightness, language] = GetParam();
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedLocale locale(QString::fromLatin1(language));
    const kit::Theme before = kit::theme();
    kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
    uitest::HeldInstaller installer;
    // Published before the cards are made, so all three come up visible and can be pressed.
    LatestUpdate::I().set(UpdateManifest{QStringLiteral("1.0.92")});

    // As the settings home will hold it: in a column, among the other rows.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto* idle = new UpdateSettingsCard([] { return false; }, &window);
    auto* busy = new UpdateSettingsCard([] { return false; }, &window);
    auto* failed = new UpdateSettingsCard([] { return false; }, &window);
    for (QWidget* w : {idle, busy, failed})
        column->addWidget(w);
    column->addStretch(1);
    window.setAutoFillBackground(true);
    // The order matters, as the three cards share one installer that holds a single install: the
    // failed card's install is finished before the busy card starts its own, so the report that
    // follows goes to the busy one.
    QTest::mouseClick(failed->findChild<QPushButton*>(QStringLiteral("updateCardButton")), Qt::LeftButton);
    installer.finish({UpdateInstallStatus::failed});
    QTest::mouseClick(busy->findChild<QPushButton*>(QStringLiteral("updateCardButton")), Qt::LeftButton);
    // 640 of 1000, so the picture shows the busy card at 64 percent.
    installer.report(640, 1000);
    testsupport::renderPngSizes(&window,
                                QStringLiteral("update_card_%1_%2")
                                    .arg(brightness == kit::Brightness::light ? QStringLiteral("light")
                                                                              : QStringLiteral("dark"),
                                         QString::fromLatin1(language)));
    // Ends the install still held for the busy card before the installer and the window go away.
    installer.finish({UpdateInstallStatus::restarted});
    // Both the version and the theme are shared by the process, so they are put back for the tests
    // that follow.
    LatestUpdate::I().set(std::nullopt);
    kit::applyTheme(before);
}

// Four runs, two themes by two languages, and the picture's name holds both, as in
// update_card_dark_ru.
INSTANTIATE_TEST_SUITE_P(Looks, UpdateCardRender,
                         ::testing::Combine(::testing::Values(kit::Brightness::light, kit::Brightness::dark),
                                            ::testing::Values("en", "ru")));
