#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A dbus-daemon of the test's own, in a temporary folder, for the life of the
// object: nothing of the machine's buses is touched.
class PrivateDbus {
public:
    PrivateDbus();
    ~PrivateDbus();
    PrivateDbus(const PrivateDbus&) = delete;
    PrivateDbus& operator=(const PrivateDbus&) = delete;

    // Empty when the daemon did not start; `error()` says why.
    QString address() const { return _address; }
    QString error() const { return _error; }

    // A new connection under `name`, closed when this object goes.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QString _error;
    QStringList _connections;
};

} // namespace testsupport
