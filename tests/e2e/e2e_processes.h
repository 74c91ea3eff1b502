#pragma once

// What the end-to-end tests share: reading a program's output, starting and
// killing a program with everything it started, and the server-and-client fixture.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/test_programs.h"

namespace e2etest {

inline constexpr int kWaitMs = 90'000;

// Reads a process's standard output line by line until a line matches.
class LineReader {
public:
    explicit LineReader(QProcess& process) : _process(process) {}

    // The first line (from now on) that starts with `prefix`; empty on time-out or exit.
    QString waitFor(const QString& prefix, int ms = kWaitMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            while (_process.canReadLine()) {
                const QString line = QString::fromUtf8(_process.readLine()).trimmed();
                _seen << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (_process.state() == QProcess::NotRunning && !_process.canReadLine())
                return {};
            _process.waitForReadyRead(200);
        }
        return {};
    }
    const QStringList& seen() const { return _seen; }

private:
    QProcess& _process;
    QStringList _seen;
};

// Its own process group, so a kill reaches everything it started (the private
// D-Bus session, the keyring daemon and the client).
inline void startInOwnGroup(QProcess& process, const QString& program, const QStringList& args,
                     const QProcessEnvironment& env) {
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, args);
}

// Orphans of the programs a test starts become the test's own children, so
// killGroup can wait for the last of them instead of polling.
inline const bool kReapsOrphans = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;

inline void killGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    const pid_t group = pid_t(process.processId());
    ::kill(-group, SIGKILL);
    process.waitForFinished(10'000);
    // The rest of the group (the private bus, the keyring daemon) became this
    // process's children when their parent died: reap each as it ends, so that
    // nothing still writes into a home the test is about to remove.
    for (;;) {
        if (::waitpid(-group, nullptr, 0) > 0 || errno == EINTR)
            continue;
        break; // ECHILD: none of the group is left
    }
}

// The development server as a process: started on a port (0: any free one),
// killed, started again on the same port and state file.
class DevServer {
public:
    ~DevServer() { stop(); }

    // Empty on success, else why it did not come up.
    QString start(const QStringList& arguments, quint16 port = 0) {
        startInOwnGroup(_process, zuno::testprograms::devserver(),
                        QStringList{QStringLiteral("--port"), QString::number(port)} + arguments,
                        QProcessEnvironment::systemEnvironment());
        if (!_process.waitForStarted())
            return QStringLiteral("the server did not start: ") + _process.errorString();
        LineReader lines(_process);
        const QString listening = lines.waitFor(QStringLiteral("zuno_devserver listening on "), 30'000);
        const auto match = QRegularExpression(QStringLiteral("(ws://127\\.0\\.0\\.1:(\\d+)/\\S*)")).match(listening);
        if (!match.hasMatch())
            return QStringLiteral("the server did not listen: ") + lines.seen().join(u'\n');
        _url = match.captured(1);
        _port = quint16(match.captured(2).toUInt());
        return {};
    }
    void stop() { killGroup(_process); }
    // A clean stop: the server writes its state file before it exits.
    void terminate() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(10'000))
            stop();
    }

    const QString& url() const { return _url; }
    quint16 port() const { return _port; }

private:
    QProcess _process;
    QString _url;
    quint16 _port = 0;
};

// A client's environment: its own home under `root` (config, data, cache),
// offscreen, the driver plugin running `script`, the server at `serverUrl`, the
// private keyring (never a desktop's own store), English, and no session bus of
// the desktop's.
inline QProcessEnvironment clientEnvironment(const QString& root, const QString& serverUrl, const QString& script) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zunoe2e"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), zuno::testprograms::e2ePluginDir());
    env.insert(QStringLiteral("ZUNO_E2E"), script);
    env.insert(QStringLiteral("ZUNO_SERVER"), serverUrl);
    env.insert(QStringLiteral("ZUNO_PRIVATE_KEYRING"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// The development server (with `serverArguments` besides its port) and the
// client against it, in a home of their own.
class DevClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const QString problem = server.start(serverArguments);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        wsUrl = server.url();
    }
    void TearDown() override {
        killGroup(client);
        server.stop();
    }

    QProcessEnvironment clientEnv(const QString& script) const {
        return clientEnvironment(home.path(), wsUrl, script);
    }

    void startClient(const QString& script) {
        startInOwnGroup(client, zuno::testprograms::withKeyring(),
                        {QStringLiteral("--keyring-dir"), home.path() + QStringLiteral("/keyring"),
                         QStringLiteral("--"), zuno::testprograms::client()},
                        clientEnv(script));
        ASSERT_TRUE(client.waitForStarted());
    }

    QStringList serverArguments;
    QTemporaryDir home;
    DevServer server;
    QProcess client;
    QString wsUrl;
};

} // namespace e2etest
