#pragma once

#include "core/clock.h"
#include "store/outbox_item.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zuno {

class ZunoConnection;
class ZunoSession;

// The durable outbox of the session: items are stored before they are sent,
// sent one at a time in order over the current connection, retried with
// back-off after transient failures and moved to the failed list after
// permanent ones. The lists themselves are the session's `_outbox` and
// `_failedItems`, so the read model shows them.
class Outbox {
public:
    explicit Outbox(ZunoSession& session) : _s(session) {}

    // Queues an item and starts its first write. Returns its id at once and the
    // write's task (already running).
    std::pair<QString, QCoro::Task<>> enqueue(qint64 chatId, QString text, std::optional<qint64> replyTo,
                                              v1::MessageKind kind, std::optional<v1::Attachment> attachment,
                                              std::vector<v1::Entity> entities, bool retainFailed = true);

    QCoro::Task<> flush(ZunoConnection* connection);
    QCoro::Task<> save();
    void saveFailed(); // not awaited; a refusal is only logged
    void fail(const QString& clientMsgId);
    void resend(const QString& clientMsgId);
    QCoro::Task<> waitDrained();
    void clearRetry();

    bool retryPending() const { return _retryTimer && _retryTimer->isActive(); }
    bool flushing() const { return _flushing; }
    int retryAttempt() const { return _retryAttempt; }
    int consecutiveTimeouts() const { return _timeouts; }

    static bool permanentError(v1::ErrorCode code);
    static constexpr qint64 kDrainLimitMs = 60000;
    static constexpr qint64 kDrainPollMs = 200;

private:
    enum class PassEnd { normal, stop };

    QCoro::Task<> _firstWrite(qint64 accountId, qint64 generation, QString clientMsgId, bool retainFailed);
    QCoro::Task<> _writeQueued(qint64 accountId, qint64 generation, QString clientMsgId);
    QCoro::Task<PassEnd> _pass(QPointer<ZunoConnection> connection);
    void _scheduleRetry(QPointer<ZunoConnection> connection);
    void _startFlush(ZunoConnection* connection); // not awaited
    bool _isCurrent(const QPointer<ZunoConnection>& connection) const;
    std::vector<OutboxItem>::iterator _find(const QString& clientMsgId);
    void _accepted(const OutboxItem& item, const v1::MessageAccepted& accepted);

    ZunoSession& _s;
    std::shared_ptr<int> _life = std::make_shared<int>(0); // coroutines stop once it is gone
    std::set<QString> _unpersisted; // ids whose first write has not ended
    std::set<QString> _cancelling;  // ids whose upload cancellation is under way
    core::TimerHandle _retryTimer;
    int _retryAttempt = 0;
    int _timeouts = 0;
    bool _flushing = false;
    bool _flushAgain = false;
};

} // namespace zuno
