#pragma once

#include <QtGlobal>

namespace zuno {

// The wait before reconnect or send-retry attempt `attempt` (0 first), in ms:
// 500 ms doubling up to 32 s, capped at 30 s, spread by ±30 %.
// `random` is uniform in [0, 1).
qint64 backoffDelay(int attempt, double random);

} // namespace zuno
