#pragma once

#include <QString>

namespace zuno {

// A name safe for one path component: slashes and backslashes become "_",
// control characters go, surrounding blanks are trimmed; nothing left gives
// "file.bin"; a name over 96 characters keeps its last 96 (the extension stays).
QString sanitizeFileNameForOpen(const QString& displayName);

} // namespace zuno
