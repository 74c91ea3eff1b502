/*
 * Uploads one attachment by following the states the server answers with: wait, prove that the
 * plaintext is held, upload, ready. The negotiation loop at the end drives everything; it sends
 * the encrypted source either as one PUT or part by part, and each part is again one PUT through
 * the same function. Chunk streams supply the bytes, and a feed with a bounded queue passes them
 * to the network. One control object runs through all steps: cancelling aborts the current wait or
 * request, and the checks after each step turn that into an exception.
 */
#include "media/media_upload.h"

#include "media/media_http_io.h"
#include "media/media_transfers.h"

#include "core/clock.h"
#include "core/completer.h"
#include "core/logging.h"
#include "protocol/connection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

using namespace uploadlimits;

QString stateText(const std::string& s) { return QString::fromStdString(s); }

} // namespace

ChunkStream oneChunk(QByteArray bytes) {
    // The state is shared, so copies of the returned function draw on the same single chunk: the
    // first call takes it, later calls report the end.
    auto left = std::make_shared<std::optional<QByteArray>>(std::move(bytes));
    return [left]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::exchange(*left, std::nullopt);
    };
}

ChunkStream fileChunks(QString path, qint64 chunkBytes) {
    auto file = std::make_shared<QFile>(path);
    return [file, chunkBytes]() -> QCoro::Task<std::optional<QByteArray>> {
        // The file is opened on the first call, so a missing file fails there and not when the
        // stream is made. A call after the end would open it again from byte 0, so readers stop at
        // the first empty result.
        if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Incomplete local media"));
        QByteArray chunk = file->read(chunkBytes);
        if (chunk.isEmpty()) {
            file->close();
            co_return std::nullopt;
        }
        co_return chunk;
    };
}

EncryptedSource memorySource(QByteArray blob, QString keyB64) {
    EncryptedSource source;
    source.key = std::move(keyB64);
    source.length = blob.size();
    // Each open() starts a fresh stream from the first byte; the blob is implicitly shared, not
    // copied.
    source.open = [blob] { return oneChunk(blob); };
    source.read = [blob](qint64 start, qint64 end) -> QCoro::Task<QByteArray> {
        // A range that ends before it starts gives an empty array, since mid() would take a
        // negative length as everything up to the end.
        co_return blob.mid(start, qMax<qint64>(0, end - start));
    };
    return source;
}

// ---- cancellation ----

void MediaUploadControl::cancel() {
    // The flag is set before the abort runs, so code resumed by the abort already sees it in
    // check(). The exchange empties the slot first, so one abort function runs at most once.
    _cancelled = true;
    if (auto abort = std::exchange(_abort, {}))
        abort();
}

void MediaUploadControl::check() const {
    if (_cancelled)
        throw MediaUploadCancelled();
}

QCoro::Task<> MediaUploadControl::waitForRetry(std::chrono::milliseconds delay) {
    check();
    core::Completer<bool> ended;
    // The timer and a cancel complete the same completer. Its value is not looked at; the check()
    // at the end tells a cancel from a normal wake-up.
    auto timer = core::Clock::I().singleShot(delay.count(), [ended]() mutable { ended.complete(true); });
    setAbort([ended]() mutable { ended.complete(false); });
    try {
        co_await ended.wait();
    } catch (...) {
        timer.reset();
        clearAbort();
        throw;
    }
    timer.reset();
    clearAbort();
    check();
}

// ---- single PUT ----

