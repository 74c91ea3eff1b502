#pragma once

// The schedule of one pair's recovery: when a broken pair is rebuilt, and when
// a one-to-one call gives up on it. Times are monotonic milliseconds.

#include <QtGlobal>

#include <array>
#include <optional>

namespace zuno {

enum class PairRecoveryAction { none, restart, hangUp };

class PairRecovery {
public:
    static constexpr qint64 giveUpAfter = 60000;
    static constexpr std::array<qint64, 4> schedule{0, 10000, 25000, 45000};
    static constexpr qint64 minGap = 8000;

    // Opens the window at `now + grace` unless one is open.
    qint64 markUnhealthy(qint64 now, qint64 grace = 0);
    void heal();
    bool dueOutOfSchedule(qint64 now) const;
    bool dueForAttempt(qint64 now) const;
    void noteAttempt(qint64 now);
    PairRecoveryAction tick(qint64 now, bool group, bool healthy);

    std::optional<qint64> unhealthySince() const { return _unhealthySince; }
    int attempts() const { return _attempts; }
    std::optional<qint64> lastAttempt() const { return _lastAttempt; }
    void setLastAttempt(qint64 at) { _lastAttempt = at; }

private:
    std::optional<qint64> _unhealthySince;
    int _attempts = 0;
    std::optional<qint64> _lastAttempt;
};

} // namespace zuno
