#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include "zuno/v1/drafts.pb.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zuno {

class LocalDb;
class ZunoConnection;

// One chat's unsent composer content as this device holds it.
struct ComposerDraftState {
    std::optional<v1::ComposerDraft> draft; // none: the chat has no draft
    qint64 version = 0;  // the server's version last adopted; 0 when never synced
    qint64 revision = 0; // grows with every local edit and every adopted server change
    bool dirty = false;  // the server has not yet accepted the local content
};

// Two drafts are alike when both are none, or both hold the same fields (set or
// not) with the same values.
bool sameDraft(const std::optional<v1::ComposerDraft>& a, const std::optional<v1::ComposerDraft>& b);

// The composer drafts of one signed-in account: kept in the account's database
// at once and brought in step with the server's copy, so a draft typed on one
// device turns up on the others. Local edits are written 450 ms after the last
// one; the open chat is read again every 15 s and at every reconnect. Each
// chat has at most one exchange under way; a reply that comes after the
// draft, the connection or this store moved on is dropped.
class ComposerDrafts : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSaveDelayMs = 450;
    static constexpr qint64 kRetryDelayMs = 15'000;
    static constexpr qint64 kRefreshMs = 15'000;

    // The session's connection while it is online, else null.
    using ConnectionGetter = std::function<ZunoConnection*()>;

    // Reads every stored draft; a database error reaches the caller. Without a
    // database nothing is kept across restarts.
    ComposerDrafts(LocalDb* db, ConnectionGetter connection, QObject* parent = nullptr);
    ~ComposerDrafts() override;

    // The chat's state, or the empty one.
    ComposerDraftState state(qint64 chatId) const;
    // A local edit; none means the chat has no draft. An unchanged draft does
    // nothing; a refused database write throws and changes nothing.
    void change(qint64 chatId, std::optional<v1::ComposerDraft> draft);
    // After a send: clears the draft only when nothing was edited since `revision`.
    void clearIfCurrent(qint64 chatId, qint64 revision);
    // The chat whose composer is on screen (none: no chat); it is read at once.
    void open(std::optional<qint64> chatId);
    std::optional<qint64> openChat() const { return _openChat; }
    // The session came online: every unsent draft and the open chat are synced.
    void reconnect();
    // The chat is gone: its state, timer and exchange go (its row is the session's).
    void forget(qint64 chatId);
    // One exchange with the server for the chat; never fails.
    QCoro::Task<> sync(qint64 chatId);
    // Nothing is stored, sent or notified afterwards.
    void dispose();
    bool disposed() const { return _disposed; }

    // Whether an exchange for the chat is under way, a save or retry of it is
    // armed, and the open chat's refresh runs.
    bool syncing(qint64 chatId) const { return _inFlight.count(chatId) > 0; }
    bool hasPendingSync(qint64 chatId) const { return _timers.count(chatId) > 0; }
    bool refreshing() const { return bool(_refreshTimer); }

Q_SIGNALS:
    void changed();

private:
    struct Exchange;

    void _save(qint64 chatId, ComposerDraftState next);
    void _schedule(qint64 chatId, qint64 afterMs = kSaveDelayMs);
    void _startRefresh();
    bool _usable(ZunoConnection* connection) const;
    void _merge(qint64 chatId, const ComposerDraftState& sent, const v1::ComposerDraftResult& reply);
    QCoro::Task<bool> _unsupportedAfter(Exchange exchange, int code);
    bool _stillCurrent(const Exchange& exchange) const;

    LocalDb* _db;
    ConnectionGetter _connection;
    core::LifeToken _life;
    // In first-insertion order.
    std::vector<std::pair<qint64, ComposerDraftState>> _states;
    std::map<qint64, core::TimerHandle> _timers;
    std::map<qint64, quint64> _inFlight;
    quint64 _nextToken = 0;
    // Connections by identity; a QPointer never mistakes a new connection at a freed address.
    QPointer<ZunoConnection> _unsupported;
    QPointer<ZunoConnection> _confirmed;
    core::TimerHandle _refreshTimer;
    std::optional<qint64> _openChat;
    bool _disposed = false;
};

} // namespace zuno
