/*
 * Carries attachments between the session and the media layer. Both upload paths take the same
 * route: get a hash, pass the shared transfer routine two ways to open the content (prepared
 * source and plain chunks), then build the attachment message from the result and count the
 * traffic. They differ in the source, a spool on disk or bytes in memory, and only the in-memory
 * path also puts the plain bytes in the cache. Failures in side work such as counting, caching or
 * spool removal are logged or turned into an empty answer, while transfer errors reach the caller.
 */
#include "media/attachment_upload.h"

#include "core/logging.h"
#include "domain/media_kind.h"
#include "media/cache.h"
#include "media/crypto.h"
#include "media/media_transfers.h"
#include "media/media_upload.h"
#include "media/upload_spool.h"
#include "protocol/connection.h"
#include "session/session.h"
#include "session/session_errors.h"
#include "store/traffic_meter.h"

#include <QFileInfo>
#include <QPointer>

#include <optional>

namespace zuno {

namespace {

// The session's cancel switch ends the pipeline's transfer at once.
std::shared_ptr<MediaUploadControl> controlFor(const std::shared_ptr<UploadCancel>& cancel) {
    auto control = std::make_shared<MediaUploadControl>();
    // The hook holds the control weakly: the cancel switch may outlive the upload, and a late
    // cancel then finds nothing to lock and does nothing.
    std::weak_ptr<MediaUploadControl> weak = control;
    cancel->setHook([weak] {
        if (auto c = weak.lock())
            c->cancel();
    });
    return control;
}

QCoro::Task<> countSent(const v1::Attachment& attachment, qint64 sent) {
    // Nothing sent means nothing to record. The meter's exceptions stop here because the upload
    // has already succeeded and must not be reported as failed.
    if (sent <= 0)
        co_return;
    try {
        auto recording = TrafficMeter::I().record(TrafficMeter::classifyAttachment(attachment), sent);
        co_await std::move(recording);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "upload traffic not counted:" << e.what();
    }
}

} // namespace

// The session holds plain pointers to this object and its received side, so they have to be
// cleared before either is gone.
MediaAttachments::~MediaAttachments() { detach(); }

void MediaAttachments::attach() {
    _session.setMediaPipeline(this, this);
    _session.setAttachmentMedia(&_received);
    _session.setAvatarSource(&_received);
    _attached = true;
}

void MediaAttachments::detach() {
    // Only an object that attached clears the session's pointers, so a second detach, or one
    // without attach, leaves the session's wiring alone.
    if (_attached) {
        _session.setMediaPipeline(nullptr, nullptr);
        _session.setAttachmentMedia(nullptr);
        _session.setAvatarSource(nullptr);
    }
    _attached = false;
}

QCoro::Task<v1::Attachment> MediaAttachments::uploadSpooled(ZunoConnection& connection, OutboxItem item,
                                                            QString spoolKey, std::shared_ptr<UploadCancel> cancel,
                                                            std::function<QCoro::Task<>(QString)> adoptOperationId) {
    // The item must carry pending media; it is dereferenced without a check.
    const PendingMedia media = *item.pendingMedia;
    const QString clientMsgId = item.clientMsgId;
    auto control = controlFor(cancel);
    auto preparing = ResumeSpool::prepare(media.localPath, spoolKey);
    const ResumeSpool spool = co_await std::move(preparing);
    // A cancel may have arrived while the spool was being prepared, so the control is asked again
    // after the wait, before the operation id is handed out.
    control->check();
    // The limit applies to the spool's size, and a spool of exactly the limit still passes.
    if (spool.size() > kAttachmentLimitBytes)
        throw AttachmentTooLargeError(spool.size());
    const QString operationId = spool.operationId(clientMsgId);
    // The caller is given the operation id, and its work on it awaited, before the transfer
    // starts; if that work throws, nothing is transferred.
    auto adopting = adoptOperationId(operationId);
    co_await std::move(adopting);
    control->check();

    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // this function object has to stay alive while a task it started is running. The spool is
    // captured by value.
    std::function<QCoro::Task<EncryptedSource>()> prepare = [spool]() -> QCoro::Task<EncryptedSource> {
        co_return spool.source();
    };
    const QString path = media.localPath;
    std::function<ChunkStream()> openPlain = [path] { return fileChunks(path); };
    UploadOptions options;
    options.hasStableCiphertext = true;
    // The key under which progress is shown derives from the message id: a message "m1" reports as
    // "up:m1".
    const QString progressKey = QStringLiteral("up:") + clientMsgId;
    auto transfer = transferAttachment(item.chatId, connection, *control, spool.sha256(), media.mime, operationId,
                                       prepare, openPlain, progressKey, spool.size(), options);
    const UploadResult result = co_await std::move(transfer);

    v1::Attachment attachment;
    attachment.set_file_id(result.fileId.toStdString());
    attachment.set_key(result.key.toStdString());
    attachment.set_name(media.name.toStdString());
    attachment.set_mime(media.mime.toStdString());
    attachment.set_size(spool.size());
    attachment.set_width(media.width);
    attachment.set_height(media.height);
    attachment.set_duration_ms(media.durationMs);
    for (int sample : media.waveform)
        attachment.add_waveform(quint32(sample));
    attachment.set_thumb(media.thumb.toStdString());
    auto counting = countSent(attachment, result.sent);
    co_await std::move(counting);
    co_return attachment;
}

QCoro::Task<v1::Attachment> MediaAttachments::uploadBytes(ZunoConnection& connection, BytesUpload upload,
                                                          std::shared_ptr<UploadCancel> cancel) {
    auto control = controlFor(cancel);
    // QByteArray shares its data, so this copy and the ones captured by the lambdas below do not
    // duplicate the content.
    const QByteArray plain = upload.bytes;
    // The negotiation needs the hash first; the blob is made in the same pass
    // over the bytes, so sending it later costs no second pass.
    QString sha;
    std::optional<EncryptedMedia> sealed;
    if (upload.encrypt) {
        auto sealing = MediaCrypto::encryptAndHash(plain);
        HashedMedia hashed = co_await std::move(sealing);
        sha = hashed.sha256Hex;
        sealed = std::move(hashed.media);
    } else {
        auto hashing = MediaCrypto::sha256Hex(plain);
        sha = co_await std::move(hashing);
    }
    control->check();

    // A filled `sealed` selects the encrypted blob with its key; otherwise the plain bytes are the
    // source. It depends on `upload.encrypt` alone, while `publicPlaintext` is passed on
    // separately in the options.
    std::function<QCoro::Task<EncryptedSource>()> prepare = [plain, sealed]() -> QCoro::Task<EncryptedSource> {
        co_return sealed ? memorySource(sealed->blob, sealed->keyB64) : memorySource(plain, QString());
    };
    std::function<ChunkStream()> openPlain = [plain] { return oneChunk(plain); };
    UploadOptions options;
    options.publicPlaintext = upload.publicPlaintext;
    auto transfer = transferAttachment(upload.chatId, connection, *control, sha, upload.mime, upload.operationId,
                                       prepare, openPlain, upload.progressKey, plain.size(), options);
    const UploadResult result = co_await std::move(transfer);

    const MediaKind kind = mediaKindOf(upload.mime, !upload.waveform.empty());
    // The plain bytes are cached under the new file id, so opening the sent file needs no
    // download. A cache failure is only logged, as the upload is already complete.
    try {
        auto caching = MediaCache::I().put(result.fileId, plain, kind);
        co_await std::move(caching);
    } catch (const std::exception& e) {
        qCInfo(lcMedia) << "uploaded media not cached:" << e.what();
    }

    v1::Attachment attachment;
    attachment.set_file_id(result.fileId.toStdString());
    attachment.set_name(upload.name.toStdString());
    attachment.set_mime(upload.mime.toStdString());
    attachment.set_size(plain.size());
    attachment.set_width(upload.width);
    attachment.set_height(upload.height);
    attachment.set_duration_ms(upload.durationMs);
    attachment.set_key(result.key.toStdString());
    for (quint32 sample : upload.waveform)
        attachment.add_waveform(sample);
    attachment.set_thumb(upload.thumb.toStdString());
    auto counting = countSent(attachment, result.sent);
    co_await std::move(counting);
    co_return attachment;
}

QCoro::Task<> MediaAttachments::removeSpool(QString spoolKey) {
    // A spool that cannot be removed is logged and the caller carries on as if it had been.
    try {
        auto removing = ResumeSpool::remove(spoolKey);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "spool not removed:" << e.what();
    }
}

void MediaAttachments::markFailed(const QString& progressKey) {
    // Only a transfer that already has a state is marked failed; an unknown key creates no entry.
    if (MediaTransfers::I().stateOf(progressKey))
        MediaTransfers::I().fail(progressKey);
}

QCoro::Task<bool> MediaAttachments::hasOriginal(QString fileId, qint64 size) {
    // A cache error counts as "not held", so callers need no error handling of their own.
    try {
        auto asking = MediaCache::I().hasOriginal(fileId, size);
        co_return co_await std::move(asking);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QByteArray>> MediaAttachments::cachedBytes(QString fileId) {
    try {
        auto reading = MediaCache::I().getBytes(fileId);
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// ---- forwarding ----------------------------------------------------------------------

QCoro::Task<QByteArray> MediaAttachments::attachmentBytes(v1::Attachment attachment) {
    return _session.attachmentBytes(std::move(attachment));
}

QCoro::Task<v1::Attachment> MediaAttachments::uploadMedia(MediaUpload upload) {
    BytesUpload bytes;
    bytes.chatId = upload.chatId;
    // The bytes are moved out of the by-value parameter to avoid holding a large file twice; the
    // other fields are copied. A missing preview becomes an empty thumbnail.
    bytes.bytes = std::move(upload.bytes);
    bytes.mime = upload.mime;
    bytes.name = upload.name;
    bytes.width = upload.width;
    bytes.height = upload.height;
    bytes.durationMs = upload.durationMs;
    bytes.waveform = upload.waveform;
    bytes.thumb = upload.preview.value_or(QByteArray());
    // This goes through the session's upload and not straight to uploadBytes, which needs a
    // connection and a cancel switch that are not at hand here.
    auto uploading = _session.uploadMedia(std::move(bytes));
    co_return co_await std::move(uploading);
}

QCoro::Task<std::optional<MediaRef>> openExpiredLocalOriginal(ZunoSession& session, ExpiredMediaContext context) {
    // The session may be destroyed while this coroutine is suspended, so the guard is tested after
    // a wait before the reference is used again.
    QPointer<ZunoSession> guarded(&session);
    auto checking = session.hasExpiredLocalOriginal(context);
    if (!co_await std::move(checking) || !guarded)
        co_return std::nullopt;
    auto looking = MediaCache::I().get(context.fileId);
    const std::optional<MediaRef> ref = co_await std::move(looking);
    // The size is read from the file on disk: with 5000 bytes sent, a cached copy of 4999 is
    // refused.
    if (!ref || !guarded || QFileInfo(ref->path()).size() != context.size)
        co_return std::nullopt;
    // The message may have changed while the cache answered.
    auto again = session.hasExpiredLocalOriginal(context);
    // No guard test follows this wait because the session is not touched any more.
    if (!co_await std::move(again))
        co_return std::nullopt;
    co_return ref;
}

} // namespace zuno
