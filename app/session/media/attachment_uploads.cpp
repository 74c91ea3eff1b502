/*
 * Carries a media message from a picked file to an uploaded attachment, and works off uploads that
 * were cancelled. A send is measured, copied to the pending store and queued in the outbox; an
 * upload attempt then yields the attachment, and the local copies are removed afterwards. A cancel
 * leaves an abort record before the outbox item goes, and that record survives until the server
 * has given a final answer, so recovery can repeat the work. The cancel flags and completers kept
 * per message id connect a running attempt with whoever wants to stop it or wait for its end.
 * Since this object or the signed-in account can go away during a co_await, the longer coroutines
 * check both again afterwards.
 */
#include "session/media/attachment_uploads.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/no_connection_error.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"
#include "session/session_errors.h"
#include "store/diag_events.h"
#include "store/prefs_store.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace zuno {

namespace {

QString noLongerAvailable() { return QStringLiteral("Media send is no longer available"); }
const QLatin1String kRecordPrefix("media-v1:");

// "TimeoutError", "ZunoApiError", … for the diagnostics of stuck items.
QString typeNameOf(std::exception_ptr failure) {
    try {
        // An exception_ptr does not reveal what it holds, so it is thrown again here to reach the
        // dynamic type.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        int status = 0;
        // The demangled name is allocated with malloc, hence the free below. On failure the
        // pointer is null, the mangled name is used instead and free does nothing.
        char* plain = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        QString name = QString::fromLatin1(status == 0 && plain ? plain : typeid(e).name());
        std::free(plain);
        // Six is the length of "zuno::", so "zuno::ZunoApiError" becomes "ZunoApiError", while a
        // name such as "std::runtime_error" keeps its prefix.
        return name.startsWith(QStringLiteral("zuno::")) ? name.mid(6) : name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Gets the size without reading the file, or from the bytes when there is no path. A missing path
// or a directory throws here, before enqueuePendingMedia has stored anything.
QCoro::Task<qint64> lengthOf(PendingMediaFile file) {
    if (!file.path)
        co_return file.bytes.size();
    const QFileInfo info(*file.path);
    if (!info.exists() || !info.isFile())
        throw MissingPendingMediaException(*file.path);
    co_return info.size();
}

} // namespace

AttachmentUploads::AttachmentUploads(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier,
                                     ReadModel& model, PrefsZunoStore& store, Outbox& outbox)
    : _connection(connection), _scope(scope), _notifier(notifier), _model(model), _store(store), _outbox(outbox) {}

// The account is part of the key, so a spool can only be removed with the account it was uploaded
// under. Callers that suspend first therefore hold on to that account instead of asking the scope
// again.
QString AttachmentUploads::spoolKey(const StoreScope& account, const QString& clientMsgId) {
    return account.tag() + u'/' + clientMsgId;
}

int AttachmentUploads::deferStreak(const QString& clientMsgId) const {
    auto it = _streaks.find(clientMsgId);
    return it == _streaks.end() ? 0 : it->second.first;
}

QString AttachmentUploads::abortRecordOf(const OutboxItem& item) {
    const QString path = item.pendingMedia ? item.pendingMedia->localPath : QString();
    if (item.mediaOperationId.isEmpty())
        return path;
    // JSON quoting lets any path be split off again: operation "op1" and path "/m/a" give
    // media-v1:["op1","/m/a"].
    const QJsonArray pair{item.mediaOperationId, path};
    return QString(kRecordPrefix) + QString::fromUtf8(QJsonDocument(pair).toJson(QJsonDocument::Compact));
}

// A bare path stands for an upload whose operation id is the client message id, which is what
// _uploadPending uses for in-memory uploads. If the JSON can't be parsed, the array is empty: the
// path comes back empty and the operation id falls back to the client message id.
std::pair<QString, QString> AttachmentUploads::abortRecord(const QString& clientMsgId, const QString& record) {
    if (!record.startsWith(kRecordPrefix))
        return {record, clientMsgId};
    const QJsonArray pair = QJsonDocument::fromJson(record.mid(kRecordPrefix.size()).toUtf8()).array();
    const QString operationId = pair.at(0).toString();
    return {pair.at(1).toString(), operationId.isEmpty() ? clientMsgId : operationId};
}

// ---- queueing ----------------------------------------------------------------------

bool AttachmentUploads::_sendValid(qint64 generation, const StoreScope& account, const PendingMediaSend& send) const {
    // Both are compared because the same account can return under a new generation. After a
    // sign-out the scope holds no account, which also counts as different.
    if (_scope.generation() != generation || _scope.storeScope() != account)
        return false;
    return !send.resendAllowed || send.resendAllowed();
}

// Works in three suspending stages: measure, persist, enqueue. The send is checked again after
// each one, and once the copy is stored, each path that throws first removes it, so no file stays
// behind without an outbox item.
QCoro::Task<QString> AttachmentUploads::enqueuePendingMedia(PendingMediaSend send) {
    const auto signedIn = _scope.storeScope();
    if (!signedIn)
        throw StateError(QStringLiteral("Not signed in"));
    const StoreScope account = *signedIn;
    const qint64 generation = _scope.generation();
    const auto alive = _life.watch();

    auto measuring = lengthOf(send.file);
    const qint64 length = co_await std::move(measuring);
    if (!alive || !_sendValid(generation, account, send))
        throw StateError(noLongerAvailable());
    if (length > kAttachmentLimitBytes)
        throw AttachmentTooLargeError(length);
    // An empty file would be refused by the server at every attempt.
    if (length <= 0)
        throw AttachmentTooLargeError(0, /*empty=*/true);

    const QString clientMsgId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto persisting = PendingMediaStore::persist(send.file, clientMsgId, send.name);
    const PersistedMedia stored = co_await std::move(persisting);
    // The captured handle lives in the closure and not in the coroutine's frame, so dropStored has
    // to stay in scope until its task has been awaited.
    auto dropStored = [handle = stored.handle]() -> QCoro::Task<> { co_await PendingMediaStore::remove(handle); };
    // The source file can change between measuring and copying, so the limit is applied again to
    // the stored copy, whose size is the one that goes into the item.
    if (stored.size > kAttachmentLimitBytes) {
        auto dropping = dropStored();
        co_await std::move(dropping);
        throw AttachmentTooLargeError(stored.size);
    }
    if (!alive || !_sendValid(generation, account, send) || stored.size <= 0 ||
        (send.resendSize && *send.resendSize != stored.size)) {
        auto dropping = dropStored();
        co_await std::move(dropping);
        // Emptiness is reported only while the send is still wanted; a changed session or a
        // withdrawn resend gets the general message instead.
        if (alive && stored.size <= 0 && _sendValid(generation, account, send))
            throw AttachmentTooLargeError(0, /*empty=*/true);
        throw StateError(noLongerAvailable());
    }

    OutboxItem item;
    item.clientMsgId = clientMsgId;
    item.chatId = send.chatId;
    item.text = send.text;
    item.createdAt = core::Clock::I().now().toLocalTime();
    item.replyToSeq = send.replyTo;
    item.kind = send.kind;
    item.entities = send.entities;
    PendingMedia media;
    media.localPath = stored.handle;
    media.name = send.name;
    media.mime = send.mime;
    media.size = stored.size;
    media.width = send.width;
    media.height = send.height;
    media.durationMs = send.durationMs;
    media.waveform = send.waveform;
    media.thumb = send.thumb;
    item.pendingMedia = std::move(media);

    // C++ does not allow co_await inside a catch handler, so the exception is kept and the
    // clean-up that has to suspend runs after the block. The same pattern returns in the methods
    // below.
    std::exception_ptr failure;
    try {
        auto writing = _outbox.enqueueItem(std::move(item));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && alive && !_sendValid(generation, account, send)) {
        // The resend stopped being allowed while the item was stored: it goes again.
        _outbox.removeEverywhere(clientMsgId);
        _notifier.notify();
        // A failed save is only logged, since the caller is told that the send is unavailable in
        // either case.
        try {
            auto saving = _outbox.save();
            co_await std::move(saving);
        } catch (const std::exception& e) {
            qCWarning(lcSession) << "withdrawn media send not stored:" << e.what();
        }
        failure = std::make_exception_ptr(StateError(noLongerAvailable()));
    }
    if (failure) {
        auto dropping = dropStored();
        co_await std::move(dropping);
        std::rethrow_exception(failure);
    }
    co_return clientMsgId;
}

// ---- direct uploads ------------------------------------------------------------------

QCoro::Task<v1::Attachment> AttachmentUploads::uploadMedia(BytesUpload upload, std::shared_ptr<UploadCancel> cancel) {
    ZunoConnection& connection = _connection.require();
    if (!_uploader)
        throw NoConnectionError();
    if (upload.bytes.size() > kAttachmentLimitBytes)
        throw AttachmentTooLargeError(upload.bytes.size());
    if (upload.bytes.isEmpty())
        throw AttachmentTooLargeError(0, /*empty=*/true);
    // Public plaintext and encryption exclude each other, and only an image/ type may be public.
    // _failed counts the resulting ArgumentError as permanent.
    if (upload.publicPlaintext && (upload.encrypt || !upload.mime.startsWith(QStringLiteral("image/"))))
        throw ArgumentError(QStringLiteral("Public media requires a plaintext image"));
    // An operation id is kept, or made up, only for a public upload or an encrypted one into a
    // chat. For example, an encrypted upload with chat id 0 loses even an id the caller passed in.
    if (upload.publicPlaintext || (upload.encrypt && upload.chatId != 0)) {
        if (upload.operationId.isEmpty())
            upload.operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } else {
        upload.operationId.clear();
    }
    // The close handler below needs a flag to set, even when the caller has no wish to cancel.
    if (!cancel)
        cancel = std::make_shared<UploadCancel>();
    // A connection that closes ends the transfer that uses it.
    QPointer<ZunoConnection> guarded(&connection);
    auto closed = QObject::connect(&connection, &ZunoConnection::closedNotified, &connection,
                                   [cancel](const ConnectionClosed&) { cancel->cancel(); });
    std::exception_ptr failure;
    v1::Attachment attachment;
    try {
        auto uploading = _uploader->uploadBytes(connection, std::move(upload), cancel);
        attachment = co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The connection may have been destroyed during the upload, and Qt then drops the signal link
    // by itself. If it lives on, the link must go, or each upload would leave one more handler on
    // it.
    if (guarded)
        QObject::disconnect(closed);
    if (failure)
        std::rethrow_exception(failure);
    co_return attachment;
}

// ---- the outbox's upload attempt -----------------------------------------------------

QCoro::Task<std::optional<OutboxItem>> AttachmentUploads::upload(OutboxItem item) {
    // Makes one attempt. An empty result means either that the preconditions don't hold or that
    // the attempt failed; in the second case _failed has already decided whether the item stays
    // queued.
    ZunoConnection* connection = _connection.current();
    const auto signedIn = _scope.storeScope();
    if (!connection || !_uploader || !signedIn || !item.waitingForUpload())
        co_return std::nullopt;
    const QString id = item.clientMsgId;
    auto cancel = std::make_shared<UploadCancel>();
    auto ended = std::make_shared<core::Completer<bool>>();
    // The flag lets a cancel reach this attempt, and the completer lets _awaitInFlight wait until
    // it has really ended. Both go in before the first suspension, so a cancel can't miss a
    // started attempt.
    _controls[id] = cancel;
    _inFlight[id] = ended;
    const auto alive = _life.watch();

    QPointer<ZunoConnection> guarded(connection);
    auto closed = QObject::connect(connection, &ZunoConnection::closedNotified, connection,
                                   [cancel](const ConnectionClosed&) { cancel->cancel(); });
    std::optional<OutboxItem> result;
    std::exception_ptr failure;
    try {
        auto uploading = _uploadPending(*connection, *signedIn, item, cancel);
        const v1::Attachment attachment = co_await std::move(uploading);
        // A cancel can arrive just as the transfer finishes, so the flag is asked once more before
        // the attachment counts.
        cancel->check();
        result = item.withAttachment(attachment);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guarded)
        QObject::disconnect(closed);
    // Completed on success and failure alike, and ahead of the life check, because a waiter would
    // otherwise hang when this object is gone.
    ended->complete(true);
    if (!alive)
        co_return std::nullopt;
    // A later attempt for the same id may have replaced the entries, so only those that still
    // belong to this attempt are erased.
    if (auto it = _controls.find(id); it != _controls.end() && it->second == cancel)
        _controls.erase(it);
    if (auto it = _inFlight.find(id); it != _inFlight.end() && it->second == ended)
        _inFlight.erase(it);
    if (failure) {
        _failed(item, failure);
        co_return std::nullopt;
    }
    _streaks.erase(id);
    co_return result;
}

QCoro::Task<v1::Attachment> AttachmentUploads::_uploadPending(ZunoConnection& connection, StoreScope account,
                                                              OutboxItem item, std::shared_ptr<UploadCancel> cancel) {
    // The item must have pending media; upload lets only items through that wait for their upload.
    const PendingMedia media = *item.pendingMedia;
    const QString id = item.clientMsgId;
    // A size of 10485759 still goes through memory and 10485760 through the spool. A size that
    // isn't positive also takes the spool, so a file of unknown length is never read into memory
    // whole.
    if (media.size <= 0 || media.size >= kSpoolFrom) {
        const auto alive = _life.watch();
        // Stored before the first byte goes, so a restart resumes the same upload.
        std::function<QCoro::Task<>(QString)> adopt = [this, alive, id](QString operationId) -> QCoro::Task<> {
            // The item is looked up afresh, since a cancel may have removed it while the upload
            // was being prepared. Throwing then stops the upload before an operation id is adopted
            // for an item that no longer exists.
            const OutboxItem* current = alive ? _outbox.findItem(id) : nullptr;
            if (!current)
                throw StateError(QStringLiteral("Session changed"));
            const QString before = current->mediaOperationId;
            if (before == operationId)
                co_return;
            _outbox.setOperationId(id, operationId);
            try {
                auto saving = _outbox.save();
                co_await std::move(saving);
            } catch (...) {
                // The old id is put back after a failed save, so the item in memory doesn't name
                // an operation that was never stored.
                if (alive)
                    _outbox.setOperationId(id, before);
                throw;
            }
        };
        auto uploading = _uploader->uploadSpooled(connection, item, spoolKey(account, id), cancel, adopt);
        co_return co_await std::move(uploading);
    }

    QByteArray bytes;
    try {
        auto reading = PendingMediaStore::read(media.localPath);
        bytes = co_await std::move(reading);
    } catch (...) {
        // Only the type of the read error is recorded. The exception thrown instead is one that
        // _failed takes as permanent, so an unreadable copy ends the item without further
        // attempts.
        const QString reason = typeNameOf(std::current_exception());
        qCWarning(lcSession).noquote() << "outbox_media_unreadable:" << reason;
        DiagEvents::record(QStringLiteral("outbox_media_unreadable"), reason);
        throw MissingPendingMediaException(media.localPath);
    }
    cancel->check();
    BytesUpload upload;
    upload.chatId = item.chatId;
    upload.bytes = std::move(bytes);
    upload.mime = media.mime;
    upload.name = media.name;
    upload.width = media.width;
    upload.height = media.height;
    upload.durationMs = media.durationMs;
    upload.waveform.assign(media.waveform.begin(), media.waveform.end());
    upload.thumb = media.thumb;
    upload.progressKey = progressKey(id);
    // The client message id doubles as the operation id, so an abort record without an id of its
    // own still names this upload. uploadMedia decides whether the id is kept.
    upload.operationId = id;
    auto uploading = uploadMedia(std::move(upload), cancel);
    co_return co_await std::move(uploading);
}

// Sorts a failed attempt: a permanent error fails the item in the outbox, while anything else,
// such as a lost connection, leaves it queued and lengthens its streak. Progress is marked as
// failed even if a cancel has taken over.
void AttachmentUploads::_failed(const OutboxItem& item, std::exception_ptr failure) {
    const QString id = item.clientMsgId;
    if (_uploader)
        _uploader->markFailed(progressKey(id));
    // A cancellation under way or done: it takes care of the item.
    if (!_outbox.isQueued(id) || _outbox.isCancelling(id))
        return;
    bool permanent = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ZunoApiError& e) {
        permanent = Outbox::permanentError(e.code());
    } catch (const AttachmentTooLargeError&) {
        permanent = true;
    } catch (const MissingPendingMediaException&) {
        permanent = true;
    } catch (const ArgumentError&) {
        permanent = true; // refused before anything was sent ("the file is empty"): no attempt can do better
    } catch (...) {
    }
    if (permanent) {
        qCInfo(lcSession).noquote() << "media upload refused for good:" << failureText(failure);
        _streaks.erase(id);
        _outbox.fail(id);
        return;
    }
    _bumpStreak(id, typeNameOf(failure));
}

void AttachmentUploads::_bumpStreak(const QString& clientMsgId, const QString& errorType) {
    // A first failure creates the entry with a count of 0. The names are references into the map,
    // so the changes below are stored directly.
    auto& [count, type] = _streaks[clientMsgId];
    ++count;
    type = errorType;
    // With kStuckEvery at 20, the failures numbered 20, 40 and 60 are reported, as "defer_20" and
    // so on, and those between stay quiet. A successful upload starts the count over.
    if (count % kStuckEvery == 0) {
        const QString reason = QStringLiteral("defer_") + QString::number(count);
        qCWarning(lcSession).noquote() << "outbox_media_stuck:" << reason << errorType.left(120);
        DiagEvents::record(QStringLiteral("outbox_media_stuck"), reason, errorType.left(120));
    }
}

QCoro::Task<> AttachmentUploads::uploaded(OutboxItem before) {
    // Read before the first suspension, so the spool key names the account of this call even if
    // the user signs out while the file is being removed.
    const auto signedIn = _scope.storeScope();
    if (!before.pendingMedia)
        co_return;
    auto removing = PendingMediaStore::remove(before.pendingMedia->localPath);
    co_await std::move(removing);
    if (signedIn && _uploader) {
        auto dropping = _uploader->removeSpool(spoolKey(*signedIn, before.clientMsgId));
        co_await std::move(dropping);
    }
}

void AttachmentUploads::cancelAll() {
    // A cancel may end its attempt at once, and that attempt leaves the map.
    const auto controls = _controls;
    for (const auto& [id, cancel] : controls)
        cancel->cancel();
}

// ---- cancellation ----------------------------------------------------------------------

QCoro::Task<> AttachmentUploads::_awaitInFlight(QString clientMsgId) {
    auto it = _inFlight.find(clientMsgId);
    if (it == _inFlight.end())
        co_return;
    // The attempt erases its map entry when it ends, so the completer is copied out and the
    // iterator isn't used after the wait. Failed attempts complete it too.
    auto ended = it->second;
    auto waiting = ended->wait();
    co_await std::move(waiting);
}

QCoro::Task<> AttachmentUploads::_saveLists() {
    auto saving = _outbox.save();
    co_await std::move(saving);
    _outbox.saveFailed();
}

QCoro::Task<> AttachmentUploads::cancelPendingMedia(QString clientMsgId) {
    const auto signedIn = _scope.storeScope();
    if (!signedIn)
        co_return;
    const StoreScope account = *signedIn;
    const OutboxItem* found = _outbox.findItem(clientMsgId);
    if (!found || !found->waitingForUpload()) {
        auto recovering = recover();
        co_await std::move(recovering);
        co_return;
    }
    if (!_outbox.beginCancel(clientMsgId))
        co_return;
    // Copied because removeEverywhere below can destroy the item that found points to, while the
    // record is still built from it.
    const OutboxItem item = *found;
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        if (auto it = _controls.find(clientMsgId); it != _controls.end()) {
            // The copy keeps the flag alive if cancelling ends the attempt at once and its map
            // entry disappears.
            const auto control = it->second;
            control->cancel();
        }
        const QString record = abortRecordOf(item);
        // The record comes before the removal. If the app stops in between, recover finds it and
        // finishes the job; the other way round, the local path and operation id would be lost
        // with the item.
        _store.saveMediaAbort(account, clientMsgId, record);
        _abortsPending = true;
        if (_scope.storeScope() == account) {
            _outbox.removeEverywhere(clientMsgId);
            _streaks.erase(clientMsgId);
            if (_uploader)
                _uploader->markFailed(progressKey(clientMsgId));
            _notifier.notify();
            auto saving = _outbox.save();
            co_await std::move(saving);
            if (alive && _scope.storeScope() == account)
                _outbox.saveFailed();
        }
        // The attempt has to be over before the clean-up, as it may still be reading the stored
        // file or the spool, or sending to the operation that is about to be aborted.
        if (alive) {
            auto waiting = _awaitInFlight(clientMsgId);
            co_await std::move(waiting);
        }
        if (alive) {
            auto cleaning = _clean(account, clientMsgId, record);
            co_await std::move(cleaning);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure as well; an id left marked as cancelling would make _failed ignore its
    // later errors.
    if (alive)
        _outbox.endCancel(clientMsgId);
    if (failure)
        std::rethrow_exception(failure);
}

// Can be repeated, since the record goes last. Local files are removed even when offline, but the
// abort needs a connection and the same account; without them the record waits for the next
// recover.
QCoro::Task<> AttachmentUploads::_clean(StoreScope account, QString clientMsgId, QString record) {
    const auto [localPath, operationId] = abortRecord(clientMsgId, record);
    const auto alive = _life.watch();
    if (!localPath.isEmpty()) {
        auto removing = PendingMediaStore::remove(localPath);
        co_await std::move(removing);
    }
    if (alive && _uploader) {
        auto dropping = _uploader->removeSpool(spoolKey(account, clientMsgId));
        co_await std::move(dropping);
    }
    if (!alive)
        co_return;
    ZunoConnection* connection = _connection.current();
    if (!connection || _scope.storeScope() != account)
        co_return; // the record stays for a later work-off
    QPointer<ZunoConnection> guarded(connection);
    bool acknowledged = false;
    try {
        auto aborting = connection->abortMediaUpload(operationId);
        co_await std::move(aborting);
        acknowledged = true;
    } catch (const ZunoApiError& e) {
        // A permanent refusal counts as an answer, because asking again would bring the same one.
        // Other errors keep the record.
        acknowledged = Outbox::permanentError(e.code());
        if (!acknowledged)
            qCInfo(lcSession).noquote() << "media abort kept for later:" << e.text();
    } catch (const std::exception& e) {
        qCInfo(lcSession) << "media abort kept for later:" << e.what();
    }
    if (alive && acknowledged)
        _store.saveMediaAbort(account, clientMsgId, std::nullopt);
}

QCoro::Task<> AttachmentUploads::recover() {
    const auto signedIn = _scope.storeScope();
    if (!signedIn)
        co_return;
    const StoreScope account = *signedIn;
    // The loop runs over a loaded copy, so _clean can delete stored records without disturbing the
    // iteration.
    const std::map<QString, QString> records = _store.loadMediaAborts(account);
    // Set from what was found before the work-off. After a pass that clears everything, the flag
    // therefore stays true until the next call finds no records.
    _abortsPending = !records.empty();
    const auto alive = _life.watch();
    for (const auto& [clientMsgId, record] : records) {
        if (!alive || _scope.storeScope() != account)
            co_return;
        // An item that is still queued means its cancel stopped after writing the record, so the
        // removal is made up for here before the files go.
        if (_outbox.removeEverywhere(clientMsgId)) {
            _notifier.notify();
            auto saving = _outbox.save();
            co_await std::move(saving);
            if (!alive || _scope.storeScope() != account)
                co_return;
            _outbox.saveFailed();
        }
        auto waiting = _awaitInFlight(clientMsgId);
        co_await std::move(waiting);
        if (!alive)
            co_return;
        auto cleaning = _clean(account, clientMsgId, record);
        co_await std::move(cleaning);
    }
}

} // namespace zuno
