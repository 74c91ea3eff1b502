// The root view's cover with the real PIN screen, and what may not happen
// behind it; sign-in codes from outside and from the scanner reach the one
// confirmation dialog.
#include "shell/zuno_app.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "screens/account/pin_lock_screen.h"
#include "screens/home/contacts_screen.h"
#include "screens/home/home_shell.h"
#include "session/auth/qr_login_client.h"
#include "models/theme_controller.h"
#include "store/pin_lock_stored.h"
#include "shell_fixture.h"

#include "devserver/loopback_qr.h"
#include "support/recording_routes.h"

#include <QApplication>
#include <QTest>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// The fixture's `pin` is set with three flags, which the tests use as: the store has answered, a
// PIN is set, the lock is open. The cover is gone only when the first and the third are true, so
// (false, true, false) covers the app just as (true, true, false) does.
class PinCoverTest : public shelltest::AppFixture<> {
protected:
    void SetUp() override {
        // Set before the base builds anything and cleared only after the base has torn down, so
        // the app never runs under another animation source.
        kit::AnimationPolicy::setSource([] { return false; });
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        kit::AnimationPolicy::setSource({});
    }
    // The window is activated because QApplication::focusWidget() is null without an active
    // window, and the caret test depends on it.
    void show() { AppFixture::show({800, 600}, /*activate=*/true); }
    // Null until the dialog exists, so the tests can poll it after starting something that opens
    // it later.
    QWidget* confirmDialog() const { return app->findChild<QWidget*>(QStringLiteral("qrConfirmDialog")); }
};

TEST_F(PinCoverTest, TheRealLockShowsItsScreenUntilTheRightPinIsTyped) {
    core::MemorySecureStore pinSecrets;
    StoredPinLock real({.store = &pinSecrets, .iterations = 8});
    // Installed before show(), so that the app listens to this lock and not to the fixture's.
    zuno::PinLock::setInstance(&real);
    runTask(real.setPin(QStringLiteral("2580")));
    real.lockNow();
    signIn(*session);
    show();

    PinLockScreen* screen = app->lockScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(app->coverShown());
    QTest::keyClicks(screen, QStringLiteral("2580"));
    QTest::keyClick(screen, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->coverShown(); }));
    EXPECT_FALSE(app->lockScreen());
    // Lifting the cover must leave the content enabled, or it would be visible but take no input.
    EXPECT_TRUE(app->findChild<QWidget*>(QStringLiteral("zunoAppContent"))->isEnabled());

    // Locked again: a fresh screen, nothing typed before survives.
    real.lockNow();
    ASSERT_TRUE(app->lockScreen());
    EXPECT_EQ(app->lockScreen()->entered(), QString());
    app.reset(); // before the lock it listens to
    // The fixture's lock goes back in before `real` and its store leave scope, so the static
    // instance does not point to a dead object during teardown.
    zuno::PinLock::setInstance(&pin);
}

