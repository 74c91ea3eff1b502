#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <chrono>

namespace zuno {

// The platform WebSocket as the connection uses it: open with a time limit on
// the app's clock, and a bounded close. Neither touches anything but the socket.
namespace ws_channel {

// Opens `socket` to `url`; completes when it is ready. Fails with the socket's
// own error (TransportError), or TimeoutError when `limit` passes first.
QCoro::Task<> open(QPointer<QWebSocket> socket, QUrl url, std::chrono::milliseconds limit);

// Sends a normal close, waits at most `limit` for the end, then aborts and
// deletes the socket later. Never fails.
QCoro::Task<> closeAndDelete(QPointer<QWebSocket> socket, std::chrono::milliseconds limit);

} // namespace ws_channel
} // namespace zuno
