#pragma once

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
// zuno::TransportError; an HTTP error status is an answer like any other.
// Touches nothing but the reply, which it deletes afterwards, so the caller may
// be gone meanwhile.
QCoro::Task<HttpAnswer> exchange(QNetworkReply* started, std::chrono::milliseconds limit,
                                 std::optional<std::chrono::milliseconds> bodyLimit = std::nullopt);

} // namespace core
