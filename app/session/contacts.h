#pragma once

#include "core/completer.h"
#include "core/life_token.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class LocalDb;
class Notifier;
class ReadModel;
class ZunoConnection;

// One person the person picker may offer: a contact, a private chat's peer, or both.
struct ConversationCandidate {
    v1::Account account;
    qint64 chatId = 0; // 0: no private chat is cached
    std::optional<QDateTime> lastAt;
    int msgCount = 0;
};

// A blocked account under the user name the server listed it with.
struct BlockedUser {
    QString username;
    qint64 accountId = 0;
};

// The contact list with its local copy, and the blocked users.
class ContactBook {
public:
    ContactBook(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, const ReadModel& model)
        : _connection(connection), _scope(scope), _notifier(notifier), _model(model) {}

    // ---- queries ----
    // None before anything was loaded or stored.
    const std::optional<QList<v1::Account>>& cached() const { return _cached; }
    // Raised by every change of the list; screens re-read it when it moved.
    qint64 version() const { return _version; }
    // The server's list was loaded in this life of the session.
    bool loaded() const { return _loaded; }
    bool isContact(qint64 accountId) const;
    bool isBlocked(qint64 accountId) const;
    // In the order of the server's list.
    const std::vector<BlockedUser>& blocked() const { return _blocked; }
    // Contacts first in list order, then the cached private chats' peers; a chat
    // takes over its peer's contact record in place. Unranked.
    std::vector<ConversationCandidate> communicationCandidates() const;

    // ---- requests ----
    // The cached list once loaded, unless `refresh`; else the server's.
    QCoro::Task<QList<v1::Account>> contacts(bool refresh = false);
    QCoro::Task<v1::Account> addContact(QString username);
    QCoro::Task<> removeContact(qint64 accountId);
    // Loads the list once; never fails, and after a failure waits 30 s before trying again.
    QCoro::Task<> ensureContactsLoaded();
    QCoro::Task<> block(QString username);
    QCoro::Task<> unblock(QString username);
    // Replaces the blocked users with the server's list; a failure keeps them and says nothing.
    QCoro::Task<> refreshBlocks(QPointer<ZunoConnection> connection);

    // ---- lifecycle ----
    // The stored list, until the server's replaces it.
    void loadStored(LocalDb& db);
    // A reset: nothing is known and nothing is pending.
    void reset();
    void clearBlocked() { _blocked.clear(); }

    static constexpr qint64 kRetryAfterFailureMs = 30'000;

private:
    // The reply came on a connection that is no longer the session's.
    void _requireStillCurrent(const ZunoConnection* asked) const;
    void _changed();
    void _store();
    // Then the blocked users are reloaded on the same connection.
    QCoro::Task<> _setBlocked(QString username, bool blocked);
    QCoro::Task<> _loadOnce(std::shared_ptr<core::Completer<bool>> done);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    const ReadModel& _model;
    core::LifeToken _life;

    std::optional<QList<v1::Account>> _cached;
    bool _loaded = false;
    qint64 _version = 0;
    std::shared_ptr<core::Completer<bool>> _loading;
    std::optional<qint64> _failedAtMs; // monotonic
    std::vector<BlockedUser> _blocked;
};

} // namespace zuno
