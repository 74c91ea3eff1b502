#pragma once

// Keeps the desktop's screen saver (and the blanking of the screen) off while
// asked, over the freedesktop ScreenSaver service on the session bus. A desktop
// without the service, or a refused call, leaves things as they are.

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace zuno {

class ScreenSaverInhibit : public QObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

    explicit ScreenSaverInhibit(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~ScreenSaverInhibit() override; // lets the screen saver go

    void setInhibited(bool on);
    // The service took the inhibition and it is still held.
    bool holding() const { return _cookie.has_value(); }
    // An Inhibit call is waiting for its answer.
    bool asking() const { return _asking; }

private:
    void _inhibit();
    void _release();
    QDBusConnection _bus;
    bool _wanted = false;
    bool _asking = false; // an Inhibit call is on its way
    std::optional<uint> _cookie;
};

} // namespace zuno
