// The long-poll half of ZunoConnection: one POST per request, a GET loop for
// everything the server sends by itself.
#include "protocol/connection.h"

#include "core/completer.h"
#include "core/http_exchange.h"
#include "core/logging.h"
#include "core/wire_limits.h"
#include "protocol/envelope_limits.h"
#include "protocol/traffic_sink.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QUrlQuery>
#include <QtEndian>

namespace zuno {

using namespace std::chrono_literals;

namespace {

constexpr auto kPollLimit = 40s;
constexpr auto kEndSessionLimit = 2s;
const QByteArray kSessionHeader = QByteArrayLiteral("x-zuno-session");

// Ends everything still in flight (each fails with "operation canceled") and
// lets the client go.
void closeHttpClient(QNetworkAccessManager* http) {
    if (!http)
        return;
    for (QNetworkReply* reply : http->findChildren<QNetworkReply*>())
        reply->abort();
    http->deleteLater();
}

// The base with a path suffix and query; a query already on the base is kept.
QUrl lpEndpoint(const QUrl& base, const QString& suffix, const QString& query = {}) {
    QUrl url = base;
    url.setPath(base.path() + suffix);
    url.setFragment(QString());
    if (!query.isEmpty())
        url.setQuery(url.hasQuery() ? url.query() + u'&' + query : query);
    return url;
}

// The session's end is told to the server in the background, bounded, and the
// client closed afterwards whatever the answer.
QCoro::Task<> endLpSession(QNetworkAccessManager* http, QUrl base, QByteArray sessionId) {
    QNetworkRequest request(lpEndpoint(base, QStringLiteral("/close")));
    request.setRawHeader(kSessionHeader, sessionId);
    try {
        co_await core::exchange(http->post(request, QByteArray()), kEndSessionLimit);
    } catch (...) {
        // The server forgets idle sessions by itself; nothing to do here.
    }
    closeHttpClient(http);
}

} // namespace

QUrl ZunoConnection::lpUrlFor(const QUrl& wsUrl) {
    QUrl url = wsUrl;
    const QString scheme = wsUrl.scheme().toLower();
    // A TLS endpoint stays TLS: only wss and https map to https.
    url.setScheme(scheme == u"wss" || scheme == u"https" ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(QStringLiteral("/lp"));
    return url;
}

QCoro::Task<v1::HelloAck> ZunoConnection::_connectLp(v1::Hello hello) {
    _lpStop = false;
    if (!_http) {
        _http = new QNetworkAccessManager(this);
        // Every request carries the session id, the hello the resume token: none may go to
        // whatever host a redirect names.
        _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    const auto life = _life.watch();
    const v1::HelloAck ack = co_await _handshake(std::move(hello));
    if (life.alive())
        _pollLoop(); // runs by itself until stopped or failed
    co_return ack;
}

QCoro::Task<v1::Envelope> ZunoConnection::_lpPost(v1::Envelope envelope, std::chrono::milliseconds timeout) {
    envelope.set_request_id(quint64(++_requestCounter));
    const QByteArray body = QByteArray::fromStdString(envelope.SerializeAsString());
    QNetworkRequest request(_lpBase());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-protobuf"));
    if (!_lpSessionId.isEmpty())
        request.setRawHeader(kSessionHeader, _lpSessionId);
    _count(envelope, body.size());

    const auto life = _life.watch();
    try {
        // Head and body each get the whole time-out.
        const core::HttpAnswer answer = co_await core::exchange(_http->post(request, body), timeout, timeout);
        if (answer.status != 200)
            throw StateError(QStringLiteral("lp: HTTP %1").arg(answer.status));
        const auto sessionId = answer.header(kSessionHeader);
        if (sessionId && life.alive())
            _lpSessionId = *sessionId;
        v1::Envelope reply = parseServerEnvelope(answer.body);
        _count(reply, answer.body.size());
        co_return reply;
    } catch (const RefusedEnvelopeError&) {
        throw; // this answer only: the connection carries on
    } catch (const TooLargeError&) {
        // Like an oversized push: a server that sends this much gets nothing more from us.
        if (life.alive()) {
            qCWarning(lcConnection) << "long poll ended: an answer beyond the limits";
            _fail(std::current_exception());
        }
        throw;
    }
}

LpParts splitLpParts(const QByteArray& body) {
    LpParts batch;
    qsizetype offset = 0;
    while (body.size() - offset >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(body.constData() + offset);
        offset += 4;
        // Checked against what arrived, so a huge claimed length allocates nothing.
        if (quint64(length) > quint64(body.size() - offset)) {
            batch.broken = true;
            break;
        }
        if (batch.parts.size() >= std::size_t(envelope_limits::kMaxBatchFrames))
            throw TooLargeError(QStringLiteral("lp: в ответе больше %1 сообщений").arg(envelope_limits::kMaxBatchFrames));
        batch.parts.push_back(body.sliced(offset, length));
        offset += length;
    }
    return batch;
}

QCoro::Task<> ZunoConnection::_pollLoop() {
    const auto life = _life.watch();
    try {
        while (!_lpStop && !_lpSessionId.isEmpty()) {
            QNetworkRequest request(lpEndpoint(_lpBase(), QStringLiteral("/poll"), QStringLiteral("wait=25")));
            request.setRawHeader(kSessionHeader, _lpSessionId);
            const core::HttpAnswer answer = co_await core::exchange(_http->get(request), kPollLimit, kPollLimit);
            if (!life.alive() || _lpStop)
                co_return;
            if (answer.status == 204)
                continue;
            if (answer.status != 200) {
                _fail(std::make_exception_ptr(StateError(QStringLiteral("lp poll: HTTP %1").arg(answer.status))));
                co_return;
            }
            const LpParts batch = splitLpParts(answer.body);
            for (const QByteArray& bytes : batch.parts) {
                _onData(bytes);
                if (!life.alive() || _lpStop)
                    co_return;
            }
            if (batch.broken) {
                _fail(std::make_exception_ptr(StateError(QStringLiteral("lp: битый фрейминг ответа"))));
                co_return;
            }
        }
    } catch (...) {
        if (life.alive() && !_lpStop) {
            qCInfo(lcConnection) << "long poll ended by a failure";
            _fail(std::current_exception());
        }
    }
}

QCoro::Task<> ZunoConnection::_closeLp() {
    _earlyPushes.clear();
    _lpStop = true;
    const QByteArray sessionId = std::exchange(_lpSessionId, {});
    QNetworkAccessManager* http = std::exchange(_http, nullptr);
    if (http && !sessionId.isEmpty()) {
        // The client now outlives us if need be; the end-of-session task deletes it.
        http->setParent(nullptr);
        endLpSession(http, _lpBase(), sessionId); // not awaited: close never waits for the server
    } else if (http) {
        const auto life = _life.watch();
        closeHttpClient(http);
        if (!life.alive())
            co_return;
    }
    _completeClosed(ConnectionClosed{});
    co_return;
}

} // namespace zuno
