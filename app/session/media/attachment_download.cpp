/*
 * Turns a received attachment into a local path or plaintext bytes: cache first, then a get-file
 * request, then a fetch through the media pipeline. Concurrent callers share a Run held in a map
 * by key; _run drives the work, tidies the map and wakes the waiters, who read the result from the
 * Run. Coroutines here can outlive the object, so after a suspension the code tests the life token
 * before touching members. Expired files are refused up front, and an expired answer from the
 * server is written into the model and the database. The normalised-audio path polls until the
 * server has its copy ready, and automatic download goes through the same path as a user's open.
 */
#include "session/media/attachment_download.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/logging.h"
#include "core/media_errors.h"
#include "core/no_connection_error.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "session/friendly_error.h"
#include "session/model_state.h"
#include "session/session_context.h"
#include "store/auto_download_policy.h"
#include "store/diag_events.h"
#include "store/local_db.h"

#include <QPointer>


#include <algorithm>

namespace zuno {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The prefix keeps the normalised copy apart from the original in the same cache: file id "abc"
// gives "norm_v2_abc".
QString normalizedKey(const QString& fileId) { return QStringLiteral("norm_v2_") + fileId; }

// Made locally but shaped like a server answer, so failureReason reports it as "not_found" too.
ZunoApiError expiredError() { return ZunoApiError(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("media_expired")); }

// An encrypted blob is the plaintext with its 12-byte nonce and 16-byte tag.
qint64 blobBytesOf(const v1::Attachment& attachment) {
    // A missing or negative size gives 0, which the fetch takes as unknown rather than as an empty
    // blob.
    if (attachment.size() <= 0)
        return 0;
    // With a key, a size of 1000 gives 1000 + 12 + 16 = 1028 bytes; without one the blob is the
    // plaintext and stays at 1000.
    return attachment.key().empty() ? attachment.size() : attachment.size() + 28;
}

QCoro::Task<> sleepMs(qint64 ms) {
    // Shared between this coroutine and the timer's callback, so the completer exists for
    // whichever of them uses it last.
    auto done = std::make_shared<core::Completer<bool>>();
    auto timer = core::Clock::I().singleShot(ms, [done] { done->complete(true); });
    co_await done->wait();
}

} // namespace

// Tests run from the most certain evidence to the least: the server's code, the tag flag, the
// exception type, then words in the failure text. The first match wins, so a server error is
// reported as such even when tagMismatch is true.
QString AttachmentDownloads::failureReason(std::exception_ptr failure, bool tagMismatch) {
    // An exception_ptr can only be examined by throwing it again; the empty catch-all lets other
    // types fall through to the tests below.
    try {
        std::rethrow_exception(failure);
    } catch (const ZunoApiError& e) {
        if (e.code() == v1::ERROR_CODE_NOT_FOUND)
            return QStringLiteral("not_found");
        if (e.code() == v1::ERROR_CODE_FORBIDDEN)
            return QStringLiteral("forbidden");
        return QStringLiteral("server");
    } catch (...) {
    }
    if (tagMismatch)
        return QStringLiteral("decrypt_mac");
    try {
        std::rethrow_exception(failure);
    } catch (const ArgumentError&) {
        return QStringLiteral("decrypt_blob");
    } catch (const DownloadTooLargeError&) {
        return QStringLiteral("too_large");
    } catch (const TimeoutError&) {
        return QStringLiteral("timeout");
    } catch (const TransportError&) {
        return QStringLiteral("network");
    } catch (...) {
    }
    // Last resort for failures without a telling type. "HTTP " is looked for first, so a text
    // holding both phrases counts as "http".
    const QString text = failureText(failure, {});
    if (text.contains(QStringLiteral("HTTP ")))
        return QStringLiteral("http");
    if (text.contains(texts::noConnection()))
        return QStringLiteral("offline");
    return QStringLiteral("exception");
}

bool AttachmentDownloads::mediaExpired(const v1::Attachment& attachment) const {
    if (attachment.expired())
        return true;
    // The caller's copy of the attachment may predate the expired mark, so the session's own list
    // is asked as well.
    const auto& expired = _state.expiredFileIds();
    return std::ranges::find(expired, qs(attachment.file_id())) != expired.end();
}

AttachmentMedia& AttachmentDownloads::_requireMedia() const {
    if (!_media)
        throw NoMediaPipelineError();
    return *_media;
}

void AttachmentDownloads::_checkMedia(const v1::Attachment& attachment) const {
    if (mediaExpired(attachment))
        throw expiredError();
}

// ---- the get-file request ---------------------------------------------------

