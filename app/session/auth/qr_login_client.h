#pragma once

#include "core/errors.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace zuno {

// The QR-login HTTP side answered with a status other than 200.
class QrLoginHttpException : public Error {
public:
    explicit QrLoginHttpException(int status)
        : Error(QStringLiteral("QR-вход: сервер ответил %1").arg(status)), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// A new sign-in code: the token and its expiry in Unix seconds (0 when the server gave none).
struct QrLoginToken {
    QString token;
    qint64 expiresAtUnix = 0;
};

struct QrPollResult {
    QString status;
    QString accessToken;
    QString refreshToken;
    bool hasTokens() const { return !accessToken.isEmpty() && !refreshToken.isEmpty(); }
};

// "wss://host:port/ws" → "https://host:port": the scheme and authority only.
QString httpBaseFromWs(const QString& wsUrl);

// The waiting device's side of QR sign-in: asks the server's HTTP side for a
// short-lived token and polls it until another device has confirmed it. Every
// request is bounded by kRequestLimit on the app's clock.
class QrLoginClient {
public:
    static constexpr std::chrono::milliseconds kRequestLimit{15000};

    explicit QrLoginClient(const QString& serverUrl);
    ~QrLoginClient();
    QrLoginClient(const QrLoginClient&) = delete;
    QrLoginClient& operator=(const QrLoginClient&) = delete;

    const QString& base() const { return _base; }

    // POST base/qr/login. Fails with QrLoginHttpException, TimeoutError, TransportError,
    // core::RedirectRefusedError (redirects are never followed), TooLargeError (an answer
    // beyond core::kMaxServerMessageBytes) or DecodeError (a member of the wrong type).
    QCoro::Task<QrLoginToken> request();
    // GET base/qr/login/<token>; same failures.
    QCoro::Task<QrPollResult> poll(QString token);

    // The body of the token request for this device at the present moment.
    static QJsonObject requestBody();
    // The answers' JSON: an object as it is; anything else reads as an empty object.
    static QJsonObject parseMap(const QByteArray& body);
    static QrLoginToken readToken(const QJsonObject& answer);
    static QrPollResult readPoll(const QJsonObject& answer);

private:
    QString _base;
    std::unique_ptr<QNetworkAccessManager> _http;
};

} // namespace zuno
