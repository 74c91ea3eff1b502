#pragma once

namespace zuno {

// The connection state screens read; the order (indexes 0 to 4) is relied on
// by the connection banner.
enum class SessionState { idle, offline, connecting, online, authRequired };

} // namespace zuno
