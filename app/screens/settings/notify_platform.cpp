/*
 * Provides the single shared set of platform hooks, created on first use.
 */
#include "screens/settings/notify_platform.h"

namespace zuno {

NotifyPlatform& NotifyPlatform::I() {
    static NotifyPlatform platform;
    return platform;
}

} // namespace zuno
