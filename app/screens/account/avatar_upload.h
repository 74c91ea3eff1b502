#pragma once

#include "session/attachment_uploader.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// A picked picture as the own profile uploads it: re-encoded off the UI thread
// as a JPEG of at most 512 × 512 without the file's metadata (location, camera),
// public and unencrypted, as "avatar.jpg". None when the bytes are no picture.
QCoro::Task<std::optional<BytesUpload>> avatarUploadFrom(QByteArray picked);

} // namespace zuno
