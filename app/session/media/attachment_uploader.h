#pragma once

#include "core/errors.h"
#include "store/outbox_item.h"

#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

class ZunoConnection;

// The upload was cancelled before it ended.
class UploadCancelledError : public Error {
public:
    UploadCancelledError() : Error(QStringLiteral("MediaUploadCancelled")) {}
};

// The switch one upload attempt watches: a cancel reaches the running
// transfer at once through the hook the media pipeline sets.
class UploadCancel {
public:
    void cancel() {
        _cancelled = true;
        if (_hook)
            _hook();
    }
    bool cancelled() const { return _cancelled; }
    void check() const {
        if (_cancelled)
            throw UploadCancelledError();
    }
    // Called at once when already cancelled.
    void setHook(std::function<void()> hook) {
        _hook = std::move(hook);
        if (_cancelled && _hook)
            _hook();
    }

private:
    bool _cancelled = false;
    std::function<void()> _hook;
};

// Bytes in memory to upload as one attachment.
struct BytesUpload {
    qint64 chatId = 0; // 0: the upload belongs to no chat (avatars, emoji)
    QByteArray bytes;
    QString mime;
    QString name;
    bool encrypt = true;
    bool publicPlaintext = false;
    qint32 width = 0;
    qint32 height = 0;
    qint32 durationMs = 0;
    std::vector<quint32> waveform;
    QByteArray thumb;
    std::optional<QString> progressKey;
    QString operationId; // empty: none for this upload
};

// The media pipeline as the outbox uses it. The session decides limits, ids
// and what a failure means; this side moves the bytes.
class AttachmentUploader {
public:
    virtual ~AttachmentUploader() = default;

    // Uploads the item's pending file through the resumable spool under
    // `spoolKey`. `adoptOperationId` is awaited with the spool's operation id
    // before any byte is sent, so a later attempt resumes the same upload.
    virtual QCoro::Task<v1::Attachment> uploadSpooled(ZunoConnection& connection, OutboxItem item, QString spoolKey,
                                                      std::shared_ptr<UploadCancel> cancel,
                                                      std::function<QCoro::Task<>(QString operationId)> adoptOperationId) = 0;
    // Uploads bytes already in memory; the plaintext goes into the media cache.
    virtual QCoro::Task<v1::Attachment> uploadBytes(ZunoConnection& connection, BytesUpload upload,
                                                    std::shared_ptr<UploadCancel> cancel) = 0;
    // Removes the spool of `spoolKey`; nothing happens when there is none.
    virtual QCoro::Task<> removeSpool(QString spoolKey) = 0;
    // The transfer shown under `progressKey` ended without a result.
    virtual void markFailed(const QString& progressKey) = 0;

    // The media cache's copy of a sent file, for a resend of expired media.
    virtual QCoro::Task<bool> hasOriginal(QString fileId, qint64 size) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> cachedBytes(QString fileId) = 0;
};

} // namespace zuno
