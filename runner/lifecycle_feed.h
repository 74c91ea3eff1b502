#pragma once

#include "shell/window_control.h"

#include <QObject>

class QWidget;

namespace zuno::runner {

// Tells the app where it stands towards the user, from the application's state
// and the main window's: active → resumed, shown but not active → inactive,
// minimised → hidden, hidden (closed to nothing, or not yet shown) → paused.
class LifecycleFeed final : public QObject {
    Q_OBJECT
public:
    explicit LifecycleFeed(QWidget& window, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _report();

    QWidget& _window;
};

} // namespace zuno::runner
