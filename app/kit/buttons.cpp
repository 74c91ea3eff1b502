#include "kit/buttons.h"

#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"

#include <QEvent>
#include <QStyle>

namespace kit {

namespace {
const char* variantName(ButtonVariant v) {
    switch (v) {
    case ButtonVariant::filled: return "filled";
    case ButtonVariant::tonal: return "tonal";
    case ButtonVariant::outlined: return "outlined";
    case ButtonVariant::text: return "text";
    }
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
}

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

void Button::setDestructive(bool on) {
    _destructive = on;
    setProperty("kitTone", on ? QStringLiteral("error") : QString());
    refreshStyle(this);
    _refreshIcon();
}

QColor Button::foreground() const {
    const Theme& t = theme();
    if (!isEnabled()) {
        QColor c = t.color(ColorRole::onSurface);
        c.setAlphaF(0.38f);
        return c;
    }
    switch (_variant) {
    case ButtonVariant::filled: return t.color(_destructive ? ColorRole::onError : ColorRole::onPrimary);
    case ButtonVariant::tonal: return t.color(ColorRole::onSecondaryContainer);
    case ButtonVariant::outlined:
    case ButtonVariant::text: return t.color(_destructive ? ColorRole::error : ColorRole::primary);
    }
    return t.color(ColorRole::primary);
}

void Button::setBusy(bool busy, int ringSize, qreal stroke) {
    if (busy == _busy)
        return;
    _busy = busy;
    if (busy) {
        // Keep the size the label gave, so the layout does not jump.
        _labelHint = QPushButton::sizeHint();
        setText(QString());
        setIcon(QIcon());
        if (!_ring)
            _ring = new ProgressRing(ringSize, stroke, this);
        _ring->setColor(foreground());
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
}

void IconButton::setIconName(const QString& name) {
    _iconName = name;
    _refreshIcon();
}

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
