#include "kit/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kit {

FocusReturn::FocusReturn() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &FocusReturn::_focusChanged);
}

FocusReturn& FocusReturn::I() {
    static FocusReturn* instance = new FocusReturn; // for the life of the application
    return *instance;
}

void FocusReturn::_focusChanged(QWidget* old, QWidget* now) {
    if (old && !old->isEnabled()) {
        // Disabling hands the focus on, and the next control may be disabled
        // right after: the first one is the one to come back to.
        if (!_parked) {
            _parked = old;
            old->installEventFilter(this);
        }
        _landed = now;
        return;
    }
    if (_parked && now != _parked)
        _forget(); // the user (or the screen) chose another place
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::EnabledChange && watched == _parked && _parked->isEnabled()) {
        QWidget* parked = _parked;
        QWidget* focus = QApplication::focusWidget();
        const bool untouched = !focus || focus == _landed || !focus->isEnabled();
        _forget();
        if (untouched && parked->isVisible())
            parked->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, e);
}

void FocusReturn::_forget() {
    if (_parked)
        _parked->removeEventFilter(this);
    _parked = nullptr;
    _landed = nullptr;
}

bool isTextInput(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    return false;
}

bool focusFirstField(QWidget* page) {
    if (!page)
        return false;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if (isTextInput(w) && w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace kit
