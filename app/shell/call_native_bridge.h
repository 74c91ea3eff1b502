#pragma once

// The call engine's native side on this app: the background bridge, and what
// the desktop itself allows.

#include "calls/call_native_side.h"

#include <memory>

namespace zuno {

std::unique_ptr<CallNativeSide> makeBridgeCallNativeSide();

} // namespace zuno
