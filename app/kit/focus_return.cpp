/*
 * Moves the keyboard focus back to where it was after something took it away. FocusReturn listens
 * to the application's focus changes and remembers a control that was disabled while focused, then
 * watches it until it is enabled again. FocusReturnPoint does the same for overlays: it records
 * the control and its containers when built, and restore() tries them from nearest to farthest.
 * Both set the focus with OtherFocusReason, and the free functions between them decide what can
 * take it.
 */
#include "kit/focus_return.h"

#include "kit/navigator.h"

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
        // Follows the focus through a chain of disabled controls: if A is disabled and B gets the
        // focus, then B is disabled and C gets it, A stays parked and C is where it landed.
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
        // Nobody has chosen another place if the focus is nowhere, still where it landed, or on a
        // disabled control.
        const bool untouched = !focus || focus == _landed || !focus->isEnabled();
        // Clears the state before setFocus(), which triggers _focusChanged() again; `parked` was
        // copied because this resets the member.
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
    // The focus chain is a ring through the whole window, so widgets outside `page` are skipped
    // and the walk ends when it comes back to `page`.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        // isVisibleTo() asks whether the widget would show once `page` does, so this also works on
        // a page that is not on screen yet.
        if (isTextInput(w) && w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

// Unlike the searches by Tab order, this also accepts controls that take the focus only by a
// click.
bool canTakeFocus(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

bool focusFirstControl(QWidget* page) {
    if (!page || !page->isVisible())
        return false;
    if (focusFirstField(page))
        return true;
    // A second walk, reached only when there is no text input, so a field late in the tab order
    // still wins over an earlier button.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (canTakeFocus(page)) {
        page->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

// Must be built before the overlay takes the focus. A control inside a row, a list and a page
// records row, list, page; the window itself is left out.
FocusReturnPoint::FocusReturnPoint(QWidget* window) : _window(window) {
    if (!window)
        return;
    _control = window->focusWidget();
    for (QWidget* p = _control ? _control->parentWidget() : nullptr; p && p != window; p = p->parentWidget())
        _containers.emplace_back(p);
}

// The focus counts as taken only if it is in this window, outside `closing` and not on the
// recorded control.
void FocusReturnPoint::restore(const QWidget* closing, QWidget* opener) const {
    if (!_window)
        return;
    // Something else has already taken it (the next sheet, a page pushed meanwhile).
    if (QWidget* now = QApplication::focusWidget(); now && now->window() == _window &&
                                                    !(closing && (now == closing || closing->isAncestorOf(now))) &&
                                                    now != _control)
        return;
    if (canTakeFocus(_control)) {
        _control->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Destroyed containers read as null here. One that is shown but has nothing to focus is passed
    // over for the next one out.
    for (const QPointer<QWidget>& container : _containers)
        if (container && container->isVisible() && focusFirstControl(container))
            return;
    // Nothing of where it was is left: what the overlay was opened over (a call
    // screen over the pages), else the page on top of the window.
    if (canTakeFocus(opener)) {
        opener->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (opener && opener->isVisible() && focusFirstControl(opener))
        return;
    for (Navigator* navigator : _window->findChildren<Navigator*>())
        if (navigator->isVisible() && focusFirstControl(navigator->top()))
            return;
}

} // namespace kit
