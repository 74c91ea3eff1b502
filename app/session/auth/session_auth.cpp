// Sign-in: a password or token sign-in on a fresh connection that the loop
// then adopts, and the token check of every connection the server did not resume.
#include "session/session_private.h"

#include "domain/auth_rules.h"
#include "protocol/connection.h"
#include "session/sync/connection_guard.h"
#include "session/session_errors.h"

#include <QUrl>

namespace zuno {

QCoro::Task<v1::DeviceInfo> ZunoSession::collectDeviceInfo() { co_return makeDeviceInfo(); }

QString ZunoSession::_tzOffset() { return clientTz(); }

QCoro::Task<> ZunoSession::authenticate(std::optional<QString> email, QString password, QString serverUrl,
                                        AuthenticateOptions options) {
    d->endpoints.setSignIn(serverUrl);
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
        co_await d->finishAuth(connection, std::move(result));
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
    d->endpoints.setSignIn(serverUrl);
    auto connection = std::make_unique<ZunoConnection>(QUrl(serverUrl));
    const DeleteLater connectionGuard{connection};
    std::exception_ptr failure;
    try {
        co_await connection->connect();
        std::optional<v1::AuthResult> result =
            co_await SignIn::tryAccess(*connection, accessToken, !refreshToken.isEmpty());
        if (!result)
            result = co_await connection->tokenRefresh(refreshToken);
        if (result->refresh_token().empty())
            result->set_refresh_token(refreshToken.toStdString());
        // A token sign-in answers without tokens of its own: the given access token stays ours.
        if (result->access_token().empty())
            result->set_access_token(accessToken.toStdString());
        co_await d->finishAuth(connection, std::move(*result));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (connection)
            co_await connection->close();
        std::rethrow_exception(failure);
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return v1::Account(*d->signIn.account());
}

QCoro::Task<> ZunoSession::Private::finishAuth(std::unique_ptr<ZunoConnection>& connection, v1::AuthResult result) {
    const auto alive = life.watch();
    resetLifecycle();
    clearModel();
    const qint64 startedIn = currentGeneration;
    // A later sign-in or a logout owns the session once this one has waited.
    const auto superseded = [&] { return !alive || currentGeneration != startedIn; };

    const std::optional<v1::HelloAck> ack = connection->helloAck();
    signIn.adopt(result, connection->url().toString(),
                 ack ? QString::fromStdString(ack->server_epoch()) : QString());
    modelState.enterAccountScope(myAccountId());
    const StoreScope account = *storeScope();
    // Before this sign-in is stored: data of the older layout belongs to the one stored now.
    auto adopting = store->adoptOldLayout(account);
    co_await std::move(adopting);
    if (superseded())
        throw SessionAuthRequired();
    cache.setCursor(store->loadCursor(account).value_or(0));
    co_await signIn.save(signIn.current(endpoints.urls()));
    if (superseded())
        throw SessionAuthRequired();

    StoredOutbox lists = co_await store->loadLists(account);
    if (superseded())
        throw SessionAuthRequired();
    outbox.adoptStored(std::move(lists.queued), std::move(lists.failed), lists.readWhole);

    // The previous account's database must not serve this one, even when the new one cannot open.
    cache.close();
    co_await openAccountDb();
    if (superseded())
        throw SessionAuthRequired();
    loadFromLocalDb();
    setState(SessionState::connecting, false);
    loop.handOff(std::move(connection));
    co_await applyServerEpoch(ack);
    if (superseded())
        co_return; // the reset that superseded us dropped the hand-off too
    if (ack)
        adoptServerEndpoints(*ack);
    start();
}

QCoro::Task<> ZunoSession::Private::checkTokens(ZunoConnection& connection) {
    const auto alive = life.watch();
    const qint64 startedIn = currentGeneration;
    std::function<bool()> superseded = [this, alive, startedIn] { return !alive || currentGeneration != startedIn; };
    const bool refreshed = co_await signIn.checkTokens(connection, std::move(superseded));
    if (!alive)
        co_return;
    modelState.enterAccountScope(myAccountId());
    if (refreshed)
        co_await signIn.save(signIn.current(endpoints.urls()));
}

} // namespace zuno
