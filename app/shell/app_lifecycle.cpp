#include "shell/app_lifecycle.h"

namespace zuno {

AppLifecycle& AppLifecycle::I() {
    // Listeners connect for the life of the process.
    static AppLifecycle* lifecycle = new AppLifecycle;
    return *lifecycle;
}

void AppLifecycle::set(AppLifecycleState state) {
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged(state);
    if (state == AppLifecycleState::resumed)
        Q_EMIT resumed();
    else if (state == AppLifecycleState::paused)
        Q_EMIT paused();
}

} // namespace zuno
