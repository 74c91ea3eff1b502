// The permission check and push setup pages over platforms the test plays:
// a host that answers (or not), a desktop notifier, and push operations.
#include "screens/settings/notify_platform.h"
#include "screens/settings/permissions_page.h"
#include "screens/settings/push_setup_page.h"

#include "core/completer.h"
#include "l10n/l10n.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

// Stands in for the platform behind the permissions page: the constructor puts fake hooks into the
// shared NotifyPlatform::I(), and the fields below steer or record them. A test opens the page
// while the permission query hangs on `host`, then completes it to decide the variant. A map with
// entries keeps the phone rows, while nullopt or an empty map gives the desktop checks. `queries`,
// `tests` and `opened` log what the page asked for.
class PermissionPagesTest : public settingstest::SettingsFixture {
protected:
    PermissionPagesTest() {
        auto& p = NotifyPlatform::I();
        // The counter goes up before the wait, so a query that is still unanswered is counted too.
        p.queryPermissions = [this]() -> QCoro::Task<std::optional<QMap<QString, bool>>> {
            ++queries;
            co_return co_await host.wait();
        };
        p.notificationsAvailable = [this] { return notifierUp; };
        p.showTest = [this](QString body) -> QCoro::Task<bool> {
            tests << body;
            co_return true;
        };
        // Answers false, as if no system screen opened, which makes the page go on to its
        // fallback. One tap on a fix button can therefore leave two entries in `opened`.
        p.openSystemSettings = [this](QString what) -> QCoro::Task<bool> {
            opened << what;
            co_return false;
        };
    }
    // Members of this class are destroyed before those of the base fixture, so a coroutine still
    // waiting on `host` has to end here. In tests that have already answered, this is a second
    // complete().
    ~PermissionPagesTest() override {
        // A query the test left unanswered ends now, not suspended past the test.
        host.complete(std::nullopt);
        // Lets the woken coroutines run before the hooks are replaced. A lambda coroutine reaches
        // its captures through the lambda object, so clearing NotifyPlatform first would pull that
        // object from under a suspended one.
        processQueuedEvents();
        NotifyPlatform::I() = {};
    }

    // The current one: rows of an earlier build are hidden until their deletion.
    template <typename T = QWidget>
    T* named(const QString& name) const {
        // isVisible() is true only if the ancestors are shown too, so a widget on a hidden page is
        // passed over as well.
        for (T* w : nav->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Dereferences the lookup without a check: the icon has to be visible already, or the test
    // crashes instead of failing.
    QColor iconColor(const QString& key) const {
        return named<SettingsIcon>(QStringLiteral("permIcon-") + key)->iconColor();
    }
    // Reads the default colour from a fresh icon that was given none, so the expectation follows
    // the default and not a fixed value.
    QColor neutral() const {
        SettingsIcon plain(QStringLiteral("x"));
        return plain.iconColor();
    }

    core::Completer<std::optional<QMap<QString, bool>>> host;
    bool notifierUp = true;
    int queries = 0;
    QStringList tests, opened;
};

} // namespace

// `host` is never completed in the body, so the page stays in its state before any answer.
TEST_F(PermissionPagesTest, UntilTheHostAnswersEveryPhoneRowIsNeutralWithItsButton) {
    signIn("bob");
    show(new SettingsPermissionsScreen(*session));
    for (const char* key : {"notifications", "fullScreenIntent", "mic", "camera", "battery", "autostart", "push"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(iconColor(QString::fromLatin1(key)), neutral());
        EXPECT_TRUE(named(QStringLiteral("permFix-") + QString::fromLatin1(key)));
    }
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("permFix-push"))->text(), QStringLiteral("Open"));
}