QCoro::Task<qint64> resumePut(QString url, ChunkStream stream, qint64 total, MediaUploadControl& control,
                              std::function<void(qint64)> progress) {
    control.check();
    auto nam = std::make_unique<QNetworkAccessManager>();
    // A redirect is not followed: its 3xx status comes back and fails as any status other than 200
    // does.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The feed is sequential and has no size of its own, and Qt needs the length stated when the
    // body is not buffered.
    request.setHeader(QNetworkRequest::ContentLengthHeader, total);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // Sent as it is fed, never gathered first.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    auto* feed = new mediahttp::SliceFeed(nam.get());
    feed->open(QIODevice::ReadOnly);
    QPointer<QNetworkReply> reply = nam->put(request, feed);
    reply->setParent(nam.get());
    mediahttp::Wake wake(nam.get());
    bool finished = false;
    bool closed = false;
    bool anySent = false;
    QObject::connect(reply, &QNetworkReply::finished, nam.get(), [&finished, &wake] {
        finished = true;
        wake.kick();
    });
    feed->onDrained = [&wake] { wake.kick(); };
    // Closing the client at once, for a cancel and for the time limits.
    auto close = [&closed, &finished, &wake, reply] {
        // Marked before abort(), which emits finished, so the end is known to be a local close.
        // finished is set here too, so the loops below stop even when there was nothing left to
        // abort.
        closed = true;
        if (reply && !finished && reply->isRunning())
            reply->abort();
        finished = true;
        wake.kick();
    };
    control.setAbort(close);
    auto limit = core::Clock::I().singleShot(kPutLimitMs, close);
    // anySent is set by report() once the network side has taken bytes from the feed; until then
    // the connection counts as not made.
    auto connectLimit = core::Clock::I().singleShot(kConnectLimitMs, [&anySent, close] {
        if (!anySent)
            close();
    });
    // The client goes when the call ends, in every case; its reply is its child.
    auto cleanup = qScopeGuard([&] {
        limit.reset();
        connectLimit.reset();
        control.clearAbort();
        // The feed outlives this frame until the manager is deleted, while the callback refers to
        // a local wake-up.
        feed->onDrained = {};
        if (reply)
            QObject::disconnect(reply, nullptr, nam.get(), nullptr);
        nam.release()->deleteLater();
    });

    // Up to this much waits in the feed, so the next slices are ready (and the
    // next chunk is being read) while earlier ones go out.
    constexpr qint64 kWindow = 4 * kSliceBytes;
    qint64 sent = 0;
    auto report = [&] {
        // Counts what the network side has taken from the feed, which runs ahead of what the
        // server has received.
        const qint64 taken = feed->taken();
        if (taken <= sent)
            return;
        anySent = true;
        sent = taken;
        if (progress)
            progress(sent);
    };
    // Waits until `ready` holds or the request ended, reporting progress meanwhile.
    auto waitUntil = [&](auto ready) -> QCoro::Task<> {
        while (!finished) {
            // Arming comes before the test: a slice taken between the two completes the new
            // wake-up, so the wait cannot miss it.
            wake.arm();
            report();
            if (ready())
                break;
            co_await wake.wait();
        }
        report();
    };
    control.check();
    std::optional<QByteArray> chunk = co_await stream();
    while (chunk && !finished) {
        QCoro::Task<std::optional<QByteArray>> following = stream(); // starts reading at once
        for (qint64 at = 0; at < chunk->size() && !finished; at += kSliceBytes) {
            control.check();
            const qint64 n = qMin<qint64>(kSliceBytes, chunk->size() - at);
            // With four full slices waiting the next one is held back until one is taken; with
            // three it goes in at once.
            auto roomFor = [&feed, n] { return feed->queued() + n <= kWindow || feed->drained(); };
            co_await waitUntil(roomFor);
            if (finished)
                break;
            // A chunk no longer than one slice is pushed whole, which saves the copy that mid()
            // makes.
            feed->push(n == chunk->size() ? *chunk : chunk->mid(at, n));
        }
        chunk = co_await following;
    }
    auto allTaken = [&feed] { return feed->drained(); };
    co_await waitUntil(allTaken);
    feed->end();
    // The body is out, but the server's answer may still be on its way. The total time limit set
    // above also bounds this wait.
    while (!finished) {
        wake.arm();
        if (finished)
            break;
        co_await wake.wait();
    }
    // A cancel closes the request as well, so it is tested first; otherwise the caller would see a
    // transport error in place of the cancellation.
    control.check();
    if (closed)
        throw TransportError(int(QNetworkReply::OperationCanceledError), QStringLiteral("upload connection closed"));
    // The reply can finish before the body is fully sent, for example on a refusal; the loops
    // above then stop early and the status decides.
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    if (reply)
        reply->readAll(); // the body is not ours to read
    if (status == 0) {
        const int code = reply ? int(reply->error()) : int(QNetworkReply::UnknownNetworkError);
        throw TransportError(code, reply ? reply->errorString() : QStringLiteral("upload failed"));
    }
    if (status != 200)
        throw MediaHttpError(status, QStringLiteral("upload HTTP ") + QString::number(status));
    control.check();
    co_return sent;
}

