#include "shell/pin_lock.h"

namespace zuno {

namespace {
PinLock* g_override = nullptr;
} // namespace

PinLock& PinLock::instance() {
    if (g_override)
        return *g_override;
    // Lives as long as the process: screens may listen to it until the end.
    static DisabledPinLock* builtIn = new DisabledPinLock;
    return *builtIn;
}

void PinLock::setInstance(PinLock* lock) { g_override = lock; }

QCoro::Task<> DisabledPinLock::init() {
    if (!_loaded) {
        _loaded = true;
        Q_EMIT changed();
    }
    co_return;
}

} // namespace zuno
