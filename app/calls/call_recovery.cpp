#include "calls/call_recovery.h"

namespace zuno {

qint64 PairRecovery::markUnhealthy(qint64 now, qint64 grace) {
    if (!_unhealthySince)
        _unhealthySince = now + grace;
    return *_unhealthySince;
}

void PairRecovery::heal() {
    _unhealthySince.reset();
    _attempts = 0;
}

bool PairRecovery::dueOutOfSchedule(qint64 now) const {
    return _unhealthySince && now >= *_unhealthySince && _attempts < int(schedule.size()) &&
           (!_lastAttempt || now - *_lastAttempt >= minGap);
}

bool PairRecovery::dueForAttempt(qint64 now) const {
    return dueOutOfSchedule(now) && now - *_unhealthySince >= schedule[std::size_t(_attempts)];
}

void PairRecovery::noteAttempt(qint64 now) {
    if (_attempts < int(schedule.size()))
        ++_attempts;
    _lastAttempt = now;
}

PairRecoveryAction PairRecovery::tick(qint64 now, bool group, bool healthy) {
    if (healthy) {
        if (_unhealthySince)
            heal();
        return PairRecoveryAction::none;
    }
    markUnhealthy(now);
    if (dueForAttempt(now))
        return PairRecoveryAction::restart;
    if (_attempts >= int(schedule.size()) && now - *_unhealthySince >= giveUpAfter) {
        if (!group)
            return PairRecoveryAction::hangUp;
        _unhealthySince = now;
        _attempts = 0;
    }
    return PairRecoveryAction::none;
}

} // namespace zuno
