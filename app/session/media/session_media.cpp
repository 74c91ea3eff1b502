// ZunoSession's received media: the download part does the work; the audio
// page is one request whose answer counts only for the model it was asked for.

#include "session/session.h"
#include "session/session_private.h"

#include "l10n/texts_session.h"
#include "protocol/connection.h"

#include <QPointer>

namespace zuno {

void ZunoSession::setAttachmentMedia(AttachmentMedia* media) { d->downloads.setMedia(media); }

bool ZunoSession::mediaExpired(const v1::Attachment& attachment) const { return d->downloads.mediaExpired(attachment); }

QCoro::Task<QString> ZunoSession::downloadAttachment(v1::Attachment attachment, std::optional<MediaKind> cacheKind) {
    return d->downloads.downloadAttachment(std::move(attachment), cacheKind);
}

QCoro::Task<QString> ZunoSession::attachmentFile(v1::Attachment attachment, std::optional<MediaKind> cacheKind) {
    return d->downloads.attachmentFile(std::move(attachment), cacheKind);
}

QCoro::Task<QByteArray> ZunoSession::attachmentBytes(v1::Attachment attachment) {
    return d->downloads.attachmentBytes(std::move(attachment));
}

QCoro::Task<QString> ZunoSession::downloadNormalizedAudio(v1::Attachment attachment) {
    return d->downloads.downloadNormalizedAudio(std::move(attachment));
}

// A failed request throws its own error through to the caller; StateError is for an answer that
// arrived too late.
QCoro::Task<QList<v1::Message>> ZunoSession::audioPage(qint64 chatId, qint32 limit, std::optional<qint64> afterSeq,
                                                        std::optional<qint64> beforeSeq,
                                                        std::optional<qint64> shuffleSeed) {
    const auto token = d->modelState.token();
    ZunoConnection& connection = d->require();
    // Both pointers turn null if their object is destroyed during the wait, which a plain
    // reference could not show.
    QPointer<ZunoConnection> asked(&connection);
    QPointer<ZunoSession> self(this);
    // The connection takes `limit` after the two sequence bounds, unlike this method, and the
    // bounds share one type, so a swap would still compile.
    auto request = connection.audioPage(chatId, afterSeq, beforeSeq, limit, shuffleSeed);
    QList<v1::Message> page = co_await std::move(request);
    // `self` is tested first because `d` may be used only while the session exists. With token 4
    // at the request and 5 at the reply, the page is dropped, even on the same connection.
    if (!self || !asked || !d->isCurrent(asked) || d->modelState.token() != token)
        throw StateError(L::theServiceIsTemporarilyUnavailablePlease());
    co_return page;
}

} // namespace zuno
