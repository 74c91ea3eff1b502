#include "session/auth/qr_login_client.h"

#include "core/logging.h"
#include "core/version.h"

#include "core/completer.h"
#include "core/http_exchange.h"
#include "domain/auth_rules.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>

#include <cmath>


namespace zuno {

namespace {

// A member that must be a string when present; null counts as absent.
QString stringMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw DecodeError(QStringLiteral("QR-вход: поле %1 не строка").arg(QLatin1StringView(key)));
    return value.toString();
}

qint64 integerMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return 0;
    // Whole seconds well inside the 64-bit range (also after × 1000); anything else is not a time.
    constexpr double kLimit = 9.0e15;
    const double number = value.isDouble() ? value.toDouble() : NAN;
    if (!std::isfinite(number) || number < -kLimit || number > kLimit)
        throw DecodeError(QStringLiteral("QR-вход: поле %1 не число").arg(QLatin1StringView(key)));
    return qint64(number);
}

QString osName() {
    const QString product = QSysInfo::productType().toLower();
    if (product == u"windows" || product == u"macos" || product == u"ios" || product == u"android")
        return product;
    return QSysInfo::kernelType().toLower(); // "linux", "freebsd", …
}

} // namespace

QString httpBaseFromWs(const QString& wsUrl) {
    QString text = wsUrl.trimmed();
    if (text.startsWith(u"wss://", Qt::CaseInsensitive))
        text = QStringLiteral("https://") + text.mid(6);
    else if (text.startsWith(u"ws://", Qt::CaseInsensitive))
        text = QStringLiteral("http://") + text.mid(5);
    const QUrl url(text);
    return url.scheme() + QStringLiteral("://") + url.authority();
}

QrLoginClient::QrLoginClient(const QString& serverUrl)
    : _base(httpBaseFromWs(serverUrl)), _http(std::make_unique<QNetworkAccessManager>()) {
    // The poll's answer carries the new sign-in's tokens: it comes from our server or not at all.
    _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QrLoginClient::~QrLoginClient() = default;

QJsonObject QrLoginClient::requestBody() {
    // Only the kind of system: a server learns nothing of the hardware before sign-in.
    static const QString type = osName();
    return QJsonObject{
        {QStringLiteral("device_type"), type},
        {QStringLiteral("device_model"), QString()},
        {QStringLiteral("os_version"), QString()},
        {QStringLiteral("client_version"), QString::fromLatin1(core::kClientVersion)},
        {QStringLiteral("client_tz"), clientTz()},
    };
}

QJsonObject QrLoginClient::parseMap(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

QrLoginToken QrLoginClient::readToken(const QJsonObject& answer) {
    return {stringMember(answer, "token"), integerMember(answer, "expires_at_unix")};
}

QrPollResult QrLoginClient::readPoll(const QJsonObject& answer) {
    QrPollResult result;
    result.status = stringMember(answer, "status");
    if (result.status.isNull())
        result.status = QStringLiteral("expired");
    (void)stringMember(answer, "session_id"); // checked, not kept
    result.accessToken = stringMember(answer, "access_token");
    result.refreshToken = stringMember(answer, "refresh_token");
    return result;
}

QCoro::Task<QrLoginToken> QrLoginClient::request() {
    QNetworkRequest request(QUrl(_base + QStringLiteral("/qr/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = QJsonDocument(requestBody()).toJson(QJsonDocument::Compact);
    const core::HttpAnswer answer = co_await core::exchange(_http->post(request, body), kRequestLimit);
    if (answer.status != 200) {
        qCInfo(lcQrLogin) << "token request answered" << answer.status;
        throw QrLoginHttpException(answer.status);
    }
    co_return readToken(parseMap(answer.body));
}

QCoro::Task<QrPollResult> QrLoginClient::poll(QString token) {
    // Encoded, so whatever a server handed out stays one path segment.
    QNetworkRequest request(QUrl(_base + QStringLiteral("/qr/login/") + QString::fromLatin1(QUrl::toPercentEncoding(token))));
    const core::HttpAnswer answer = co_await core::exchange(_http->get(request), kRequestLimit);
    if (answer.status != 200)
        throw QrLoginHttpException(answer.status);
    co_return readPoll(parseMap(answer.body));
}

} // namespace zuno
