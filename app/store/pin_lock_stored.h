#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "core/life_token.h"
#include "store/pin_biometry.h"
#include "store/pin_hash.h"
#include "store/pin_lock.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <utility>

namespace core {
class SecureStore;
}

namespace zuno {

struct PinLockOptions {
    core::SecureStore* store = nullptr;               // the platform's store when null
    std::shared_ptr<PinBiometry> biometry = nullptr;  // none when null
    int iterations = pinhash::kIterations;            // the work factor of new hashes
};

// The PIN lock over the secure store (the PIN's hash, the count of failed
// attempts and the end of a lock-out) and the preferences (the interval, the
// biometry switch and whether a PIN is set, which is no secret and lets a
// start with an unreadable secure store stay locked). Operations on the
// secure store run one at a time, in the order they were asked for, so two
// quick wrong PINs are two counted attempts. Hashing runs on a worker thread.
class StoredPinLock final : public PinLock {
    Q_OBJECT
public:
    static constexpr const char* kHashKey = "zuno.pin.hash";
    static constexpr const char* kSaltKey = "zuno.pin.salt";
    static constexpr const char* kAttemptsKey = "zuno.pin.attempts";
    static constexpr const char* kLockUntilKey = "zuno.pin.lock_until";
    static constexpr const char* kIntervalKey = "zuno.pin.interval_minutes";
    static constexpr const char* kBiometryKey = "zuno.pin.biometry";
    static constexpr const char* kEnabledKey = "zuno.pin.enabled";
    static constexpr int kMaxLockoutSeconds = 600;

    // Seconds of lock-out after the n-th failed attempt in a row (0 before the third).
    static int lockoutSeconds(int failures);

    using Options = PinLockOptions;
    explicit StoredPinLock(Options options = {}, QObject* parent = nullptr);
    ~StoredPinLock() override;

    bool loaded() const override { return _loaded; }
    bool on() const override { return _enabled; }
    bool unlocked() const override { return _unlocked; }
    bool biometryAvailable() const override { return _biometryAvailable; }
    bool biometryEnabled() const override { return _biometryEnabled; }
    int intervalMinutes() const override { return _intervalMinutes; }
    bool storeUnreadable() const override { return _storeUnreadable; }

    QCoro::Task<> init() override;
    QCoro::Task<> setPin(QString pin) override;
    QCoro::Task<bool> verifyPin(QString pin) override;
    QCoro::Task<int> retryDelaySeconds() override;
    QCoro::Task<> removePin() override;
    void unlock() override;
    void lockNow() override;
    void noteActivity() override;
    void onResume() override;
    QCoro::Task<> setIntervalMinutes(int minutes) override;
    QCoro::Task<> setBiometryEnabled(bool on) override;
    QCoro::Task<bool> authenticateBiometry() override;

private:
    // One secure-store operation's turn; the next one starts when it goes.
    class Turn {
    public:
        explicit Turn(core::Completer<bool> done) : _done(std::move(done)) {}
        Turn(Turn&& other) noexcept : _done(std::exchange(other._done, std::nullopt)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (_done)
                _done->complete(true);
        }

    private:
        std::optional<core::Completer<bool>> _done;
    };
    QCoro::Task<Turn> _turn();

    core::SecureStore& _store() const;
    QCoro::Task<qint64> _readNumber(const char* key);
    // The store answered that no PIN is set although the preferences said one is.
    void _adoptNoPin();
    void _touch();

    Options _options;
    bool _enabled = false;
    bool _unlocked = true;
    bool _biometryAvailable = false;
    bool _biometryEnabled = false;
    int _intervalMinutes = 0;
    bool _loaded = false;
    bool _storeUnreadable = false;
    QDateTime _lastActivity;
    QDateTime _lastNotedActivity;
    core::TimerHandle _timer;
    std::optional<core::Completer<bool>> _tail;
    core::LifeToken _life;
};

} // namespace zuno
