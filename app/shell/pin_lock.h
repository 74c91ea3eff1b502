#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

namespace zuno {

// The app passcode as the root view sees it: whether its state has been read,
// whether a PIN is set and whether it is unlocked now. Until the passcode
// screens land the built-in lock is never on: it loads at once as "not enabled".
class PinLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool loaded() const = 0;
    virtual bool on() const = 0;
    virtual bool unlocked() const = 0;
    // Loaded, on and not unlocked.
    bool locked() const { return loaded() && on() && !unlocked(); }

    // Reads the stored state; notifies once it is known.
    virtual QCoro::Task<> init() = 0;
    // A pointer press or wheel turn anywhere in the app.
    virtual void noteActivity() = 0;
    // Back in the foreground: locks when on, unlocked and away at least the interval.
    virtual void onResume() = 0;

    static PinLock& instance();
    // nullptr puts the built-in lock back.
    static void setInstance(PinLock* lock);

Q_SIGNALS:
    void changed();
};

// No passcode: loaded after init(), never on.
class DisabledPinLock final : public PinLock {
    Q_OBJECT
public:
    using PinLock::PinLock;
    bool loaded() const override { return _loaded; }
    bool on() const override { return false; }
    bool unlocked() const override { return true; }
    QCoro::Task<> init() override;
    void noteActivity() override {}
    void onResume() override {}

private:
    bool _loaded = false;
};

} // namespace zuno
