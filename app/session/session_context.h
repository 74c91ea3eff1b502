#pragma once

#include "session/session_state.h"
#include "store/store_scope.h"

#include "zuno/v1/model.pb.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zuno {

class LocalDb;
class ZunoConnection;

// The session's current connection, as its components see it.
class ConnectionProvider {
public:
    virtual ~ConnectionProvider() = default;
    // The adopted connection, online or not; null between connections.
    virtual ZunoConnection* current() const = 0;
    virtual SessionState state() const = 0;

    bool online() const { return current() && state() == SessionState::online; }
    bool isCurrent(const ZunoConnection* connection) const { return connection && connection == current(); }
    // The connection when online; else NoConnectionError.
    ZunoConnection& require() const;
    // The same for the few actions that fail offline with a text of their own.
    ZunoConnection& require(const QString& offlineText) const;
};

// Who is signed in, and whether the session still belongs to that sign-in.
class AccountScope {
public:
    virtual ~AccountScope() = default;
    virtual std::optional<qint64> myAccountId() const = 0;
    // Where the account's stored data is kept: its id at the server it signed in to.
    virtual std::optional<StoreScope> storeScope() const = 0;
    // Bumped by every reset: work that began under another generation stops.
    virtual qint64 generation() const = 0;
    // The account's local database; null when there is none.
    virtual LocalDb* db() const = 0;
    // The root view has gone: nothing more is shown.
    virtual bool disposed() const = 0;
};

// How components tell screens about what changed.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify() = 0;
    // A server message entered the model (new, edited, deleted, history).
    virtual void publishMessage(const v1::Message& message) = 0;
};

} // namespace zuno
