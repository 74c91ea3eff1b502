/*
 * Starts a separate dbus-daemon from a configuration written to a temporary folder and reads the
 * bus address from its output. Each failure in the constructor sets the error text and returns
 * with the address still empty, so callers check that before connecting. The destructor closes the
 * named connections first and then stops the daemon.
 */
#include "support/private_dbus.h"

#include <QFile>

namespace testsupport {

namespace {

// A session bus that listens only in our folder and lets anyone own any name.
QByteArray config(const QString& dir) {
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir=")
        + dir.toUtf8()
        + QByteArrayLiteral("</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n");
}

} // namespace

PrivateDbus::PrivateDbus() {
    const QString configPath = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config(_dir.path())) < 0) {
        _error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Flushes the buffered text, so the daemon finds the whole configuration when it starts.
    file.close();
    // Keeps the daemon's warnings out of standard output, where the address line is expected.
    _daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // Without forking, the daemon stays the process that QProcess started, so the destructor can
    // stop it.
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(5000)) {
        _error = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString();
        return;
    }
    // The daemon prints its address once it listens.
    while (!_daemon.canReadLine()) {
        // Output may arrive in pieces, so this loops until a full line is there. The five seconds
        // apply to each wait, not to the whole loop.
        if (!_daemon.waitForReadyRead(5000)) {
            _error = QStringLiteral("dbus-daemon printed no address: ")
                + QString::fromLocal8Bit(_daemon.readAllStandardError());
            return;
        }
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateDbus::~PrivateDbus() {
    for (const QString& name : _connections)
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        // A daemon that ignores the polite request for five seconds is killed.
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateDbus::connect(const QString& name) {
    // Recorded before connecting, so the destructor also drops the name of a connection that
    // failed to open.
    _connections.append(name);
    return QDBusConnection::connectToBus(_address, name);
}

} // namespace testsupport
