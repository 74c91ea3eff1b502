#pragma once

// How LoopbackServer cuts plain-HTTP requests out of what a connection sent, and
// whom it serves. Everything a request may make the server
// hold is bounded by what the client itself takes from a server.

#include "devserver/loopback_server.h"

#include "core/wire_limits.h"

#include <QByteArray>

#include <optional>

namespace testsupport::http_framing {

inline constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A long-poll body and a WebSocket message are held whole.
inline constexpr qint64 kMaxBodyBytes = core::kMaxServerMessageBytes;
// The most one request can take, head and body together.
inline constexpr qint64 kMaxRequestBytes = kMaxHeadBytes + 4 + kMaxBodyBytes;

struct Taken {
    std::optional<LoopbackServer::HttpRequest> request = std::nullopt; // none while incomplete
    // A 4xx: the request cannot be framed (or is too large), so nothing after it can be
    // told apart from the next request and the connection ends.
    int refusal = 0;
};

// Takes one complete request off the front of `buffer`.
Taken takeRequest(QByteArray& buffer);

// Whether a request whose head (request line and headers, without the blank line)
// this is may be served: every Host names this machine, and every Origin is none or
// a page on this machine over http. A page elsewhere sends its own Origin, and one
// whose name was rebound to 127.0.0.1 still sends its own name as the Host.
bool fromThisMachine(const QByteArray& head);

} // namespace testsupport::http_framing
