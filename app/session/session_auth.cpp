// Sign-in and tokens: a password or token sign-in on a fresh connection that the
// loop then adopts, and the token check of every connection the server did not resume.

#include "session/session.h"

#include "core/clock.h"
#include "protocol/api_error.h"
#include "domain/auth_rules.h"
#include "protocol/connection.h"
#include "session/connection_guard.h"
#include "domain/auth_rules.h"
#include "store/local_db.h"
#include "session/session_errors.h"
#include "core/logging.h"

namespace zuno {

QCoro::Task<v1::DeviceInfo> ZunoSession::collectDeviceInfo() {
    co_return makeDeviceInfo();
}

QString ZunoSession::_tzOffset() { return clientTz(); }

SavedAuth ZunoSession::_currentAuth() const {
    SavedAuth auth;
    auth.urls = _endpoints;
    auth.loginServer = _loginServer;
    auth.serverEpoch = _serverEpoch;
    auth.access = _accessToken.value_or(QString());
    auth.refresh = _refreshToken.value_or(QString());
    if (_account) {
        auth.accountId = _account->id();
        auth.username = QString::fromStdString(_account->username());
        auth.displayName = QString::fromStdString(_account->display_name());
    }
    auth.resumeToken = _resumeToken;
    auth.sessionId = _sessionId;
    return auth;
}

QCoro::Task<> ZunoSession::_saveAuth(SavedAuth auth) {
    _savedAuth = auth;
    co_await _store->saveAuth(std::move(auth));
}

void ZunoSession::_setSignInEndpoints(const QString& serverUrl) {
    const QStringList builtIn = defaultEndpoints();
    if (builtIn.contains(serverUrl)) {
        _endpoints = QStringList{serverUrl};
        for (const QString& url : builtIn) {
            if (url != serverUrl)
                _endpoints << url;
        }
    } else {
        _endpoints = QStringList{serverUrl};
    }
    _endpointAttempt = _endpointRounds = _longPollFailures = _reconnectAttempt = 0;
    _longPoll = false;
    _longPollUntil.reset();
    _wsShortLives.clear();
}

// ---- sign-in on a fresh connection ---------------------------------------------

QCoro::Task<> ZunoSession::authenticate(std::optional<QString> email, QString password, QString serverUrl,
                                        AuthenticateOptions options) {
    _setSignInEndpoints(serverUrl);
    auto connection = std::make_unique<ZunoConnection>(QUrl(serverUrl));
    const DeleteLater connectionGuard{connection};
    std::exception_ptr failure;
    try {
        co_await connection->connect();
        const v1::DeviceInfo device = co_await collectDeviceInfo();
        v1::AuthResult result;
        if (options.register_) {
            result = co_await connection->register_(device, options.displayName.value_or(QString()),
                                                    email.value_or(QString()), password,
                                                    options.username.value_or(QString()));
        } else {
            result = co_await connection->login(device, email.value_or(QString()),
                                                options.nickname.value_or(QString()), password);
        }
        co_await _finishAuth(connection, std::move(result));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (connection)
            co_await connection->close();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<v1::Account> ZunoSession::loginWithTokens(QString accessToken, QString refreshToken, QString serverUrl) {
    _setSignInEndpoints(serverUrl);
    auto connection = std::make_unique<ZunoConnection>(QUrl(serverUrl));
    const DeleteLater connectionGuard{connection};
    std::exception_ptr failure;
    try {
        co_await connection->connect();
        std::optional<v1::AuthResult> result = co_await _tryAccess(*connection, accessToken, !refreshToken.isEmpty());
        if (!result)
            result = co_await connection->tokenRefresh(refreshToken);
        if (result->refresh_token().empty())
            result->set_refresh_token(refreshToken.toStdString());
        // A token sign-in answers without tokens of its own: the given access token stays ours.
        if (result->access_token().empty())
            result->set_access_token(accessToken.toStdString());
        co_await _finishAuth(connection, std::move(*result));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (connection)
            co_await connection->close();
        std::rethrow_exception(failure);
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty _account.
    co_return v1::Account(*_account);
}

QCoro::Task<std::optional<v1::AuthResult>> ZunoSession::_tryAccess(ZunoConnection& connection, QString accessToken,
                                                                    bool mayRefresh) {
    // An expired token is not even offered: the refresh comes first.
    if (refreshBeforeTokenAuth(accessToken, mayRefresh, core::Clock::I().now().toSecsSinceEpoch()))
        co_return std::nullopt;
    try {
        co_return co_await connection.tokenAuth(accessToken);
    } catch (const ZunoApiError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> ZunoSession::_finishAuth(std::unique_ptr<ZunoConnection>& connection, v1::AuthResult result) {
    // 1.
    _resetLifecycle();
    _clearModel();
    const qint64 generation = _generation;
    // A later sign-in or a logout owns the session once this one has waited.
    const auto superseded = [this, generation] { return _generation != generation; };

    // 2.
    _setAccount(result.account());
    const qint64 accountId = result.account().id();
    _loginServer = connection->url().toString();
    const std::optional<v1::HelloAck> ack = connection->helloAck();
    _serverEpoch = ack ? QString::fromStdString(ack->server_epoch()) : QString();
    _accessToken = QString::fromStdString(result.access_token());
    _refreshToken = QString::fromStdString(result.refresh_token());
    _resumeToken = QString::fromStdString(result.resume_token());
    _sessionId = QString::fromStdString(result.session_id());
    // 3.
    _cursor = _store->loadCursor(accountId).value_or(0);
    // 4.
    co_await _saveAuth(_currentAuth());
    if (superseded())
        throw SessionAuthRequired();
    // 5.
    auto queued = co_await _store->loadOutbox(accountId);
    auto failed = co_await _store->loadFailed(accountId);
    if (superseded())
        throw SessionAuthRequired();
    _outbox = std::move(queued);
    _failedItems = std::move(failed);
    _model.sendStatuses.clear();
    for (const auto& item : _outbox)
        _model.sendStatuses[item.clientMsgId] = SendStatus::sending;
    for (const auto& item : _failedItems)
        _model.sendStatuses[item.clientMsgId] = SendStatus::failed;
    // 6. The previous account's database must not serve this one, even when the new one cannot open.
    if (_db) {
        _db->dispose();
        _db.reset();
    }
    co_await _openLocalDb();
    if (superseded())
        throw SessionAuthRequired();
    if (_db) {
        const auto dbCursor = _db->loadCursor();
        _restoreMutes();
        _cursor = dbCursor.value_or(0);
        if (!dbCursor)
            _db->saveCursor(0);
    }
    // 7.
    _loadFromLocalDb();
    // 8.
    _setState(SessionState::connecting, false);
    _handoff = std::move(connection);
    // 9.
    co_await _applyServerEpoch(ack);
    if (superseded())
        co_return; // the reset that superseded us dropped the hand-off too
    if (ack)
        _adoptServerEndpoints(*ack);
    // 10.
    start();
}

// ---- the token check of a connection that was not resumed ----------------------

QCoro::Task<> ZunoSession::_authenticate(ZunoConnection& connection) {
    // 1.
    const qint64 generation = _generation;
    const std::optional<qint64> accountId = myAccountId();
    const auto sameAccount = [&](const v1::AuthResult& result) {
        return _generation == generation && accountId && tokenResultMatches(result, *accountId);
    };

    // 2.
    const bool haveRefresh = _refreshToken && !_refreshToken->isEmpty();
    const std::optional<v1::AuthResult> access =
        co_await _tryAccess(connection, _accessToken.value_or(QString()), haveRefresh);
    // 3.
    if (access) {
        if (!sameAccount(*access))
            throw SessionAuthRequired();
        _setAccount(access->account());
        co_return;
    }
    // 4.
    if (!haveRefresh)
        throw SessionAuthRequired();

    // 5. Another process (or an earlier run of this one) may have refreshed already.
    std::optional<SavedAuth> stored;
    try {
        stored = co_await _store->loadAuth();
    } catch (...) {
        // The tokens in memory serve.
    }
    if (_generation != generation)
        throw SessionAuthRequired();
    if (stored && accountId && stored->accountId == *accountId) {
        const QString storedServer = stored->loginServer.isEmpty() ? stored->url() : stored->loginServer;
        if (storedServer == _loginServer && !stored->refresh.isEmpty() && stored->refresh != *_refreshToken) {
            _accessToken = stored->access;
            _refreshToken = stored->refresh;
        }
    }

    // 6.
    v1::AuthResult refreshed;
    try {
        refreshed = co_await connection.tokenRefresh(*_refreshToken);
    } catch (const ZunoApiError&) {
        throw SessionAuthRequired();
    }

    // 7. A reply for anyone else is never taken, nor stored.
    if (!sameAccount(refreshed))
        throw SessionAuthRequired();
    _accessToken = QString::fromStdString(refreshed.access_token());
    _refreshToken = QString::fromStdString(refreshed.refresh_token());
    _resumeToken = QString::fromStdString(refreshed.resume_token());
    _sessionId = sessionIdAfterRefresh(_sessionId, refreshed);
    _setAccount(refreshed.account());
    co_await _saveAuth(_currentAuth());
}

} // namespace zuno
