#pragma once

#include "session/media/attachment_uploader.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// A picked picture as the own profile uploads it: re-encoded off the UI thread
// as a JPEG of at most 512 × 512 without the file's metadata (location, camera),
// public and unencrypted, as "avatar.jpg". None when the bytes are no picture.
QCoro::Task<std::optional<BytesUpload>> avatarUploadFrom(QByteArray picked);

class ZunoSession;

// Uploads a picked picture as above and makes it the avatar of a group or a
// channel. Fails with "not a picture" for bytes that are none; when the upload
// worked but the change did not, the chat keeps its avatar.
QCoro::Task<> setChatAvatar(ZunoSession& session, qint64 chatId, QByteArray picked);

} // namespace zuno
