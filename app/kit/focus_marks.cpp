/*
 * Tracks whether the last input came from the keyboard or the pointer, and draws the focus ring
 * that depends on it. An application-wide event filter feeds one shared flag, which controls read
 * through shown() when they paint. The helpers at the end give buttons a common reaction to Enter.
 */
#include "kit/focus_marks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace kit {

// The filter is installed only here, so the first call to I() must come after the application
// object exists; otherwise the flag stays false.
FocusMarks::FocusMarks() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

FocusMarks& FocusMarks::I() {
    static FocusMarks* marks = new FocusMarks; // lives as long as the application's filter list
    return *marks;
}

bool FocusMarks::shown(const QWidget* w) { return w && w->hasFocus() && I().keyboardDriven(); }

bool FocusMarks::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Modifiers alone (a Ctrl+click, a shortcut being held) do not switch.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            _set(true);
        break;
    }
    case QEvent::FocusIn: {
        // Focus moved by Tab or a shortcut is keyboard focus, wherever it came from.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // Other reasons, such as a setFocus() from code, leave the flag as it was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            _set(true);
        else if (reason == Qt::MouseFocusReason)
            _set(false);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        _set(false);
        break;
    default:
        break;
    }
    // Events are only observed, so they go on to their receivers.
    return false;
}

void FocusMarks::_set(bool keyboard) {
    if (keyboard == _keyboard)
        return;
    _keyboard = keyboard;
    // The focused control draws or drops its ring.
    if (QWidget* w = QApplication::focusWidget())
        w->update();
}

void paintFocusRing(QPainter& p, const QRectF& shape, qreal radius, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, focusRingWidth));
    const qreal half = focusRingWidth / 2;
    // A pen is centred on its path, so moving in by half its width keeps the ring inside `shape`.
    // A 40x20 shape with radius 10 gives a 38x18 path with radius 9; a larger radius is capped at
    // half the shorter side.
    const QRectF r = shape.adjusted(half, half, -half, -half);
    const qreal rr = std::max<qreal>(0, std::min(radius - half, std::min(r.width(), r.height()) / 2));
    p.drawRoundedRect(r, rr, rr);
    p.restore();
}

bool isEnterKey(const QKeyEvent* e) {
    const int key = e->key();
    // The keypad's Enter carries KeypadModifier, which is masked out before the comparison.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool clickOnEnter(QAbstractButton* button, QKeyEvent* e) {
    if (!isEnterKey(e))
        return false;
    // A repeat is still accepted below, so holding the key neither clicks again nor reaches
    // another handler.
    if (!e->isAutoRepeat())
        button->click();
    e->accept();
    return true;
}

} // namespace kit
