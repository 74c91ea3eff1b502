#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace zuno {

// The app's icon in the system tray: the unread count in its tooltip and a red
// badge on its icon, a menu to open the window or quit, and a click brings the
// window forward. While it is there the window's close button only hides the
// window; where the desktop has no tray, closing the window quits the app.
class DesktopTray {
public:
    static constexpr int iconSize = 256;
    static constexpr QRgb badgeColor = 0xFFE53935;

    // Sets up icon, tooltip and menu once; a desktop without a tray leaves it absent.
    static QCoro::Task<> init();
    // Only while present, and only when the count changed.
    static void setUnread(int count);
    // Whether the icon is in the tray, so closing the window hides it.
    static bool present();
    // What the quit item runs; the app's orderly quit by default.
    static void setQuit(std::function<void()> quit);

    // The app icon as drawn for the tray, and with the unread badge.
    static QImage appIcon();
    static QImage badgeIcon(const QImage& icon);

    static int unread();
    static QString tooltip();
    static std::optional<QString> iconPath();
    static std::optional<QString> badgeIconPath();
    static QMenu* menu();
    static QSystemTrayIcon* trayIcon();

    // The icon goes (the app quits; tests start afresh).
    static void shutdown();
    // Tests without a desktop tray pretend to have one.
    static void setTrayAvailableForTests(std::optional<bool> available);
};

} // namespace zuno
