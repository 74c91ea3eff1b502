#include "domain/file_names.h"

namespace zuno {

namespace {
constexpr qsizetype kMaxNameLength = 96;
}

QString sanitizeFileNameForOpen(const QString& displayName) {
    QString name;
    name.reserve(displayName.size());
    for (const QChar c : displayName) {
        if (c == u'/' || c == u'\\')
            name += u'_';
        else if (c.unicode() >= 0x20)
            name += c;
    }
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("file.bin");
    if (name.size() > kMaxNameLength) {
        name = name.right(kMaxNameLength);
        // Never half of a character that needs two UTF-16 units.
        if (name.front().isLowSurrogate())
            name.remove(0, 1);
    }
    return name;
}

} // namespace zuno
