#pragma once

#include "core/life_token.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <tuple>

class QVBoxLayout;

namespace zuno {

class PinLock;

// The "App passcode" group of the privacy page: sets, changes and turns off
// the app passcode, switches biometric unlock, picks the inactivity interval
// and locks at once. It keeps nothing of its own: it reads the lock and
// rebuilds whenever the lock notifies. Codes are never logged or shown.
class PinSection : public QWidget {
    Q_OBJECT
public:
    // The inactivity intervals offered, in minutes; 0 locks on leaving the foreground.
    static constexpr std::array<int, 6> intervals = {0, 1, 5, 15, 30, 60};
    static QString intervalLabel(int minutes);

    explicit PinSection(PinLock& lock, QWidget* parent = nullptr);

    // The set-or-change row: the first passcode, or the current one and then a new one twice.
    QCoro::Task<> setPin();
    QCoro::Task<> disablePin();
    QCoro::Task<> pickInterval();

private:
    void _rebuild();
    // Runs a lock operation; false (and a snack bar) when it failed.
    QCoro::Task<bool> _stored(QCoro::Task<> operation);
    void _tell(const QString& text);

    PinLock& _lock;
    // What the rows show: set, biometry available, biometry on, the interval.
    std::optional<std::tuple<bool, bool, bool, int>> _shown;
    QVBoxLayout* _column;
    QWidget* _group = nullptr;
    core::LifeToken _life;
};

} // namespace zuno
