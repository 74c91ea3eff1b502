/*
 * Draws icons as glyphs of an icon font, looked up by name. The font family and the name table are
 * loaded together on first use and shared by everything here. iconPixmap() renders through Qt's
 * pixmap cache and icon() collects its pixmaps for several pixel ratios, while IconView paints the
 * glyph straight onto itself. An unknown name gives an empty result or paints nothing.
 */
#include "kit/icons.h"

#include "core/logging.h"

#include "kit/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QScreen>


namespace kit {

namespace {

struct IconFont {
    QString family;
    QHash<QString, char16_t> codepoints;
};

// Beside the executable first (the packaged app), then the system font package.
QStringList fontCandidates() {
    QStringList out;
    // The folder from the environment variable, when set, is tried before both others.
    if (const QString dir = qEnvironmentVariable("ZUNO_ICON_FONT_DIR"); !dir.isEmpty())
        out << QDir(dir).filePath(QStringLiteral("MaterialIcons-Regular.ttf"));
    out << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf"))
        << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    return out;
}

QStringList codepointCandidates() {
    QStringList out;
    if (const QString dir = qEnvironmentVariable("ZUNO_ICON_FONT_DIR"); !dir.isEmpty())
        out << QDir(dir).filePath(QStringLiteral("codepoints"));
    out << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/codepoints"))
        << QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
    return out;
}

// Reads either the plain "name hex" list or the scss map `"name": hex,`.
QHash<QString, char16_t> readCodepoints(const QString& path) {
    QHash<QString, char16_t> out;
    QFile f(path);
    // An unreadable file gives an empty table, which makes iconData() try the next candidate.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    // Both `lock e897` and `"lock": e897,` give "lock" and 0xe897. Exactly four hex digits are
    // taken, so a code always fits one char16_t; lines of another shape are skipped.
    static const QRegularExpression line(QStringLiteral(R"re(^\s*"?([a-z0-9_]+)"?\s*:?\s+([0-9a-fA-F]{4})\b)re"));
    while (!f.atEnd()) {
        const QString text = QString::fromUtf8(f.readLine());
        if (const auto m = line.match(text); m.hasMatch())
            out.insert(m.captured(1), char16_t(m.captured(2).toUShort(nullptr, 16)));
    }
    return out;
}

const IconFont& iconData() {
    // Runs once, and a failed search is kept too: a font installed later is not seen until the
    // next start. The application object must exist by then, since the candidates use its folder.
    static const IconFont data = [] {
        IconFont d;
        for (const QString& path : fontCandidates()) {
            if (!QFile::exists(path))
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            // A file that exists but does not load as a font falls through to the next candidate.
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
                d.family = QFontDatabase::applicationFontFamilies(id).first();
                break;
            }
        }
        // Searched separately from the font, so the two may come from different places.
        for (const QString& path : codepointCandidates()) {
            d.codepoints = readCodepoints(path);
            if (!d.codepoints.isEmpty())
                break;
        }
        if (d.family.isEmpty() || d.codepoints.isEmpty())
            qCWarning(zuno::lcKit) << "icon font not found; icons stay blank";
        return d;
    }();
    return data;
}

} // namespace

std::optional<char16_t> iconCodepoint(const QString& name) {
    const auto& d = iconData();
    const auto it = d.codepoints.constFind(name);
    if (it == d.codepoints.constEnd())
        return std::nullopt;
    return *it;
}

// Either part alone is useless: a family without codes finds no glyph, and codes without the
// family have nothing to draw them.
bool iconsAvailable() { return !iconData().family.isEmpty() && !iconData().codepoints.isEmpty(); }

QFont iconFont(int pixelSize) {
    QFont f(iconData().family);
    f.setPixelSize(pixelSize);
    // Without merging, a glyph missing from this font is not borrowed from another one.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

QPixmap drawIcon(char16_t codepoint, const QColor& color, int size, qreal dpr) {
    // The pixmap is sized in device pixels but painted in logical ones: size 24 at ratio 2 makes
    // 48x48 pixels, drawn as a 24x24 square. The ratio must be set before the painter opens.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(codepoint)));
    return pm;
}

} // namespace

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    const auto cp = iconCodepoint(name);
    if (!cp)
        return {};
    // Painted lists ask for the same few glyphs on every row of every repaint.
    const QString key = QStringLiteral("zuno.icon:%1:%2:%3:%4").arg(name).arg(color.rgba()).arg(size).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = drawIcon(*cp, color, size, dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}


// The colour is baked into the pixmaps, so the icon must be built again when the colour changes.
QIcon icon(const QString& name, const QColor& color, int size) {
    if (!iconCodepoint(name))
        return {};
    QIcon out;
    // Ratios 1 and 2 are always rendered, and others come from the screens present now: with one
    // screen at 1.5 the icon holds three pixmaps.
    QList<qreal> ratios{1.0, 2.0};
    if (qGuiApp) {
        for (const QScreen* s : QGuiApplication::screens())
            if (!ratios.contains(s->devicePixelRatio()))
                ratios << s->devicePixelRatio();
    }
    for (qreal r : ratios)
        out.addPixmap(iconPixmap(name, color, size, r));
    return out;
}

IconView::IconView(const QString& name, int size, QWidget* parent)
    : QWidget(parent), _name(name), _size(size), _role(int(ColorRole::onSurfaceVariant)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    update();
}

void IconView::setColor(const QColor& color) {
    _color = color;
    update();
}

void IconView::setColorRole(int role) {
    // The fixed colour wins in currentColor(), so it has to go for the role to apply.
    _color.reset();
    _role = role;
    update();
}

// The role is looked up in the theme on each call, so after a theme change a repaint is enough.
QColor IconView::currentColor() const { return _color ? *_color : theme().color(ColorRole(_role)); }

void IconView::paintEvent(QPaintEvent*) {
    const auto cp = iconCodepoint(_name);
    if (!cp)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(_size));
    QColor c = currentColor();
    // Disabling scales the colour's own alpha: 1.0 becomes 0.38, and 0.5 becomes 0.19.
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.38f);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(*cp)));
}

} // namespace kit
