// The PIN lock screen over the real lock (in-memory secure store, tiny work
// factor), offscreen, on the manual clock.
#include "screens/account/pin_lock_screen.h"

#include "core/secure_store.h"
#include "kit/buttons.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "store/pin_lock_stored.h"

#include "support/later_secure_store.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

class ScriptedBiometry final : public PinBiometry {
public:
    QCoro::Task<bool> canCheckBiometrics() override { co_return available; }
    QCoro::Task<bool> isDeviceSupported() override { co_return available; }
    QCoro::Task<bool> authenticate(QString) override {
        ++prompts;
        co_return answer;
    }
    bool available = false;
    bool answer = false;
    int prompts = 0;
};

class PinLockScreenTest : public ::testing::Test {
protected:
    // The order matters: the lock is initialised over an empty store, given its PIN, and then
    // locked, so a screen opened later has something to unlock.
    PinLockScreenTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        lock = newLock();
        runTask(lock->init());
        runTask(lock->setPin(QStringLiteral("1234")));
        lock->lockNow();
    }
    // The screen refers to *lock, so it goes here, before member destruction takes the lock away.
    ~PinLockScreenTest() override { delete screen; }

    // As after a restart: a new lock over the same store, started.
    void restart() {
        // The screen goes first because it was built on the lock that the next line replaces. The
        // QPointer then reads null, which makes the delete in a following open() harmless.
        delete screen;
        lock = newLock();
        runTask(lock->init());
    }
    // Store and biometry are shared by the locks built here, so a second lock finds the PIN, the
    // attempt count and the settings of the first.
    std::unique_ptr<StoredPinLock> newLock() {
        return std::make_unique<StoredPinLock>(
            StoredPinLock::Options{.store = &secrets, .biometry = biometry, .iterations = 8});
    }
    void open() {
        delete screen;
        screen = new PinLockScreen(*lock);
        screen->resize(800, 600);
        screen->show();
        QApplication::setActiveWindow(screen);
        // Lets the reads the screen queues at opening finish, so a test sees the settled prompt,
        // delay and biometry button.
        processQueuedEvents();
    }
    kit::Button* key(const QString& name) const { return screen->findChild<kit::Button*>(name); }
    void press(const QString& digits) {
        // A click on a disabled key does nothing, so the same helper can show that a locked-out
        // keypad takes no digits.
        for (QChar c : digits)
            key(QStringLiteral("pinKey%1").arg(c))->click();
    }
    void submit() {
        key(QStringLiteral("pinKeyOk"))->click();
        // With fewer than four digits no check starts, checking() is already false and the wait
        // ends at once. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(waitUntil([&] { return !screen->checking(); }));
        processQueuedEvents();
    }
    QString prompt() const { return screen->findChild<QLabel*>(QStringLiteral("pinLockPrompt"))->text(); }
    int dots() const { return screen->findChild<PinDots*>()->count(); }
    bool keypadEnabled() const {
        // Covers OK and Backspace as well as the digits, since their names share the prefix. One
        // disabled key is enough for false.
        for (auto* k : screen->findChildren<kit::Button*>())
            if (k->objectName().startsWith(u"pinKey") && !k->isEnabled())
                return false;
        return true;
    }
    // Reads the raw entry from the store, past the lock, so the tests see what was really saved.
    QString attempts() { return secrets.entries().value(QString::fromLatin1(StoredPinLock::kAttemptsKey)); }
    // One second at a time, letting the screen's re-read run between them.
    void waitSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock->advance(1000);
            processQueuedEvents();
        }
    }

    // Members are destroyed in reverse order: the lock goes before the store it points to, and the
    // clock and the locale outlive both.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    // Shared with the locks, so the prompt count and the scripted answers carry over a restart().
    std::shared_ptr<ScriptedBiometry> biometry = std::make_shared<ScriptedBiometry>();
    std::unique_ptr<StoredPinLock> lock;
    // Does not own the screen; it turns null when the widget is deleted, so deleting through it
    // twice is harmless.
    QPointer<PinLockScreen> screen;
};

