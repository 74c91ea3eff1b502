// The PIN lock over an in-memory secure store and a temporary preferences
// file, on the manual clock. Hashing uses a tiny work factor except where the
// real one is the point.
#include "store/pin_lock_stored.h"

#include "core/preferences.h"
#include "core/secure_store.h"
#include "l10n/l10n.h"
#include "store/pin_hash.h"

#include "support/later_secure_store.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

using namespace zuno;
using testsupport::runTask;

namespace {

// Low enough that the many hashes in these tests cost next to nothing. It shows up in stored
// entries as the second part, "$8$".
constexpr int kFastIterations = 8;

// Stands in for the platform's prompt. Tests set what the device can do and how the prompt ends,
// then read how often it was really asked.
class CountingBiometry final : public PinBiometry {
public:
    QCoro::Task<bool> canCheckBiometrics() override { co_return canCheck; }
    QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
    QCoro::Task<bool> authenticate(QString reason) override {
        // Counted and recorded before the throw, so a prompt that breaks still shows up in the
        // count.
        ++prompts;
        reasons << reason;
        if (fails)
            throw std::runtime_error("prompt broke");
        co_return answer;
    }
    // With both of these false the device offers no local authentication at all; either one being
    // true is meant to be enough to ask.
    bool canCheck = false;
    bool supported = false;
    bool answer = true;
    bool fails = false;
    int prompts = 0;
    QStringList reasons;
};

class PinLockTest : public ::testing::Test {
protected:
    // The lock gets a plain pointer to the fixture's store, so it must not outlive the fixture. It
    // is not handed a clock or preferences: it uses the scoped ones installed below.
    std::unique_ptr<StoredPinLock> makeLock(int iterations = kFastIterations) {
        return std::make_unique<StoredPinLock>(
            StoredPinLock::Options{.store = &secrets, .biometry = biometry, .iterations = iterations});
    }
    // A started lock, as the root view leaves it.
    std::unique_ptr<StoredPinLock> started() {
        auto lock = makeLock();
        runTask(lock->init());
        return lock;
    }
    // Reads the store's map directly, past the lock. A missing entry comes back as an empty
    // string.
    QString secret(const char* key) { return secrets.entries().value(QString::fromLatin1(key)); }
    // The clock counts in milliseconds; widening before the multiplication keeps long waits from
    // overflowing an int.
    void advanceSeconds(int seconds) { clock->advance(qint64(seconds) * 1000); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    std::shared_ptr<CountingBiometry> biometry = std::make_shared<CountingBiometry>();
};

TEST_F(PinLockTest, ANewPinIsStoredAsASaltedSlowHashAndNothingElse) {
    auto lock = started();
    EXPECT_TRUE(lock->loaded());
    EXPECT_FALSE(lock->on());
    runTask(lock->setPin(QStringLiteral("482916")));
    EXPECT_TRUE(lock->on());
    EXPECT_TRUE(lock->unlocked());

    // The salt is random, so the expected hash can only be worked out from the salt that was
    // stored.
    const QString salt = secret(StoredPinLock::kSaltKey);
    EXPECT_EQ(salt.size(), 32);
    EXPECT_EQ(secret(StoredPinLock::kHashKey), pinhash::encode(QStringLiteral("482916"), salt, kFastIterations));
    EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QStringLiteral("0"));
    for (const QString& value : secrets.entries())
        EXPECT_FALSE(value.contains(QStringLiteral("482916")));
    // The raw bytes of the file are searched, so the PIN would be found under whatever key it had
    // been written.
    QFile file(prefs.prefs().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("482916")) << "the PIN never reaches the preferences";
    // The getter returns an optional, so a flag that was never written fails here just as a false
    // one does.
    EXPECT_EQ(prefs.prefs().getBool(QString::fromLatin1(StoredPinLock::kEnabledKey)), true);

    // A second PIN gets a salt of its own.
    runTask(lock->setPin(QStringLiteral("482916")));
    // The same PIN is set again on purpose: only a fresh salt can make the two stored forms
    // differ.
    EXPECT_NE(secret(StoredPinLock::kSaltKey), salt);
}

TEST_F(PinLockTest, TheDefaultWorkFactorIsTheStrongOne) {
    // The one test that pays for the real number of rounds, which is why the check below is given
    // up to 60 seconds.
    auto lock = makeLock(pinhash::kIterations);
    runTask(lock->init());
    runTask(lock->setPin(QStringLiteral("1234")));
    const QStringList parts = secret(StoredPinLock::kHashKey).split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_GE(parts[1].toInt(), 600'000);
    lock->lockNow();
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("1234")), std::chrono::seconds(60)));
}

