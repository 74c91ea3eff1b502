/*
 * Passes ZunoSession's media calls on to the parts in its private data: sends and uploads go to
 * `uploads`, expired messages to `expiredMedia`. The uploader and the relay are handed to two
 * different parts. The one decision made here is whether media may be sent to a chat again.
 */
#include "session/session_private.h"

#include "session/permissions.h"

namespace zuno {

void ZunoSession::setMediaPipeline(AttachmentUploader* uploader, AttachmentRelay* relay) {
    d->uploads.setUploader(uploader);
    d->forwarding.setRelay(relay);
}

QCoro::Task<QString> ZunoSession::enqueuePendingMedia(PendingMediaSend send) {
    return d->uploads.enqueuePendingMedia(std::move(send));
}

QCoro::Task<v1::Attachment> ZunoSession::uploadMedia(BytesUpload upload) {
    return d->uploads.uploadMedia(std::move(upload));
}

QCoro::Task<> ZunoSession::cancelPendingMedia(QString clientMsgId) {
    return d->uploads.cancelPendingMedia(std::move(clientMsgId));
}

// A chat for which peerOf() gives no account needs only the right to publish. With a peer, both
// further conditions count: one who is not banned but is blocked in the contacts still gives
// false.
bool ZunoSession::Private::mayResendTo(qint64 chatId) const {
    if (!permissions::canPublishIn(model(), myAccountId(), chatId))
        return false;
    const v1::Account* peer = model().peerOf(chatId);
    return !peer || (!peer->banned() && !contacts.isBlocked(peer->id()));
}

std::optional<ExpiredMediaContext> ZunoSession::expiredMediaContext(const ChatEntry& row,
                                                                    std::optional<qint64> channelChatId,
                                                                    std::optional<qint64> postSeq) const {
    return d->expiredMedia.contextFor(row, channelChatId, postSeq);
}

bool ZunoSession::canResendExpiredMedia(const ExpiredMediaContext& context) const {
    return d->expiredMedia.canResend(context);
}

QCoro::Task<bool> ZunoSession::hasExpiredLocalOriginal(ExpiredMediaContext context) {
    return d->expiredMedia.hasLocalOriginal(std::move(context));
}

QCoro::Task<QString> ZunoSession::resendExpiredMedia(ExpiredMediaContext context) {
    return d->expiredMedia.resend(std::move(context));
}

} // namespace zuno
