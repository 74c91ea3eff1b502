/*
 * Draws and drives a push button with a busy state and a round icon button. Both hand a colour to
 * kit::icon when an icon is made, so whatever changes that colour (theme, enabled state, tone,
 * role) has to end in _refreshIcon(). On Button, _busy gates the rest: label, icon, size hint,
 * mouse, keys and the disabled look consult it, while _label and _iconName keep what
 * setBusy(false) puts back. Both classes paint the style's control without its focus state, then
 * add their own ring when FocusMarks::shown() says so.
 */
#include "kit/buttons.h"

#include "kit/focus_marks.h"
#include "kit/focus_return.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace kit {

namespace {
const char* variantName(ButtonVariant v) {
    switch (v) {
    case ButtonVariant::filled: return "filled";
    case ButtonVariant::tonal: return "tonal";
    case ButtonVariant::outlined: return "outlined";
    case ButtonVariant::text: return "text";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new variant is not handled.
    return "text";
}
} // namespace

Button::Button(ButtonVariant variant, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _variant(variant), _label(text) {
    setProperty("kitButton", QString::fromLatin1(variantName(variant)));
    setCursor(Qt::PointingHandCursor);
    const bool wide = variant == ButtonVariant::filled || variant == ButtonVariant::outlined;
    setSizePolicy(wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeNotifier::I(), &ThemeNotifier::changed, this, [this] { _refreshIcon(); });
    FocusMarks::I();
    FocusReturn::I();
}

// While busy the new text is only stored, and setBusy(false) shows it. Until then the size hint
// stays that of the old label.
void Button::setLabel(const QString& text) {
    _label = text;
    if (!_busy)
        setText(text);
}

void Button::setIconName(const QString& name, int size) {
    _iconName = name;
    _iconSize = size;
    setIconSize(QSize(size, size));
    _refreshIcon();
}

// The style reads the tone from the kitTone property, so refreshStyle() follows the change. The
// icon carries its own colour and has to be rebuilt separately.
void Button::setDestructive(bool on) {
    _destructive = on;
    setProperty("kitTone", on ? QStringLiteral("error") : QString());
    refreshStyle(this);
    _refreshIcon();
}

// Disabled gives on-surface at 38 % alpha. A busy button skips that branch, so a form that
// disables it meanwhile leaves the ring in the variant's colour. The destructive flag does not
// change the tonal variant.
QColor Button::foreground() const {
    const Theme& t = theme();
    if (!isEnabled() && !_busy) {
        QColor c = t.color(ColorRole::onSurface);
        c.setAlphaF(0.38f);
        return c;
    }
    switch (_variant) {
    case ButtonVariant::filled: return t.color(_destructive ? ColorRole::onError : ColorRole::onPrimary);
    case ButtonVariant::tonal: return t.color(ColorRole::onSecondaryContainer);
    case ButtonVariant::outlined:
    case ButtonVariant::text: return t.textColor(_destructive ? ColorRole::error : ColorRole::primary);
    }
    return t.textColor(ColorRole::primary);
}

// Repeating the current state does nothing, so a second setBusy(true) cannot overwrite _labelHint
// with the size of the emptied button. For the same reason the hint is taken before the text and
// icon are cleared.
void Button::setBusy(bool busy, int ringSize, qreal stroke) {
    if (busy == _busy)
        return;
    _busy = busy;
    setProperty("kitBusy", busy);
    refreshStyle(this);
    if (busy) {
        // Keep the size the label gave, so the layout does not jump.
        _labelHint = QPushButton::sizeHint();
        setText(QString());
        setIcon(QIcon());
        // The ring is made once and then hidden and shown again, so ringSize and stroke count on
        // the first busy call and are ignored later.
        if (!_ring)
            _ring = new ProgressRing(ringSize, stroke, this);
        _ring->setColor(foreground());
        // Centres the ring: one of 22 × 22 in a 120 × 40 button lands at (49, 9).
        _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
        _ring->show();
    } else {
        if (_ring)
            _ring->hide();
        setText(_label);
        _refreshIcon();
    }
}

QSize Button::sizeHint() const { return _busy ? _labelHint : QPushButton::sizeHint(); }

void Button::_refreshIcon() {
    if (_ring)
        _ring->setColor(foreground());
    // An icon set now would show together with the ring. setBusy(false) comes here again with
    // _busy cleared and sets it then.
    if (_iconName.isEmpty() || _busy)
        return;
    setIcon(kit::icon(_iconName, foreground(), _iconSize));
}

void Button::changeEvent(QEvent* e) {
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        _refreshIcon();
}

void Button::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    if (_ring)
        _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
}

void Button::keyPressEvent(QKeyEvent* e) {
    if (_busy && (isEnterKey(e) || e->key() == Qt::Key_Space)) {
        e->accept(); // a running request is not started twice
        return;
    }
    if (!clickOnEnter(this, e))
        QPushButton::keyPressEvent(e);
}

// Space may have gone down before the button became busy. The base class would turn this release
// into a click, so the pressed state is dropped by hand.
void Button::keyReleaseEvent(QKeyEvent* e) {
    if (_busy && e->key() == Qt::Key_Space) {
        setDown(false);
        e->accept();
        return;
    }
    QPushButton::keyReleaseEvent(e);
}

bool Button::hitButton(const QPoint& pos) const { return !_busy && QPushButton::hitButton(pos); }

qreal Button::_cornerRadius() const {
    // Text buttons are pills (the style sheet's 20 on a 40 high button).
    return _variant == ButtonVariant::text ? height() / 2.0 : qreal(theme().metrics.buttonRadius);
}

void Button::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_PushButton, option);
    if (FocusMarks::shown(this)) {
        // On a filled shape the ring goes inside, in the label's colour; on a
        // see-through one it traces the edge in the accent's text tone.
        const bool filled = _variant == ButtonVariant::filled || _variant == ButtonVariant::tonal;
        const qreal inset = filled ? 3 : 0;
        const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // Reducing the radius by the inset keeps the ring's corners parallel to the shape's: 20
        // becomes 17 on a ring 3 inside.
        paintFocusRing(p, shape, _cornerRadius() - inset,
                       filled ? foreground() : theme().textColor(_destructive ? ColorRole::error : ColorRole::primary));
    }
}

