#pragma once

#include "core/errors.h"

#include <QtGlobal>

namespace core {

// The most the client takes from the server in one piece: a WebSocket message
// or frame, a long-poll batch, a QR-login answer. Media never travel this way,
// so a few MiB leave room for the largest chat list and bound what a hostile or
// broken server can make us allocate.
inline constexpr qint64 kMaxServerMessageBytes = 4 * 1024 * 1024;

} // namespace core

namespace zuno {

// The server sent more than the client takes at once; none of it was used.
class TooLargeError : public DecodeError {
public:
    using DecodeError::DecodeError;
};

// Within the size cap, yet holding more than parsing may make of it (see
// envelope_limits): a fault of that one envelope, not of the connection.
class RefusedEnvelopeError : public TooLargeError {
public:
    using TooLargeError::TooLargeError;
};

namespace texts {
// The limit in the largest unit it fills at least once (a manifest's is under a MiB).
inline QString serverMessageTooLarge(qint64 limit) {
    if (limit >= 1024 * 1024)
        return QStringLiteral("ответ сервера больше %1 МиБ").arg(limit / (1024 * 1024));
    if (limit >= 1024)
        return QStringLiteral("ответ сервера больше %1 КиБ").arg(limit / 1024);
    return QStringLiteral("ответ сервера больше %1 Б").arg(limit);
}
} // namespace texts

} // namespace zuno
