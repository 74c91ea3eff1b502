/*
 * Counts lines per window on the monotonic clock: with 5 allowed, a sixth and seventh return none,
 * and the next window's first returns 2.
 */
#include "core/log_limit.h"

#include "core/clock.h"

#include <utility>

namespace core {

std::optional<int> LogLimit::pass() {
    const qint64 now = Clock::I().monotonicMs();
    if (!_windowStart || now - *_windowStart >= _windowMs) {
        _windowStart = now;
        _inWindow = 0;
    }
    if (_inWindow >= _perWindow) {
        ++_held;
        return std::nullopt;
    }
    ++_inWindow;
    return std::exchange(_held, 0);
}

} // namespace core
