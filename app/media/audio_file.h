#pragma once

#include <QString>

namespace zuno {

// Whether an attachment counts as audio: by its MIME type (parameters after
// ";" ignored), or, when the type is empty or a generic octet stream, by the
// file name's extension.
bool isAudioFile(const QString& name, const QString& mime);

} // namespace zuno
