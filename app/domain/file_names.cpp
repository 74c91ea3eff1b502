#include "domain/file_names.h"

#include <QRegularExpression>

namespace zuno {

namespace {
constexpr qsizetype kMaxNameLength = 96;

// Invisible marks that turn text around ("doc", U+202E, "fdp.exe" reads as "docexe.pdf").
bool isDirectionMark(char16_t c) {
    return (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Names Windows keeps for devices, whatever extension follows them.
bool isReservedDeviceName(const QString& name) {
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}
} // namespace

QString sanitizeFileNameForOpen(const QString& displayName) {
    QString name;
    name.reserve(displayName.size());
    for (const QChar c : displayName) {
        if (c == u'/' || c == u'\\' || c == u':')
            name += u'_';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !isDirectionMark(c.unicode()))
            name += c;
    }
    name = name.trimmed();
    // Windows drops trailing dots and blanks, so "run.exe." would open as "run.exe".
    while (!name.isEmpty() && (name.back() == u'.' || name.back().isSpace()))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("file.bin");
    if (isReservedDeviceName(name))
        name.prepend(u'_');
    if (name.size() > kMaxNameLength) {
        name = name.right(kMaxNameLength);
        // Never half of a character that needs two UTF-16 units.
        if (name.front().isLowSurrogate())
            name.remove(0, 1);
    }
    return name;
}

} // namespace zuno