TEST_F(PinLockTest, FailuresLockOutForLongerAndLongerUpToTenMinutes) {
    auto lock = started();
    runTask(lock->setPin(QStringLiteral("1111")));
    // Failure number → seconds of lock-out after it.
    const int expected[] = {0, 0, 30, 90, 150, 210, 270, 330, 390, 450, 510, 570, 600, 600, 600};
    // The first two failures are free, the third costs 30 s, and each one after that adds 60 s up
    // to a cap of 600. Failure 12 gives 30 + 9 * 60 = 570; failure 13 would give 630 and is held
    // at 600.
    for (int n = 1; n <= int(std::size(expected)); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("2222"))));
        EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QString::number(n));
        EXPECT_EQ(runTask(lock->retryDelaySeconds()), expected[n - 1]);
        EXPECT_EQ(StoredPinLock::lockoutSeconds(n), expected[n - 1]);
        // The lock-out has to run out before the next round. An attempt made during it is refused
        // without being counted, and the stored number would then fall behind n.
        advanceSeconds(expected[n - 1]);
        EXPECT_EQ(runTask(lock->retryDelaySeconds()), 0);
    }
    // The last wait is over, so the right PIN is accepted, and it clears both the count and the
    // end of the lock-out.
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("1111"))));
    EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QStringLiteral("0"));
    EXPECT_EQ(secret(StoredPinLock::kLockUntilKey), QStringLiteral("0"));
}

TEST_F(PinLockTest, DuringALockOutEvenTheRightPinIsRefusedUncounted) {
    auto lock = started();
    runTask(lock->setPin(QStringLiteral("1111")));
    lock->lockNow();
    for (int i = 0; i < 3; ++i)
        runTask(lock->verifyPin(QStringLiteral("9999")));
    // Three failures lock for 30 s, so 28.5 s later 1.5 s remain. Rounding down would tell the
    // user to retry while the lock still refuses.
    clock->advance(28'500);
    EXPECT_EQ(runTask(lock->retryDelaySeconds()), 2) << "1.5 s left rounds up";
    EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("1111"))));
    EXPECT_FALSE(lock->unlocked());
    EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QStringLiteral("3")) << "neither counted nor reset";
    clock->advance(1500);
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("1111"))));
    // The lock opens only now: the refused attempt neither unlocked it nor extended the wait.
    EXPECT_TRUE(lock->unlocked());
}

// The preferences in use can change while the start waits on the secret store (a
// test's or a bench's round ends); the start reads the ones in use when it resumes.
TEST_F(PinLockTest, AStartThatOutlivesItsPreferencesReadsTheOnesInUse) {
    testsupport::LaterSecureStore slow(secrets);
    auto lock = std::make_unique<StoredPinLock>(
        StoredPinLock::Options{.store = &slow, .biometry = biometry, .iterations = kFastIterations});
    // Laid over the fixture's preferences, so that the start begins with an instance that is about
    // to go away.
    auto before = std::make_unique<testsupport::ScopedPreferences>();
    // The task runs as soon as it is called, up to its first wait. Dropping the preferences on the
    // next line therefore happens in the middle of the start, and a reference kept across the wait
    // would dangle.
    auto starting = lock->init(); // now waiting on the store
    before.reset();
    testsupport::ScopedPreferences after;
    // Only these preferences hold 15, so finding it in the lock shows which ones were read.
    after.prefs().setInt(QString::fromLatin1(StoredPinLock::kIntervalKey), 15);
    runTask(std::move(starting));
    EXPECT_TRUE(lock->loaded());
    EXPECT_EQ(lock->intervalMinutes(), 15);
    // The lock was declared before `after` and would otherwise outlive it. Resetting it here lets
    // it go while those preferences are still in place.
    lock.reset();
}

