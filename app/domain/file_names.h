#pragma once

#include <QString>

namespace zuno {

// A name safe for one path component on every desktop: slashes, backslashes
// and colons become "_", characters that show nothing or turn text around go
// (controls also of C1, direction marks, zero-width ones, the BOM),
// surrounding blanks and trailing dots are trimmed, a Windows device name
// ("CON", "lpt1.txt") gets a leading "_"; nothing left (or only dots) gives
// "file.bin"; a name over 96 characters keeps its last 96 (the extension stays).
QString sanitizeFileNameForOpen(const QString& displayName);

} // namespace zuno
