#include "core/http_exchange.h"

#include "core/completer.h"
#include "core/errors.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

namespace core {

std::optional<QByteArray> HttpAnswer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<HttpAnswer> exchange(QNetworkReply* started, std::chrono::milliseconds limit,
                                 std::optional<std::chrono::milliseconds> bodyLimit) {
    QPointer<QNetworkReply> reply(started);
    auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    Completer<bool> head;
    Completer<bool> done;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [head, reply]() mutable {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            head.complete(true);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [head, done]() mutable {
        head.complete(true);
        done.complete(true);
    });
    // Deleted unfinished (its manager went away): nothing else would end the wait
    // before the time-out.
    QObject::connect(reply, &QObject::destroyed, [head, done]() mutable {
        head.complete(false);
        done.complete(false);
    });
    auto timedOut = [] { return std::make_exception_ptr(zuno::TimeoutError()); };
    const qint64 startedMs = Clock::I().monotonicMs();
    try {
        co_await head.wait(limit, timedOut);
        const auto left = std::chrono::milliseconds(
            qMax<qint64>(0, limit.count() - (Clock::I().monotonicMs() - startedMs)));
        co_await done.wait(bodyLimit.value_or(left), timedOut);
    } catch (const zuno::TimeoutError&) {
        if (reply)
            reply->abort();
        throw;
    }
    if (!reply)
        throw zuno::StateError(zuno::texts::connectionClosed());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Network and proxy failures (codes below 200) end the exchange even after a
    // status line arrived: the body would be cut short.
    if (!status.isValid() || (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw zuno::TransportError(int(error), reply->errorString());

    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    co_return answer;
}

} // namespace core