TEST_F(PinLockTest, OverlappingChecksEachCountAndRunInOrder) {
    testsupport::LaterSecureStore slow(secrets);
    auto lock = std::make_unique<StoredPinLock>(
        StoredPinLock::Options{.store = &slow, .biometry = biometry, .iterations = kFastIterations});
    runTask(lock->init());
    runTask(lock->setPin(QStringLiteral("1111")));
    lock->lockNow();
    // Three presses before the first answer: none of the counts may be lost.
    auto first = lock->verifyPin(QStringLiteral("2222"));
    // The calls start the checks; awaiting only collects the answers. The order that counts is
    // therefore the order of these calls, and the results are deliberately awaited in another one.
    auto second = lock->verifyPin(QStringLiteral("3333"));
    auto third = lock->verifyPin(QStringLiteral("4444"));
    EXPECT_FALSE(runTask(std::move(third)));
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_FALSE(runTask(std::move(second)));
    // If the checks overlapped between reading and writing the count, two of them could both store
    // the same number and the total would stay below 3.
    EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QStringLiteral("3"));
    EXPECT_EQ(runTask(lock->retryDelaySeconds()), 30);

    // A wrong one and the right one at once: the right one, asked last, wins.
    advanceSeconds(30);
    // The wrong PIN is checked first and becomes failure 4, which locks for 90 s. The right PIN
    // then falls inside that lock-out and is refused uncounted, so the count ends at 4 and not at
    // 0.
    auto wrong = lock->verifyPin(QStringLiteral("5555"));
    auto right = lock->verifyPin(QStringLiteral("1111"));
    EXPECT_FALSE(runTask(std::move(wrong)));
    EXPECT_FALSE(runTask(std::move(right))) << "the fourth failure's lock-out came first";
    EXPECT_EQ(secret(StoredPinLock::kAttemptsKey), QStringLiteral("4"));
}

TEST_F(PinLockTest, AnOldSha256EntryOpensOnceAndIsRewrittenAsPbkdf2) {
    const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
    // The old layout kept the salt in an entry of its own beside a bare 64-character hash. No flag
    // is set in the preferences, so the lock has to learn of the PIN from the store.
    secrets.entries().insert(QString::fromLatin1(StoredPinLock::kSaltKey), salt);
    secrets.entries().insert(QString::fromLatin1(StoredPinLock::kHashKey),
                             pinhash::legacySha256(QStringLiteral("7391"), salt));
    auto lock = started();
    ASSERT_TRUE(lock->locked()) << "an old entry is a set PIN";

    EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("7390"))));
    EXPECT_EQ(secret(StoredPinLock::kHashKey).size(), 64) << "a wrong PIN rewrites nothing";
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("7391"))));
    const QString entry = secret(StoredPinLock::kHashKey);
    // The 8 is the fixture's work factor: the rewrite uses the lock's current setting.
    EXPECT_TRUE(entry.startsWith(QStringLiteral("pbkdf2-sha256$8$"))) << entry.toStdString();
    EXPECT_NE(secret(StoredPinLock::kSaltKey), salt) << "the rewritten entry has a fresh salt";

    // Locks again to try the rewritten entry by itself: it must refuse the wrong PIN and still
    // accept the one the user knows.
    lock->lockNow();
    EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("7390"))));
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("7391"))));
}

TEST_F(PinLockTest, AnUnreadableStoreKeepsAKnownLockShutUntilItReadsAgain) {
    {
        // The first lock goes away at the end of the block, so the next one knows only what was
        // written to the store and the preferences.
        auto lock = started();
        runTask(lock->setPin(QStringLiteral("2468")));
    }
    secrets.setAvailable(false);
    auto lock = started();
    EXPECT_TRUE(lock->loaded());
    EXPECT_TRUE(lock->locked()) << "the preferences know a PIN is set";
    EXPECT_TRUE(lock->storeUnreadable());
    // A store that can't be read is reported as an error and not as a wrong PIN, so the caller can
    // tell the two apart.
    EXPECT_THROW(runTask(lock->verifyPin(QStringLiteral("2468"))), core::SecureStoreError);
    EXPECT_TRUE(lock->locked());

    secrets.setAvailable(true);
    // Even a wrong PIN clears the unreadable state, because what matters is that the store
    // answered, not that the PIN matched.
    EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("1357"))));
    EXPECT_FALSE(lock->storeUnreadable());
    EXPECT_TRUE(runTask(lock->verifyPin(QStringLiteral("2468"))));
    EXPECT_TRUE(lock->unlocked());
}

