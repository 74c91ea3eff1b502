/*
 * Serves QR sign-in over two HTTP routes of a loopback server: one issues a code under a random
 * token, the other tells a poller what has become of it. Codes sit in a map keyed by token; polls
 * read and advance their state, while confirm, expire and consume set it from outside. No timer
 * runs: a pending code turns expired when a poll or pending() looks at it past its deadline. Built
 * on a service, the object also registers as that service's approvals and withdraws in its
 * destructor, so the service must outlive it.
 */
#include "devserver/loopback_qr.h"

#include "devserver/loopback_service.h"

#include "core/clock.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace testsupport {

namespace {

LoopbackServer::HttpAnswer json(const QJsonObject& object, int status = 200) {
    LoopbackServer::HttpAnswer answer;
    answer.status = status;
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    answer.headers.insert("Content-Type", "application/json");
    return answer;
}

// Draws 32 characters from an alphabet of 64, so 6 bits each and 192 in all. The sizeof minus one
// leaves out the terminating NUL, and the characters need no escaping in the poll's URL path.
QString newToken() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    QString token;
    for (int i = 0; i < 32; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    return token;
}

} // namespace

LoopbackQr::LoopbackQr(LoopbackServer& server, QObject* parent) : QObject(parent) {
    // "/qr/login/" before "/qr/login": the longer prefix wins.
    server.setHttpRoute("/qr/login/", [this](const LoopbackServer::HttpRequest& r) { return _poll(r); });
    server.setHttpRoute("/qr/login", [this](const LoopbackServer::HttpRequest& r) { return _request(r); });
}

// The routes are set by the delegated constructor before the service learns of this object.
LoopbackQr::LoopbackQr(LoopbackService& service, QObject* parent) : LoopbackQr(service.endpoint(), parent) {
    _service = &service;
    service.setQrApprovals(this);
}

LoopbackQr::~LoopbackQr() {
    if (_service)
        _service->setQrApprovals(nullptr);
}

// Judges the deadline itself, since no poll may have come since it passed; the expiry is stored,
// so later readers see it too.
std::optional<QrApprovals::Pending> LoopbackQr::pending(const QString& token) {
    Code* code = _find(token);
    if (code && code->state == State::pending && core::Clock::I().now().toSecsSinceEpoch() >= code->expiresAtUnix)
        code->state = State::expired;
    if (!code || code->state != State::pending)
        return std::nullopt;
    return Pending{code->device, code->requestedAt};
}

// The session id comes second here but last in confirm(). All are strings, so the compiler would
// not notice a swap.
void LoopbackQr::approve(const QString& token, const QString& sessionId, const QString& accessToken,
                         const QString& refreshToken) {
    confirm(token, accessToken, refreshToken, sessionId);
}

void LoopbackQr::scriptNext(Route route, LoopbackServer::HttpAnswer answer) { _script[route].push_back(std::move(answer)); }

