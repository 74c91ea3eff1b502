#pragma once

#include "session/media/attachment_uploader.h"
#include "media/media_ref.h"
#include "media/received_media.h"
#include "session/media/expired_media.h"
#include "session/messages/forwarding.h"

namespace zuno {

class ZunoSession;

// The media pipeline behind the session's attachments: uploads of pending
// files (in memory or through the resumable spool) and of bytes, received
// files and avatars (through its ReceivedMedia), and the plain bytes of
// received attachments that forwarding uploads again, which come through the
// session's own download so there is one way a received file is fetched.
class MediaAttachments final : public AttachmentUploader, public AttachmentRelay {
public:
    explicit MediaAttachments(ZunoSession& session) : _session(session), _received(session) {}

    // Wires itself and its received side into the session; `detach` (or the
    // destructor) unwires both.
    void attach();
    void detach();
    ~MediaAttachments() override;

    // ---- AttachmentUploader ----
    QCoro::Task<v1::Attachment> uploadSpooled(ZunoConnection& connection, OutboxItem item, QString spoolKey,
                                              std::shared_ptr<UploadCancel> cancel,
                                              std::function<QCoro::Task<>(QString)> adoptOperationId) override;
    QCoro::Task<v1::Attachment> uploadBytes(ZunoConnection& connection, BytesUpload upload,
                                            std::shared_ptr<UploadCancel> cancel) override;
    QCoro::Task<> removeSpool(QString spoolKey) override;
    void markFailed(const QString& progressKey) override;
    QCoro::Task<bool> hasOriginal(QString fileId, qint64 size) override;
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString fileId) override;

    // ---- AttachmentRelay ----
    QCoro::Task<QByteArray> attachmentBytes(v1::Attachment attachment) override;
    QCoro::Task<v1::Attachment> uploadMedia(MediaUpload upload) override;

private:
    ZunoSession& _session;
    ReceivedMedia _received;
    bool _attached = false;
};

// The media cache's copy of the sent file of an expired message of mine, while
// the message still matches and the copy still has the size that was sent.
QCoro::Task<std::optional<MediaRef>> openExpiredLocalOriginal(ZunoSession& session, ExpiredMediaContext context);

} // namespace zuno
