/*
 * Queues my unsent messages, stores them and sends them one at a time. A new item shows at once,
 * its first write runs in a per-account chain, and only then may a flush send it. A flush makes
 * passes over the queue: an accepted item becomes a message in the model, one refused for good
 * moves to the failed list, and other errors lead to a later try. While the store cannot seal, the
 * lists live in memory and are merged with the stored ones later. After a wait, the life token
 * tells whether the object still exists.
 */
#include "session/messages/outbox.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/wire_time.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"
#include "store/local_db.h"
#include "store/pending_media_store.h"
#include "store/prefs_store.h"

#include <QUuid>

#include <algorithm>

namespace zuno {

namespace {

QString sessionChanged() { return QStringLiteral("Session changed"); }

} // namespace

Outbox::Outbox(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model,
               PrefsZunoStore& store, Backoff backoff)
    : _connection(connection), _scope(scope), _notifier(notifier), _model(model), _store(store),
      _backoff(std::move(backoff)) {}

// Sending the same message again would meet these codes again, so the pass moves it to the failed
// list. Every other code, including ones not listed here, counts as passing and is retried.
bool Outbox::permanentError(v1::ErrorCode code) {
    switch (code) {
    case v1::ERROR_CODE_BAD_REQUEST:
    case v1::ERROR_CODE_FORBIDDEN:
    case v1::ERROR_CODE_NOT_FOUND:
    case v1::ERROR_CODE_CONFLICT:
    case v1::ERROR_CODE_PROTOCOL_UNSUPPORTED:
        return true;
    default:
        return false;
    }
}

void Outbox::_noteRows(qint64 chatId) {
    _model.changes.localRows(chatId);
    _model.changes.chat(ModelChanges::Kind::changed, chatId); // its last row may be this one
}

std::vector<OutboxItem>::iterator Outbox::_find(const QString& clientMsgId) {
    return std::find_if(_queued.begin(), _queued.end(),
                        [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
}

// ---- queuing -------------------------------------------------------------------

std::pair<QString, QCoro::Task<>> Outbox::enqueue(qint64 chatId, QString text, std::optional<qint64> replyTo,
                                                  v1::MessageKind kind, std::optional<v1::Attachment> attachment,
                                                  std::vector<v1::Entity> entities, bool retainFailed) {
    // Not a coroutine, so a missing account throws here, before anything is queued; enqueueItem
    // reports the same through its task.
    const auto account = _scope.storeScope();
    if (!account)
        throw StateError(QStringLiteral("Not signed in"));
    const qint64 generation = _scope.generation();
    OutboxItem item;
    item.clientMsgId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.chatId = chatId;
    item.text = std::move(text);
    item.createdAt = core::Clock::I().now().toLocalTime();
    item.replyToSeq = replyTo;
    item.kind = kind;
    item.attachment = std::move(attachment);
    item.entities = std::move(entities);
    const QString id = item.clientMsgId;
    _append(std::move(item));
    // The id is ready at once, while the task ends only when the first write is done and carries
    // its failure. The generation was taken earlier, so a write that runs after a session change
    // is refused.
    return {id, _firstWrite(*account, generation, id, retainFailed)};
}

void Outbox::_append(OutboxItem item) {
    const QString id = item.clientMsgId;
    const qint64 chatId = item.chatId;
    _queued.push_back(std::move(item));
    _noteRows(chatId);
    _model.sendStatuses[id] = SendStatus::sending;
    // Marked before the notification and before any write: a pass stops at an unpersisted head,
    // and other saves leave the item out.
    _unpersisted.insert(id);
    // The id stays here even after the item is sent or removed, so a stored copy read back later
    // is not taken for a new item.
    _seen.insert(id);
    // The row shows before its write has run.
    _notifier.notify();
}

QCoro::Task<> Outbox::enqueueItem(OutboxItem item) {
    const auto account = _scope.storeScope();
    if (!account)
        throw StateError(QStringLiteral("Not signed in"));
    const qint64 generation = _scope.generation();
    const QString id = item.clientMsgId;
    _append(std::move(item));
    auto written = _firstWrite(*account, generation, id, /*retainFailed=*/false);
    co_await std::move(written);
}

// Changes memory only: saving and notifying are left to the caller. The id must not refer into the
// lists, as it is still compared after its item is erased.
bool Outbox::removeEverywhere(const QString& clientMsgId) {
    bool found = false;
    for (auto* list : {&_queued, &_failed}) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->clientMsgId != clientMsgId) {
                ++it;
                continue;
            }
            _noteRows(it->chatId);
            it = list->erase(it);
            found = true;
        }
    }
    if (found)
        _model.sendStatuses.erase(clientMsgId);
    return found;
}

