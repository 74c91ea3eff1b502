#pragma once

// The QR sign-in endpoints of a LoopbackServer, on its own host and port (the
// HTTP base a client derives from the server's WebSocket URL):
//   POST /qr/login           → {"token", "expires_at_unix"}: a new code, valid for codeLifetime
//   GET  /qr/login/<token>   → {"status": "pending" | "confirmed" | "consumed" | "expired", "session_id",
//                               and, once confirmed, "access_token" and "refresh_token"}
// A confirmed code hands its tokens out once; the next poll reads "consumed".
// An unknown token answers 404.
//
//   LoopbackQr qr(service.endpoint());           // or any LoopbackServer
//   LoopbackQr qr(service);                      // also answers qrLoginPreview / qrLoginConfirm of
//                                                // the service's signed-in clients
//   qr.confirmAs(token, service, accountId);     // another signed-in device confirms
//   qr.confirm(token, access, refresh);          // any tokens, valid or not
//   qr.expire(token); qr.setCodeLifetime(5);
//   qr.scriptNext(LoopbackQr::Route::poll, {503});  // the next poll gets exactly this
// Time is core::Clock, so a manual clock drives expiry.

#include "devserver/loopback_qr_approvals.h"
#include "devserver/loopback_server.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace testsupport {

class LoopbackService;

class LoopbackQr : public QObject, public QrApprovals {
    Q_OBJECT
public:
    enum class Route { request, poll };
    enum class State { pending, confirmed, consumed, expired };

    explicit LoopbackQr(LoopbackServer& server, QObject* parent = nullptr);
    explicit LoopbackQr(LoopbackService& service, QObject* parent = nullptr);
    ~LoopbackQr() override;

    // ---- QrApprovals ----
    std::optional<Pending> pending(const QString& token) override;
    void approve(const QString& token, const QString& sessionId, const QString& accessToken,
                 const QString& refreshToken) override;

    void setCodeLifetime(qint64 seconds) { _lifetimeSecs = seconds; }
    // The next request of that route is answered with this instead (status, body, delay).
    void scriptNext(Route route, LoopbackServer::HttpAnswer answer);

    // Confirms as a signed-in device would: the next poll hands these tokens over.
    void confirm(const QString& token, const QString& accessToken, const QString& refreshToken,
                 const QString& sessionId = QStringLiteral("qr-session"));
    // Confirms with a real sign-in of `accountId` made at `service`.
    void confirmAs(const QString& token, LoopbackService& service, qint64 accountId);
    void expire(const QString& token);
    void consume(const QString& token);

    // Codes handed out, oldest first.
    QStringList tokens() const { return _order; }
    std::optional<QString> latestToken() const;
    std::optional<State> state(const QString& token) const;
    // The JSON bodies the token requests carried, in order.
    const std::vector<QJsonObject>& requestBodies() const { return _bodies; }
    int requestCount() const { return _requests; }
    int pollCount(const QString& token) const;
    int pollCount() const { return _polls; }

Q_SIGNALS:
    void codeIssued(const QString& token);
    void polled(const QString& token);

private:
    struct Code {
        qint64 expiresAtUnix = 0;
        State state = State::pending;
        QString sessionId, accessToken, refreshToken;
        int polls = 0;
        zuno::v1::DeviceInfo device; // as the code's request described it
        QDateTime requestedAt;
    };
    LoopbackServer::HttpAnswer _request(const LoopbackServer::HttpRequest& request);
    LoopbackServer::HttpAnswer _poll(const LoopbackServer::HttpRequest& request);
    std::optional<LoopbackServer::HttpAnswer> _scripted(Route route);
    Code* _find(const QString& token);

    LoopbackService* _service = nullptr; // whose confirmations this answers
    qint64 _lifetimeSecs = 120;
    std::map<QString, Code> _codes;
    QStringList _order;
    std::vector<QJsonObject> _bodies;
    std::map<Route, std::deque<LoopbackServer::HttpAnswer>> _script;
    int _requests = 0;
    int _polls = 0;
};

} // namespace testsupport
