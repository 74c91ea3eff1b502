// While the app is locked (or the passcode state is not known yet) nothing but
// the passcode screen can be used: no update offer comes up, and a sheet or
// dialog already open stays under the cover, which keeps the keys. The root
// view sits inside a host window here, as it does in the real program. Also
// where the focus is when the sign-in screen comes back.
#include "shell/zuno_app.h"

#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/sheets.h"
#include "l10n/l10n.h"
#include "models/theme_controller.h"
#include "screens/account/pin_lock_screen.h"
#include "screens/auth/login_screen.h"
#include "ui/self_update/update_dialog.h"
#include "shell_fixture.h"

#include "support/render_png.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Finds one version and offers it in the real update dialog.
class DialogUpdates final : public UpdateOffers {
public:
    QCoro::Task<std::optional<UpdateManifest>> start() override { co_return found; }
    QCoro::Task<std::optional<UpdateManifest>> onResume() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest) override {
        co_return UpdateTarget{QStringLiteral("https://example.com/zuno.AppImage"), UpdateSource::appImage};
    }
    void markOffered(const QString& version) override { offered << version; }
    void skip(const QString&) override {}
    QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                                   std::function<void()> later) override {
        co_await zuno::showUpdateDialog(context, std::move(manifest), std::move(target), std::move(later));
    }

    std::optional<UpdateManifest> found;
    QStringList offered;
};

class LockedAppTest : public shelltest::AppFixture<DialogUpdates> {
protected:
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        host.reset();
        kit::AnimationPolicy::setSource({});
    }
    // The root view as the content of a window of its own.
    void showInHost() {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        app = std::make_unique<ZunoApp>(*session, theme, *calls, updates, host.get());
        column->addWidget(app.get());
        host->resize(800, 600);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        processQueuedEvents();
    }
    kit::ModalOverlay* updateDialog() const {
        for (auto* o : host->findChildren<kit::ModalOverlay*>(QStringLiteral("updateDialog")))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    // What a click at the middle of the window lands on.
    QWidget* atCentre() const { return host->childAt(host->rect().center()); }
    bool onCover(const QWidget* w) const {
        PinLockScreen* screen = app->lockScreen();
        QWidget* cover = screen ? screen->parentWidget() : nullptr;
        return w && cover && (w == cover || cover->isAncestorOf(w));
    }
    void type(const QString& digits) {
        for (QChar c : digits) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            QTest::keyClick(focus, c.toLatin1());
        }
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(LockedAppTest, NoOfferBeforeThePasscodeStateIsKnown) {
    updates.found = UpdateManifest{QStringLiteral("1.2.0")};
    pin.set(false, false, false);
    showInHost();
    processQueuedEvents();
    EXPECT_EQ(updateDialog(), nullptr) << "the cover is up: nothing is offered over it";
    EXPECT_TRUE(app->updatePending());

    pin.set(true, true, false); // a passcode is set: still locked
    processQueuedEvents();
    EXPECT_EQ(updateDialog(), nullptr);

    pin.set(true, true, true);
    ASSERT_TRUE(waitUntil([&] { return updateDialog() != nullptr; })) << "offered after the unlock";
    EXPECT_EQ(updates.offered, QStringList{QStringLiteral("1.2.0")});
}

TEST_F(LockedAppTest, ADialogOpenWhenTheAppLocksStaysUnderThePasscodeScreenWhichTakesTheDigits) {
    updates.found = UpdateManifest{QStringLiteral("1.2.0")};
    pin.set(true, true, true);
    showInHost();
    ASSERT_TRUE(waitUntil([&] { return updateDialog() != nullptr; }));
    kit::ModalOverlay* dialog = updateDialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }));

    pin.lockNow();
    ASSERT_TRUE(app->lockScreen());
    processQueuedEvents();
    EXPECT_TRUE(onCover(atCentre())) << "the dialog cannot be clicked through the cover";
    EXPECT_TRUE(onCover(QApplication::focusWidget()));
    type(QStringLiteral("12"));
    EXPECT_EQ(app->lockScreen()->entered(), QStringLiteral("12"));

    // Unlocked: the dialog is back as it was, with the focus in it.
    pin.unlock();
    processQueuedEvents();
    EXPECT_TRUE(dialog->isAncestorOf(atCentre()));
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(LockedAppTest, ASheetOpenedAndClosedWhileLockedLeavesTheDigitsToThePasscodeScreen) {
    signIn(*session);
    pin.set(true, true, false);
    showInHost();
    ASSERT_TRUE(app->lockScreen());
    ASSERT_TRUE(onCover(QApplication::focusWidget()));

    auto* content = new QLabel(QStringLiteral("sheet"));
    auto sheet = kit::openBottomSheet(&app->navigator(), content);
    processQueuedEvents();
    EXPECT_TRUE(onCover(host->childAt(content->mapTo(host.get(), content->rect().center()))));
    type(QStringLiteral("4"));
    kit::closeModal(content);
    processQueuedEvents();
    type(QStringLiteral("5"));
    EXPECT_EQ(app->lockScreen()->entered(), QStringLiteral("45"));
}

TEST_F(LockedAppTest, TheSignInScreenStartsWithTheCaretInItsFirstField) {
    // The host gives the focus to its content when it shows it, as the runner does.
    showInHost();
    app->setFocus(Qt::OtherFocusReason);
    auto* identifier = app->findChild<QWidget*>(QStringLiteral("loginIdentifier"));
    ASSERT_TRUE(identifier);
    const auto inIdentifier = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == identifier || identifier->isAncestorOf(focus));
    };
    ASSERT_TRUE(waitUntil(inIdentifier)) << "at start";

    signIn(*session);
    processQueuedEvents();
    ASSERT_FALSE(qobject_cast<LoginScreen*>(app->homePage()));
    runTask(session->logout());
    processQueuedEvents();
    identifier = app->findChild<QWidget*>(QStringLiteral("loginIdentifier"));
    ASSERT_TRUE(identifier);
    EXPECT_TRUE(waitUntil(inIdentifier)) << "after signing out";
}

// Pictures for a person to look at (ZUNO_RENDER_DIR): the passcode screen over
// an offer that was open when the app locked, and the offer after the unlock.
TEST_F(LockedAppTest, RendersTheLockOverAnOfferForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    updates.found = UpdateManifest{QStringLiteral("1.2.0")};
    showInHost();
    ASSERT_TRUE(waitUntil([&] { return updateDialog() != nullptr; }));
    for (const bool locked : {true, false}) {
        if (locked)
            pin.set(true, true, false);
        else
            pin.unlock();
        processQueuedEvents();
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            theme.set(mode);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                LocaleNotifier::apply(lang);
                processQueuedEvents();
                testsupport::waitForAnimations();
                testsupport::renderPngSizes(host.get(), QStringLiteral("locked_offer_%1_%2_%3")
                                                            .arg(locked ? QStringLiteral("locked") : QStringLiteral("open"),
                                                                 themeModeName(mode), lang));
            }
        }
    }
    LocaleNotifier::apply(QStringLiteral("ru"));
}

} // namespace