TEST_F(PermissionPagesTest, AHostWithPermissionsKeepsThePhoneRowsAndAFixRechecks) {
    signIn("bob");
    show(new SettingsPermissionsScreen(*session));
    // Only two names are answered. The others stay out on purpose for the checks on missing names
    // below.
    host.complete(QMap<QString, bool>{{QStringLiteral("mic"), true}, {QStringLiteral("camera"), false}});
    // The mic button is there before the answer, so its absence shows that the answer arrived.
    // Asking for the icon as well rules out a moment with no rows at all, when the colour checks
    // below would dereference null.
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("permIcon-mic")) && !named(QStringLiteral("permFix-mic")); }))
        << [&] {
               // Built only when the assertion fails: lists the perm* widgets, with + for visible
               // and - for hidden.
               QStringList all;
               for (QWidget* w : nav->findChildren<QWidget*>())
                   if (w->objectName().startsWith(u"perm"))
                       all << w->objectName() + (w->isVisible() ? QStringLiteral("+") : QStringLiteral("-"));
               return all.join(u' ').toStdString();
           }();
    EXPECT_EQ(iconColor(QStringLiteral("mic")), kit::colors::green600);
    EXPECT_EQ(iconColor(QStringLiteral("notifications")), kit::theme().color(kit::ColorRole::error))
        << "a name missing from the answer counts as not granted";
    // Autostart is missing from the answer just like notifications, yet it stays neutral instead
    // of turning to the error colour, and it keeps its button.
    EXPECT_EQ(iconColor(QStringLiteral("autostart")), neutral());
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("permFix-autostart"))->text(), L::permFix());

    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("permFix-fullScreenIntent")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("fullScreenIntent"), QStringLiteral("app")}))
        << "the app settings when the call-over-lock screen does not open";
    // Taken before the clock moves, so the comparison is exact: the two attempts to open settings
    // lead to one new query, not two.
    const int before = queries;
    clock->advance(SettingsPermissionsScreen::kRecheckDelayMs);
    EXPECT_TRUE(waitUntil([&] { return queries == before + 1; }));
}

TEST_F(PermissionPagesTest, ADesktopHostGetsTheDesktopChecksAndTheTestToast) {
    signIn("bob");
    auto* page = show(new SettingsPermissionsScreen(*session));
    host.complete(std::nullopt);
    // The variant and the push check are awaited separately. pushOk() is empty until its check has
    // finished, so the `false` read below is a result and not a missing one.
    ASSERT_TRUE(waitUntil([&] { return page->desktopVariant() && page->pushOk().has_value(); }));
    processQueuedEvents();
    EXPECT_TRUE(named(QStringLiteral("perm-desktopServer")));
    EXPECT_EQ(iconColor(QStringLiteral("desktopNotifications")), kit::colors::green600);
    EXPECT_FALSE(*page->pushOk());
    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("permTestShow")), Qt::LeftButton);
    EXPECT_TRUE(snackShows(L::permTestShown()));
    EXPECT_EQ(tests, QStringList{L::permTestBody()});

    // Has to change before the second page is built, because the page keeps the availability it
    // saw while loading.
    notifierUp = false;
    // Removes the success message, so that the next snackShows() can only see what the second page
    // says.
    kit::SnackBarHost::of(nav.get())->clear();
    auto* again = show(new SettingsPermissionsScreen(*session));
    // No new complete() here: the nullopt given earlier serves this page too.
    ASSERT_TRUE(waitUntil([&] { return again->desktopVariant(); }));
    processQueuedEvents();
    notifierUp = true; // what it says later does not count
    QTest::mouseClick(named<QAbstractButton>(QStringLiteral("permTestShow")), Qt::LeftButton);
    EXPECT_TRUE(snackShows(L::permTestFailed()));
    EXPECT_EQ(tests.size(), 1) << "no attempt when the notifier was unavailable";
}

TEST_F(PermissionPagesTest, TheServerRowNeedsAnAddress) {
    // Replaces the session with a fresh one over the same vault, without signing in.
    session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    auto* page = show(new SettingsPermissionsScreen(*session));
    // A map without entries leads to the desktop variant, just as nullopt does.
    host.complete(QMap<QString, bool>());
    ASSERT_TRUE(waitUntil([&] { return page->desktopVariant(); }));
    processQueuedEvents();
    // Compares two conditions instead of expecting a fixed result: the row is there exactly when
    // the session has an address.
    EXPECT_EQ(named(QStringLiteral("perm-desktopServer")) != nullptr, session->url().has_value());
}

// ---- push setup ---------------------------------------------------------------------------

