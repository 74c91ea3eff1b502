#pragma once

#include "domain/push_status.h"

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

// What the notification, permission and push setup pages ask of the desktop and
// the native side. The app shell fills it at start; an empty member reads as
// the platform having nothing to offer (no notifier, no permissions, push
// unsupported), so the pages work in tests without a desktop.
struct NotifyPlatform {
    // The desktop notification server answers.
    std::function<bool()> notificationsAvailable = {};
    // Shows a test toast; true once it was shown.
    std::function<QCoro::Task<bool>(QString body)> showTest = {};
    // The device's hide-text switch ("zuno.push.hidePreview").
    std::function<QCoro::Task<bool>()> hidePreview = {};
    std::function<QCoro::Task<>(bool)> setHidePreview = {};
    // Permission name to granted, none when the host gives no map.
    std::function<QCoro::Task<std::optional<QMap<QString, bool>>>()> queryPermissions = {};
    // The native side's settings openers and requests (phone hosts only).
    std::function<QCoro::Task<bool>(QString what)> openSystemSettings = {};
    std::function<QCoro::Task<bool>(bool camera)> ensureCallPermissions = {};
    // Whether a platform push token is held.
    std::function<bool()> pushTokenHeld = {};
    // The status of push delivery; unsupported when empty.
    std::function<QCoro::Task<PushStatus>()> pushStatus = {};

    static NotifyPlatform& I();
};

} // namespace zuno
