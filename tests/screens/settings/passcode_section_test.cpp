// The app passcode section over the real PIN lock (in-memory secure store,
// tiny work factor): setting, changing and turning off the passcode with right
// and wrong codes, what the code fields accept, the interval and lock now.
#include "screens/settings/passcode_section.h"

#include "kit/app_bar.h"
#include "kit/clamped_label.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "core/preferences.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/scoped_locale.h"

#include <QLabel>

namespace {

using namespace zuno;
using settingstest::SettingsFixture;
using testsupport::runTask;
using testsupport::waitUntil;

// Opens the passcode section in a page of its own and works it as a user would: tap a row, enter
// codes in the dialogs that follow, then check the snack bar, the rows and the lock underneath.
// kCode and kDisable are the dialogs' object names, from which the names of their editor and
// buttons are built. The section and the tests share one lock, so a test can prepare a passcode
// directly and verify the result without the dialogs. Time stands still unless a test advances the
// clock, which matters for the lock-out.
const QString kCode = QStringLiteral("passcodeDialog");
const QString kDisable = QStringLiteral("pinDisableDialog");

class PasscodeSectionTest : public SettingsFixture {
protected:
    // Sets section and replaces the page on show. A passcode that should exist from the start has
    // to be stored before this call.
    PinSection* open() {
        auto* page = new kit::Page(QStringLiteral("passcode"));
        section = new PinSection(*lock);
        page->setBody(section);
        show(page, 800, 600);
        return section;
    }
    // Gives null for a row that is not there, which the tests use to tell a missing row from a
    // disabled one.
    SettingsItem* row(const char* name) const { return find<SettingsItem>(QString::fromLatin1(name)); }
    // Taps the row; an older snack bar goes first (on the manual clock none times out).
    void tap(const char* name) {
        // Without this an old message could satisfy the check for a new one.
        kit::SnackBarHost::of(nav.get())->clear();
        QTest::mouseClick(row(name), Qt::LeftButton);
        testsupport::processQueuedEvents();
    }
    // A real attempt at the lock and not a plain comparison: a wrong code here counts towards the
    // lock-out just as one typed in a dialog does.
    bool pinIs(const QString& code) { return runTask(lock->verifyPin(code)); }
    void setFirst(const QString& code) {
        runTask(lock->setPin(code));
        testsupport::processQueuedEvents();
    }

    // Fixes the language for the whole test, since some checks compare with literal English texts.
    // As a member it is destroyed before the base fixture.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    PinSection* section = nullptr;
};

TEST_F(PasscodeSectionTest, WithoutAPasscodeOnlySettingOneReacts) {
    open();
    EXPECT_EQ(row("pinSetOrChange")->titleLabel()->text(), L::privPinSet());
    // The row and the switch inside it are separate widgets, so both are checked.
    EXPECT_FALSE(find<kit::Switch>(QStringLiteral("pinBiometrySwitch"))->isEnabled());
    EXPECT_FALSE(row("pinBiometry")->isEnabled());
    EXPECT_FALSE(row("pinInterval")->isEnabled());
    EXPECT_FALSE(row("pinLockNow")->isEnabled());
    EXPECT_FALSE(row("pinDisable")) << "nothing to turn off";
    // Being disabled is not taken on trust: the tap has to leave the lock open, and the next one
    // must not bring up a dialog.
    tap("pinLockNow");
    EXPECT_FALSE(lock->locked());
    tap("pinInterval");
    EXPECT_FALSE(overlay(QStringLiteral("pinIntervalDialog")));
}

TEST_F(PasscodeSectionTest, TheFirstPasscodeNeedsFourDigitsAndTakesEight) {
    open();
    tap("pinSetOrChange");
    // Three digits are one below the minimum. The field accepts them, and the length is judged
    // only on confirming.
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("123")));
    EXPECT_TRUE(snackShows(L::privCodeTooShort()));
    EXPECT_FALSE(lock->on()) << "nothing is stored";

    tap("pinSetOrChange");
    // Eight digits are the most the field takes, so the upper limit is tested with a code that
    // also has to verify in full.
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("12345678")));
    ASSERT_TRUE(snackShows(L::privPinInstalled()));
    EXPECT_TRUE(lock->on());
    // Setting a passcode turns the lock on without locking the user out of the running app.
    EXPECT_TRUE(lock->unlocked());
    // The section follows the lock at once.
    EXPECT_EQ(row("pinSetOrChange")->titleLabel()->text(), L::privPinChange());
    EXPECT_TRUE(row("pinInterval")->isEnabled());
    EXPECT_TRUE(row("pinLockNow")->isEnabled());
    EXPECT_TRUE(row("pinDisable"));
    EXPECT_FALSE(row("pinBiometry")->isEnabled()) << "no biometry on this device";
    EXPECT_EQ(row("pinBiometry")->findChild<kit::ClampedLabel*>()->text(), L::privBiometryNone());
    EXPECT_TRUE(pinIs(QStringLiteral("12345678")));
}

