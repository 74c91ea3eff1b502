#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

class MethodChannel;
class WindowControl;

// Whether the main window has keyboard focus; tells listeners only of changes.
class WindowFocus : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void set(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool _value = true;
};

// "Zuno", the open chat after an em dash, the unread count in front:
// "(3) Zuno — Family".
QString desktopWindowTitle(int unread, const std::optional<QString>& chatTitle);

// The app's side of the main window: puts it back where the user left it, stores
// its placement after every move or resize burst, keeps its title, tracks its
// focus and brings it to the front. Every call into the platform is guarded:
// failures leave the window as it is and are not reported.
class DesktopWindow {
public:
    static inline const QString placementKey = QStringLiteral("desktop.window.placement.v2");
    // Written by older versions; only read, while the placement key is missing.
    static inline const QString oldXKey = QStringLiteral("desktop.window.x");
    static inline const QString oldYKey = QStringLiteral("desktop.window.y");
    static inline const QString oldWidthKey = QStringLiteral("desktop.window.w");
    static inline const QString oldHeightKey = QStringLiteral("desktop.window.h");
    static constexpr qint64 saveDelayMs = 600;

    // Set once by the runner; with either missing, what needs it does nothing.
    static void setPlatform(WindowControl* control, MethodChannel* geometry);

    // Prepares the window service once and starts the restore, which runs after
    // the first frame; completes without waiting for it.
    static QCoro::Task<> init();
    static QCoro::Task<> saveGeometryNow();
    static void setUnread(int count);
    // An empty title counts as none.
    static void setOpenChat(std::optional<QString> title);
    static QCoro::Task<> showAndFocus();
    static WindowFocus& focused();

    // Back to the state at start, without a platform.
    static void resetForTests();
};

// The microphone and camera chosen for calls and camera capture; none means the
// platform's default device.
class DesktopCapturePrefs {
public:
    static inline const QString micKey = QStringLiteral("desktop.capture.mic");
    static inline const QString cameraKey = QStringLiteral("desktop.capture.camera");

    static QCoro::Task<std::optional<QString>> micDevice();
    static QCoro::Task<std::optional<QString>> cameraDevice();
    // The stored id at once; empty for none or an unreadable store.
    static QString storedDevice(const QString& key);
    // Stores a choice (empty: back to the default) and tells `changed`; false
    // when the store refused it.
    static bool setDevice(const QString& key, const QString& id);
    static inline std::function<void()> changed;
};

} // namespace zuno
