/*
 * Holds the shared table of hooks, created on first use.
 */
#include "screens/calls/call_ui_hooks.h"

namespace zuno {

CallUiHooks& CallUiHooks::I() {
    static CallUiHooks hooks;
    return hooks;
}

} // namespace zuno
