// The one style sheet of the app, generated from the theme. Screens never carry
// style strings; they set the kit's properties (kitText, kitColor, kitButton…)
// and these rules give them their look.
#include "kit/theme.h"
#include "kit/tonal_palette.h"

namespace kit {

namespace {

QString css(QColor c, qreal alpha = -1) {
    if (alpha >= 0)
        c.setAlphaF(float(alpha));
    return c.name(QColor::HexArgb);
}

// The design system's state layers: hover and press tint the container with
// its content colour.
QString stateLayer(const QColor& container, const QColor& content, qreal amount) {
    return css(mix(container, content, amount));
}

} // namespace

QString Theme::styleSheet() const {
    using R = ColorRole;
    const ThemeMetrics& m = metrics;
    QString s;
    s.reserve(8192);

    for (int i = 0; i < textStyleCount; ++i) {
        const QFont f = font(TextStyle(i));
        s += QStringLiteral("*[kitText=\"%1\"]{font-size:%2px;font-weight:%3;}\n")
                 .arg(textStyleName(TextStyle(i)))
                 .arg(f.pixelSize())
                 .arg(f.weight());
    }
    for (int i = 0; i < colorRoleCount; ++i)
        s += QStringLiteral("*[kitColor=\"%1\"]{color:%2;}\n").arg(colorRoleName(ColorRole(i)), css(textColor(ColorRole(i))));

    const QColor primary = color(R::primary), onPrimary = color(R::onPrimary);
    // Links, text and outlined buttons: the accent as text.
    const QColor primaryText = textColor(R::primary);
    const QColor onSurface = color(R::onSurface);
    const QString disabledBg = css(onSurface, 0.12), disabledFg = css(onSurface, 0.38);
    const QString base = QStringLiteral("border:none;border-radius:%1px;min-height:%2px;padding:0 24px;"
                                        "font-size:14px;font-weight:500;")
                             .arg(m.buttonRadius)
                             .arg(m.buttonMinHeight);

    // Filled
    s += QStringLiteral("QPushButton[kitButton=\"filled\"]{%1background:%2;color:%3;}\n").arg(base, css(primary), css(onPrimary));
    s += QStringLiteral("QPushButton[kitButton=\"filled\"]:hover{background:%1;}\n").arg(stateLayer(primary, onPrimary, 0.08));
    s += QStringLiteral("QPushButton[kitButton=\"filled\"]:pressed{background:%1;}\n").arg(stateLayer(primary, onPrimary, 0.16));
    // Tonal
    const QColor tonal = color(R::secondaryContainer), onTonal = color(R::onSecondaryContainer);
    s += QStringLiteral("QPushButton[kitButton=\"tonal\"]{%1background:%2;color:%3;}\n").arg(base, css(tonal), css(onTonal));
    s += QStringLiteral("QPushButton[kitButton=\"tonal\"]:hover{background:%1;}\n").arg(stateLayer(tonal, onTonal, 0.08));
    s += QStringLiteral("QPushButton[kitButton=\"tonal\"]:pressed{background:%1;}\n").arg(stateLayer(tonal, onTonal, 0.16));
    // Outlined
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"]{%1background:transparent;color:%2;border:1px solid %3;}\n")
             .arg(base, css(primaryText), css(color(R::outline)));
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"]:hover{background:%1;}\n").arg(css(primary, 0.08));
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"]:pressed{background:%1;}\n").arg(css(primary, 0.14));
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"]:disabled{border-color:%1;}\n").arg(disabledBg);
    // Text
    s += QStringLiteral("QPushButton[kitButton=\"text\"]{border:none;border-radius:20px;min-height:40px;padding:0 12px;"
                        "font-size:14px;font-weight:500;background:transparent;color:%1;}\n")
             .arg(css(primaryText));
    s += QStringLiteral("QPushButton[kitButton=\"text\"]:hover{background:%1;}\n").arg(css(primary, 0.08));
    s += QStringLiteral("QPushButton[kitButton=\"text\"]:pressed{background:%1;}\n").arg(css(primary, 0.14));
    // Destructive text actions (confirm dialogs of deletions and the like)
    s += QStringLiteral("QPushButton[kitButton=\"text\"][kitTone=\"error\"]{color:%1;}\n").arg(css(textColor(R::error)));
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"][kitTone=\"error\"]{color:%1;border-color:%2;}\n")
             .arg(css(textColor(R::error)), css(color(R::error)));
    s += QStringLiteral("QPushButton[kitButton=\"filled\"][kitTone=\"error\"]{background:%1;color:%2;}\n")
             .arg(css(color(R::error)), css(color(R::onError)));
    // Disabled, for every variant
    s += QStringLiteral("QPushButton[kitButton=\"filled\"]:disabled,QPushButton[kitButton=\"tonal\"]:disabled"
                        "{background:%1;color:%2;}\n")
             .arg(disabledBg, disabledFg);
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"]:disabled,QPushButton[kitButton=\"text\"]:disabled"
                        "{color:%1;}\n")
             .arg(disabledFg);
    // A busy button keeps its colours when its form disables it meanwhile: a
    // request that runs is not a control that is off.
    s += QStringLiteral("QPushButton[kitButton=\"filled\"][kitBusy=\"true\"]:disabled{background:%1;}\n").arg(css(primary));
    s += QStringLiteral("QPushButton[kitButton=\"filled\"][kitTone=\"error\"][kitBusy=\"true\"]:disabled{background:%1;}\n")
             .arg(css(color(R::error)));
    s += QStringLiteral("QPushButton[kitButton=\"tonal\"][kitBusy=\"true\"]:disabled{background:%1;}\n").arg(css(tonal));
    s += QStringLiteral("QPushButton[kitButton=\"outlined\"][kitBusy=\"true\"]:disabled{border-color:%1;}\n")
             .arg(css(color(R::outline)));
    // A role colour asked for on a button wins over its variant's colour.
    for (int i = 0; i < colorRoleCount; ++i)
        s += QStringLiteral("QPushButton[kitColor=\"%1\"]{color:%2;}\n").arg(colorRoleName(ColorRole(i)), css(textColor(ColorRole(i))));
    // Icon buttons
    s += QStringLiteral("QToolButton[kitButton=\"icon\"]{background:transparent;border:none;border-radius:20px;padding:0;}\n");
    s += QStringLiteral("QToolButton[kitButton=\"icon\"]:hover{background:%1;}\n").arg(css(onSurface, 0.08));
    s += QStringLiteral("QToolButton[kitButton=\"icon\"]:pressed{background:%1;}\n").arg(css(onSurface, 0.14));

    // Inner editors of the kit's decorated fields: the field paints its own box.
    s += QStringLiteral("QLineEdit[kitField=\"true\"],QPlainTextEdit[kitField=\"true\"]{background:transparent;border:none;"
                        "padding:0;margin:0;color:%1;selection-background-color:%2;selection-color:%3;"
                        "lineedit-password-character:8226;lineedit-password-mask-delay:0;}\n")
             .arg(css(onSurface), css(primary), css(onPrimary));

    s += QStringLiteral("QToolTip{background:%1;color:%2;border:none;padding:4px 8px;}\n")
             .arg(css(color(R::inverseSurface)), css(color(R::onInverseSurface)));

    // Scroll areas are see-through; the thumb is always visible.
    s += QStringLiteral("QScrollArea{background:transparent;border:none;}\n"
                        "QScrollArea>QWidget>QWidget{background:transparent;}\n");
    s += QStringLiteral("QScrollBar:vertical{background:transparent;width:10px;margin:0;}\n"
                        "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;margin:2px;}\n"
                        "QScrollBar:horizontal{background:transparent;height:10px;margin:0;}\n"
                        "QScrollBar::handle:horizontal{background:%1;border-radius:3px;min-width:32px;margin:2px;}\n"
                        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}\n"
                        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}\n")
             .arg(css(onSurface, 0.32));
    return s;
}

} // namespace kit