std::optional<LoopbackServer::HttpAnswer> LoopbackQr::_scripted(Route route) {
    auto& queue = _script[route];
    if (queue.empty())
        return std::nullopt;
    // Moved out before pop_front() destroys the element; scripted answers leave in the order they
    // were queued.
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

LoopbackQr::Code* LoopbackQr::_find(const QString& token) {
    auto it = _codes.find(token);
    return it == _codes.end() ? nullptr : &it->second;
}

LoopbackServer::HttpAnswer LoopbackQr::_request(const LoopbackServer::HttpRequest& request) {
    if (request.method != "POST" || request.path != "/qr/login")
        return {404};
    // Counted and recorded before the script is consulted, so a scripted answer still shows up in
    // requestCount() and requestBodies(), though it issues no code.
    ++_requests;
    // A body that is not a JSON object reads as an empty one: the code is still issued, with empty
    // device fields.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    _bodies.push_back(body);
    if (auto scripted = _scripted(Route::request))
        return *scripted;
    const QString token = newToken();
    Code code;
    code.requestedAt = core::Clock::I().now();
    // The deadline is exclusive: issued at 1000 with a lifetime of 120, the code is pending at
    // 1119 and expired at 1120.
    code.expiresAtUnix = code.requestedAt.toSecsSinceEpoch() + _lifetimeSecs;
    code.device.set_device_type(body.value(QStringLiteral("device_type")).toString().toStdString());
    code.device.set_device_model(body.value(QStringLiteral("device_model")).toString().toStdString());
    code.device.set_os_version(body.value(QStringLiteral("os_version")).toString().toStdString());
    code.device.set_client_version(body.value(QStringLiteral("client_version")).toString().toStdString());
    code.device.set_client_tz(body.value(QStringLiteral("client_tz")).toString().toStdString());
    // Stored before codeIssued goes out, so a directly connected slot can already confirm or
    // expire the token.
    _codes.emplace(token, code);
    _order.push_back(token);
    Q_EMIT codeIssued(token);
    return json({{QStringLiteral("token"), token}, {QStringLiteral("expires_at_unix"), double(code.expiresAtUnix)}});
}

LoopbackServer::HttpAnswer LoopbackQr::_poll(const LoopbackServer::HttpRequest& request) {
    if (request.method != "GET")
        return {404};
    const QString token = QString::fromUtf8(request.path.mid(int(qstrlen("/qr/login/"))));
    ++_polls;
    Code* code = _find(token);
    if (code)
        ++code->polls;
    // Emitted before the state is read, so a slot that confirms the code here changes the answer
    // to this very poll. The pointer stays valid meanwhile, as map nodes do not move when others
    // are added.
    Q_EMIT polled(token);
    if (auto scripted = _scripted(Route::poll))
        return *scripted;
    if (!code)
        return {404};
    if (code->state == State::pending && core::Clock::I().now().toSecsSinceEpoch() >= code->expiresAtUnix)
        code->state = State::expired;
    QJsonObject answer{{QStringLiteral("session_id"), code->sessionId}};
    switch (code->state) {
    case State::pending: answer.insert(QStringLiteral("status"), QStringLiteral("pending")); break;
    case State::expired: answer.insert(QStringLiteral("status"), QStringLiteral("expired")); break;
    case State::consumed: answer.insert(QStringLiteral("status"), QStringLiteral("consumed")); break;
    case State::confirmed:
        answer.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
        answer.insert(QStringLiteral("access_token"), code->accessToken);
        answer.insert(QStringLiteral("refresh_token"), code->refreshToken);
        // The first poll after confirm() carries the tokens; the next reads "consumed" and has
        // only the session id.
        code->state = State::consumed; // handed out once
        break;
    }
    return json(answer);
}

// Works from whatever state the code is in, and an unknown token is ignored. Expiry is applied to
// pending codes only, so a confirmed one keeps its tokens past the deadline until a poll collects
// them.
void LoopbackQr::confirm(const QString& token, const QString& accessToken, const QString& refreshToken,
                         const QString& sessionId) {
    if (Code* code = _find(token)) {
        code->state = State::confirmed;
        code->accessToken = accessToken;
        code->refreshToken = refreshToken;
        code->sessionId = sessionId;
    }
}

void LoopbackQr::confirmAs(const QString& token, LoopbackService& service, qint64 accountId) {
    const auto tokens = service.signIn(accountId);
    confirm(token, tokens.accessToken, tokens.refreshToken, tokens.sessionId);
}

void LoopbackQr::expire(const QString& token) {
    if (Code* code = _find(token))
        code->state = State::expired;
}

void LoopbackQr::consume(const QString& token) {
    if (Code* code = _find(token))
        code->state = State::consumed;
}

std::optional<QString> LoopbackQr::latestToken() const {
    return _order.isEmpty() ? std::nullopt : std::optional<QString>(_order.last());
}

// Gives the stored state without looking at the clock: an overdue code reads pending until a poll
// or pending() has touched it.
std::optional<LoopbackQr::State> LoopbackQr::state(const QString& token) const {
    auto it = _codes.find(token);
    return it == _codes.end() ? std::nullopt : std::optional<State>(it->second.state);
}

int LoopbackQr::pollCount(const QString& token) const {
    auto it = _codes.find(token);
    return it == _codes.end() ? 0 : it->second.polls;
}

} // namespace testsupport
