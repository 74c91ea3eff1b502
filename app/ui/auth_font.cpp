#include "ui/auth_font.h"

#include "kit/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace zuno {

namespace {

// The shipped family, loaded once from the app's fonts folder when it is there;
// otherwise an installed JetBrains Mono, else the system's monospace face.
QString authFamily() {
    static const QString family = [] {
        const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts"));
        for (const QString& name : {QStringLiteral("JetBrainsMono[wght].ttf"), QStringLiteral("JetBrainsMono-Regular.ttf")}) {
            const int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(name));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        for (const QString& candidate : {QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono")})
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

} // namespace

QFont authInputStyle() {
    QFont f = kit::theme().font(kit::TextStyle::bodyLarge);
    f.setFamily(authFamily());
    f.setWeight(QFont::Weight(450));
    return f;
}

} // namespace zuno