const OutboxItem* Outbox::findItem(const QString& clientMsgId) const {
    for (const auto* list : {&_queued, &_failed}) {
        for (const auto& item : *list) {
            if (item.clientMsgId == clientMsgId)
                return &item;
        }
    }
    return nullptr;
}

bool Outbox::isQueued(const QString& clientMsgId) const {
    return std::any_of(_queued.begin(), _queued.end(),
                       [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
}

void Outbox::setOperationId(const QString& clientMsgId, const QString& operationId) {
    if (auto it = _find(clientMsgId); it != _queued.end())
        it->mediaOperationId = operationId;
}

// Runs the write in the account's chain and settles the item by its outcome: stored, or kept in
// memory, it may go out; failed, it leaves the queue and the error goes on to the caller.
// Parameters are values because the coroutine outlives the call.
QCoro::Task<> Outbox::_firstWrite(StoreScope account, qint64 generation, QString clientMsgId, bool retainFailed) {
    const auto alive = _life.watch();
    std::function<QCoro::Task<>()> write = [this, account, generation, clientMsgId]() {
        return _writeQueued(account, generation, clientMsgId);
    };
    auto chained = _writes.ordered(account.accountId, std::move(write));
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and the clean-up below has to wait for a save.
    std::exception_ptr failure;
    try {
        co_await std::move(chained);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(StateError(sessionChanged())));
    // _writeQueued drops the mark itself after storing, but returns earlier when it may not write;
    // without this the item would then block every pass.
    _unpersisted.erase(clientMsgId);
    if (!failure) {
        if (auto* connection = _connection.current())
            _startFlush(connection);
        co_return;
    }
    // The item was never stored: it must not look as if it will still go out.
    if (_scope.generation() == generation) {
        if (auto it = _find(clientMsgId); it != _queued.end()) {
            OutboxItem item = *it;
            _queued.erase(it);
            _noteRows(item.chatId);
            _model.sendStatuses.erase(clientMsgId);
            if (retainFailed) {
                _failed.push_back(std::move(item));
                _model.sendStatuses[clientMsgId] = SendStatus::failed;
                auto written = _store.saveFailed(account, _failed);
                co_await std::move(written);
                if (!alive)
                    std::rethrow_exception(failure);
            }
            _notifier.notify();
        }
    }
    std::rethrow_exception(failure);
}

// Session checks throw here rather than return, so _firstWrite does not take an item of a past
// session for stored and start a flush.
QCoro::Task<> Outbox::_writeQueued(StoreScope account, qint64 generation, QString clientMsgId) {
    if (_scope.generation() != generation)
        throw StateError(sessionChanged());
    const auto alive = _life.watch();
    auto asking = _mayWrite(account, generation);
    const bool mayWrite = co_await std::move(asking);
    if (!alive || _scope.generation() != generation)
        throw StateError(sessionChanged());
    if (!mayWrite)
        co_return; // kept in memory: it goes out all the same
    // Items whose own first write is still queued are not stored ahead of it.
    std::vector<OutboxItem> items;
    for (const auto& item : _queued) {
        // With a stored, b being written and c still waiting for its own first write, a and b are
        // stored and c is left to its turn.
        if (item.clientMsgId == clientMsgId || !_unpersisted.contains(item.clientMsgId))
            items.push_back(item);
    }
    // Read after _mayWrite, which sets it when it has merged the stored lists; both lists then
    // have to go out in one write.
    const bool both = _bothPending;
    auto written = both ? _store.saveLists(account, std::move(items), _failed)
                        : _store.saveOutbox(account, std::move(items));
    co_await std::move(written);
    if (!alive || _scope.generation() != generation)
        throw StateError(sessionChanged());
    // Stored now: the next write in the chain may start before our caller
    // resumes, and must keep this item.
    _unpersisted.erase(clientMsgId);
    if (both)
        _bothPending = false;
}

// Stores the queue as it is when the write's turn comes, not as it is now, so several saves in a
// row end with the newest state. Does nothing when signed out.
QCoro::Task<> Outbox::save() {
    const auto account = _scope.storeScope();
    if (!account)
        co_return;
    const qint64 generation = _scope.generation();
    const auto alive = _life.watch();
    // The lambda only returns a task and is no coroutine itself, so its captures need to live no
    // longer than the call that starts the write; the write gets its values as parameters.
    std::function<QCoro::Task<>()> write = [this, alive, account = *account, generation]() -> QCoro::Task<> {
        if (!alive || _scope.generation() != generation)
            return []() -> QCoro::Task<> { co_return; }();
        return _writeSaved(account, generation);
    };
    auto chained = _writes.ordered(account->accountId, std::move(write));
    co_await std::move(chained);
}

QCoro::Task<> Outbox::_writeSaved(StoreScope account, qint64 generation) {
    const auto alive = _life.watch();
    auto asking = _mayWrite(account, generation);
    const bool mayWrite = co_await std::move(asking);
    if (!alive || !mayWrite || _scope.generation() != generation)
        co_return;
    if (_bothPending) {
        auto both = _writeBoth(account, generation);
        co_await std::move(both);
        co_return;
    }
    std::vector<OutboxItem> items;
    for (const auto& item : _queued) {
        if (!_unpersisted.contains(item.clientMsgId))
            items.push_back(item);
    }
    auto written = _store.saveOutbox(account, std::move(items));
    co_await std::move(written);
}

void Outbox::saveFailed() {
    // In memory the write must wait for the vault in the chain, like every other.
    if (_bothPending || _inMemory) {
        _saveBoth();
        return;
    }
    if (const auto account = _scope.storeScope())
        _store.saveFailed(*account, _failed); // not awaited: a refusal is logged by the store
}

void Outbox::_saveBoth() {
    if (const auto account = _scope.storeScope())
        _saveBothOrdered(*account, _scope.generation()); // not awaited
}

// Nobody awaits this, so a refusal is logged here instead of thrown; _bothPending then stays set
// and the next save covers both lists.
QCoro::Task<> Outbox::_saveBothOrdered(StoreScope account, qint64 generation) {
    const auto alive = _life.watch();
    // The lists are taken when the write runs, so it stores the newest state.
    std::function<QCoro::Task<>()> write = [this, alive, account, generation]() -> QCoro::Task<> {
        if (!alive || _scope.generation() != generation)
            return []() -> QCoro::Task<> { co_return; }();
        return _writeBoth(account, generation);
    };
    auto chained = _writes.ordered(account.accountId, std::move(write));
    try {
        co_await std::move(chained);
    } catch (const std::exception& e) {
        if (alive)
            qCWarning(lcSession) << "outbox lists not written, the next write retries:" << e.what();
    }
}

QCoro::Task<> Outbox::_writeBoth(StoreScope account, qint64 generation) {
    const auto alive = _life.watch();
    _bothPending = true;
    auto asking = _mayWrite(account, generation);
    const bool mayWrite = co_await std::move(asking);
    if (!alive || !mayWrite || _scope.generation() != generation)
        co_return; // the next write writes both
    std::vector<OutboxItem> queued;
    for (const auto& item : _queued) {
        if (!_unpersisted.contains(item.clientMsgId))
            queued.push_back(item);
    }
    auto written = _store.saveLists(account, std::move(queued), _failed);
    co_await std::move(written); // a refusal leaves _bothPending set
    if (alive)
        _bothPending = false;
}

// The item is moved out before erase destroys its slot. Both lists change, so one saveLists call
// stores them together; writing them apart could leave a restart with the message in both or in
// neither.
void Outbox::fail(const QString& clientMsgId) {
    auto it = _find(clientMsgId);
    if (it == _queued.end())
        return;
    OutboxItem item = std::move(*it);
    _queued.erase(it);
    _noteRows(item.chatId);
    _failed.push_back(std::move(item));
    _model.sendStatuses[clientMsgId] = SendStatus::failed;
    _saveBoth();
    _notifier.notify();
}

// Puts the item at the end of the queue under its old id, so the server sees the same client
// message id as before. With no connection it just waits, and while a retry is pending the flush
// turns back and the timer starts the next one.
void Outbox::resend(const QString& clientMsgId) {
    auto it = std::find_if(_failed.begin(), _failed.end(),
                           [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
    if (it == _failed.end())
        return;
    OutboxItem item = std::move(*it);
    _failed.erase(it);
    _noteRows(item.chatId);
    _model.sendStatuses[clientMsgId] = SendStatus::sending;
    _queued.push_back(std::move(item));
    _saveBoth();
    _notifier.notify();
    if (auto* connection = _connection.current())
        _startFlush(connection);
}

// Polls until the queue is empty or kDrainLimitMs has passed, so the caller may still find items
// queued. The monotonic clock keeps a change of the system time from stretching or cutting the
// wait.
QCoro::Task<> Outbox::waitDrained() {
    const qint64 deadline = core::Clock::I().monotonicMs() + kDrainLimitMs;
    const auto alive = _life.watch();
    while (alive && !_queued.empty() && core::Clock::I().monotonicMs() < deadline) {
        auto pause = core::Clock::I().sleep(kDrainPollMs);
        co_await std::move(pause);
    }
}

// Handles my message coming back from the server before its send was answered. Taking it off the
// queue here lets the waiting send see that it is gone, so a late error neither retries nor fails
// it.
void Outbox::matchOwnEcho(const QString& clientMsgId) {
    auto it = std::find_if(_queued.begin(), _queued.end(),
                           [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
    if (it == _queued.end())
        return;
    _noteRows(it->chatId);
    _queued.erase(it);
    save(); // not awaited: a failed write is retried by the next one
    _model.sendStatuses[clientMsgId] = SendStatus::sent;
    std::erase_if(_failed, [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
    saveFailed();
}

// ---- the stored lists ------------------------------------------------------------

void Outbox::adoptStored(std::vector<OutboxItem> queued, std::vector<OutboxItem> failed, bool readWhole) {
    _queued = std::move(queued);
    _failed = std::move(failed);
    _model.changes.reset();
    _model.sendStatuses.clear();
    _seen.clear();
    for (const auto& item : _queued) {
        _model.sendStatuses[item.clientMsgId] = SendStatus::sending;
        _seen.insert(item.clientMsgId);
    }
    for (const auto& item : _failed) {
        _model.sendStatuses[item.clientMsgId] = SendStatus::failed;
        _seen.insert(item.clientMsgId);
    }
    _inMemory = false;
    // When readWhole is false the disk may hold more than was handed over. The outbox then stays
    // in memory mode until _mayWrite has read the disk again, so a write cannot drop the unread
    // items.
    _heldBack = !readWhole;
    _sealRetry.reset();
    if (_heldBack)
        _keepInMemory();
}

// ---- without the vault -----------------------------------------------------------

void Outbox::_keepInMemory() {
    if (!_sealRetry)
        _sealRetry = core::Clock::I().periodic(kSealRetryMs, [this] { _retrySealing(); });
    if (_inMemory)
        return;
    _inMemory = true;
    qCWarning(lcSession) << "the vault cannot seal: unsent messages are kept in memory for this run";
    _notifier.notify();
}

void Outbox::_retrySealing() {
    // Each ask may put a prompt in front of the user: only for something to keep.
    if (_queued.empty() && _failed.empty() && !_heldBack)
        return;
    save(); // not awaited: its write asks the vault again, and stores the lists once it can
}

// Decides whether a write to the store may go ahead. A refusal to seal switches to memory mode;
// the first success after that reads the stored lists back and merges them before answering yes.
QCoro::Task<bool> Outbox::_mayWrite(StoreScope account, qint64 generation) {
    const auto alive = _life.watch();
    auto asking = _store.canSeal();
    const bool sealable = co_await std::move(asking);
    if (!alive || _scope.generation() != generation)
        co_return false;
    if (!sealable) {
        _keepInMemory();
        co_return false;
    }
    if (!_inMemory)
        co_return true;
    // What the disk holds may be more than this run could read: it is taken in
    // before anything is written over it. Ids this run has held are not: those
    // were sent, or taken out, meanwhile.
    std::vector<OutboxItem> storedQueued, storedFailed;
    try {
        auto loadingQueued = _store.loadOutbox(account);
        storedQueued = co_await std::move(loadingQueued);
        auto loadingFailed = _store.loadFailed(account);
        storedFailed = co_await std::move(loadingFailed);
    } catch (const std::exception& e) {
        if (alive)
            qCWarning(lcSession) << "the stored outbox was not read back, it stays as it is:" << e.what();
        co_return false;
    }
    // Another write may have finished the same merge during the loads; then there is nothing left
    // to take in, and the answer depends only on the session still being the same.
    if (!alive || _scope.generation() != generation || !_inMemory)
        co_return alive && _scope.generation() == generation;
    int taken = 0;
    for (auto* list : {&storedQueued, &storedFailed}) {
        const bool failedList = list == &storedFailed;
        for (auto& item : *list) {
            // With a and b in _seen and b and c on disk, only c is taken in. insert reports false
            // for a known id and adds a new one in the same step.
            if (!_seen.insert(item.clientMsgId).second)
                continue;
            _noteRows(item.chatId);
            _model.sendStatuses[item.clientMsgId] = failedList ? SendStatus::failed : SendStatus::sending;
            (failedList ? _failed : _queued).push_back(std::move(item));
            ++taken;
        }
    }
    _inMemory = false;
    _heldBack = false;
    _sealRetry.reset();
    _bothPending = true; // the failed list changed in memory too
    qCInfo(lcSession) << "the vault can seal again: the outbox is stored;" << taken << "stored items taken in";
    _notifier.notify();
    if (taken > 0) {
        if (auto* connection = _connection.current())
            _startFlush(connection);
    }
    co_return true;
}

// Moves the whole queue to the failed list in its order before the first wait, so nothing is
// queued any more while the write runs.
QCoro::Task<> Outbox::failEverythingQueued(StoreScope account) {
    if (_queued.empty())
        co_return;
    for (auto& item : _queued) {
        _noteRows(item.chatId);
        _model.sendStatuses[item.clientMsgId] = SendStatus::failed;
        _failed.push_back(std::move(item));
    }
    _queued.clear();
    const qint64 generation = _scope.generation();
    // Built outside the await: GCC 12 destroys temporaries of an await expression twice.
    std::function<QCoro::Task<>()> write = [this, account, generation]() { return _writeBoth(account, generation); };
    auto ordered = _writes.ordered(account.accountId, std::move(write));
    try {
        co_await std::move(ordered);
    } catch (...) {
        // Logged by the store; the lists in memory are right.
    }
}

std::map<QString, QString> Outbox::pendingMediaPaths() const {
    std::map<QString, QString> paths;
    for (const auto* list : {&_queued, &_failed}) {
        for (const auto& item : *list) {
            if (item.pendingMedia)
                paths[item.clientMsgId] = item.pendingMedia->localPath;
        }
    }
    return paths;
}

void Outbox::clear() {
    _model.changes.reset();
    _queued.clear();
    _failed.clear();
    _seen.clear();
    _inMemory = false;
    _heldBack = false;
    _sealRetry.reset();
    clearRetry();
}

QCoro::Task<> Outbox::discardStored(StoreScope account, std::map<QString, QString> paths) {
    // Built outside the await: GCC 12 destroys temporaries of an await expression twice.
    std::function<QCoro::Task<>()> discard = [this, account, paths]() { return _discard(account, paths); };
    // Goes through the same chain as the writes, so those already waiting for the account run
    // first and cannot put the lists back afterwards.
    auto write = _writes.ordered(account.accountId, std::move(discard));
    co_await std::move(write);
}

QCoro::Task<> Outbox::_discard(StoreScope account, std::map<QString, QString> paths) {
    try {
        std::vector<OutboxItem> stored = co_await _store.loadOutbox(account);
        std::vector<OutboxItem> storedFailed = co_await _store.loadFailed(account);
        stored.insert(stored.end(), storedFailed.begin(), storedFailed.end());
        for (const auto& item : stored) {
            if (item.pendingMedia)
                paths[item.clientMsgId] = item.pendingMedia->localPath;
        }
        // Files go before the lists: if a removal throws, the lists stay stored and still name
        // what is left.
        for (const auto& [clientMsgId, handle] : paths)
            co_await PendingMediaStore::remove(handle);
        co_await _store.saveLists(account, {}, {});
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "discarding the signed-out account's outbox stopped:" << e.what();
    }
}

// ---- retry -------------------------------------------------------------------

void Outbox::clearRetry() {
    _retryTimer.reset();
    _retryAttempt = 0;
    _timeouts = 0;
}

// One timer at a time; a second call while it runs changes nothing. The attempt number is read
// before it grows, so the first retry asks _backoff(0), the next _backoff(1), until clearRetry
// starts over.
void Outbox::_scheduleRetry(QPointer<ZunoConnection> connection) {
    if (retryPending())
        return;
    const int attempt = _retryAttempt++;
    _retryTimer = core::Clock::I().singleShot(_backoff(attempt).count(), [this, connection] {
        // Cleared first, since flush turns back while a retry is pending.
        _retryTimer.reset();
        if (_connection.isCurrent(connection.data()))
            _startFlush(connection.data());
    });
}

// The lambda has no captures: its object is gone after this call while the coroutine runs on, so
// everything comes in as parameters, which the coroutine keeps.
void Outbox::_startFlush(ZunoConnection* connection) {
    // Not awaited: whoever asked for the flush does not wait for the sends.
    [](Outbox* self, QPointer<ZunoConnection> conn, core::LifeToken::Watch alive) -> QCoro::Task<> {
        try {
            auto flushing = self->flush(conn.data());
            co_await std::move(flushing);
        } catch (const std::exception& e) {
            if (alive)
                qCWarning(lcSession) << "outbox flush stopped:" << e.what();
        }
    }(this, QPointer<ZunoConnection>(connection), _life.watch());
}

// Gives uploads and pending aborts another chance without any new message; items that are ready to
// send do not start a flush here.
void Outbox::tick(ZunoConnection* connection) {
    const bool waiting = std::any_of(_queued.begin(), _queued.end(),
                                     [](const OutboxItem& item) { return item.waitingForUpload(); });
    if (waiting || (_uploads && _uploads->abortsPending()))
        _startFlush(connection);
}

// ---- the flush -------------------------------------------------------------------

QCoro::Task<> Outbox::flush(ZunoConnection* connection) {
    QPointer<ZunoConnection> conn(connection);
    if (retryPending() || !_connection.isCurrent(conn.data()))
        co_return;
    // One flush at a time. A request that comes in meanwhile is remembered and can lead to another
    // pass, instead of a second sender that could send the same head twice.
    if (_flushing) {
        _flushAgain = true;
        co_return;
    }
    _flushing = true;
    const auto alive = _life.watch();
    try {
        if (_uploads) {
            // A work-off that stops early holds back no message; its records wait for the next flush.
            try {
                auto recovering = _uploads->recover();
                co_await std::move(recovering);
            } catch (const std::exception& e) {
                if (alive)
                    qCWarning(lcSession) << "cancelled media not worked off:" << e.what();
            }
            if (!alive)
                co_return;
        }
        for (;;) {
            auto pass = _pass(conn);
            const PassEnd end = co_await std::move(pass);
            if (!alive)
                co_return;
            // Items queued during the pass go out on whatever connection is current now.
            if (end == PassEnd::normal && _flushAgain && _connection.current()) {
                conn = _connection.current();
                continue;
            }
            break;
        }
    } catch (...) {
        // Without this reset after an error, later flushes would only set _flushAgain and return.
        if (alive)
            _flushing = false;
        throw;
    }
    _flushing = false;
}

QCoro::Task<Outbox::PassEnd> Outbox::_pass(QPointer<ZunoConnection> conn) {
    _flushAgain = false;
    const auto alive = _life.watch();
    // Items put behind the others in this pass. The pass ends once nothing else is left in the
    // queue, so rotating them cannot go on forever.
    std::set<QString> deferred;
    auto everyItemDeferred = [&] {
        return std::all_of(_queued.begin(), _queued.end(),
                           [&](const OutboxItem& item) { return deferred.contains(item.clientMsgId); });
    };
    for (;;) {
        if (_queued.empty() || !_connection.isCurrent(conn.data()) || everyItemDeferred())
            co_return PassEnd::normal;
        // A copy, because the queue may change or lose the item during the awaits below.
        const OutboxItem head = _queued.front();
        const QString id = head.clientMsgId;
        // Ends the pass rather than skipping: later items do not overtake one whose first write is
        // still running or that is being cancelled.
        if (_unpersisted.contains(id) || _cancelling.contains(id))
            co_return PassEnd::normal;

        // An item whose file is not uploaded yet gets one upload attempt per
        // pass; until it has its attachment it waits behind the others.
        if (head.waitingForUpload()) {
            // Take a waiting for its file, with b and c ready: a is tried, and if the upload fails
            // the queue turns to b, c, a. After b and c are sent only a is left, it is deferred,
            // and the pass ends.
            const bool known = deferred.contains(id);
            if (!known && _uploads) {
                deferred.insert(id);
                auto uploading = _uploadHead(head);
                const bool done = co_await std::move(uploading);
                if (!alive)
                    co_return PassEnd::stop;
                if (done) {
                    deferred.erase(id);
                    continue;
                }
                // The head left its place during the upload; turning now would move a different
                // item back.
                if (_queued.empty() || _queued.front().clientMsgId != id)
                    continue;
                std::rotate(_queued.begin(), _queued.begin() + 1, _queued.end());
                continue;
            }
            std::rotate(_queued.begin(), _queued.begin() + 1, _queued.end());
            if (!known) {
                deferred.insert(id);
                save(); // not awaited
            }
            continue;
        }

        v1::MessageAccepted accepted;
        try {
            auto send = conn->sendMessage(head.chatId, id, head.text, head.attachment,
                                          QList<v1::Entity>(head.entities.begin(), head.entities.end()), head.kind,
                                          head.replyToSeq);
            accepted = co_await std::move(send);
        } catch (const ZunoApiError& e) {
            if (!alive)
                co_return PassEnd::stop;
            // With the connection replaced, or the item already taken off, for instance by its
            // echo, the error no longer matters; the start of the loop sorts out both cases.
            if (!_connection.isCurrent(conn.data()) || _find(id) == _queued.end())
                continue;
            // An error reply is still an answer, so the count of unanswered sends starts again.
            _timeouts = 0;
            if (!permanentError(e.code())) {
                _scheduleRetry(conn);
                co_return PassEnd::stop;
            }
            qCInfo(lcSession).noquote() << "message refused for good:" << e.text();
            clearRetry();
            fail(id);
            continue;
        } catch (const TimeoutError&) {
            if (!alive)
                co_return PassEnd::stop;
            if (!_connection.isCurrent(conn.data()) || _find(id) == _queued.end())
                continue;
            // The first timeout makes 1 and schedules a retry; a second without an accepted send
            // or an error reply in between makes 2 and closes the connection.
            if (++_timeouts < 2) {
                _scheduleRetry(conn);
            } else {
                qCInfo(lcSession) << "two sends in a row unanswered; closing the connection";
                conn->close(); // not awaited: the connection loop reconnects and flushes again
            }
            co_return PassEnd::stop;
        } catch (const std::exception& e) {
            if (!alive)
                co_return PassEnd::stop;
            if (!_connection.isCurrent(conn.data()) || _find(id) == _queued.end())
                continue;
            qCInfo(lcSession) << "send failed, retrying later:" << e.what();
            _scheduleRetry(conn);
            co_return PassEnd::stop;
        }
        if (!alive)
            co_return PassEnd::stop;
        if (!_connection.isCurrent(conn.data()))
            co_return PassEnd::normal;
        clearRetry();
        _accepted(head, accepted);
    }
}

// Returns true only when the queued item has got its attachment. The queue is searched again after
// the upload, as the item may have been removed or its cancelling begun.
QCoro::Task<bool> Outbox::_uploadHead(OutboxItem head) {
    const auto alive = _life.watch();
    auto attempt = _uploads->upload(head);
    std::optional<OutboxItem> uploaded = co_await std::move(attempt);
    if (!alive || !uploaded)
        co_return false;
    auto it = _find(head.clientMsgId);
    if (it == _queued.end() || _cancelling.contains(head.clientMsgId))
        co_return false;
    *it = std::move(*uploaded);
    // The attachment is stored before the local copies go, so a restart sends it.
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (const std::exception& e) {
        if (alive)
            qCWarning(lcSession) << "uploaded item not stored, its file is kept:" << e.what();
        // True although the save failed: the message can still be sent now, and its file is kept
        // for a restart.
        co_return bool(alive);
    }
    if (!alive)
        co_return false;
    auto cleaning = _uploads->uploaded(head);
    co_await std::move(cleaning);
    co_return bool(alive);
}

// Turns an accepted item into a message in the model without waiting for the echo. The server
// gives the chat, the seq and perhaps the time; the rest comes from the item and the signed-in
// account.
void Outbox::_accepted(const OutboxItem& item, const v1::MessageAccepted& accepted) {
    if (auto it = _find(item.clientMsgId); it != _queued.end())
        _queued.erase(it);
    _noteRows(item.chatId);
    save(); // not awaited
    _model.sendStatuses[item.clientMsgId] = SendStatus::sent;

    v1::Message message;
    message.set_chat_id(accepted.chat_id());
    message.set_seq(accepted.seq());
    message.set_sender_id(_scope.myAccountId().value_or(0));
    message.set_client_msg_id(item.clientMsgId.toStdString());
    message.set_kind(item.kind);
    message.set_text(item.text.toStdString());
    for (const auto& entity : item.entities)
        *message.add_entities() = entity;
    if (accepted.has_created_at())
        *message.mutable_created_at() = accepted.created_at();
    else
        *message.mutable_created_at() = toTimestamp(core::Clock::I().now());
    if (item.attachment)
        *message.mutable_attachment() = *item.attachment;
    if (item.replyToSeq)
        message.set_reply_to_seq(*item.replyToSeq);

    // The echo may have come first; the stored copy then wins.
    auto& bySeq = _model.messages[item.chatId];
    // try_emplace leaves an existing entry untouched, and then neither unreadRowEntered nor the
    // change list is told a second time.
    auto [stored, inserted] = bySeq.try_emplace(accepted.seq(), std::move(message));
    if (inserted) {
        _model.unreadRowEntered(item.chatId, stored->second);
        _model.changes.message(ModelChanges::Kind::added, item.chatId, accepted.seq());
    }
    if (auto* db = _scope.db())
        db->upsertMessage(stored->second);
    _notifier.notify();
}

} // namespace zuno
