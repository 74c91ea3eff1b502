/*
 * Recomputes the app's lifecycle state from the window and the application each time either may
 * have changed, and hands the result to AppLifecycle. The window's filtered events and the
 * application's state signal both end in _report(), which reads current state and ignores what
 * triggered it.
 */
#include "runner/lifecycle_feed.h"

#include "shell/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace zuno::runner {

LifecycleFeed::LifecycleFeed(QWidget& window, QObject* parent) : QObject(parent), _window(window) {
    window.installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &LifecycleFeed::_report);
}

bool LifecycleFeed::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: _report(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// The first match wins. Qt counts a minimised window as visible, so it passes the first test and
// is caught by the second.
void LifecycleFeed::_report() {
    AppLifecycleState state;
    if (!_window.isVisible())
        state = AppLifecycleState::paused;
    else if (_window.isMinimized())
        state = AppLifecycleState::hidden;
    else if (QGuiApplication::applicationState() == Qt::ApplicationActive || _window.isActiveWindow())
        state = AppLifecycleState::resumed;
    else
        state = AppLifecycleState::inactive;
    // Before the first frame the window is hidden on purpose: nothing to report.
    if (state == AppLifecycleState::paused && !AppLifecycle::I().state())
        return;
    AppLifecycle::I().set(state);
}

} // namespace zuno::runner
