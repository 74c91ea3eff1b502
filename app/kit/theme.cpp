#include "kit/theme.h"

#include "kit/tonal_palette.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <utility>
#include <cmath>

namespace kit {

namespace {

struct TypeSpec {
    const char* name;
    int px;
    int weight;
    qreal tracking;
};
// The design system's type scale.
constexpr std::array<TypeSpec, textStyleCount> typeScale{{
    {"displayLarge", 57, 400, -0.25}, {"displayMedium", 45, 400, 0}, {"displaySmall", 36, 400, 0},
    {"headlineLarge", 32, 400, 0},    {"headlineMedium", 28, 400, 0}, {"headlineSmall", 24, 400, 0},
    {"titleLarge", 22, 400, 0},       {"titleMedium", 16, 500, 0.15}, {"titleSmall", 14, 500, 0.1},
    {"bodyLarge", 16, 400, 0.5},      {"bodyMedium", 14, 400, 0.25},  {"bodySmall", 12, 400, 0.4},
    {"labelLarge", 14, 500, 0.1},     {"labelMedium", 12, 500, 0.5},  {"labelSmall", 11, 500, 0.5},
}};

constexpr std::array<const char*, colorRoleCount> roleNames{
    "primary", "onPrimary", "primaryContainer", "onPrimaryContainer",
    "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer",
    "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
    "error", "onError", "errorContainer", "onErrorContainer",
    "surface", "onSurface", "onSurfaceVariant",
    "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer",
    "surfaceContainerHigh", "surfaceContainerHighest",
    "outline", "outlineVariant",
    "inverseSurface", "onInverseSurface", "inversePrimary",
    "shadow", "scrim",
};

// The seed-based scheme of the design system ("tonal spot"): a primary palette
// from the seed's hue, muted secondary and neutral palettes, a tertiary palette
// a sixth of the circle away, and a fixed red for errors.
ColorScheme seedScheme(const QColor& seed, Brightness brightness) {
    const Lch s = toLch(seed);
    const TonalPalette p(s.h, std::max(s.c, 48.0));
    const TonalPalette sec(s.h, 18);
    const TonalPalette ter(std::fmod(s.h + 60, 360), 30);
    const TonalPalette n(s.h, 4);
    const TonalPalette nv(s.h, 9);
    const TonalPalette e(30, 80);
    const bool light = brightness == Brightness::light;
    auto t = [light](const TonalPalette& pal, double lightTone, double darkTone) {
        return pal.tone(light ? lightTone : darkTone);
    };
    ColorScheme c;
    using R = ColorRole;
    c.set(R::primary, t(p, 40, 80));
    c.set(R::onPrimary, t(p, 100, 20));
    c.set(R::primaryContainer, t(p, 90, 30));
    c.set(R::onPrimaryContainer, t(p, 10, 90));
    c.set(R::secondary, t(sec, 40, 80));
    c.set(R::onSecondary, t(sec, 100, 20));
    c.set(R::secondaryContainer, t(sec, 90, 30));
    c.set(R::onSecondaryContainer, t(sec, 10, 90));
    c.set(R::tertiary, t(ter, 40, 80));
    c.set(R::onTertiary, t(ter, 100, 20));
    c.set(R::tertiaryContainer, t(ter, 90, 30));
    c.set(R::onTertiaryContainer, t(ter, 10, 90));
    c.set(R::error, t(e, 40, 80));
    c.set(R::onError, t(e, 100, 20));
    c.set(R::errorContainer, t(e, 90, 30));
    c.set(R::onErrorContainer, t(e, 10, 90));
    c.set(R::surface, t(n, 98, 6));
    c.set(R::onSurface, t(n, 10, 90));
    c.set(R::onSurfaceVariant, t(nv, 30, 80));
    c.set(R::surfaceContainerLowest, t(n, 100, 4));
    c.set(R::surfaceContainerLow, t(n, 96, 10));
    c.set(R::surfaceContainer, t(n, 94, 12));
    c.set(R::surfaceContainerHigh, t(n, 92, 17));
    c.set(R::surfaceContainerHighest, t(n, 90, 22));
    c.set(R::outline, t(nv, 50, 60));
    c.set(R::outlineVariant, t(nv, 80, 30));
    c.set(R::inverseSurface, t(n, 20, 90));
    c.set(R::onInverseSurface, t(n, 95, 20));
    c.set(R::inversePrimary, t(p, 80, 40));
    c.set(R::shadow, QColor(0, 0, 0));
    c.set(R::scrim, QColor(0, 0, 0));
    return c;
}

// WCAG AA for body text.
constexpr double kTextContrast = 4.5;

// The accent stays the primary fill; what is written on it, and what is
// written in it on the page, gets a tone that reads (see Theme::textColor).
void makeReadable(Theme& th) {
    using R = ColorRole;
    ColorScheme& c = th.scheme;
    for (auto [content, container] : {std::pair{R::onPrimary, R::primary}, std::pair{R::onError, R::error},
                                      std::pair{R::onSecondary, R::secondary}, std::pair{R::onTertiary, R::tertiary}})
        c.set(content, readableTone(c.color(content), {c.color(container)}, kTextContrast));
    th.textScheme = c;
    const QColor surface = c.color(R::surface);
    for (R role : {R::primary, R::secondary, R::tertiary, R::error, R::onSurface, R::onSurfaceVariant, R::outline})
        th.textScheme.set(role, readableTone(c.color(role), {surface, th.fieldFill}, kTextContrast));
}

Theme& current() {
    static Theme t = buildTheme(Brightness::light, QColor(colors::defaultAccent));
    return t;
}

// Qt's style sheet keeps the font a widget had when it was first polished and
// puts it back on every later polish, so a font set afterwards would be lost at
// the next refresh. Making the font in force the one kept avoids that.
void keepSetFont(QWidget* w) {
    static const char* const kept = "_q_styleSheetWidgetFont";
    if (w->testAttribute(Qt::WA_SetFont) && w->property(kept).isValid())
        w->setProperty(kept, w->font());
}

} // namespace

QString colorRoleName(ColorRole role) { return QString::fromLatin1(roleNames[size_t(role)]); }
QString textStyleName(TextStyle style) { return QString::fromLatin1(typeScale[size_t(style)].name); }

Theme buildTheme(Brightness brightness, const QColor& accent, bool animations) {
    Theme th;
    th.brightness = brightness;
    th.animations = animations;
    th.scheme = seedScheme(accent, brightness);
    const bool dark = brightness == Brightness::dark;
    th.scheme.set(ColorRole::primary, dark ? mix(accent, Qt::white, 0.35) : accent);
    th.scheme.set(ColorRole::surface, dark ? QColor(0xFF17212Bu) : QColor(Qt::white));
    th.fieldFill = dark ? QColor(0xFF232E3Cu) : QColor(0xFFF1F3F5u);
    th.divider = th.color(ColorRole::outlineVariant);
    th.divider.setAlphaF(0.5f);
    makeReadable(th);
    return th;
}

QFont Theme::font(TextStyle style) const {
    const TypeSpec& spec = typeScale[size_t(style)];
    QFont f = QApplication::font();
    f.setPixelSize(spec.px);
    f.setWeight(QFont::Weight(spec.weight));
    if (spec.tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking);
    return f;
}

QPalette Theme::palette() const {
    using R = ColorRole;
    QPalette p;
    const QColor surface = color(R::surface), onSurface = color(R::onSurface);
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, fieldFill);
    p.setColor(QPalette::AlternateBase, color(R::surfaceContainerLow));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, textColor(R::onSurfaceVariant));
    p.setColor(QPalette::Button, color(R::surfaceContainerHigh));
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, color(R::error));
    p.setColor(QPalette::Highlight, color(R::primary));
    p.setColor(QPalette::HighlightedText, color(R::onPrimary));
    p.setColor(QPalette::Link, textColor(R::primary));
    p.setColor(QPalette::LinkVisited, textColor(R::primary));
    p.setColor(QPalette::ToolTipBase, color(R::inverseSurface));
    p.setColor(QPalette::ToolTipText, color(R::onInverseSurface));
    p.setColor(QPalette::Light, color(R::surfaceContainerLowest));
    p.setColor(QPalette::Midlight, color(R::surfaceContainerHigh));
    p.setColor(QPalette::Mid, color(R::outlineVariant));
    p.setColor(QPalette::Dark, color(R::outline));
    p.setColor(QPalette::Shadow, color(R::shadow));
    QColor disabled = onSurface;
    disabled.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