// ---- multipart ----

QCoro::Task<qint64> transferMediaParts(bool completeAtEnd, MediaUploadControl& control, qint64 partSize,
                                       std::function<void(qint64)> progress, PartsIo io, qint64 total) {
    if (partSize < 1 || partSize > kMaxPartBytes || total < 1)
        throw StateError(QStringLiteral("invalid upload dimensions"));
    // Starting at -1 lets a first status of 0 bytes pass. Later ones must be strictly larger than
    // the one before, so a server that makes no headway ends the loop with an error and not in
    // endless resending.
    qint64 lastAcknowledged = -1;
    qint64 sent = 0;
    while (true) {
        control.check();
        const v1::MediaUploadStatus status = co_await io.status(false);
        control.check();
        const qint64 acknowledged = status.acknowledged_bytes();
        if (acknowledged < 0 || acknowledged > total || acknowledged <= lastAcknowledged)
            throw StateError(QStringLiteral("invalid acknowledged bytes"));
        if (progress)
            progress(acknowledged);
        if (status.completed()) {
            if (acknowledged == total)
                co_return sent;
            throw StateError(QStringLiteral("incomplete final object"));
        }
        // Parts are numbered from 1; 0 says that nothing is left to send, which must agree with
        // the acknowledged bytes.
        if (status.next_part() == 0) {
            if (acknowledged != total)
                throw StateError(QStringLiteral("upload incomplete"));
            if (completeAtEnd) {
                const v1::MediaUploadStatus done = co_await io.status(true);
                if (!done.completed())
                    throw StateError(QStringLiteral("upload incomplete"));
            }
            control.check();
            co_return sent;
        }
        // With a part size of 100 and a total of 250, part 3 covers 200 to 250, the last one being
        // shorter. Part 4 would start at 300 and is refused.
        const qint64 start = partSize * (qint64(status.next_part()) - 1);
        if (start < 0 || start >= total || status.part_url().empty())
            throw StateError(QStringLiteral("invalid part location"));
        const qint64 end = qMin(partSize * qint64(status.next_part()), total);
        QByteArray bytes = co_await io.read(start, end);
        control.check();
        if (bytes.size() != end - start)
            throw StateError(QStringLiteral("truncated local ciphertext"));
        const qint64 partLength = bytes.size();
        auto partProgress = [progress, acknowledged, partLength](qint64 partSent) {
            // Parts acknowledged earlier, perhaps in an earlier run, count as done, so a resumed
            // upload does not start again from zero.
            if (progress)
                progress(acknowledged + qMin(qMax<qint64>(partSent, 0), partLength));
        };
        const QString url = stateText(status.part_url());
        // Adds up only what this call sent, so after a resume the result can be less than total.
        sent += co_await io.putPart(url, std::move(bytes), partProgress);
        lastAcknowledged = acknowledged;
    }
}

// ---- negotiation ----

