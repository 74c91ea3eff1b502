#include "domain/file_names.h"

#include <QRegularExpression>

namespace zuno {

namespace {
constexpr qsizetype kMaxNameLength = 96;

// Characters a name shows nothing for, or shows as something else: controls (C0, DEL
// and C1), format characters (direction marks such as U+202E, which makes
// "doc\u202Efdp.exe" read as "docexe.pdf", zero-width spaces and joiners, the BOM,
// invisible tags), line and paragraph separators and lone surrogates. Any of them
// can hide where a name really ends.
bool isHidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        // Not yet named by the Unicode version at hand, but kept for formatting.
        return (c >= 0x2060 && c <= 0x206F) || (c >= 0xE0000 && c <= 0xE0FFF);
    }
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
    for (const char32_t c : displayName.toUcs4()) {
        if (c == u'/' || c == u'\\' || c == u':')
            name += u'_';
        else if (!isHidden(c))
            name += QString::fromUcs4(&c, 1);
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