TEST_F(PasscodeSectionTest, TheCodeFieldTakesUpToEightDigitsAndNothingElse) {
    open();
    tap("pinSetOrChange");
    ASSERT_TRUE(waitUntil([&] { return overlay(kCode) != nullptr; }));
    // The editor's name is the dialog's with a suffix, here "passcodeDialogEditor".
    auto* editor = overlay(kCode)->findChild<QLineEdit*>(kCode + QStringLiteral("Editor"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasFocus()) << "the code is typed at once";
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password) << "a code is never shown";
    struct Case {
        const char* typed;
        const char* kept;
    };
    // The ninth digit is dropped, letters, spaces and hyphens are skipped while the digits around
    // them stay, and the Arabic digits leave nothing: they are digits in Unicode, but only 0 to 9
    // are accepted.
    const Case cases[] = {{"123456789", "12345678"}, {"12ab34", "1234"}, {"1 2-3", "123"}, {"٣٤٥", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from an empty field, as leftover digits would use up part of the eight.
        editor->clear();
        // As typed, character by character (also those without a key of their own).
        for (QChar ch : QString::fromUtf8(c.typed))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.kept));
    }
    QTest::mouseClick(overlay(kCode)->findChild<QAbstractButton*>(kCode + QStringLiteral("Cancel")), Qt::LeftButton);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(lock->on());
}

TEST_F(PasscodeSectionTest, ChangingNeedsTheRightCurrentCodeAndTheSameNewOneTwice) {
    setFirst(QStringLiteral("1234"));
    open();
    // One dialog of the flow: the code to type and whether to confirm or cancel. The number of
    // steps in a case is the number of dialogs expected to appear.
    struct Step {
        const char* code;
        bool confirm;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QString snack; // empty: none
    };
    // Each case stops the flow at a later point. In "repeat differs" 1234 passes as the current
    // code, 5678 is taken as the new one, and 5679 does not match it, so nothing is stored.
    const Case cases[] = {
        {"cancel at the current code", {{"", false}}, {}},
        {"wrong current code", {{"9999", true}}, L::privWrongCurrent()},
        {"cancel at the new code", {{"1234", true}, {"", false}}, {}},
        {"new code too short", {{"1234", true}, {"567", true}}, L::privCodeTooShort()},
        {"cancel at the repeat", {{"1234", true}, {"5678", true}, {"", false}}, {}},
        {"repeat differs", {{"1234", true}, {"5678", true}, {"5679", true}}, L::privCodesDiffer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tap("pinSetOrChange");
        for (const Step& step : c.steps)
            ASSERT_TRUE(enterCode(kCode, QString::fromLatin1(step.code), step.confirm));
        if (!c.snack.isEmpty())
            EXPECT_TRUE(snackShows(c.snack));
        testsupport::processQueuedEvents();
        EXPECT_FALSE(overlay(kCode)) << "the flow is over";
        // Three wrong codes in a row would lock out: the right one in between resets the count.
        EXPECT_TRUE(pinIs(QStringLiteral("1234"))) << "the old passcode stays";
    }

    // The full path, run last because it replaces the code that all the cases before rely on. Five
    // digits show that the length may change too.
    tap("pinSetOrChange");
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("1234")));
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("24680")));
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("24680")));
    ASSERT_TRUE(snackShows(L::privPinChanged()));
    // The old code is tried before the new one, so the single failure is followed by a success.
    EXPECT_FALSE(pinIs(QStringLiteral("1234")));
    EXPECT_TRUE(pinIs(QStringLiteral("24680")));
}