namespace {

// HMAC-SHA256 over the plaintext keyed by the challenge; the hashing of each
// chunk runs as a background job.
QCoro::Task<QByteArray> proveHolding(const QByteArray& challenge, ChunkStream plaintext, MediaUploadControl& control,
                                     qint64 expectedSize) {
    auto mac = std::make_shared<QMessageAuthenticationCode>(QCryptographicHash::Sha256, challenge);
    qint64 count = 0;
    while (true) {
        std::optional<QByteArray> chunk = co_await plaintext();
        if (!chunk)
            break;
        control.check();
        count += chunk->size();
        // The job is awaited before the next chunk is read, so chunks enter the hash in order and
        // one at a time. The shared pointer keeps the hash alive for the job.
        QFuture<void> job = QtConcurrent::run([mac, bytes = std::move(*chunk)] { mac->addData(bytes); });
        co_await job;
    }
    control.check();
    // A file that changed size or was cut short would give a proof for other content.
    if (count != expectedSize)
        throw StateError(QStringLiteral("Incomplete local media"));
    co_return mac->result();
}

} // namespace

QCoro::Task<UploadResult> transferAttachment(qint64 chatId, ZunoConnection& connection, MediaUploadControl& control,
                                             QString sha256Hex, QString mime, QString operationId,
                                             std::function<QCoro::Task<EncryptedSource>()> prepareSource,
                                             std::function<ChunkStream()> openPlaintext,
                                             std::optional<QString> transferKey, qint64 plainSize,
                                             UploadOptions options) {
    // Such a blob could never be opened by anyone: refuse it before the server hears of it.
    if (plainSize <= 0)
        throw ArgumentError(QStringLiteral("the file is empty"));
    control.check();
    const bool isPublic = options.publicPlaintext;
    // An empty resume key goes out for public files and for those below the size limit; others can
    // be taken up again under the operation id.
    const QString resumeKey = isPublic || plainSize < kResumableFrom ? QString() : operationId;
    auto begin = [&]() { return connection.requestUpload(chatId, plainSize, mime, sha256Hex, operationId, isPublic, resumeKey); };

    v1::FileUpload reply = co_await begin();
    // The first reply fixes the flow for the whole call. An empty state means one upload and an
    // immediate return; any other means the server's states are followed until ready.
    const bool verified = !reply.state().empty();
    const qint64 firstReplyAt = core::Clock::I().monotonicMs();
    std::optional<QString> uploadedId;
    qint64 sent = 0;
    std::optional<EncryptedSource> source;

    auto finishStep = [&](const QString& fileId) -> QCoro::Task<v1::FileUpload> {
        if (isPublic)
            co_return co_await connection.verifiedMedia(fileId, true);
        // The key is sent only when this call has made a source; before that it is empty.
        const QByteArray key = QByteArray::fromBase64(source ? source->key.toLatin1() : QByteArray());
        co_return co_await connection.verifiedMedia(fileId, false, std::nullopt, key);
    };

    while (true) {
        control.check();
        const QString state = stateText(reply.state());
        const QString fileId = stateText(reply.file_id());
        if ((state == u"wait" || state == u"prove") &&
            core::Clock::I().monotonicMs() - firstReplyAt > kVerificationLimitMs)
            throw StateError(QStringLiteral("Media verification timed out"));
        // A file id is required in every state but wait, the verified flow needs an operation id,
        // and a later reply may not switch between the two flows.
        const bool consistent = (state == u"wait" || !fileId.isEmpty()) && (!verified || !operationId.isEmpty()) &&
                                (!state.isEmpty() == verified);
        if (!consistent)
            throw StateError(QStringLiteral("Invalid media negotiation"));

        if (state == u"wait") {
            // The server's delay is held between 100 ms and 60 s: 0 becomes 100, 90000 becomes
            // 60000.
            const qint64 delay = qMin<qint64>(qMax<qint64>(reply.retry_after_ms(), 100), 60'000);
            co_await control.waitForRetry(std::chrono::milliseconds(delay));
            // Before an upload the request itself is repeated; afterwards only the finishing step
            // is, so the bytes are not sent twice.
            if (!uploadedId)
                reply = co_await begin();
            else
                reply = co_await finishStep(*uploadedId);
            continue;
        }
        if (state == u"prove") {
            const QByteArray challenge = QByteArray::fromStdString(reply.challenge());
            if (challenge.size() != 32)
                throw StateError(QStringLiteral("Invalid media challenge"));
            // The proof needs the whole plaintext from its first byte, so a new stream is opened
            // for each challenge.
            const QByteArray proof = co_await proveHolding(challenge, openPlaintext(), control, plainSize);
            reply = co_await connection.verifiedMedia(fileId, false, proof);
            continue;
        }
        if (state == u"ready") {
            const QByteArray key = QByteArray::fromStdString(reply.content_key());
            // A public file must come without a key, any other with one of 32 bytes. If ready
            // arrives without an upload, sent is still 0.
            if (isPublic ? !key.isEmpty() : key.size() != 32)
                throw StateError(QStringLiteral("Invalid media key"));
            co_return UploadResult{fileId, isPublic ? QString() : QString::fromLatin1(key.toBase64()), sent};
        }
        if (state.isEmpty() || state == u"upload") {
            // Prepared at most once per call, so the key given in the finishing step belongs to
            // the ciphertext that was sent.
            if (!source) {
                source = co_await prepareSource();
                control.check();
            }
            // Nothing is sent when this call has already uploaded that file id, or when the server
            // holds all of a single-PUT body and the ciphertext is stable, so that the present key
            // fits the bytes sent before.
            const bool skipSending =
                verified && (uploadedId == fileId ||
                             (reply.upload_received() && reply.part_size() == 0 && options.hasStableCiphertext));
            if (skipSending) {
                v1::FileUpload next = co_await finishStep(fileId);
                if (next.state() == "upload")
                    throw StateError(QStringLiteral("Media finalization failed"));
                uploadedId = fileId;
                reply = std::move(next);
                continue;
            }
            const QString key = transferKey.value_or(fileId);
            MediaTransfers::I().begin(key, source->length);
            auto onProgress = [key](qint64 bytes) { MediaTransfers::I().update(key, bytes); };
            v1::FileUpload next;
            try {
                // A part size below 1 selects the single PUT, which needs an upload URL; otherwise
                // each part has its own URL in the status.
                if (reply.part_size() < 1) {
                    if (reply.upload_url().empty())
                        throw StateError(QStringLiteral("Missing upload URL"));
                    co_await resumePut(stateText(reply.upload_url()), source->open(), source->length, control, onProgress);
                    sent += source->length;
                } else {
                    PartsIo io;
                    io.putPart = [&control](QString url, QByteArray bytes,
                                            std::function<void(qint64)> progress) -> QCoro::Task<qint64> {
                        const qint64 length = bytes.size();
                        co_return co_await resumePut(url, oneChunk(std::move(bytes)), length, control, progress);
                    };
                    io.read = source->read;
                    io.status = [&connection, fileId](bool completing) {
                        return connection.mediaUploadStatus(fileId, completing);
                    };
                    // Only the unverified flow asks for completion here; the verified one
                    // completes through the finishing step below.
                    sent += co_await transferMediaParts(!verified, control, reply.part_size(), onProgress, io,
                                                        source->length);
                }
                control.check();
                // Done inside the try block, so a failed finishing step shows the transfer as
                // failed and not as done.
                if (verified) {
                    next = co_await finishStep(fileId);
                    uploadedId = fileId;
                }
                MediaTransfers::I().finish(key);
            } catch (...) {
                MediaTransfers::I().fail(key);
                throw;
            }
            if (!verified)
                co_return UploadResult{fileId, source->key, sent};
            // Being asked for an upload right after one is an error; going on would send the same
            // bytes again.
            if (next.state() == "upload")
                throw StateError(QStringLiteral("Repeated media upload"));
            reply = std::move(next);
            continue;
        }
        throw StateError(QStringLiteral("Unknown media upload state"));
    }
}

} // namespace zuno