const Theme& theme() { return current(); }

void applyTheme(const Theme& t) {
    current() = t;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString sheet = app ? t.styleSheet() : QString();
    const QPalette palette = app ? t.palette() : QPalette();
    // The same look again (a setting loaded at start-up says what it already was) would
    // repolish every widget of the window for nothing.
    if (app && (sheet != app->styleSheet() || palette != QApplication::palette())) {
        // Before anything below repolishes the widgets.
        for (QWidget* w : QApplication::allWidgets())
            keepSetFont(w);
        // One style everywhere, so the generated sheet looks the same on every platform.
        if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(palette);
        app->setStyleSheet(sheet);
    }
    Q_EMIT ThemeNotifier::I().changed();
}

ThemeNotifier& ThemeNotifier::I() {
    static ThemeNotifier n;
    return n;
}

void refreshStyle(QWidget* w) {
    // A widget not polished yet takes its rules at its first polish; polishing
    // it early would fix the font it has now as the one to keep.
    if (!w->testAttribute(Qt::WA_WState_Polished))
        return;
    keepSetFont(w);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void setTextStyle(QWidget* w, TextStyle style) {
    w->setProperty("kitText", textStyleName(style));
    refreshStyle(w);
}

void setTextColor(QWidget* w, ColorRole role) {
    w->setProperty("kitColor", colorRoleName(role));
    refreshStyle(w);
}

QLabel* makeLabel(const QString& text, TextStyle style, ColorRole role, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setProperty("kitText", textStyleName(style));
    label->setProperty("kitColor", colorRoleName(role));
    return label;
}

} // namespace kit