namespace {

// Plays the platform side of push setup through plain fields. The actions handed to the page
// capture `this` and read the fields at each call, so a test can change an answer while the page
// is open and the next step sees it.
class PushSetupTest : public settingstest::SettingsFixture {
protected:
    PushSetupActions actions() {
        PushSetupActions a;
        a.status = [this]() -> QCoro::Task<PushStatus> { co_return status; };
        a.canRequestPackageInstalls = [this]() -> QCoro::Task<bool> { co_return installsAllowed; };
        a.download = [this](PushSetupActions::Progress progress, std::function<bool()>) -> QCoro::Task<QString> {
            // Reports progress before the possible throw, so a failure comes after the download
            // has begun. The second argument is empty, so the page also has to cope with a report
            // that lacks it.
            progress(2048, std::nullopt);
            if (downloadError)
                throw DownloadException(*downloadError);
            co_return QStringLiteral("/tmp/provider.apk");
        };
        a.install = [this](QString path) -> QCoro::Task<QMap<QString, QString>> {
            installed << path;
            co_return QMap<QString, QString>{{QStringLiteral("status"), installAnswer}};
        };
        a.sendTest = [this]() -> QCoro::Task<int> { co_return subscriptions; };
        return a;
    }
    // Returns only after the status has been read, since stage texts depend on it. A timeout is
    // recorded as a failure but the page is still returned.
    PushSetupScreen* open() {
        auto* page = show(new PushSetupScreen(actions()));
        EXPECT_TRUE(waitUntil([&] { return page->status().has_value(); }));
        return page;
    }
    template <typename T = QWidget>
    T* named(const QString& name) const {
        for (T* w : nav->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QString textOf(const QString& name) const {
        processQueuedEvents(); // a rebuilt page shows its new views on the next turn
        return named<QLabel>(name)->text();
    }

    PushStatus status;
    bool installsAllowed = false;
    std::optional<QString> downloadError;
    // "started" is the answer that takes the page to handingOver; the other answers tried below
    // end in failed.
    QString installAnswer = QStringLiteral("started");
    QStringList installed;
    int subscriptions = 0;
};

} // namespace

TEST_F(PushSetupTest, OnThisPlatformOnlyTheTwoCardsShow) {
    open();
    EXPECT_FALSE(named(QStringLiteral("pushSetupActions")));
    EXPECT_EQ(textOf(QStringLiteral("pushStageTitle")), L::pushStageUnsupported());
    processQueuedEvents();
    // The diagnostics text is read only after this tap, which lands near the corner and not in the
    // centre.
    QTest::mouseClick(named(QStringLiteral("pushDiagnostics")), Qt::LeftButton, {}, QPoint(20, 20));
    processQueuedEvents();
    EXPECT_EQ(textOf(QStringLiteral("pushDiagStage")), L::pushDiagStage(L::pushDiagUnsupported()));
}

TEST_F(PushSetupTest, StagesPickTheirTexts) {
    struct Case {
        PushStage stage;
        std::optional<QString> reason;
        QString title;
        QString subtitle;
    };
    // A failure without a reason reads as rejected, while "network" picks its own text.
    const Case cases[] = {
        {PushStage::failed, std::nullopt, L::pushStageFailed(), L::pushFailRejected()},
        {PushStage::failed, QStringLiteral("network"), L::pushStageFailed(), L::pushFailNetwork(QString())},
        {PushStage::pending, std::nullopt, L::pushStagePending(), L::pushStagePendingSub(QString())},
        {PushStage::connected, std::nullopt, L::pushStageConnected(), L::pushStageConnectedSub()},
    };
    for (const Case& c : cases) {
        // Replaces the whole status, so a reason from the previous case cannot leak into the next.
        status = {c.stage, std::nullopt, c.reason};
        open();
        EXPECT_EQ(textOf(QStringLiteral("pushStageTitle")), c.title);
        EXPECT_EQ(textOf(QStringLiteral("pushStageSubtitle")), c.subtitle);
        EXPECT_EQ(named<SettingsIcon>(QStringLiteral("pushStageIcon"))->iconName(),
                  c.stage == PushStage::failed ? QStringLiteral("error_outline") : QStringLiteral("hourglass_empty"));
        // Closes the page before the next round, so the lookups by name cannot find its labels
        // again.
        nav->pop();
        processQueuedEvents();
    }
}

// Walks one page through the install phases. startInstall() stops at needPermission while installs
// are refused, and recheckAfterReturn() asks again and, once they are allowed, carries on through
// download and install by itself.
TEST_F(PushSetupTest, TheInstallFlowAsksForPermissionDownloadsAndHandsOver) {
    status.stage = PushStage::noDistributor;
    auto* page = open();
    runTask(page->startInstall());
    EXPECT_EQ(page->installPhase(), PushSetupScreen::InstallPhase::needPermission);
    runTask(page->recheckAfterReturn()); // installs still refused: nothing changes
    EXPECT_EQ(page->installPhase(), PushSetupScreen::InstallPhase::needPermission);
    installsAllowed = true;
    runTask(page->recheckAfterReturn());
    EXPECT_EQ(page->installPhase(), PushSetupScreen::InstallPhase::handingOver);
    // A single entry shows that the two refused attempts never reached the installer.
    EXPECT_EQ(installed, QStringList{QStringLiteral("/tmp/provider.apk")});

    struct Case {
        std::optional<QString> error;
        QString answer;
        QString shown;
    };
    // The first case throws in the download, so its empty answer is never used and the error text
    // is shown as it came. The others download well and fail on the installer's status;
    // "oldVersion" gets the general installer text.
    const Case cases[] = {
        {QStringLiteral("источник ответил 404"), {}, QStringLiteral("источник ответил 404")},
        {std::nullopt, QStringLiteral("unsupported"), L::pushErrUnsupported()},
        {std::nullopt, QStringLiteral("badSignature"), L::pushErrBadSignature()},
        {std::nullopt, QStringLiteral("oldVersion"), L::pushErrInstaller(QString())},
    };
    // Runs on the same page with installs still allowed, so each start goes straight to the
    // download. This also covers starting again from handingOver and from failed.
    for (const Case& c : cases) {
        downloadError = c.error;
        installAnswer = c.answer;
        runTask(page->startInstall());
        EXPECT_EQ(page->installPhase(), PushSetupScreen::InstallPhase::failed);
        EXPECT_EQ(page->installError(), c.shown);
        EXPECT_EQ(textOf(QStringLiteral("pushInstallError")), c.shown);
    }
}

// Follows the test push by its count of subscriptions: 0 ends at once in noSubscription, 2 starts
// the wait. The wait outlives runTestPush() and ends by the test's clock or by the delivery hook.
TEST_F(PushSetupTest, TheTestPushWaitsTimesOutAndStillHearsALateDelivery) {
    status.stage = PushStage::connected;
    auto* page = open();
    subscriptions = 0;
    runTask(page->runTestPush());
    EXPECT_EQ(page->testPhase(), PushSetupScreen::TestPhase::noSubscription);
    subscriptions = 2;
    runTask(page->runTestPush());
    EXPECT_EQ(page->testPhase(), PushSetupScreen::TestPhase::waiting);
    processQueuedEvents();
    EXPECT_FALSE(named<QAbstractButton>(QStringLiteral("pushTestButton"))->isEnabled());
    clock->advance(PushSetupScreen::kTestTimeoutMs);
    EXPECT_EQ(page->testPhase(), PushSetupScreen::TestPhase::timeout);
    // Stops the test if the slot is empty, since the next line calls it. The hook has to remain
    // set after the timeout for a late delivery to count.
    ASSERT_TRUE(PushHooks::I().onTestDelivered);
    PushHooks::I().onTestDelivered();
    EXPECT_EQ(page->testPhase(), PushSetupScreen::TestPhase::delivered);
    nav->pop();
    processQueuedEvents();
    // The result is ignored on purpose: this only gives the closed page time to go, and the check
    // below decides.
    waitUntil([] { return !PushHooks::I().onTestDelivered; });
    EXPECT_FALSE(PushHooks::I().onTestDelivered) << "the closed page empties its own slot";
}

TEST_F(PushSetupTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    // This fixture does not fake NotifyPlatform by itself, so the permissions page gets its hooks
    // here, and they are emptied again at the end.
    NotifyPlatform::I().queryPermissions = []() -> QCoro::Task<std::optional<QMap<QString, bool>>> {
        co_return std::nullopt;
    };
    NotifyPlatform::I().notificationsAvailable = [] { return true; };
    signIn("bob");
    settingstest::forEveryLook([&](const QString& suffix) {
        auto* perms = show(new SettingsPermissionsScreen(*session));
        waitUntil([&] { return perms->desktopVariant() && perms->pushOk().has_value(); });
        processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_permissions_") + suffix);
        // Back to the default status, because the previous look ended with `connected`.
        status = {};
        open();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_push_setup_") + suffix);
        status.stage = PushStage::noDistributor;
        auto* install = open();
        // Keeps the install flow at needPermission, which is the state this picture shows.
        installsAllowed = false;
        runTask(install->startInstall());
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_push_install_") + suffix);
        status.stage = PushStage::connected;
        open();
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_push_connected_") + suffix);
    });
    NotifyPlatform::I() = {};
}
