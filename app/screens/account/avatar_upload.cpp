#include "screens/account/avatar_upload.h"

#include "core/errors.h"
#include "l10n/texts_sign_in.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"

namespace zuno {

namespace {

// What every JPEG starts with; the compressor hands back what it cannot decode unchanged.
bool isJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8\xFF"); }

} // namespace

QCoro::Task<std::optional<BytesUpload>> avatarUploadFrom(QByteArray picked) {
    if (picked.isEmpty())
        co_return std::nullopt;
    auto compressing = compressAvatarBytes(picked);
    QByteArray jpeg = co_await std::move(compressing);
    // A JPEG that went in undecodable comes back as it was: still no picture.
    if (!isJpeg(jpeg) || jpeg == picked)
        co_return std::nullopt;
    BytesUpload upload;
    upload.chatId = 0;
    upload.bytes = std::move(jpeg);
    upload.mime = QStringLiteral("image/jpeg");
    upload.name = QStringLiteral("avatar.jpg");
    upload.encrypt = false;
    upload.publicPlaintext = true;
    co_return upload;
}

QCoro::Task<> setChatAvatar(ZunoSession& session, qint64 chatId, QByteArray picked) {
    auto preparing = avatarUploadFrom(std::move(picked));
    std::optional<BytesUpload> upload = co_await std::move(preparing);
    if (!upload)
        throw StateError(L::avatarNotAPicture());
    auto uploading = session.uploadMedia(std::move(*upload));
    const v1::Attachment attachment = co_await std::move(uploading);
    GroupChanges change;
    change.avatarFileId = QString::fromStdString(attachment.file_id());
    auto saving = session.updateGroup(chatId, change);
    co_await std::move(saving);
}

} // namespace zuno
