#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "session/messages/outbox_writes.h"
#include "store/outbox_item.h"
#include "store/store_scope.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class Notifier;
class PrefsZunoStore;
class ReadModel;
class ZunoConnection;

// What the flush asks of the attachment uploads.
class PendingUploads {
public:
    virtual ~PendingUploads() = default;
    // One upload attempt of an item waiting for its file: the item with its
    // attachment, or none to defer it. Never fails.
    virtual QCoro::Task<std::optional<OutboxItem>> upload(OutboxItem item) = 0;
    // The uploaded item is stored: the local copies of its file can go.
    virtual QCoro::Task<> uploaded(OutboxItem before) = 0;
    // Works off cancelled sends; awaited at the start of every flush.
    virtual QCoro::Task<> recover() = 0;
    // Cancelled sends may still wait for their server abort.
    virtual bool abortsPending() const = 0;
};

// The durable outbox: items are stored before they are sent, sent one at a
// time in order over the current connection, retried with back-off after
// transient failures and moved to the failed list after permanent ones.
// While the vault cannot seal, the lists live in memory only: sent as usual,
// never written (neither in the clear nor over what the disk holds), and
// stored once the vault can seal again.
class Outbox {
public:
    using Backoff = std::function<std::chrono::milliseconds(qint64 attempt)>;

    Outbox(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model,
           PrefsZunoStore& store, Backoff backoff);

    const std::vector<OutboxItem>& queued() const { return _queued; }
    const std::vector<OutboxItem>& failed() const { return _failed; }

    // Queues an item and starts its first write. Returns its id at once and the
    // write's task (already running).
    std::pair<QString, QCoro::Task<>> enqueue(qint64 chatId, QString text, std::optional<qint64> replyTo,
                                              v1::MessageKind kind, std::optional<v1::Attachment> attachment,
                                              std::vector<v1::Entity> entities, bool retainFailed = true);

    // Queues an item built elsewhere (a media message). The returned task is its
    // first write; a refused write takes the item out again and fails.
    QCoro::Task<> enqueueItem(OutboxItem item);
    // Takes the item out of both lists; false when it is in neither.
    bool removeEverywhere(const QString& clientMsgId);
    const OutboxItem* findItem(const QString& clientMsgId) const; // queued, then failed
    bool isQueued(const QString& clientMsgId) const;
    void setOperationId(const QString& clientMsgId, const QString& operationId);
    // A cancel of the item runs: the flush stops at it. False when one runs already.
    bool beginCancel(const QString& clientMsgId) { return _cancelling.insert(clientMsgId).second; }
    void endCancel(const QString& clientMsgId) { _cancelling.erase(clientMsgId); }
    bool isCancelling(const QString& clientMsgId) const { return _cancelling.contains(clientMsgId); }
    bool isUnpersisted(const QString& clientMsgId) const { return _unpersisted.contains(clientMsgId); }
    // Unsent messages would not survive a restart: the vault cannot seal them.
    bool keptInMemory() const { return _inMemory; }
    void setUploads(PendingUploads* uploads) { _uploads = uploads; }

    QCoro::Task<> flush(ZunoConnection* connection);
    // The periodic check: only items waiting for their upload need the nudge.
    void tick(ZunoConnection* connection);
    QCoro::Task<> save();
    void saveFailed(); // not awaited; a refusal is only logged
    void fail(const QString& clientMsgId);
    void resend(const QString& clientMsgId);
    // Until the outbox is empty, at most 60 s; never fails.
    QCoro::Task<> waitDrained();
    void clearRetry();
    // My own message came back from the server: its item is done.
    void matchOwnEcho(const QString& clientMsgId);

    // The account's stored lists, as a sign-in or a restart finds them. Without
    // `readWhole` the vault could not open them: they are read again, and what
    // was missed is taken in, before anything is written over them.
    void adoptStored(std::vector<OutboxItem> queued, std::vector<OutboxItem> failed, bool readWhole = true);
    // The server's data was reset: nothing queued can go out any more.
    QCoro::Task<> failEverythingQueued(StoreScope account);
    // Local files still to be uploaded, by client message id.
    std::map<QString, QString> pendingMediaPaths() const;
    // Signed out: the lists go from memory; `discardStored` removes them from disk.
    void clear();
    QCoro::Task<> discardStored(StoreScope account, std::map<QString, QString> paths);

    bool retryPending() const { return _retryTimer && _retryTimer->isActive(); }
    bool flushing() const { return _flushing; }
    int retryAttempt() const { return _retryAttempt; }
    int consecutiveTimeouts() const { return _timeouts; }

    static bool permanentError(v1::ErrorCode code);
    static constexpr qint64 kDrainLimitMs = 60000;
    static constexpr qint64 kDrainPollMs = 200;
    // While the lists are in memory only: how often the vault is asked again.
    static constexpr qint64 kSealRetryMs = 60000;

private:
    enum class PassEnd { normal, stop };

    void _append(OutboxItem item);
    // Every write asks this first: false while the vault cannot seal, so
    // nothing is written; the first time it can again, the stored lists are
    // read back and what this run never held is taken in.
    QCoro::Task<bool> _mayWrite(StoreScope account, qint64 generation);
    void _keepInMemory();
    void _retrySealing();
    QCoro::Task<> _firstWrite(StoreScope account, qint64 generation, QString clientMsgId, bool retainFailed);
    QCoro::Task<> _writeQueued(StoreScope account, qint64 generation, QString clientMsgId);
    QCoro::Task<> _discard(StoreScope account, std::map<QString, QString> paths);
    QCoro::Task<> _writeSaved(StoreScope account, qint64 generation);
    // An item moved between the lists: both are written in one step, in order
    // with the other writes. Not awaited; a refusal is logged and the next
    // write of either list writes both.
    void _saveBoth();
    QCoro::Task<> _saveBothOrdered(StoreScope account, qint64 generation);
    // Asks the vault first, so it waits in memory like every other write.
    QCoro::Task<> _writeBoth(StoreScope account, qint64 generation);
    QCoro::Task<PassEnd> _pass(QPointer<ZunoConnection> connection);
    // True when the head item now carries its attachment.
    QCoro::Task<bool> _uploadHead(OutboxItem head);
    void _scheduleRetry(QPointer<ZunoConnection> connection);
    void _startFlush(ZunoConnection* connection); // not awaited
    // The chat's unsent rows changed.
    void _noteRows(qint64 chatId);
    std::vector<OutboxItem>::iterator _find(const QString& clientMsgId);
    void _accepted(const OutboxItem& item, const v1::MessageAccepted& accepted);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ReadModel& _model;
    PrefsZunoStore& _store;
    Backoff _backoff;
    PendingUploads* _uploads = nullptr; // not owned
    core::LifeToken _life;
    OutboxWrites _writes;
    std::vector<OutboxItem> _queued, _failed;
    std::set<QString> _unpersisted; // ids whose first write has not ended
    std::set<QString> _cancelling;  // ids whose upload cancellation is under way
    std::set<QString> _seen;        // ids held in this account's lists during this run
    bool _inMemory = false;         // the vault cannot seal: nothing is written
    bool _heldBack = false;         // the stored lists were not read whole
    core::TimerHandle _sealRetry;
    core::TimerHandle _retryTimer;
    int _retryAttempt = 0;
    int _timeouts = 0;
    bool _flushing = false;
    bool _flushAgain = false;
    bool _bothPending = false; // the disk may still hold the lists from before a move
};

} // namespace zuno
