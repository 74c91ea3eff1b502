#pragma once

#include "core/errors.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// A PIN-lock setting that could not be written to the preferences.
class PinSettingsError : public Error {
public:
    explicit PinSettingsError(const QString& key)
        : Error(QStringLiteral("настройка не сохранилась: ") + key) {}
};

// The app's PIN lock: whether a PIN is set, whether the app is unlocked now,
// the inactivity interval and the biometry switch, and the operations that
// change them. The root view covers the app until the state is loaded and
// while it is on and not unlocked; the lock screen verifies PINs through it.
// Operations that touch the secure store may throw core::SecureStoreError.
class PinLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool loaded() const = 0;
    virtual bool on() const = 0;
    virtual bool unlocked() const = 0;
    // Loaded, on and not unlocked.
    bool locked() const { return loaded() && on() && !unlocked(); }
    virtual bool biometryAvailable() const = 0;
    virtual bool biometryEnabled() const = 0;
    virtual int intervalMinutes() const = 0;
    // A PIN is known to be set but the secure store could not be read: the
    // lock stays on and says so, rather than letting anyone in.
    virtual bool storeUnreadable() const = 0;

    // Reads the stored state; notifies once it is known.
    virtual QCoro::Task<> init() = 0;
    // Stores a new PIN and turns the lock on, unlocked.
    virtual QCoro::Task<> setPin(QString pin) = 0;
    // True for the right PIN outside a lock-out; unlocks then.
    virtual QCoro::Task<bool> verifyPin(QString pin) = 0;
    // Seconds until the running lock-out ends; 0 when none.
    virtual QCoro::Task<int> retryDelaySeconds() = 0;
    // Turns the lock off and forgets the PIN; the interval stays.
    virtual QCoro::Task<> removePin() = 0;
    virtual void unlock() = 0;
    // Locks at once when a PIN is set.
    virtual void lockNow() = 0;
    // A pointer press or wheel turn anywhere in the app.
    virtual void noteActivity() = 0;
    // Back in the foreground: locks when on, unlocked and away at least the interval.
    virtual void onResume() = 0;
    virtual QCoro::Task<> setIntervalMinutes(int minutes) = 0;
    virtual QCoro::Task<> setBiometryEnabled(bool on) = 0;
    // The platform's prompt; true when the user passed it. Does not unlock by itself.
    virtual QCoro::Task<bool> authenticateBiometry() = 0;

    // The process-wide lock, over the platform's secure store, made on first use.
    static PinLock& instance();
    // nullptr puts the process-wide lock back.
    static void setInstance(PinLock* lock);

Q_SIGNALS:
    void changed();
};

} // namespace zuno
