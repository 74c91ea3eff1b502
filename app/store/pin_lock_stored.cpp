/*
 * Implements the PIN lock over two stores: the secure store holds the PIN entry, its salt, the
 * failure count and the end of a lock-out, while the preferences hold the on flag, the interval
 * and the biometry switch. Operations that use the secure store queue through _turn, so their
 * reads and writes do not interleave. After a wait they test whether the lock object still exists
 * before touching its members. Unlocking and activity restart one inactivity timer through _touch,
 * and changes of state are announced by changed(). Until init has finished, locked() stays false
 * because loaded() does.
 */
#include "store/pin_lock_stored.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "core/secret_wipe.h"
#include "core/secure_store.h"
#include "l10n/texts_session.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include <algorithm>

namespace zuno {

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kNotedActivityStepMs = 1000;
// Far more failures than anyone types; keeps a damaged count from overflowing.
constexpr qint64 kMaxCountedAttempts = 1'000'000;

QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace

int StoredPinLock::lockoutSeconds(int failures) {
    // The first two failures are free; then 3 gives 30 s, 4 gives 90 s and 5 gives 150 s, up to
    // kMaxLockoutSeconds.
    if (failures < 3)
        return 0;
    const qint64 seconds = (qint64(failures) - 3) * 60 + 30;
    return int(std::min<qint64>(std::max<qint64>(seconds, 30), kMaxLockoutSeconds));
}

// The last noted activity starts at the epoch, so the first real activity is not dropped by the
// one-second step in noteActivity.
StoredPinLock::StoredPinLock(Options options, QObject* parent)
    : PinLock(parent),
      _options(std::move(options)),
      _lastActivity(core::Clock::I().now()),
      _lastNotedActivity(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) {
    if (!_options.biometry)
        _options.biometry = std::make_shared<NoPinBiometry>();
}

StoredPinLock::~StoredPinLock() = default;

core::SecureStore& StoredPinLock::_store() const {
    return _options.store ? *_options.store : core::SecureStore::I();
}

QCoro::Task<StoredPinLock::Turn> StoredPinLock::_turn() {
    // Each caller takes the current tail and puts its own completer there before it first
    // suspends, so callers are served in the order they came. The caller keeps the Turn in a local
    // until it is done; awaiting a second queued operation while holding one would wait forever.
    std::optional<core::Completer<bool>> before = _tail;
    core::Completer<bool> mine;
    _tail = mine;
    if (before)
        co_await before->wait();
    co_return Turn(std::move(mine));
}

QCoro::Task<qint64> StoredPinLock::_readNumber(const char* name) {
    const std::optional<QString> text = co_await _store().read(key(name));
    bool ok = false;
    // An absent or malformed entry reads as 0, which means no failures or no lock-out. Errors of
    // the store itself pass through to the caller.
    const qint64 value = text ? text->trimmed().toLongLong(&ok) : 0;
    co_return ok ? value : 0;
}

QCoro::Task<> StoredPinLock::init() {
    const auto alive = _life.watch();
    Turn turn = co_await _turn();
    // A repeated init changes nothing once the state is loaded; it only notifies again.
    if (!alive || _loaded) {
        if (alive)
            Q_EMIT changed();
        co_return;
    }
    // The preferences are looked up again after every wait, never held across one:
    // the instance in use may change meanwhile (a test's or a bench's round ends).
    const std::optional<bool> knownOn = core::Preferences::I().getBool(key(kEnabledKey));
    // An unreadable store is kept apart from one without a hash: the first may hide a PIN, the
    // second shows that none is set.
    bool readable = true;
    bool hasHash = false;
    try {
        const std::optional<QString> hash = co_await _store().read(key(kHashKey));
        hasHash = hash && !hash->isEmpty();
    } catch (const core::SecureStoreError&) {
        readable = false;
    }
    if (!alive)
        co_return;
    // The stored value is brought into 0 to 525'600 minutes, one year, before it is narrowed to
    // int.
    _intervalMinutes =
        int(std::clamp<qint64>(core::Preferences::I().getInt(key(kIntervalKey)).value_or(0), 0, 24 * 60 * 365));
    _biometryEnabled = core::Preferences::I().getBool(key(kBiometryKey)).value_or(false);

    bool available = false;
    try {
        auto asking = _options.biometry->canCheckBiometrics();
        available = co_await std::move(asking);
        // Either answer is enough: a device without a biometric check still counts if it supports
        // some local authentication. A throw from either question counts as no.
        if (!available) {
            auto supported = _options.biometry->isDeviceSupported();
            available = co_await std::move(supported);
        }
    } catch (...) {
        available = false;
    }
    if (!alive)
        co_return;
    _biometryAvailable = available;

    if (readable) {
        // When the store could be read, the hash decides and the preference flag is corrected to
        // follow it. An absent flag compares unequal to both true and false, so it is written as
        // well.
        _enabled = hasHash;
        _storeUnreadable = false;
        // Installations from before the flag learn it here; a refused write only
        // costs the locked start when the store is unreadable next time.
        if (knownOn != _enabled)
            core::Preferences::I().setBool(key(kEnabledKey), _enabled);
    } else if (knownOn.value_or(false)) {
        // The flag is the only sign left that a PIN exists, so the app starts locked. verifyPin
        // settles the matter once the store answers again.
        _enabled = true;
        _storeUnreadable = true;
        qCWarning(lcSession) << "pin lock: the secure store cannot be read; staying locked";
    } else {
        // Nothing says a PIN was ever set: the app stays usable.
        _enabled = false;
        qCWarning(lcSession) << "pin lock: the secure store cannot be read; no PIN is known";
    }
    _unlocked = !_enabled;
    // This must be set before the signal, as locked() returns false until the state is loaded.
    _loaded = true;
    // _touch reads _enabled and _intervalMinutes, so it comes after both are known.
    _touch();
    Q_EMIT changed();
}

QCoro::Task<> StoredPinLock::setPin(QString pin) {
    const auto alive = _life.watch();
    Turn turn = co_await _turn();
    const std::optional<QString> salt = pinhash::randomSalt();
    // Nothing has been written at this point, so a PIN set earlier stays in force.
    if (!salt) {
        core::wipeSecret(pin);
        throw core::SecureStoreError("no random bytes for the PIN's salt");
    }
    const int iterations = _options.iterations;
    // The derivation is slow by design and runs on a worker. The job gets copies and does not use
    // the lock object, which may be destroyed meanwhile.
    QFuture<QString> job = QtConcurrent::run([pin, salt = *salt, iterations] {
        return pinhash::encode(pin, salt, iterations);
    });
    core::wipeSecret(pin);
    QString entry = co_await qCoro(job).waitForFinished();
    if (!alive)
        co_return;
    if (entry.isEmpty())
        throw core::SecureStoreError("the PIN could not be hashed");
    auto& store = _store();
    co_await store.write(key(kSaltKey), *salt);
    co_await store.write(key(kHashKey), entry);
    core::wipeSecret(entry);
    co_await store.write(key(kAttemptsKey), QStringLiteral("0"));
    if (!alive)
        co_return;
    // The flag only matters when a later start cannot read the secure store. The PIN itself is
    // already stored, so a failed write is logged and not thrown.
    if (!core::Preferences::I().setBool(key(kEnabledKey), true))
        qCWarning(lcSession) << "pin lock: the on flag was not saved";
    _enabled = true;
    _unlocked = true;
    _storeUnreadable = false;
    _touch();
    Q_EMIT changed();
}

// Called when the store can be read again and turns out to hold no PIN, although the flag had kept
// the app locked. Clearing the flag keeps the next unreadable start from locking again.
void StoredPinLock::_adoptNoPin() {
    _enabled = false;
    _unlocked = true;
    _storeUnreadable = false;
    _timer.reset();
    core::Preferences::I().setBool(key(kEnabledKey), false);
    qCWarning(lcSession) << "pin lock: the secure store holds no PIN; the lock is off";
    Q_EMIT changed();
}

QCoro::Task<bool> StoredPinLock::verifyPin(QString pin) {
    const auto alive = _life.watch();
    // Attempts run one at a time, so two wrong PINs entered together are both counted and the
    // second meets a lock-out set by the first.
    Turn turn = co_await _turn();
    auto& store = _store();
    std::optional<QString> stored;
    std::optional<QString> salt;
    try {
        stored = co_await store.read(key(kHashKey));
        salt = co_await store.read(key(kSaltKey));
    } catch (const core::SecureStoreError&) {
        core::wipeSecret(pin);
        // The failure is recorded and announced once, then passed on; it does not count as a wrong
        // PIN.
        if (alive && _enabled && !_storeUnreadable) {
            _storeUnreadable = true;
            Q_EMIT changed();
        }
        throw;
    }
    if (!alive)
        co_return false;
    if (_storeUnreadable) {
        _storeUnreadable = false;
        if (!stored || stored->isEmpty()) {
            core::wipeSecret(pin);
            _adoptNoPin();
            co_return false;
        }
        Q_EMIT changed();
    }
    if (!stored || stored->isEmpty()) {
        core::wipeSecret(pin);
        co_return false;
    }

    const qint64 lockUntil = co_await _readNumber(kLockUntilKey);
    const qint64 now = core::Clock::I().nowMs();
    // During a lock-out even the right PIN is refused. The attempt is neither hashed nor counted,
    // so trying again does not lengthen the wait.
    if (now < lockUntil) {
        core::wipeSecret(pin);
        // A lock-out never runs longer than the longest one; an end further away
        // means the wall clock went back, and is brought within reach.
        const qint64 latest = now + qint64(kMaxLockoutSeconds) * 1000;
        if (lockUntil > latest)
            co_await store.write(key(kLockUntilKey), QString::number(latest));
        co_return false;
    }

    const int iterations = _options.iterations;
    QFuture<pinhash::Check> checking = QtConcurrent::run([pin, stored = *stored, salt, iterations] {
        return pinhash::verify(pin, stored, salt, iterations);
    });
    const pinhash::Check check = co_await qCoro(checking).waitForFinished();
    if (!alive) {
        core::wipeSecret(pin);
        co_return false;
    }

    if (check.matches) {
        // Both entries are cleared before unlocking. If a write throws, the exception reaches the
        // caller and the lock stays closed.
        co_await store.write(key(kAttemptsKey), QStringLiteral("0"));
        co_await store.write(key(kLockUntilKey), QStringLiteral("0"));
        if (check.stale) {
            // The entry is rewritten in the present form while the PIN is at hand;
            // a failure leaves the old entry, which still opens the lock.
            const QString freshSalt = pinhash::randomSalt().value_or(QString());
            // Without a fresh salt the job returns an empty string, and the old entry is left as
            // it is.
            QFuture<QString> rehash = QtConcurrent::run([pin, freshSalt, iterations] {
                return freshSalt.isEmpty() ? QString() : pinhash::encode(pin, freshSalt, iterations);
            });
            QString entry = co_await qCoro(rehash).waitForFinished();
            try {
                if (!entry.isEmpty()) {
                    // The hash goes first. If this write fails, the old hash still has its old
                    // salt; if only the salt write fails, the new entry already carries its own
                    // salt.
                    co_await store.write(key(kHashKey), entry);
                    co_await store.write(key(kSaltKey), freshSalt);
                }
            } catch (const core::SecureStoreError&) {
                qCWarning(lcSession) << "pin lock: the stored PIN could not be moved to the stronger hash";
            }
            core::wipeSecret(entry);
        }
        core::wipeSecret(pin);
        // The PIN was right, but the lock object is gone, so only the answer is returned.
        if (!alive)
            co_return true;
        unlock();
        co_return true;
    }
    core::wipeSecret(pin);

    // The stored count is clamped before adding one: "2" becomes 3 and starts 30 s, while a
    // negative or missing value becomes 1. A lock-out running out does not reset the count, so the
    // next wrong PIN waits longer.
    const qint64 failures = std::clamp<qint64>(co_await _readNumber(kAttemptsKey), 0, kMaxCountedAttempts) + 1;
    co_await store.write(key(kAttemptsKey), QString::number(failures));
    if (const int seconds = lockoutSeconds(int(failures)); seconds > 0) {
        // The clock is read again so that the lock-out runs from now, not from before the slow
        // hash.
        const qint64 until = core::Clock::I().nowMs() + qint64(seconds) * 1000;
        co_await store.write(key(kLockUntilKey), QString::number(until));
    }
    co_return false;
}

QCoro::Task<int> StoredPinLock::retryDelaySeconds() {
    // Waiting for a turn lets a running verifyPin finish first, so a lock-out it sets is included
    // in the answer.
    Turn turn = co_await _turn();
    const qint64 lockUntil = co_await _readNumber(kLockUntilKey);
    const qint64 left = lockUntil - core::Clock::I().nowMs();
    if (left < 1)
        co_return 0;
    // Rounded up, so 1 ms left reports 1 s and the answer is not 0 while verifyPin would still
    // refuse. The cap covers an end that a clock set back has moved too far away.
    co_return int(std::min<qint64>((left + 999) / 1000, kMaxLockoutSeconds));
}

QCoro::Task<> StoredPinLock::removePin() {
    const auto alive = _life.watch();
    Turn turn = co_await _turn();
    auto& store = _store();
    co_await store.remove(key(kHashKey));
    co_await store.remove(key(kSaltKey));
    co_await store.remove(key(kAttemptsKey));
    co_await store.remove(key(kLockUntilKey));
    if (!alive)
        co_return;
    _enabled = false;
    _unlocked = true;
    // Biometry only stands in for a PIN, so its switch goes off along with it, here and in the
    // preferences.
    _biometryEnabled = false;
    _storeUnreadable = false;
    _timer.reset();
    auto& prefs = core::Preferences::I();
    prefs.remove(key(kBiometryKey));
    prefs.setBool(key(kEnabledKey), false);
    Q_EMIT changed();
}

void StoredPinLock::_touch() {
    _lastActivity = core::Clock::I().now();
    // The earlier timer is dropped first, so at most one is pending. An interval of 0 leaves none:
    // the app then does not lock while in use, only on resume.
    _timer.reset();
    if (!_enabled || _intervalMinutes == 0)
        return;
    // The product needs 64 bits: a year of 525'600 minutes is 31'536'000'000 ms. The callback
    // checks the state again because init also arms the timer while the app is locked.
    _timer = core::Clock::I().singleShot(qint64(_intervalMinutes) * kMinuteMs, [this] {
        if (_enabled && _unlocked)
            lockNow();
    });
}

// Checks nothing itself: the caller must already have a verified PIN or a passed biometric prompt.
void StoredPinLock::unlock() {
    _unlocked = true;
    _touch();
    Q_EMIT changed();
}

void StoredPinLock::lockNow() {
    // Without a PIN nothing could unlock the app again, so the call has no effect.
    if (!_enabled)
        return;
    _unlocked = false;
    _timer.reset();
    Q_EMIT changed();
}

void StoredPinLock::noteActivity() {
    if (!_enabled || !_unlocked)
        return;
    const QDateTime now = core::Clock::I().now();
    // At most one activity a second restarts the timer: of presses at 0, 400 and 1200 ms, the
    // first and third count. The reference time moves only on those that count, so steady input
    // cannot keep itself from being noted.
    const qint64 since = _lastNotedActivity.msecsTo(now);
    // A clock set back counts as time gone by, so activity is never ignored for long.
    if (since >= 0 && since < kNotedActivityStepMs)
        return;
    _lastNotedActivity = now;
    _touch();
}

// Measures the absence by the clock and does not rely on the timer having fired. With 5 minutes
// set, 299'999 ms away restarts the timer and 300'000 ms locks. With 0 every return locks, as any
// absence reaches the interval.
void StoredPinLock::onResume() {
    const qint64 away = _lastActivity.msecsTo(core::Clock::I().now());
    // A clock set back cannot tell how long the app was away: lock to be safe.
    if (_enabled && _unlocked && (away < 0 || away >= qint64(_intervalMinutes) * kMinuteMs))
        lockNow();
    else if (_unlocked)
        _touch();
}

QCoro::Task<> StoredPinLock::setIntervalMinutes(int minutes) {
    // The new interval applies at once, even if saving it fails; the exception comes last, after
    // listeners have been told. Negative values become 0.
    _intervalMinutes = std::max(0, minutes);
    const bool saved = core::Preferences::I().setInt(key(kIntervalKey), _intervalMinutes);
    _touch();
    Q_EMIT changed();
    if (!saved)
        throw PinSettingsError(key(kIntervalKey));
    co_return;
}

QCoro::Task<> StoredPinLock::setBiometryEnabled(bool on) {
    // As with the interval, the switch changes in memory first, and a failed save is thrown after
    // the signal.
    _biometryEnabled = on;
    const bool saved = core::Preferences::I().setBool(key(kBiometryKey), on);
    Q_EMIT changed();
    if (!saved)
        throw PinSettingsError(key(kBiometryKey));
    co_return;
}

QCoro::Task<bool> StoredPinLock::authenticateBiometry() {
    // The prompt appears only when the user has switched it on and init found it available, so
    // before init the answer is false. A prompt that throws counts as not passed.
    if (!_biometryEnabled || !_biometryAvailable)
        co_return false;
    try {
        auto asking = _options.biometry->authenticate(L::unlockZunod());
        co_return co_await std::move(asking);
    } catch (...) {
        co_return false;
    }
}

// The process-wide lock.

namespace {
// Not owned: whoever installs a lock must keep it alive until another one or nullptr is set.
PinLock* g_override = nullptr;
} // namespace

PinLock& PinLock::instance() {
    if (g_override)
        return *g_override;
    // Lives as long as the process: screens may listen to it until the end.
    static StoredPinLock* builtIn = new StoredPinLock;
    return *builtIn;
}

void PinLock::setInstance(PinLock* lock) { g_override = lock; }

} // namespace zuno
