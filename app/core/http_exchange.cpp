#include "core/http_exchange.h"

#include "core/completer.h"
#include "core/errors.h"
#include "core/next_turn.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace core {

std::optional<QByteArray> HttpAnswer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<HttpAnswer> exchange(QNetworkReply* started, std::chrono::milliseconds limit,
                                 std::optional<std::chrono::milliseconds> bodyLimit, qint64 maxBodyBytes) {
    QPointer<QNetworkReply> reply(started);
    auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    Completer<bool> head;
    Completer<bool> done;
    // Read as it arrives, so an oversized body is cut off instead of buffered whole.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto overLimit = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [head, reply, overLimit, maxBodyBytes]() mutable {
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        // A declared length tells before a byte of the body is kept.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > maxBodyBytes)
            overLimit();
        head.complete(true);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, overLimit, maxBodyBytes] {
        if (*tooLarge)
            return;
        if (body->size() + reply->bytesAvailable() > maxBodyBytes)
            return overLimit();
        body->append(reply->readAll());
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
    // The waits end inside the reply's own signals (its finished, or its abort from
    // a handler above), and a caller may delete the reply's manager as soon as we
    // return: Qt would go on in a freed reply. Leave its call stack first.
    co_await nextTurn();
    if (*tooLarge)
        throw zuno::TooLargeError(zuno::texts::serverMessageTooLarge(maxBodyBytes));
    if (!reply)
        throw zuno::StateError(zuno::texts::connectionClosed());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Network and proxy failures (codes below 200) end the exchange even after a
    // status line arrived: the body would be cut short.
    if (!status.isValid() || (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw zuno::TransportError(int(error), reply->errorString());
    if (status.toInt() >= 300 && status.toInt() < 400)
        throw RedirectRefusedError(status.toInt());

    HttpAnswer answer;
    answer.status = status.toInt();
    if (body->size() + reply->bytesAvailable() > maxBodyBytes)
        throw zuno::TooLargeError(zuno::texts::serverMessageTooLarge(maxBodyBytes));
    body->append(reply->readAll());
    answer.body = *body;
    answer.headers = reply->rawHeaderPairs();
    co_return answer;
}

} // namespace core
