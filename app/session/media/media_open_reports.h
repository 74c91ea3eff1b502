#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include "zuno/v1/model.pb.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class PrefsZunoStore;
class ZunoConnection;

// Tells the server each time the user really opens a received file. Opens are
// stored first, one preference entry per open, and reported while online on a
// connection whose server epoch matches the sign-in; records never cross to
// another server, epoch or account.
class MediaOpenReports {
public:
    // The scope: server URL, server epoch and account id; none while signed out.
    using ScopeSource = std::function<std::optional<QString>()>;
    MediaOpenReports(ConnectionProvider& connection, AccountScope& scope, ModelState& state, PrefsZunoStore& store,
                     ScopeSource currentScope)
        : _connection(connection), _scope(scope), _state(state), _store(store), _currentScope(std::move(currentScope)) {}

    // The JSON list [server URL, epoch, account id]; none without an account or a server URL.
    static std::optional<QString> scopeOf(const QString& serverUrl, const QString& epoch,
                                          std::optional<qint64> accountId);
    std::optional<QString> mediaOpenScope() const { return _currentScope(); }

    // A callback the viewer calls when the user really opens the file; it
    // records at most once, and nothing for media already expired.
    std::function<void()> mediaOpenReporter(const v1::Attachment& attachment);
    void _recordMediaOpen(const QString& fileId);

    // The connection loop has a connection online with a matching epoch.
    void startReporting(ZunoConnection* connection);
    void _requestMediaOpenDrain();
    void _stopMediaOpenDrain();
    // Logout and an epoch change forget the old scope's records.
    void clearScope(const QString& scope);

    bool draining() const { return _drainRunning; }
    bool retryPending() const { return bool(_retryTimer); }

    static constexpr qint64 kRetryMs = 3000;

private:
    QCoro::Task<> _drainMediaOpens();
    // The pass may go on: nothing it noted has changed.
    struct Pass {
        QPointer<ZunoConnection> connection;
        QString scope;
        quint64 token = 0;
    };
    bool _current(const Pass& pass) const;
    enum class Outcome { done, retry, stop };
    QCoro::Task<Outcome> _pass(Pass pass);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    ModelState& _state;
    PrefsZunoStore& _store;
    ScopeSource _currentScope;
    QPointer<ZunoConnection> _reportOn; // none: reporting stopped
    bool _drainRunning = false;
    bool _drainRequested = false;
    core::TimerHandle _retryTimer;
    core::LifeToken _life;
};

} // namespace zuno