TEST_F(PinCoverTest, TheCaretComesBackWhenTheCoverGoes) {
    pin.set(false, false, false); // the secure store has not answered yet
    show();
    ASSERT_TRUE(app->coverShown());
    // The store has answered that no PIN is set: the cover goes without anything being typed.
    pin.set(true, false, true);
    ASSERT_FALSE(app->coverShown());
    auto* identifier = app->findChild<QWidget*>(QStringLiteral("loginIdentifier"));
    ASSERT_TRUE(identifier);
    ASSERT_TRUE(QApplication::focusWidget());
    // The focus may sit on the field itself or on an inner widget of it, and isAncestorOf() is
    // false for the widget itself, so both are checked.
    EXPECT_TRUE(identifier == QApplication::focusWidget() || identifier->isAncestorOf(QApplication::focusWidget()))
        << "the sign-in screen opens with the caret in its first field";

    // Locked and unlocked again: back where the user was.
    pin.set(true, true, false);
    // Having no focus widget at all passes as well, since isAncestorOf() is false for null; what
    // matters is that keys typed at the cover do not land in the field behind it.
    EXPECT_FALSE(identifier->isAncestorOf(QApplication::focusWidget()) || identifier == QApplication::focusWidget());
    pin.set(true, true, true);
    EXPECT_TRUE(identifier == QApplication::focusWidget() || identifier->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(PinCoverTest, NoReplyLeavesFromBehindTheCover) {
    signIn(*session);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    pin.set(true, true, false);
    show();
    ASSERT_TRUE(app->lockScreen());
    BackgroundBridge::hooks().onLockscreenAction(QStringLiteral("reply"), chat, QStringLiteral("hi"));
    // Queued work gets its chance to run first, so the empty outbox and chat show a refusal and
    // not merely a delay.
    processQueuedEvents();
    EXPECT_TRUE(session->outbox().empty());
    EXPECT_TRUE(service.messages(chat).empty());

    pin.set(false, true, false); // still loading after a restart: covered too
    BackgroundBridge::hooks().onLockscreenAction(QStringLiteral("reply"), chat, QStringLiteral("hi"));
    processQueuedEvents();
    EXPECT_TRUE(service.messages(chat).empty());

    pin.set(true, true, true);
    // The same text for the third time, and the first to arrive: the two refused replies do not
    // make this one look like a repeat.
    BackgroundBridge::hooks().onLockscreenAction(QStringLiteral("reply"), chat, QStringLiteral("hi"));
    ASSERT_TRUE(waitUntil([&] { return service.messages(chat).size() == 1; }));
}

TEST_F(PinCoverTest, ASignInLinkFromOutsideOpensTheConfirmationNeverASignIn) {
    testsupport::LoopbackQr qr(service);
    QrLoginClient newDevice(service.wsUrl().toString());
    const QString token = runTask(newDevice.request()).token;
    signIn(*session);
    show();
    ASSERT_TRUE(BackgroundBridge::hooks().onLoginLink);
    BackgroundBridge::hooks().onLoginLink(token);
    ASSERT_TRUE(waitUntil([&] { return confirmDialog() != nullptr; }));
    // The link alone changes nothing on the server. The token stays pending while the dialog is
    // open and becomes confirmed only through the click below.
    EXPECT_EQ(qr.state(token), testsupport::LoopbackQr::State::pending);
    confirmDialog()->findChild<kit::Button*>(QStringLiteral("qrConfirmConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return qr.state(token) == testsupport::LoopbackQr::State::confirmed; }));
}

TEST_F(PinCoverTest, AScannedSignInCodeIsConfirmedFromTheContactsTab) {
    testsupport::LoopbackQr qr(service);
    QrLoginClient newDevice(service.wsUrl().toString());
    const QString token = runTask(newDevice.request()).token;
    signIn(*session);
    show();
    auto* shell = app->findChild<HomeShell*>();
    ASSERT_TRUE(shell);
    // The tab is selected before its screen is looked up, since the lookup needs the screen to
    // exist.
    shell->selectTab(HomeShell::contacts);
    auto* contacts = app->findChild<ContactsScreen*>();
    ASSERT_TRUE(contacts);
    // The camera's part: the tab's own scan answers with the code; the rest is the app's.
    testsupport::RecordingRoutes scanner(contacts);
    scanner.scannedCode = ScannedCode{ScannedCode::Kind::signIn, token};
    contacts->openScanner(); // not awaited: it waits for the dialog
    ASSERT_TRUE(waitUntil([&] { return confirmDialog() != nullptr; }));
    confirmDialog()->findChild<kit::Button*>(QStringLiteral("qrConfirmCancel"))->click();
    processQueuedEvents();
    // Cancelling confirms nothing: the token is still pending, so the new device has not been let
    // in.
    EXPECT_EQ(qr.state(token), testsupport::LoopbackQr::State::pending);
}

} // namespace
