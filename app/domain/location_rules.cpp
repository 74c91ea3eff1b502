/*
 * Rules for live location sharing, computed from the arguments alone except in the one-argument
 * isSharingLive, which reads the clock.
 */
#include "domain/location_rules.h"

#include "core/clock.h"
#include "domain/wire_time.h"

#include <algorithm>

namespace zuno::locations {

qint32 customLiveDurationSeconds(qint64 minutes) {
    // The clamp runs in 64 bits before the narrowing, so the result fits: 0 minutes gives 60 and
    // 5000 gives 86400.
    return qint32(std::clamp<qint64>(minutes, minCustomMinutes, maxCustomMinutes) * 60);
}

bool isSharingLive(const v1::LocationSnapshot& location, const QDateTime& now) {
    return location.live() && !location.stopped() && location.has_expires_at()
           && fromTimestamp(location.expires_at()) > now;
}

bool isSharingLive(const v1::LocationSnapshot& location) {
    return isSharingLive(location, core::Clock::I().now());
}

bool keepsLocation(const v1::LocationSnapshot& location) {
    return !location.stopped() || location.has_point();
}

} // namespace zuno::locations