TEST_F(PinLockScreenTest, TheKeypadKeepsFourToEightDigits) {
    open();
    EXPECT_EQ(prompt(), L::enterThePasscode());
    press(QStringLiteral("123"));
    submit();
    EXPECT_EQ(screen->entered(), QStringLiteral("123")) << "three digits are not checked";
    EXPECT_EQ(attempts(), QStringLiteral("0"));

    // 123 is still entered, so 4 to 8 fill the entry up to 12345678 and the 9 is dropped.
    press(QStringLiteral("456789"));
    EXPECT_EQ(screen->entered(), QStringLiteral("12345678")) << "a ninth digit is ignored";
    EXPECT_EQ(dots(), 8);
    key(QStringLiteral("pinKeyBackspace"))->click();
    EXPECT_EQ(screen->entered(), QStringLiteral("1234567"));
    // Seven digits are enough for a check, so this one counts: the entry is cleared and the stored
    // count goes from 0 to 1.
    submit();
    EXPECT_EQ(prompt(), L::wrongCode());
    EXPECT_EQ(screen->entered(), QString());
    EXPECT_EQ(dots(), 0);
    key(QStringLiteral("pinKeyBackspace"))->click();
    EXPECT_EQ(prompt(), L::enterThePasscode()) << "backspace on nothing only clears the message";
    EXPECT_EQ(attempts(), QStringLiteral("1"));
}

TEST_F(PinLockScreenTest, TheRightPinUnlocksFromTheKeypadOrTheKeyboard) {
    open();
    press(QStringLiteral("1234"));
    submit();
    EXPECT_TRUE(lock->unlocked());
    EXPECT_EQ(screen->entered(), QString());

    lock->lockNow();
    open();
    // The x is ignored, leaving 1235. Backspace makes it 123, the 4 completes 1234 and Return
    // submits it.
    QTest::keyClicks(screen, QStringLiteral("12x35"));
    EXPECT_EQ(screen->entered(), QStringLiteral("1235"));
    QTest::keyClick(screen, Qt::Key_Backspace);
    QTest::keyClick(screen, Qt::Key_4);
    QTest::keyClick(screen, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lock->unlocked(); }));
}

TEST_F(PinLockScreenTest, CheckIsOffWhileTheLockIsChecking) {
    // A store that answers later keeps the check pending long enough to look at the keys
    // meanwhile.
    testsupport::LaterSecureStore later(secrets);
    delete screen;
    lock = std::make_unique<StoredPinLock>(
        StoredPinLock::Options{.store = &later, .biometry = biometry, .iterations = 8});
    runTask(lock->init());
    open();
    press(QStringLiteral("9999"));
    key(QStringLiteral("pinKeyOk"))->click();
    EXPECT_TRUE(screen->checking());
    EXPECT_FALSE(key(QStringLiteral("pinKeyOk"))->isEnabled());
    EXPECT_TRUE(key(QStringLiteral("pinKey5"))->isEnabled());
    QTest::keyClick(screen, Qt::Key_Return); // a second press meanwhile starts nothing
    ASSERT_TRUE(waitUntil([&] { return !screen->checking(); }));
    processQueuedEvents();
    EXPECT_TRUE(key(QStringLiteral("pinKeyOk"))->isEnabled());
    // One attempt, although OK was followed by Return: the second press was not counted.
    EXPECT_EQ(attempts(), QStringLiteral("1"));
    // The lock runs its operations in order: once this one is answered, the
    // screen's own reads are too, and nothing is left waiting on the store.
    runTask(lock->retryDelaySeconds());
    processQueuedEvents();
    // The lock points to the local store, which ends with this function while the fixture lives
    // on. So the screen goes first, then the lock, and the store last.
    delete screen;
    lock.reset();
}

TEST_F(PinLockScreenTest, TheThirdWrongPinDisablesTheKeypadForTheLockOut) {
    open();
    for (int i = 0; i < 2; ++i) {
        press(QStringLiteral("0000"));
        submit();
    }
    EXPECT_EQ(prompt(), L::wrongCode());
    press(QStringLiteral("0000"));
    submit();
    // Two wrong PINs give the plain message; the third starts a 30 second lock-out.
    EXPECT_EQ(prompt(), L::tooManyAttemptsWaitDelayS(30));
    EXPECT_EQ(screen->delay(), 30);
    EXPECT_FALSE(keypadEnabled());
    press(QStringLiteral("1"));
    EXPECT_EQ(screen->entered(), QString());

    waitSeconds(29);
    EXPECT_FALSE(keypadEnabled());
    EXPECT_EQ(prompt(), L::tooManyAttemptsWaitDelayS(30)) << "the message is not counted down";
    // 29 + 1 = 30 seconds: the keypad comes back exactly when the lock-out ends, not a second
    // earlier.
    waitSeconds(1);
    EXPECT_TRUE(keypadEnabled());

    // The count is kept after the wait, so the fourth wrong PIN locks out at once, now for 90
    // seconds.
    press(QStringLiteral("0000"));
    submit();
    EXPECT_EQ(prompt(), L::tooManyAttemptsWaitDelayS(90));
}