TEST_F(PasscodeSectionTest, AfterThreeWrongCurrentCodesEvenTheRightOneIsRefusedUntilTheLockOutEnds) {
    setFirst(QStringLiteral("1234"));
    open();
    // The clock does not move between the attempts, so the three failures follow each other
    // without a break and reach the limit.
    for (int i = 0; i < 3; ++i) {
        tap("pinSetOrChange");
        ASSERT_TRUE(enterCode(kCode, QStringLiteral("0000")));
        ASSERT_TRUE(snackShows(L::privWrongCurrent()));
    }
    tap("pinSetOrChange");
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("1234")));
    // The message is the same as for a wrong code, so the user is not told that this one was
    // right.
    EXPECT_TRUE(snackShows(L::privWrongCurrent())) << "locked out";
    EXPECT_FALSE(overlay(kCode));

    // Moves past the lock-out that follows three failures. The value is in seconds and the clock
    // counts milliseconds, hence the factor.
    clock->advance(1000LL * StoredPinLock::lockoutSeconds(3));
    tap("pinSetOrChange");
    ASSERT_TRUE(enterCode(kCode, QStringLiteral("1234")));
    // The dialog appearing again is the sign of success: the current code was accepted and the new
    // one is asked for.
    EXPECT_TRUE(waitUntil([&] { return overlay(kCode) != nullptr; })) << "on to the new code";
}

TEST_F(PasscodeSectionTest, TurningOffNeedsTheRightCode) {
    setFirst(QStringLiteral("1234"));
    open();
    tap("pinDisable");
    ASSERT_TRUE(enterCode(kDisable, QStringLiteral("4321")));
    EXPECT_TRUE(snackShows(L::privWrongCode()));
    EXPECT_TRUE(lock->on());

    tap("pinDisable");
    // The right code is typed but the dialog is cancelled. With a wrong code the lock would stay
    // on in any case and the check would prove nothing.
    ASSERT_TRUE(enterCode(kDisable, QStringLiteral("1234"), false));
    testsupport::processQueuedEvents();
    EXPECT_TRUE(lock->on()) << "cancel verifies nothing";

    tap("pinDisable");
    ASSERT_TRUE(enterCode(kDisable, QStringLiteral("1234")));
    ASSERT_TRUE(snackShows(L::privPinDisabled()));
    EXPECT_FALSE(lock->on());
    EXPECT_EQ(row("pinSetOrChange")->titleLabel()->text(), L::privPinSet());
    // Without a passcode the row is gone again and not just disabled, as in the first test.
    EXPECT_FALSE(row("pinDisable"));
    EXPECT_FALSE(find<kit::Switch>(QStringLiteral("pinBiometrySwitch"))->isChecked());
    EXPECT_FALSE(row("pinInterval")->isEnabled());
}

TEST_F(PasscodeSectionTest, TheIntervalIsStoredAndShownAndLockNowLocks) {
    setFirst(QStringLiteral("1234"));
    open();
    // 15 comes first so that 0 is a real change. The loop ends on 0, which the dismissal check
    // below relies on.
    for (int minutes : {15, 0}) {
        SCOPED_TRACE(minutes);
        tap("pinInterval");
        ASSERT_TRUE(choose(QStringLiteral("pinIntervalDialog"), QStringLiteral("pinIntervalDialog-%1").arg(minutes)));
        ASSERT_TRUE(waitUntil([&] { return lock->intervalMinutes() == minutes; }));
        // Checks the stored preference besides the lock's own value, since only the stored one
        // survives a restart.
        EXPECT_EQ(core::Preferences::I().getInt(QString::fromLatin1(StoredPinLock::kIntervalKey)), minutes);
        EXPECT_EQ(row("pinInterval")->findChild<kit::ClampedLabel*>()->text(), PinSection::intervalLabel(minutes));
    }
    EXPECT_EQ(PinSection::intervalLabel(0), QStringLiteral("Immediately on backgrounding"));
    EXPECT_EQ(PinSection::intervalLabel(5), QStringLiteral("After 5 min"));

    tap("pinInterval");
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("pinIntervalDialog")) != nullptr; }));
    overlay(QStringLiteral("pinIntervalDialog"))->dismiss();
    testsupport::processQueuedEvents();
    EXPECT_EQ(lock->intervalMinutes(), 0) << "a dismissal changes nothing";

    tap("pinLockNow");
    // The passcode set at the start is what makes this possible: the same tap without one did
    // nothing in the first test.
    EXPECT_TRUE(lock->locked());
}

} // namespace
