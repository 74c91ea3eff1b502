/*
 * Draws four kinds of QToolButton by hand, leaving clicks, text and checked state to Qt. Each
 * paintEvent replaces the base painting completely: first a background chosen from the fill,
 * checked, outline or hover state, then the icon or text, and the focus ring last so that nothing
 * covers it. Sizes in the size hints and in the painting belong together, so a change to a font
 * size, icon side or gap has to be made in both.
 */
#include "screens/media/dark_controls.h"

#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace zuno::dark {

namespace {

// Scales the alpha instead of replacing it, so a translucent colour stays proportionally lighter
// when disabled: alpha 0.5 becomes 0.16, a fully transparent colour stays transparent.
QColor faded(QColor c, bool enabled) {
    if (!enabled)
        c.setAlphaF(c.alphaF() * 0.32);
    return c;
}

// The ring is inset by one pixel on each side because a widget's painting is clipped to its own
// rect. The radius should match the shape the caller has drawn.
void paintFocus(QPainter& p, const QWidget* w, qreal radius) {
    if (kit::FocusMarks::shown(w))
        kit::paintFocusRing(p, QRectF(w->rect()).adjusted(1, 1, -1, -1), radius, accent());
}

} // namespace

// Read from the theme on each call and not cached, so a changed primary colour appears with the
// next repaint.
QColor accent() { return kit::theme().color(kit::ColorRole::primary); }

IconButton::IconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), _iconName(iconName) {
    setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as the name that screen readers announce.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void IconButton::setIconName(const QString& name) {
    _iconName = name;
    update();
}

void IconButton::setColor(const QColor& color) {
    _color = color;
    update();
}

void IconButton::setFill(const QColor& fill) {
    _fill = fill;
    update();
}

QSize IconButton::sizeHint() const { return {44, 44}; }

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A fill with any alpha wins over the hover disc, so a filled button shows no hover change. At
    // the hinted 44 by 44 the disc is 40 wide and the 24 pixel glyph starts at 10.
    if (_fill.alpha()) {
        p.setPen(Qt::NoPen);
        p.setBrush(faded(_fill, isEnabled()));
        p.drawEllipse(box);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 24));
        p.drawEllipse(box);
    }
    const int side = 24;
    const QPixmap glyph = kit::iconPixmap(_iconName, faded(_color, isEnabled()), side, devicePixelRatioF());
    p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), glyph);
    paintFocus(p, this, height() / 2.0);
}

void IconButton::keyPressEvent(QKeyEvent* e) {
    // clickOnEnter reports whether it took the key. The rest must go on to QToolButton, which
    // handles Space and would otherwise never see it.
    if (!kit::clickOnEnter(this, e))
        QToolButton::keyPressEvent(e);
}

ToolButton::ToolButton(const QString& iconName, const QString& label, QWidget* parent)
    : QToolButton(parent), _iconName(iconName) {
    setText(label);
    setAccessibleName(label);
    // Needed for setChecked to have an effect. As nextCheckState is empty, a click emits its
    // signals but leaves the state alone, and the owner has to call setChecked itself.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(74, 48);
}

void ToolButton::setLabel(const QString& label) {
    setText(label);
    // An accessible name that was set explicitly does not follow the text, so both are changed
    // together.
    setAccessibleName(label);
    update();
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = accent();
    QColor fg = isChecked() ? on : QColor::fromRgba(secondaryColor);
    fg = faded(fg, isEnabled());
    if (isChecked()) {
        // A copy, so that only the background becomes translucent and the icon and label keep the
        // full accent.
        QColor bg = on;
        bg.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const int side = 22;
    // The height of 48 is split by hand: the icon takes 4 to 26, the label 28 to 44. The label
    // gets the width minus 8, which is 66 of 74, and longer text ends in an ellipsis.
    p.drawPixmap(QRect((width() - side) / 2, 4, side, side),
                 kit::iconPixmap(_iconName, fg, side, devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(fg);
    const QRect line(4, 28, width() - 8, 16);
    p.drawText(line, Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, line.width()));
    paintFocus(p, this, 12);
}

void ToolButton::keyPressEvent(QKeyEvent* e) {
    if (!kit::clickOnEnter(this, e))
        QToolButton::keyPressEvent(e);
}

Chip::Chip(const QString& label, QWidget* parent) : QToolButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize Chip::sizeHint() const {
    QFont f = font();
    f.setPixelSize(13);
    // Leaves 12 pixels on each side of the text but never goes below 44 wide: text of 50 gives 74,
    // text of 10 gives 44.
    return {std::max(44, QFontMetrics(f).horizontalAdvance(text()) + 24), 32};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor bg = isChecked() ? accent() : QColor(255, 255, 255, 18);
    if (isChecked())
        bg.setAlphaF(0.2);
    p.setPen(isChecked() ? QPen(accent(), 1) : QPen(QColor::fromRgba(hairlineColor), 1));
    p.setBrush(bg);
    // Half the height as radius makes a pill: at 32 high the box is 30 and the radius 15.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(isChecked() ? accent() : QColor::fromRgba(textColor));
    p.drawText(rect(), Qt::AlignCenter, text());
    paintFocus(p, this, box.height() / 2);
}

void Chip::keyPressEvent(QKeyEvent* e) {
    if (!kit::clickOnEnter(this, e))
        QToolButton::keyPressEvent(e);
}

TextButton::TextButton(const QString& label, bool emphasised, QWidget* parent)
    : QToolButton(parent), _emphasised(emphasised) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize TextButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(14);
    // The 24 is the icon side of 18 plus the gap of 6 used in paintEvent. A plain button with 60
    // pixels of text and an icon is thus 60 + 32 + 24 = 116 wide.
    const int extra = icon().isNull() ? 0 : 24;
    return {std::max(_emphasised ? 96 : 64, QFontMetrics(f).horizontalAdvance(text()) + 32 + extra), 44};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // An emphasised button ignores setForeground, since its text has to stand out from the accent
    // fill. For a plain one, an invalid colour means none was set.
    QColor fg = _emphasised ? kit::theme().color(kit::ColorRole::onPrimary)
                : _foreground.isValid() ? _foreground
                                        : accent();
    // Tested first, so an outlined button gets no accent fill even when it is emphasised.
    if (_outlined) {
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(underMouse() && isEnabled() ? QColor(255, 255, 255, 20) : QColor(Qt::transparent));
        // The extra half pixel centres the one pixel pen on a pixel row, which keeps straight
        // edges crisp under antialiasing.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    } else if (_emphasised) {
        p.setPen(Qt::NoPen);
        p.setBrush(faded(accent(), isEnabled()));
        p.drawRoundedRect(box, 12, 12);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(box, 12, 12);
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(faded(fg, isEnabled()));
    if (icon().isNull()) {
        p.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const int side = 18, gap = 6;
        const int w = side + gap + QFontMetrics(f).horizontalAdvance(text());
        // Centres icon and text as one group: at width 116 with 60 pixels of text, the group is 84
        // wide, the icon starts at 16 and the text at 40.
        const int x = (width() - w) / 2;
        icon().paint(&p, QRect(x, (height() - side) / 2, side, side));
        p.drawText(QRect(x + side + gap, 0, width() - x - side - gap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    paintFocus(p, this, 12);
}

void TextButton::keyPressEvent(QKeyEvent* e) {
    if (!kit::clickOnEnter(this, e))
        QToolButton::keyPressEvent(e);
}

} // namespace zuno::dark
