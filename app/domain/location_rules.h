#pragma once

#include "zuno/v1/model.pb.h"

#include <QDateTime>

#include <array>

namespace zuno::locations {

// What the sending screen offers for a live location, in seconds.
inline constexpr std::array<qint32, 4> liveDurationOptions = {900, 3600, 28800, 86400};
inline constexpr int minCustomMinutes = 1;
inline constexpr int maxCustomMinutes = 1440;
// A custom number of minutes, held to 1..1440, in seconds.
qint32 customLiveDurationSeconds(qint64 minutes);

// Live sharing runs while live, not stopped, and its end is present and ahead.
bool isSharingLive(const v1::LocationSnapshot& location, const QDateTime& now);
bool isSharingLive(const v1::LocationSnapshot& location); // against the clock
// A location update is kept unless it was stopped and carries no position.
bool keepsLocation(const v1::LocationSnapshot& location);

} // namespace zuno::locations
