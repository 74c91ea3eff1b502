#pragma once

namespace zuno {

class DesktopNotificationAlerts;

// Fills the settings pages' view of the desktop and push services with the
// app shell's own: the alerts' test toast, the push service, the native bridge.
void wireNotifyPlatform(DesktopNotificationAlerts* alerts);

} // namespace zuno