QCoro::Task<v1::FileDownload> AttachmentDownloads::getMedia(ZunoConnection& connection, QString fileId,
                                                            bool normalize, std::optional<qint64> openedAtMs) {
    const auto alive = _life.watch();
    // Remembered before the request so that the answer can be matched to the login that asked for
    // it.
    const auto token = _state.token();
    QPointer<ZunoConnection> asked(&connection);
    try {
        auto request = connection.requestDownload(fileId, normalize, openedAtMs);
        co_return co_await std::move(request);
    } catch (...) {
        const auto failure = std::current_exception();
        // The mark is made only if this object still lives, the token is unchanged and the asked
        // connection is still the current one. A late answer from an earlier login therefore
        // cannot mark files in the present one. The failure reaches the caller in either case.
        if (alive && isExpiredMediaError(failure) && token && token == _state.token() && asked &&
            _connection.isCurrent(asked))
            _markExpired(fileId);
        std::rethrow_exception(failure);
    }
}

void AttachmentDownloads::_markExpired(const QString& fileId) {
    const auto& known = _state.expiredFileIds();
    // A repeated report ends here, without another walk through the messages, database write or
    // notification.
    if (std::ranges::find(known, fileId) != known.end())
        return;
    _state.noteExpiredFile(fileId);
    auto& model = _state.model();
    LocalDb* db = _scope.db();
    for (auto& [chatId, bySeq] : model.messages)
        for (auto& [seq, message] : bySeq) {
            // The walk covers all loaded chats and does not stop at the first hit, because a file
            // id may be attached to several messages.
            if (!message.has_attachment() || qs(message.attachment().file_id()) != fileId)
                continue;
            message.mutable_attachment()->set_expired(true);
            model.changes.message(ModelChanges::Kind::changed, chatId, seq);
            model.changes.chat(ModelChanges::Kind::changed, chatId);
            if (db) {
                // A failed write is only logged: the mark in memory stands and the remaining
                // messages are still handled.
                try {
                    db->upsertMessage(message);
                } catch (const std::exception& e) {
                    qCWarning(lcMedia) << "could not store the expired mark:" << e.what();
                }
            }
        }
    _notifier.notify();
}

// ---- one download per file id -------------------------------------------------

