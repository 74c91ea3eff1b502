#pragma once

#include "core/wire_limits.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace core {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Waits for one HTTP answer on the app's clock: the head within `limit`, then the
// body within `bodyLimit` (by default within what is left of `limit`, so the whole
// answer takes at most `limit`). A time-out aborts
// the request and throws zuno::TimeoutError; a network failure throws
// zuno::TransportError; a body beyond `maxBodyBytes` is aborted while it
// arrives and throws zuno::TooLargeError. A redirect (3xx) throws
// RedirectRefusedError: the requests carry tokens and session ids, so the
// managers behind them never follow one (QNetworkRequest::ManualRedirectPolicy).
// Any other HTTP status is an answer like any other.
// Touches nothing but the reply, which it deletes afterwards, so the caller may
// be gone meanwhile. An answer is handed over on a turn of its own, never inside
// the reply's signals, so the caller may then delete the reply's manager.
QCoro::Task<HttpAnswer> exchange(QNetworkReply* started, std::chrono::milliseconds limit,
                                 std::optional<std::chrono::milliseconds> bodyLimit = std::nullopt,
                                 qint64 maxBodyBytes = kMaxServerMessageBytes);

// The server answered with a redirect; it was not followed.
class RedirectRefusedError : public zuno::Error {
public:
    explicit RedirectRefusedError(int status)
        : Error(QStringLiteral("сервер перенаправил запрос (HTTP %1), перенаправления не выполняются").arg(status)),
          _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

} // namespace core