TEST_F(PinLockScreenTest, ARestartDuringALockOutOpensDisabledWithThePlainPrompt) {
    // Goes to the lock directly, as no screen is open yet.
    for (int i = 0; i < 3; ++i)
        runTask(lock->verifyPin(QStringLiteral("5555")));
    waitSeconds(10);
    restart(); // the count and the lock-out are in the store
    ASSERT_TRUE(lock->locked());
    open();
    EXPECT_EQ(prompt(), L::enterThePasscode());
    // 30 seconds of lock-out less the 10 that passed before the restart.
    EXPECT_EQ(screen->delay(), 20);
    EXPECT_FALSE(keypadEnabled());
    waitSeconds(20);
    EXPECT_TRUE(keypadEnabled());
    // Waiting out the lock-out does not clear the count.
    EXPECT_EQ(attempts(), QStringLiteral("3"));
}

TEST_F(PinLockScreenTest, AnUnreadableStoreIsSaidAndTheKeypadStaysUsable) {
    secrets.setAvailable(false);
    restart();
    ASSERT_TRUE(lock->locked());
    open();
    const QString unreadable = prompt();
    EXPECT_NE(unreadable, L::enterThePasscode());
    EXPECT_TRUE(keypadEnabled());
    // Even the right PIN cannot be checked now: the entry is cleared and the same message stays.
    press(QStringLiteral("1234"));
    submit();
    EXPECT_FALSE(lock->unlocked());
    EXPECT_EQ(prompt(), unreadable);
    EXPECT_EQ(screen->entered(), QString());

    // The same lock and screen recover once the store answers again, with no restart.
    secrets.setAvailable(true);
    press(QStringLiteral("1234"));
    submit();
    EXPECT_TRUE(lock->unlocked());
}

TEST_F(PinLockScreenTest, BiometryPromptsOnceByItselfOnlyWhenOnAndAvailable) {
    // Switched on, but the device has none: no prompt, no button.
    runTask(lock->setBiometryEnabled(true));
    open();
    processQueuedEvents();
    EXPECT_EQ(biometry->prompts, 0);
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("pinLockBiometry"))->isVisibleTo(screen));

    biometry->available = true;
    // The switch is not set again: the new lock reads it from the store, and this time the device
    // has biometry.
    restart();
    open();
    EXPECT_EQ(biometry->prompts, 1) << "after the first frame";
    EXPECT_FALSE(lock->unlocked()) << "a cancelled prompt changes nothing";
    auto* button = screen->findChild<kit::Button*>(QStringLiteral("pinLockBiometry"));
    ASSERT_TRUE(button->isVisibleTo(screen));
    // The first prompt came by itself and was refused. The click asks a second time and is now
    // answered with yes.
    biometry->answer = true;
    button->click();
    ASSERT_TRUE(waitUntil([&] { return lock->unlocked(); }));
    EXPECT_EQ(biometry->prompts, 2);
}

TEST_F(PinLockScreenTest, RendersInBothLanguagesThemesAndSizes) {
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            // On the root view's backdrop, as the user sees it.
            kit::Surface backdrop(kit::ColorRole::surface, 0);
            auto* layout = new QVBoxLayout(&backdrop);
            layout->setContentsMargins(0, 0, 0, 0);
            // A child of the backdrop, which deletes it at the end of the pass; the fixture's own
            // screen stays unused.
            auto* shown = new PinLockScreen(*lock, &backdrop);
            layout->addWidget(shown);
            for (QChar c : QStringLiteral("12"))
                shown->onDigit(c.digitValue());
            testsupport::renderPngSizes(&backdrop, QStringLiteral("pin_lock_") + name);
            // Locked out after the third wrong PIN: the message in the error colour, keys off.
            for (int i = 0; i < 3; ++i) {
                for (QChar c : QStringLiteral("0000"))
                    shown->onDigit(c.digitValue());
                runTask(shown->verify());
            }
            ASSERT_GT(shown->delay(), 0);
            testsupport::renderPngSizes(&backdrop, QStringLiteral("pin_lock_wait_") + name);
            // 600 seconds outlast the lock-out, so the right PIN is accepted. Locking again gives
            // the next pass a locked screen to start from.
            clock->advance(600'000);
            ASSERT_TRUE(runTask(lock->verifyPin(QStringLiteral("1234"))));
            lock->lockNow();
        }
    }
    // The theme is shared by the whole process, so the dark one of the last pass is not left
    // behind.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
}

} // namespace
