#include "screens/account/avatar_upload.h"

#include "ui/avatar.h"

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

} // namespace zuno
