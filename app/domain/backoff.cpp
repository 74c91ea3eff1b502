/*
 * The caller supplies the random number, so equal arguments give equal waits.
 */
#include "domain/backoff.h"

#include <algorithm>
#include <cmath>

namespace zuno {

qint64 backoffDelay(int attempt, double random) {
    const double factor = attempt >= 6 ? 64.0 : std::pow(2.0, std::max(attempt, 0));
    // The spread comes after the cap: attempt 6 gives 32000, cut to 30000, then between 21000 and
    // 39000 ms.
    const double base = std::min(500.0 * std::min(factor, 64.0), 30000.0);
    return qint64(std::llround(base * (0.7 + 0.6 * random)));
}

} // namespace zuno
