#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <array>

class QLabel;
class QWidget;

namespace kit {

enum class Brightness { light, dark };

// The colour roles of the design system the screens are described in.
enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, onSurfaceVariant,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest,
    outline, outlineVariant,
    inverseSurface, onInverseSurface, inversePrimary,
    shadow, scrim,
};
inline constexpr int colorRoleCount = int(ColorRole::scrim) + 1;
QString colorRoleName(ColorRole role); // "onSurfaceVariant"

// The type scale; sizes in logical pixels.
enum class TextStyle {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};
inline constexpr int textStyleCount = int(TextStyle::labelSmall) + 1;
QString textStyleName(TextStyle style); // "bodySmall"

// Fixed colours some screens name outside the scheme.
namespace colors {
inline const QColor green600 = QColor(0xFF43A047u);
inline constexpr quint32 defaultAccent = 0xFF3390ECu;
} // namespace colors

class ColorScheme {
public:
    QColor color(ColorRole role) const { return _colors[size_t(role)]; }
    void set(ColorRole role, QColor c) { _colors[size_t(role)] = c; }

private:
    std::array<QColor, colorRoleCount> _colors;
};

// Shape and size settings of the components, in logical pixels.
struct ThemeMetrics {
    int fieldRadius = 14;
    int fieldPaddingH = 16;
    int fieldPaddingV = 12;
    qreal fieldFocusBorder = 1.6;
    int buttonRadius = 14;
    int buttonMinHeight = 48;
    int cardRadius = 16;
    int cardMarginH = 16;
    int cardMarginV = 6;
    int dialogRadius = 20;
    int menuRadius = 14;
    int sheetRadius = 16;
    int snackRadius = 12;
    qreal dividerThickness = 0.5;
    int listPaddingH = 16;
    int listIconGap = 14;
    int listMinVertical = 10;
    int appBarTitleSize = 18;
};

// The app's complete visual theme; a value, cheap to copy.
struct Theme {
    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    ThemeMetrics metrics;
    bool animations = true;   // page transitions
    QColor fieldFill;         // filled text fields
    QColor divider;           // outline variant at 50 %

    ColorScheme textScheme;   // the roles as text colours (textColor)

    bool isDark() const { return brightness == Brightness::dark; }
    QColor color(ColorRole role) const { return scheme.color(role); }
    // The role's colour for text. Roles that are read on the page (primary,
    // error, the on-surface ones…) get a darker tone of themselves, or a lighter
    // one in the dark theme, wherever they would fall short of 4.5:1 on the
    // surface or the field fill; a light accent keeps filling shapes, and only
    // its text goes darker. Any other role is the role's colour.
    QColor textColor(ColorRole role) const { return textScheme.color(role); }
    QFont font(TextStyle style) const;
    QPalette palette() const;
    QString styleSheet() const; // style_sheet.cpp
};

// Turns a brightness, the accent colour and the animations switch into the theme.
Theme buildTheme(Brightness brightness, const QColor& accent, bool animations = true);

// The theme in force. Before the first applyTheme it is the light default.
const Theme& theme();
// Makes `t` current: application palette, the one generated style sheet, then
// ThemeNotifier::changed.
void applyTheme(const Theme& t);

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& I();
Q_SIGNALS:
    void changed();
};

// Ask the theme for a text style or colour instead of writing style strings:
// the generated sheet carries one rule per style and per role, so labels follow
// theme changes by themselves.
void setTextStyle(QWidget* w, TextStyle style);
void setTextColor(QWidget* w, ColorRole role);
// Applies changed kit properties of `w`. A font set on `w` (setFont, before or
// after the style calls) stays across refreshes; a text style's rule still
// decides its size and weight.
void refreshStyle(QWidget* w);
// A plain-text label (never rich text: names and server texts go through here).
QLabel* makeLabel(const QString& text, TextStyle style, ColorRole role, QWidget* parent = nullptr);

} // namespace kit