TEST_F(PinLockTest, WhatTheStoreSaysWinsOverTheFlagOnceItCanBeRead) {
    // No flag and no store: nothing says a PIN was ever set, the app stays usable.
    secrets.setAvailable(false);
    {
        auto lock = started();
        // Starting locked here would shut the user out with no PIN that could ever open the app.
        EXPECT_FALSE(lock->on());
        EXPECT_TRUE(lock->unlocked());
        EXPECT_FALSE(lock->storeUnreadable());
    }
    // An installation from before the flag: the store's hash teaches it.
    secrets.setAvailable(true);
    // The hash "x" could not match any PIN. That it still locks shows that the presence of an
    // entry decides, not whether it can be parsed.
    secrets.entries().insert(QString::fromLatin1(StoredPinLock::kSaltKey), QStringLiteral("00"));
    secrets.entries().insert(QString::fromLatin1(StoredPinLock::kHashKey), QStringLiteral("x"));
    {
        auto lock = started();
        EXPECT_TRUE(lock->locked());
        EXPECT_EQ(prefs.prefs().getBool(QString::fromLatin1(StoredPinLock::kEnabledKey)), true);
    }
    // The flag says on, but the readable store holds no PIN: off.
    secrets.entries().clear();
    {
        auto lock = started();
        EXPECT_FALSE(lock->on());
        // The flag is corrected along with the state. Left at true, it would lock the next start
        // whenever the store could not be read.
        EXPECT_EQ(prefs.prefs().getBool(QString::fromLatin1(StoredPinLock::kEnabledKey)), false);
    }
    // Started locked while unreadable, then the store comes back without a PIN.
    prefs.prefs().setBool(QString::fromLatin1(StoredPinLock::kEnabledKey), true);
    // The store was emptied above, so once it is available again it holds no PIN.
    secrets.setAvailable(false);
    auto lock = started();
    ASSERT_TRUE(lock->locked());
    secrets.setAvailable(true);
    // The check returns false because there is nothing to match, yet it leaves the lock off and
    // open. A caller has to look at the lock's state as well as at the answer.
    EXPECT_FALSE(runTask(lock->verifyPin(QStringLiteral("1234"))));
    EXPECT_FALSE(lock->on());
    EXPECT_TRUE(lock->unlocked());
}

TEST_F(PinLockTest, RemovingThePinTurnsEverythingOffButKeepsTheInterval) {
    biometry->canCheck = true;
    {
        auto lock = started();
        runTask(lock->setPin(QStringLiteral("1234")));
        runTask(lock->setIntervalMinutes(5));
        runTask(lock->setBiometryEnabled(true));
        // Leaves a failure count of 1 behind, which the removal has to clear together with the
        // hash and the salt.
        runTask(lock->verifyPin(QStringLiteral("0000")));
        runTask(lock->removePin());
        EXPECT_FALSE(lock->on());
        EXPECT_TRUE(lock->unlocked());
        EXPECT_FALSE(lock->biometryEnabled());
    }
    EXPECT_TRUE(secrets.entries().isEmpty());
    // A second start proves that the removal was stored and not merely applied to the first lock.
    // The interval is a preference of its own and survives.
    auto lock = started();
    EXPECT_FALSE(lock->on());
    EXPECT_TRUE(lock->unlocked());
    EXPECT_FALSE(lock->biometryEnabled());
    EXPECT_EQ(lock->intervalMinutes(), 5);
}

