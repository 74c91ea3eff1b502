#include "session/auth/sign_in.h"

#include "core/clock.h"
#include "domain/auth_rules.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/session_errors.h"

namespace zuno {

namespace {

// The server a stored sign-in belongs to.
QString storedServerOf(const SavedAuth& stored) {
    return stored.loginServer.isEmpty() ? stored.url() : stored.loginServer;
}

} // namespace

std::optional<qint64> SignIn::accountId() const {
    return _account ? std::optional<qint64>(_account->id()) : std::nullopt;
}

std::optional<QString> SignIn::resumeToken() const {
    return _resumeToken.isEmpty() ? std::nullopt : std::optional<QString>(_resumeToken);
}

bool SignIn::hasAnyToken() const {
    return (_accessToken && !_accessToken->isEmpty()) || (_refreshToken && !_refreshToken->isEmpty());
}

void SignIn::restore(const SavedAuth& saved, const QString& fallbackServer) {
    _saved = saved;
    _loginServer = saved.loginServer.isEmpty() ? fallbackServer : saved.loginServer;
    _serverEpoch = saved.serverEpoch;
    _resumeToken = saved.resumeToken;
    _sessionId = saved.sessionId;
    _accessToken = saved.access;
    _refreshToken = saved.refresh;
    v1::Account account;
    account.set_id(saved.accountId);
    account.set_username(saved.username.toStdString());
    account.set_display_name(saved.displayName.toStdString());
    _account = account;
}

void SignIn::adopt(const v1::AuthResult& result, const QString& loginServer, const QString& serverEpoch) {
    _account = result.account();
    _loginServer = loginServer;
    _serverEpoch = serverEpoch;
    _accessToken = QString::fromStdString(result.access_token());
    _refreshToken = QString::fromStdString(result.refresh_token());
    _resumeToken = QString::fromStdString(result.resume_token());
    _sessionId = QString::fromStdString(result.session_id());
}

void SignIn::clear() {
    _account.reset();
    _loginServer.clear();
    _serverEpoch.clear();
    _resumeToken.clear();
    _sessionId.clear();
    _accessToken.reset();
    _refreshToken.reset();
    _saved.reset();
}

SavedAuth SignIn::current(const QStringList& endpoints) const {
    SavedAuth auth;
    auth.urls = endpoints;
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

QCoro::Task<> SignIn::save(SavedAuth auth) {
    _saved = auth;
    co_await _store.saveAuth(std::move(auth));
}

void SignIn::forgetResumeToken() {
    _resumeToken.clear();
    if (!_saved)
        return;
    _saved->resumeToken.clear();
    _saved->loginServer = _loginServer;
    _saved->serverEpoch = _serverEpoch;
    _saveKeepingStoredPair(*_saved); // not awaited: the pass does not depend on it
}

QCoro::Task<> SignIn::_saveKeepingStoredPair(SavedAuth copy) {
    const auto alive = _life.watch();
    std::optional<SavedAuth> stored;
    try {
        stored = co_await _store.loadAuth();
    } catch (...) {
        // Ours serves.
    }
    // A save made meanwhile is newer than this one.
    if (!alive || _saved != copy)
        co_return;
    if (stored && stored->accountId == copy.accountId && !stored->refresh.isEmpty()
        && storedServerOf(*stored) == copy.loginServer) {
        copy.access = stored->access;
        copy.refresh = stored->refresh;
    }
    co_await save(std::move(copy));
}

QCoro::Task<std::optional<v1::AuthResult>> SignIn::tryAccess(ZunoConnection& connection, QString accessToken,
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

void SignIn::_adoptStoredPair(const std::optional<SavedAuth>& stored) {
    if (!stored || !_account || stored->accountId != _account->id())
        return;
    if (storedServerOf(*stored) == _loginServer && !stored->refresh.isEmpty() && stored->refresh != *_refreshToken) {
        _accessToken = stored->access;
        _refreshToken = stored->refresh;
    }
}

QCoro::Task<bool> SignIn::checkTokens(ZunoConnection& connection, std::function<bool()> superseded) {
    const auto alive = _life.watch();
    const std::optional<qint64> accountId = this->accountId();
    const auto sameAccount = [&](const v1::AuthResult& result) {
        return alive && !superseded() && accountId && tokenResultMatches(result, *accountId);
    };

    const bool haveRefresh = _refreshToken && !_refreshToken->isEmpty();
    const std::optional<v1::AuthResult> access =
        co_await tryAccess(connection, _accessToken.value_or(QString()), haveRefresh);
    if (access) {
        if (!sameAccount(*access))
            throw SessionAuthRequired();
        _account = access->account();
        co_return false;
    }
    if (!haveRefresh)
        throw SessionAuthRequired();

    // Another process (or an earlier run of this one) may have refreshed already.
    std::optional<SavedAuth> stored;
    try {
        stored = co_await _store.loadAuth();
    } catch (...) {
        // The tokens in memory serve.
    }
    if (!alive || superseded())
        throw SessionAuthRequired();
    _adoptStoredPair(stored);

    v1::AuthResult refreshed;
    try {
        refreshed = co_await connection.tokenRefresh(*_refreshToken);
    } catch (const ZunoApiError&) {
        throw SessionAuthRequired();
    }
    // A reply for anyone else is never taken, nor stored.
    if (!sameAccount(refreshed))
        throw SessionAuthRequired();
    _accessToken = QString::fromStdString(refreshed.access_token());
    _refreshToken = QString::fromStdString(refreshed.refresh_token());
    _resumeToken = QString::fromStdString(refreshed.resume_token());
    _sessionId = sessionIdAfterRefresh(_sessionId, refreshed);
    _account = refreshed.account();
    co_return true;
}

} // namespace zuno
