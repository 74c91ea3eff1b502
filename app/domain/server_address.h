#pragma once

#include <QString>

#include <optional>

namespace zuno {

// 127.0.0.0/8, ::1 or "localhost": a server on this machine.
bool isLoopbackServerHost(const QString& host);

// Why sign-in must not use `url`, in the user's language; none when it may.
// Plain ws:// and http:// let anyone on the way read passwords and tokens, so
// they are only for a server on this machine; wss:// and https:// go anywhere.
std::optional<QString> plainServerRefusal(const QString& url);

} // namespace zuno