TEST_F(PinLockTest, ActivityKeepsTheLockOpenAndSilenceClosesIt) {
    auto lock = started();
    runTask(lock->setPin(QStringLiteral("1234")));
    runTask(lock->setIntervalMinutes(5));
    // Twenty touches 30 s apart make 600 s, twice the interval, so the lock can stay open only if
    // touches move the deadline.
    for (int i = 0; i < 20; ++i) {
        advanceSeconds(30);
        lock->noteActivity();
    }
    EXPECT_TRUE(lock->unlocked()) << "ten minutes of use, a touch every 30 s";
    // The last touch was at the end of the loop: 299 s of silence stay open and the 300th closes.
    advanceSeconds(299);
    EXPECT_TRUE(lock->unlocked());
    advanceSeconds(1);
    EXPECT_FALSE(lock->unlocked());

    // Touches within the same second as the last counted one restart nothing.
    lock->unlock();
    advanceSeconds(2);
    lock->noteActivity(); // counted: the deadline moves to 5 min from here
    clock->advance(600);
    lock->noteActivity(); // within the second: ignored
    // Together with the 600 ms above this makes exactly 300 s since the counted touch. Had the
    // second touch counted, 600 ms would still be left and the lock would be open.
    clock->advance(300'000 - 600);
    EXPECT_FALSE(lock->unlocked());
}

TEST_F(PinLockTest, ReturningToTheForegroundLocksAfterTheIntervalAway) {
    auto lock = started();
    runTask(lock->setPin(QStringLiteral("1234")));
    // Interval 0: every return locks, and no timer runs while in use.
    EXPECT_EQ(clock->pendingTimers(), 0);
    lock->onResume();
    EXPECT_FALSE(lock->unlocked());
    lock->unlock();
    EXPECT_EQ(clock->pendingTimers(), 0);

    runTask(lock->setIntervalMinutes(5));
    // Away without the timer running (a suspended machine): only the wall clock moves.
    clock->setNow(clock->now().addSecs(4 * 60));
    lock->onResume();
    EXPECT_TRUE(lock->unlocked());
    clock->setNow(clock->now().addSecs(5 * 60));
    lock->onResume();
    EXPECT_FALSE(lock->unlocked());
    lock->unlock();
    // The time away now comes out as minus one hour. A bare comparison with the interval would
    // take that for a short absence and leave the app open.
    clock->setNow(clock->now().addSecs(-3600));
    lock->onResume();
    EXPECT_FALSE(lock->unlocked()) << "a clock set back cannot vouch for the time away";
}

TEST_F(PinLockTest, BiometryAsksThePlatformOnlyWhenOnAndAvailable) {
    auto lock = started();
    runTask(lock->setPin(QStringLiteral("1234")));
    // The wish is stored even on a device that can't fulfil it, which is why the second lock below
    // starts with biometry enabled.
    runTask(lock->setBiometryEnabled(true));
    EXPECT_FALSE(runTask(lock->authenticateBiometry())) << "this device has none";
    EXPECT_EQ(biometry->prompts, 0);

    biometry->supported = true; // no biometrics, but local authentication
    // Availability is established when a lock starts, so the changed device is looked at through a
    // new one.
    auto probed = started();
    EXPECT_TRUE(probed->biometryAvailable());
    EXPECT_TRUE(probed->biometryEnabled());
    probed->lockNow();
    EXPECT_TRUE(runTask(probed->authenticateBiometry()));
    EXPECT_FALSE(probed->unlocked()) << "the screen unlocks, not the check";
    EXPECT_EQ(biometry->reasons, QStringList{L::unlockZunod()});
    biometry->fails = true;
    // The exception from the prompt is turned into a plain refusal and does not reach the caller.
    EXPECT_FALSE(runTask(probed->authenticateBiometry()));
    runTask(probed->setBiometryEnabled(false));
    EXPECT_FALSE(runTask(probed->authenticateBiometry()));
    // One prompt that succeeded and one that broke. With biometry switched off, the third call
    // never reached the platform.
    EXPECT_EQ(biometry->prompts, 2);
}

TEST_F(PinLockTest, WriteFailuresReachTheCaller) {
    auto lock = started();
    secrets.setAvailable(false);
    EXPECT_THROW(runTask(lock->setPin(QStringLiteral("1234"))), core::SecureStoreError);
    // The state changes only after the write has succeeded: a PIN that wasn't stored must not
    // lock, and one that could not be removed stays on.
    EXPECT_FALSE(lock->on());
    secrets.setAvailable(true);
    runTask(lock->setPin(QStringLiteral("1234")));
    secrets.setAvailable(false);
    EXPECT_THROW(runTask(lock->removePin()), core::SecureStoreError);
    EXPECT_TRUE(lock->on());

    // Preferences without a path can't keep anything, so the setters that depend on them must
    // throw and not pretend to have saved.
    core::Preferences refusing{QString()};
    core::Preferences::setInstance(&refusing);
    EXPECT_THROW(runTask(lock->setIntervalMinutes(3)), PinSettingsError);
    EXPECT_THROW(runTask(lock->setBiometryEnabled(true)), PinSettingsError);
    // The instance is held by pointer and `refusing` dies with this test, so the fixture's
    // preferences have to be put back before the end.
    core::Preferences::setInstance(&prefs.prefs());
}

} // namespace
