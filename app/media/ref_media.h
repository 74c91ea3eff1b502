#pragma once

#include "media/media_ref.h"

#include <QImage>
#include <QSize>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// Decodes the image a reference names, scaled down to `decodeWidth` pixels
// wide when given (never up). A file that does not decode gives none and is
// handed to deleteCorruptCacheFile, not awaited, so the next download fetches
// a fresh copy. The view over this is ui/ref_image.
std::optional<QImage> decodeRefImage(const MediaRef& ref, std::optional<int> decodeWidth = std::nullopt);

// Deletes a file that failed to decode, with its index entry, when it is a
// file of the media cache; a path anywhere else (a user's own file) is kept.
// Never fails.
QCoro::Task<> deleteCorruptCacheFile(QString path);

} // namespace zuno
