/*
 * Takes a message from enqueue to the server's acceptance. enqueue adds the item to the session's
 * list and _firstWrite stores it; once that succeeds, _startFlush runs flush, whose _pass sends
 * the front item and hands the outcome to _accepted or fail, or leaves the item queued behind a
 * retry timer. One flush runs at a time, and a call during it only sets _flushAgain. Account and
 * connection can change during a co_await, so code that goes on after one checks _life first, as
 * the object may be gone, and then _generation or _isCurrent.
 */
#include "session/outbox.h"

#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "core/errors.h"
#include "store/local_db.h"
#include "session/session.h"
#include "core/logging.h"
#include "store/prefs_store.h"

#include <QUuid>

#include <algorithm>

namespace zuno {

namespace {

QString sessionChanged() { return QStringLiteral("Session changed"); }

// Splits milliseconds since the epoch over the two Timestamp fields: 1500 ms gives 1 second and
// 500000000 nanos.
void setTime(google::protobuf::Timestamp* out, const QDateTime& at) {
    const qint64 ms = at.toMSecsSinceEpoch();
    out->set_seconds(ms / 1000);
    out->set_nanos(int(ms % 1000) * 1000000);
}

} // namespace

// Chooses between giving up and retrying after the server refused a send. Any code not named here
// falls to the default, so an unfamiliar error keeps the message queued instead of failing it.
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

// A destroyed connection turns the QPointer null. Testing that first keeps null from matching a
// session that has no connection either.
bool Outbox::_isCurrent(const QPointer<ZunoConnection>& connection) const {
    return connection && _s._connection.get() == connection.data();
}

// The iterator points into the session's vector, or is end() for an unknown id. Adding, erasing or
// rotating items can invalidate or shift it, so look the id up again after a co_await.
std::vector<OutboxItem>::iterator Outbox::_find(const QString& clientMsgId) {
    return std::find_if(_s._outbox.begin(), _s._outbox.end(),
                        [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
}

// ---- queuing -------------------------------------------------------------------

std::pair<QString, QCoro::Task<>> Outbox::enqueue(qint64 chatId, QString text, std::optional<qint64> replyTo,
                                                  v1::MessageKind kind, std::optional<v1::Attachment> attachment,
                                                  std::vector<v1::Entity> entities, bool retainFailed) {
    // 1.
    const auto accountId = _s.myAccountId();
    // enqueue is not a coroutine, so this reaches the caller directly, with nothing queued and no
    // task made.
    if (!accountId)
        throw StateError(QStringLiteral("Not signed in"));
    const qint64 generation = _s._generation;
    // 2.
    OutboxItem item;
    item.clientMsgId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.chatId = chatId;
    item.text = std::move(text);
    item.createdAt = core::Clock::I().now().toLocalTime();
    item.replyToSeq = replyTo;
    item.kind = kind;
    item.attachment = std::move(attachment);
    item.entities = std::move(entities);
    // Copied before the item is moved into the list, after which its own id can no longer be
    // relied on.
    const QString id = item.clientMsgId;
    // 3.
    _s._outbox.push_back(std::move(item));
    _s._model.sendStatuses[id] = SendStatus::sending;
    // While the id is in this set, _pass stops at the item instead of sending it, and the writes
    // of other items leave it out.
    _unpersisted.insert(id);
    // 4. The row shows before its write has run.
    _s._notify();
    return {id, _firstWrite(*accountId, generation, id, retainFailed)};
}

QCoro::Task<> Outbox::_firstWrite(qint64 accountId, qint64 generation, QString clientMsgId, bool retainFailed) {
    const std::weak_ptr<void> life = _life;
    std::function<QCoro::Task<>()> write = [this, accountId, generation, clientMsgId]() {
        return _writeQueued(accountId, generation, clientMsgId);
    };
    auto chained = _s._orderOutboxWrite(accountId, std::move(write));
    // co_await is not allowed inside a catch block, so the error is kept and handled below, where
    // storing the failed list must be awaited.
    std::exception_ptr failure;
    try {
        co_await std::move(chained);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the outbox gone no member may be touched. The task still ends in an error: the write's
    // own, or a StateError if the write had succeeded.
    if (life.expired())
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(StateError(sessionChanged())));
    // 4.
    _unpersisted.erase(clientMsgId);
    // 5.
    if (!failure) {
        if (_s._connection)
            _startFlush(_s._connection.get());
        co_return;
    }
    // 6.
    if (_s._generation == generation) {
        // The item may have left the list while the write ran; then the lists stay as they are and
        // only the error is passed on.
        if (auto it = _find(clientMsgId); it != _s._outbox.end()) {
            OutboxItem item = *it;
            _s._outbox.erase(it);
            _s._model.sendStatuses.erase(clientMsgId);
            // With retainFailed the message stays visible as failed and resend can pick it up.
            // Without it the item and its status disappear, and the exception is all the caller
            // gets.
            if (retainFailed) {
                _s._failedItems.push_back(std::move(item));
                _s._model.sendStatuses[clientMsgId] = SendStatus::failed;
                auto written = _s._store->saveFailed(accountId, _s._failedItems);
                co_await std::move(written);
                if (life.expired())
                    std::rethrow_exception(failure);
            }
            _s._notify();
        }
    }
    std::rethrow_exception(failure);
}

// Stores the whole list, not just the new item. A changed generation, before or after the write,
// becomes an error, which _firstWrite passes on without touching the new session's lists.
QCoro::Task<> Outbox::_writeQueued(qint64 accountId, qint64 generation, QString clientMsgId) {
    // 1.
    if (_s._generation != generation)
        throw StateError(sessionChanged());
    // 2. Items whose own first write is still queued are not stored ahead of it.
    std::vector<OutboxItem> items;
    // With A and B both in _unpersisted, the write for A stores A without B; B reaches the store
    // with its own write.
    for (const auto& item : _s._outbox) {
        if (item.clientMsgId == clientMsgId || !_unpersisted.contains(item.clientMsgId))
            items.push_back(item);
    }
    const std::weak_ptr<void> life = _life;
    auto written = _s._store->saveOutbox(accountId, std::move(items));
    co_await std::move(written);
    // 3.
    if (life.expired() || _s._generation != generation)
        throw StateError(sessionChanged());
}

// Stores the list as it is when the ordered write gets its turn, not as it was at the call, so
// changes made in between are included. Does nothing when signed out.
QCoro::Task<> Outbox::save() {
    const auto accountId = _s.myAccountId();
    if (!accountId)
        co_return;
    const qint64 generation = _s._generation;
    const std::weak_ptr<void> life = _life;
    std::function<QCoro::Task<>()> write = [this, life, accountId = *accountId, generation]() -> QCoro::Task<> {
        // A write that waited past a session change ends as an empty task, so the new session's
        // items are not stored under the old account id.
        if (life.expired() || _s._generation != generation)
            return []() -> QCoro::Task<> { co_return; }();
        std::vector<OutboxItem> items;
        for (const auto& item : _s._outbox) {
            if (!_unpersisted.contains(item.clientMsgId))
                items.push_back(item);
        }
        return _s._store->saveOutbox(accountId, std::move(items));
    };
    auto chained = _s._orderOutboxWrite(*accountId, std::move(write));
    co_await std::move(chained);
}

void Outbox::saveFailed() {
    if (const auto accountId = _s.myAccountId())
        _s._store->saveFailed(*accountId, _s._failedItems); // not awaited: a refusal is logged by the store
}

// Moves a queued item to the failed list and stores both lists. An id that is not queued is
// ignored, so a second call for the same id changes nothing.
void Outbox::fail(const QString& clientMsgId) {
    auto it = _find(clientMsgId);
    if (it == _s._outbox.end())
        return;
    OutboxItem item = std::move(*it);
    _s._outbox.erase(it);
    _s._failedItems.push_back(std::move(item));
    _s._model.sendStatuses[clientMsgId] = SendStatus::failed;
    save(); // not awaited: the next write stores the whole list again
    saveFailed();
    _s._notify();
}

// The message joins the end of the queue, not its old place: resending A while X and Y wait gives
// X, Y, A. An id that is not in the failed list is ignored.
void Outbox::resend(const QString& clientMsgId) {
    auto& failed = _s._failedItems;
    auto it = std::find_if(failed.begin(), failed.end(),
                           [&](const OutboxItem& item) { return item.clientMsgId == clientMsgId; });
    if (it == failed.end())
        return;
    OutboxItem item = std::move(*it);
    failed.erase(it);
    _s._model.sendStatuses[clientMsgId] = SendStatus::sending;
    _s._outbox.push_back(std::move(item));
    saveFailed();
    save(); // not awaited
    _s._notify();
    if (_s._connection)
        _startFlush(_s._connection.get());
}

// Polls every 200 ms for at most 60 seconds, about 300 pauses, and ends the same way whether the
// queue emptied or time ran out. A caller that needs to know must look at the list.
QCoro::Task<> Outbox::waitDrained() {
    const qint64 deadline = core::Clock::I().monotonicMs() + kDrainLimitMs;
    const std::weak_ptr<void> life = _life;
    while (!life.expired() && !_s._outbox.empty() && core::Clock::I().monotonicMs() < deadline)
    {
        auto pause = core::Clock::I().sleep(kDrainPollMs);
        co_await std::move(pause);
    }
}

// ---- retry -------------------------------------------------------------------

void Outbox::clearRetry() {
    _retryTimer.reset();
    _retryAttempt = 0;
    _timeouts = 0;
}

// A pending timer is left alone, so a second request neither moves its time nor uses up an
// attempt.
void Outbox::_scheduleRetry(QPointer<ZunoConnection> connection) {
    if (retryPending())
        return;
    // The old value is passed on: the first failure waits _backoff(0), the second _backoff(1),
    // until clearRetry starts over.
    const int attempt = _retryAttempt++;
    _retryTimer = core::Clock::I().singleShot(_s._backoff(attempt).count(), [this, connection] {
        // Dropped before the flush starts, because flush returns at once while retryPending()
        // holds.
        _retryTimer.reset();
        if (_isCurrent(connection))
            _startFlush(connection.data());
    });
}

// The lambda gets its values as parameters, not captures: parameters are kept in the coroutine's
// frame, while captures would die with the temporary lambda at the first suspension. Errors end in
// the log because nobody awaits the task.
void Outbox::_startFlush(ZunoConnection* connection) {
    // Not awaited: whoever asked for the flush does not wait for the sends.
    [](Outbox* self, QPointer<ZunoConnection> conn, std::weak_ptr<void> life) -> QCoro::Task<> {
        try {
            auto flushing = self->flush(conn.data());
            co_await std::move(flushing);
        } catch (const std::exception& e) {
            if (!life.expired())
                qCWarning(lcSession) << "outbox flush stopped:" << e.what();
        }
    }(this, QPointer<ZunoConnection>(connection), _life);
}

// ---- the flush -------------------------------------------------------------------

QCoro::Task<> Outbox::flush(ZunoConnection* connection) {
    QPointer<ZunoConnection> conn(connection);
    // 1.
    if (retryPending() || !_isCurrent(conn))
        co_return;
    // 2.
    if (_flushing) {
        // Several calls during one pass add up to a single further pass.
        _flushAgain = true;
        co_return;
    }
    _flushing = true;
    const std::weak_ptr<void> life = _life;
    // 3. Unfinished upload cancellations are recovered here once uploads exist.
    try {
        for (;;) {
            // 4.
            auto pass = _pass(conn);
            const PassEnd end = co_await std::move(pass);
            if (life.expired())
                co_return;
            // 5.
            if (end == PassEnd::normal && _flushAgain && _s._connection) {
                // The pass may have ended because its connection was replaced; the next one uses
                // whichever connection the session has now.
                conn = _s._connection.get();
                continue;
            }
            break;
        }
    } catch (...) {
        // 6.
        if (!life.expired())
            _flushing = false;
        throw;
    }
    _flushing = false;
}

// Sends from the front until the queue is empty, blocked or fully deferred, which is a normal end.
// It returns stop after a failure that needs a retry or a reconnect, and flush then does not go
// round again.
QCoro::Task<Outbox::PassEnd> Outbox::_pass(QPointer<ZunoConnection> conn) {
    _flushAgain = false;
    const std::weak_ptr<void> life = _life;
    std::set<QString> deferred;
    auto everyItemDeferred = [&] {
        return std::all_of(_s._outbox.begin(), _s._outbox.end(),
                           [&](const OutboxItem& item) { return deferred.contains(item.clientMsgId); });
    };
    for (;;) {
        auto& outbox = _s._outbox;
        // 4.1
        if (outbox.empty() || !_isCurrent(conn) || everyItemDeferred())
            co_return PassEnd::normal;
        // A copy, since the list can change or reallocate while the send is awaited.
        const OutboxItem head = outbox.front();
        const QString id = head.clientMsgId;
        // The pass ends here instead of skipping ahead, which keeps the order. _firstWrite starts
        // a new flush once the item is stored.
        if (_unpersisted.contains(id) || _cancelling.contains(id))
            co_return PassEnd::normal;

        // 4.2, 4.3 An item whose file is not uploaded yet waits behind the others;
        // the upload hand-off takes it from here once media uploads exist.
        if (head.waitingForUpload()) {
            // With A waiting and B ready, A, B becomes B, A; B is sent, then only the deferred A
            // is left and the pass ends. If C joined meanwhile, A comes to the front again and is
            // rotated without another save.
            const bool known = deferred.contains(id);
            std::rotate(outbox.begin(), outbox.begin() + 1, outbox.end());
            if (!known) {
                deferred.insert(id);
                save(); // not awaited
            }
            continue;
        }

        // 4.4
        v1::MessageAccepted accepted;
        try {
            auto send = conn->sendMessage(head.chatId, id, head.text, head.attachment,
                                          QList<v1::Entity>(head.entities.begin(), head.entities.end()), head.kind,
                                          head.replyToSeq);
            accepted = co_await std::move(send);
        } catch (const ZunoApiError& e) {
            // 4.6
            if (life.expired())
                co_return PassEnd::stop;
            // Going back to the loop's top sorts out both cases: a replaced connection ends the
            // pass, a vanished item makes way for the next one.
            if (!_isCurrent(conn) || _find(id) == _s._outbox.end())
                continue;
            // Even a refusal is an answer, so it breaks the run of timeouts.
            _timeouts = 0;
            if (!permanentError(e.code())) {
                _scheduleRetry(conn);
                co_return PassEnd::stop;
            }
            qCInfo(lcSession).noquote() << "message refused for good:" << e.text();
            clearRetry();
            // The item leaves the queue, so a message refused for good does not hold up those
            // behind it.
            fail(id);
            continue;
        } catch (const TimeoutError&) {
            // 4.7
            if (life.expired())
                co_return PassEnd::stop;
            if (!_isCurrent(conn) || _find(id) == _s._outbox.end())
                continue;
            // The first timeout makes the count 1 and schedules a retry; a second without an
            // answer between makes it 2 and closes the connection, with no timer set here.
            if (++_timeouts < 2) {
                _scheduleRetry(conn);
            } else {
                qCInfo(lcSession) << "two sends in a row unanswered; closing the connection";
                conn->close(); // not awaited: the connection loop reconnects and flushes again
            }
            co_return PassEnd::stop;
        } catch (const std::exception& e) {
            if (life.expired())
                co_return PassEnd::stop;
            if (!_isCurrent(conn) || _find(id) == _s._outbox.end())
                continue;
            qCInfo(lcSession) << "send failed, retrying later:" << e.what();
            _scheduleRetry(conn);
            co_return PassEnd::stop;
        }
        if (life.expired())
            co_return PassEnd::stop;

        // 4.5
        if (!_isCurrent(conn))
            co_return PassEnd::normal;
        // Reached only if the connection is still current. Otherwise the answer is not applied,
        // and an item still queued goes out again under the same client id.
        clearRetry();
        _accepted(head, accepted);
    }
}

// Replaces the queued item with a real message in the chat's history. item is the copy made in
// _pass, so it stays valid after the erase.
void Outbox::_accepted(const OutboxItem& item, const v1::MessageAccepted& accepted) {
    if (auto it = _find(item.clientMsgId); it != _s._outbox.end())
        _s._outbox.erase(it);
    save(); // not awaited
    _s._model.sendStatuses[item.clientMsgId] = SendStatus::sent;

    // The answer supplies the chat, seq and, if set, the time; the content comes from the queued
    // item.
    v1::Message message;
    message.set_chat_id(accepted.chat_id());
    message.set_seq(accepted.seq());
    message.set_sender_id(_s.myAccountId().value_or(0));
    message.set_client_msg_id(item.clientMsgId.toStdString());
    message.set_kind(item.kind);
    message.set_text(item.text.toStdString());
    for (const auto& entity : item.entities)
        *message.add_entities() = entity;
    if (accepted.has_created_at())
        *message.mutable_created_at() = accepted.created_at();
    else
        setTime(message.mutable_created_at(), core::Clock::I().now());
    if (item.attachment)
        *message.mutable_attachment() = *item.attachment;
    if (item.replyToSeq)
        message.set_reply_to_seq(*item.replyToSeq);

    // The echo may have come first; the stored copy then wins.
    auto& bySeq = _s._model.messages[item.chatId];
    // try_emplace leaves an existing entry for this seq untouched, and the database below gets
    // whichever copy the model holds.
    auto [stored, inserted] = bySeq.try_emplace(accepted.seq(), std::move(message));
    if (auto* db = _s._db.get())
        db->upsertMessage(stored->second);
    Q_UNUSED(inserted)
    _s._notify();
}

} // namespace zuno
