/*
 * Turns mouse and key events into one stored action and tints the row to match its state. A left
 * press arms the row and a release inside it runs the action through tap(), while the keys call
 * tap() directly. Setting the action also decides cursor, focus policy and hover tracking, so an
 * empty function makes the row inert again.
 */
#include "kit/tap_row.h"

#include "kit/focus_marks.h"
#include "kit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace kit {

TapRow::TapRow(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TapRow::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, bool(_onTap));
    update();
}

void TapRow::tap() {
    if (!_onTap)
        return;
    auto onTap = _onTap; // the action may delete this row
    onTap();
}

void TapRow::paintStateLayer(QPainter& p) const {
    const bool keyboardFocus = FocusMarks::shown(this);
    if (!_onTap || !(_hover || _pressed || keyboardFocus))
        return;
    QColor layer = theme().color(ColorRole::onSurface);
    // Press outranks focus and focus outranks hover: a focused row under the pointer gets 10 %,
    // not 6 %.
    layer.setAlphaF(_pressed ? 0.12f : (keyboardFocus ? 0.10f : 0.06f));
    p.fillRect(rect(), layer);
    if (keyboardFocus)
        paintFocusRing(p, QRectF(rect()), 0, theme().textColor(ColorRole::primary));
}

void TapRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStateLayer(p);
}

void TapRow::mousePressEvent(QMouseEvent* e) {
    if (_onTap && e->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
    QWidget::mousePressEvent(e);
}

void TapRow::mouseReleaseEvent(QMouseEvent* e) {
    // Disarmed before tap(), because the action may delete the row and no member may be touched
    // after it. A release outside the row disarms it too, without tapping.
    const bool wasPressed = std::exchange(_pressed, false);
    update();
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void TapRow::keyPressEvent(QKeyEvent* e) {
    // A held key taps once; its repeats go to the base class.
    if (_onTap && (isEnterKey(e) || e->key() == Qt::Key_Space) && !e->isAutoRepeat()) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TapRow::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void TapRow::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

} // namespace kit