QCoro::Task<> AttachmentDownloads::_run(Shared done, std::map<QString, Shared>* runs, QString key,
                                        QCoro::Task<FetchedMedia> work) {
    const auto alive = _life.watch();
    std::exception_ptr failure;
    FetchedMedia got;
    try {
        // Failures are caught and kept, since nobody awaits _run itself; they reach callers
        // through the completer.
        got = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // A remembered file stays after a success; everything else leaves when it ends.
    if (alive && runs) {
        // The entry must still be this very run. After reset() a new run may sit under the same
        // key, and erasing by key alone would drop that one. The entry goes before the waiters
        // wake, so a caller who retries after a failure starts afresh.
        auto it = runs->find(key);
        if (it != runs->end() && it->second == done && (failure || runs != &_files))
            runs->erase(it);
    }
    if (failure) {
        done->done.fail(failure);
    } else {
        // A run started for the file alone does not hold plaintext in memory, which matters for
        // remembered runs that stay in the map.
        if (!done->keepsBytes)
            got.bytes.reset();
        // The result must be in place before complete(), because waiters read it as soon as they
        // resume. This part needs no live object: the Run is owned jointly by its users.
        done->got = std::move(got);
        done->done.complete(true);
    }
}

// Static, and holding its own share of the run, so it works on after the map entry or the whole
// object is gone. Every waiter gets a copy; a failed run throws here.
QCoro::Task<FetchedMedia> AttachmentDownloads::_waitFor(Shared run) {
    co_await run->done.wait();
    FetchedMedia got = run->got; // co_return of the member itself would move it out
    co_return got;
}

QCoro::Task<QString> AttachmentDownloads::_pathOf(Shared run) {
    const FetchedMedia got = co_await _waitFor(std::move(run));
    co_return got.path;
}

QCoro::Task<QString> AttachmentDownloads::downloadAttachment(v1::Attachment attachment,
                                                             std::optional<MediaKind> cacheKind) {
    const FetchedMedia got = co_await _download(std::move(attachment), cacheKind, false);
    co_return got.path;
}

QCoro::Task<FetchedMedia> AttachmentDownloads::_download(v1::Attachment attachment,
                                                         std::optional<MediaKind> cacheKind, bool wantBytes) {
    _checkMedia(attachment);
    const QString fileId = qs(attachment.file_id());
    AttachmentMedia& media = _requireMedia();
    const auto alive = _life.watch();
    if (wantBytes) {
        // A bytes answer from the cache carries an empty path, and a file answer carries no bytes;
        // each caller reads only the half it asked for.
        if (auto bytes = co_await media.cachedBytes(fileId))
            co_return FetchedMedia{{}, std::move(*bytes)};
    } else if (auto cached = co_await media.cachedFile(fileId)) {
        co_return FetchedMedia{*cached, std::nullopt};
    }
    // The cache lookup may have suspended, and the maps used next are members.
    if (!alive)
        throw NoConnectionError();
    // A run that keeps only the file is no use to a caller of the bytes: the
    // cache may trim or fail to store that file. Such a caller fetches on its own.
    auto it = _inFlight.find(fileId);
    // The reverse is fine: a caller who wants only the path may join a run that keeps bytes, since
    // its result holds both.
    if (wantBytes && it != _inFlight.end() && !it->second->keepsBytes)
        co_return co_await _downloadUncached(std::move(attachment), cacheKind, true);
    Shared shared;
    if (it != _inFlight.end()) {
        shared = it->second;
    } else {
        shared = std::make_shared<Run>();
        shared->keepsBytes = wantBytes;
        // Entered before the run starts: a run that ends without suspending removes its own entry,
        // and entering it afterwards would leave a finished run behind. Nothing suspends between
        // the lookup and this line, so two callers cannot both start one.
        _inFlight[fileId] = shared;
        _run(shared, &_inFlight, fileId, _downloadUncached(attachment, cacheKind, wantBytes)); // not awaited
    }
    FetchedMedia got = co_await _waitFor(shared);
    // A run for the bytes keeps going when the cache cannot store the file.
    if (!wantBytes && got.path.isEmpty())
        throw StateError(QStringLiteral("Downloaded media could not be cached"));
    co_return got;
}

QCoro::Task<FetchedMedia> AttachmentDownloads::_downloadUncached(v1::Attachment attachment,
                                                                 std::optional<MediaKind> cacheKind, bool wantBytes) {
    const QString fileId = qs(attachment.file_id());
    const QString mime = qs(attachment.mime());
    const auto alive = _life.watch();
    try {
        ZunoConnection& connection = _connection.require();
        const v1::FileDownload reply = co_await getMedia(connection, fileId);
        if (!alive)
            throw NoConnectionError();
        // The caller's kind takes precedence; otherwise it follows from the MIME type and whether
        // the attachment has a waveform.
        const MediaKind kind = cacheKind.value_or(mediaKindOf(mime, attachment.waveform_size() > 0));
        co_return co_await _fetchBlob(reply, attachment, fileId, kind, wantBytes);
    } catch (...) {
        const auto failure = std::current_exception();
        // The life test comes first because _media is a member and may be gone by now.
        const bool tag = alive && _media && _media->isTagMismatch(failure);
        // Recorded in the work rather than by the waiters, so ten callers sharing one failed run
        // leave one event.
        DiagEvents::record(QStringLiteral("media.download_failed"), failureReason(failure, tag),
                           QStringLiteral("file=") + fileId + u' ' + mime + QStringLiteral(": ") + failureText(failure));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<FetchedMedia> AttachmentDownloads::_fetchBlob(v1::FileDownload reply, v1::Attachment attachment,
                                                          QString cacheKey, MediaKind kind, bool wantBytes) {
    AttachmentFetch fetch;
    fetch.url = qs(reply.download_url());
    // Progress goes under the plain file id even for the normalised copy, whose cache key differs.
    // Comparing the two keys below is how the copy is recognised.
    fetch.progressKey = qs(attachment.file_id());
    fetch.cacheKey = std::move(cacheKey);
    fetch.keyB64 = qs(attachment.key());
    fetch.kind = kind;
    // The normalised copy has a size of its own; the attachment's says nothing of it.
    fetch.expectedBlobBytes = fetch.cacheKey == fetch.progressKey ? blobBytesOf(attachment) : 0;
    fetch.wantBytes = wantBytes;
    if (fetch.url.isEmpty())
        throw StateError(QStringLiteral("Missing download URL"));
    co_return co_await _requireMedia().fetch(std::move(fetch));
}

QCoro::Task<QString> AttachmentDownloads::attachmentFile(v1::Attachment attachment,
                                                         std::optional<MediaKind> cacheKind) {
    if (mediaExpired(attachment))
        throw expiredError();
    const QString fileId = qs(attachment.file_id());
    Shared shared;
    // The entry found may be running or long finished; waiting on it covers both. Whoever joins
    // gets the file under the first caller's cacheKind.
    if (auto it = _files.find(fileId); it != _files.end()) {
        shared = it->second;
    } else {
        shared = std::make_shared<Run>();
        _files[fileId] = shared;
        // Going through _download lets this run also share a transfer that downloadAttachment
        // already has in flight.
        _run(shared, &_files, fileId, _download(attachment, cacheKind, false)); // not awaited
    }
    co_return co_await _pathOf(shared);
}

QCoro::Task<QByteArray> AttachmentDownloads::attachmentBytes(v1::Attachment attachment) {
    FetchedMedia got = co_await _download(std::move(attachment), std::nullopt, true);
    if (!got.bytes)
        throw StateError(QStringLiteral("Downloaded media is unavailable"));
    co_return std::move(*got.bytes);
}

// ---- loudness-normalised audio ------------------------------------------------

QCoro::Task<QString> AttachmentDownloads::downloadNormalizedAudio(v1::Attachment attachment) {
    _checkMedia(attachment);
    const QString key = normalizedKey(qs(attachment.file_id()));
    AttachmentMedia& media = _requireMedia();
    const auto alive = _life.watch();
    if (auto cached = co_await media.cachedFile(key))
        co_return *cached;
    if (!alive)
        throw NoConnectionError();
    Shared shared;
    if (auto it = _normalized.find(key); it != _normalized.end()) {
        shared = it->second;
    } else {
        shared = std::make_shared<Run>();
        _normalized[key] = shared;
        _run(shared, &_normalized, key, _downloadNormalizedUncached(attachment)); // not awaited
    }
    co_return co_await _pathOf(shared);
}

QCoro::Task<FetchedMedia> AttachmentDownloads::_downloadNormalizedUncached(v1::Attachment attachment) {
    const auto alive = _life.watch();
    const QString fileId = qs(attachment.file_id());
    try {
        ZunoConnection& first = _connection.require();
        // The loop can last for minutes, and the connection may be destroyed meanwhile; the
        // guarded pointer then turns null and the next round stops.
        QPointer<ZunoConnection> connection(&first);
        const qint64 deadline = core::Clock::I().now().toMSecsSinceEpoch() + kNormalizeLimitMs;
        while (true) {
            if (!alive || !connection)
                throw NoConnectionError();
            // Asked again each round, as another request may have marked the file expired during
            // the sleep.
            if (mediaExpired(attachment))
                throw expiredError();
            const v1::FileDownload reply = co_await getMedia(*connection, fileId, true);
            if (!alive)
                throw NoConnectionError();
            // Both conditions are needed: a reply that is no longer preparing but has no URL yet
            // leads to another round, not to a fetch.
            if (!reply.preparing() && !reply.download_url().empty()) {
                // The same id back means the server offered the original; storing it under the
                // normalised key would pass it off as the processed copy.
                if (qs(reply.file_id()) == fileId)
                    throw StateError(QStringLiteral("normalize unsupported by server"));
                const MediaKind kind = mediaKindOf(qs(attachment.mime()), attachment.waveform_size() > 0);
                co_return co_await _fetchBlob(reply, attachment, normalizedKey(fileId), kind, false);
            }
            // Checked after a reply, so at least one request is made. With instant replies,
            // requests go out at 0, 1200, 2400 and so on up to 600000 ms, and the last one ends
            // the wait if the copy is still not ready.
            if (core::Clock::I().now().toMSecsSinceEpoch() >= deadline)
                throw StateError(QStringLiteral("normalize timeout"));
            co_await sleepMs(kNormalizePollMs);
        }
    } catch (...) {
        const auto failure = std::current_exception();
        qCDebug(lcMedia).noquote() << QStringLiteral("AUDIO: normalize failed ") + qs(attachment.name()) +
                                          QStringLiteral(": ") + failureText(failure);
        std::rethrow_exception(failure);
    }
}

// ---- automatic download -------------------------------------------------------

void AttachmentDownloads::maybeAutoDownload(const v1::Message& message) {
    const auto me = _scope.myAccountId();
    // Own messages, deleted ones, and attachments without a file id or already expired are passed
    // over; so is everything while the account id is unknown.
    if (!me || message.sender_id() == *me || !message.has_attachment() || message.deleted() ||
        message.attachment().file_id().empty() || mediaExpired(message.attachment()))
        return;
    _autoDownload(message.attachment()); // not awaited
}

QCoro::Task<> AttachmentDownloads::_autoDownload(v1::Attachment attachment) {
    const auto alive = _life.watch();
    try {
        const MediaKind kind = mediaKindOf(qs(attachment.mime()), attachment.waveform_size() > 0);
        const ConnectivityResults network = co_await Connectivity::I().check();
        if (!alive || !AutoDownloadPolicy::I().allows(kind, attachment.size(), network))
            co_return;
        // Using attachmentFile means a later open finds the remembered path, while a failed
        // attempt is forgotten and that open tries again.
        co_await attachmentFile(attachment);
    } catch (...) {
        // Nobody asked for this one: a failure waits for the user's own open.
    }
}

} // namespace zuno