IconButton::IconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), _iconName(iconName), _role(int(ColorRole::onSurfaceVariant)) {
    setProperty("kitButton", QStringLiteral("icon"));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(40, 40);
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&ThemeNotifier::I(), &ThemeNotifier::changed, this, [this] { _refreshIcon(); });
    _refreshIcon();
    FocusMarks::I();
    FocusReturn::I();
}

void IconButton::setIconName(const QString& name) {
    _iconName = name;
    _refreshIcon();
}

// The number is cast to ColorRole as it is, so it has to be a value of that enum.
void IconButton::setColorRole(int role) {
    _role = role;
    _refreshIcon();
}

void IconButton::_refreshIcon() {
    QColor c = theme().color(ColorRole(_role));
    if (!isEnabled())
        c.setAlphaF(0.38f);
    setIcon(kit::icon(_iconName, c, 24));
}

void IconButton::changeEvent(QEvent* e) {
    QToolButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        _refreshIcon();
}

} // namespace kit

namespace kit {

void IconButton::keyPressEvent(QKeyEvent* e) {
    if (!clickOnEnter(this, e))
        QToolButton::keyPressEvent(e);
}

void IconButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    p.drawComplexControl(QStyle::CC_ToolButton, option);
    // Half the width as radius makes the ring a circle: 20 on the fixed 40 × 40 button.
    if (FocusMarks::shown(this))
        paintFocusRing(p, QRectF(rect()), width() / 2.0, theme().textColor(ColorRole::primary));
}

} // namespace kit
