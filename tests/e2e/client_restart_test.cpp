// The program as a user meets it: the development server and the client run as
// separate processes; the user registers through the real sign-in screens, the
// client is killed, and the next start restores the session without a password.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 90'000;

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
void startInOwnGroup(QProcess& process, const QString& program, const QStringList& args,
                     const QProcessEnvironment& env) {
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, args);
}

void killGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(process.processId()), SIGKILL);
    process.waitForFinished(10'000);
}

class ClientRestart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        startInOwnGroup(server, QStringLiteral(ZUNO_DEVSERVER_EXE), {QStringLiteral("--port"), QStringLiteral("0")},
                        QProcessEnvironment::systemEnvironment());
        ASSERT_TRUE(server.waitForStarted());
        LineReader lines(server);
        const QString listening = lines.waitFor(QStringLiteral("zuno_devserver listening on "), 30'000);
        ASSERT_FALSE(listening.isEmpty()) << lines.seen().join(u'\n').toStdString();
        const auto match = QRegularExpression(QStringLiteral("(ws://127\\.0\\.0\\.1:\\d+/\\S*)")).match(listening);
        ASSERT_TRUE(match.hasMatch()) << listening.toStdString();
        wsUrl = match.captured(1);
    }
    void TearDown() override {
        killGroup(client);
        killGroup(server);
    }

    QProcessEnvironment clientEnv(const QString& script) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home.path();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zunoe2e"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ZUNO_E2E_PLUGIN_DIR));
        env.insert(QStringLiteral("ZUNO_E2E"), script);
        env.insert(QStringLiteral("ZUNO_SERVER"), wsUrl);
        // Always the private keyring: the test never touches a desktop's own store.
        env.insert(QStringLiteral("ZUNO_PRIVATE_KEYRING"), QStringLiteral("1"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    void startClient(const QString& script) {
        startInOwnGroup(client, QStringLiteral(ZUNO_WITH_KEYRING),
                        {QStringLiteral("--keyring-dir"), home.path() + QStringLiteral("/keyring"),
                         QStringLiteral("--"), QStringLiteral(ZUNO_CLIENT_EXE)},
                        clientEnv(script));
        ASSERT_TRUE(client.waitForStarted());
    }

    QTemporaryDir home;
    QProcess server;
    QProcess client;
    QString wsUrl;
};

TEST_F(ClientRestart, RegistersThroughTheScreensAndRestoresAfterAKill) {
    startClient(QStringLiteral("register|newcomer@example.com|newcomer|Correct-horse1"));
    {
        LineReader lines(client);
        EXPECT_FALSE(lines.waitFor(QStringLiteral("E2E login-focused")).isEmpty())
            << "the sign-in screen did not open with the caret in its first field\n"
            << lines.seen().join(u'\n').toStdString();
        const QString signedIn = lines.waitFor(QStringLiteral("E2E signed-in"));
        ASSERT_FALSE(signedIn.isEmpty()) << lines.seen().join(u'\n').toStdString();
        EXPECT_TRUE(signedIn.contains(QStringLiteral("newcomer"))) << signedIn.toStdString();
    }
    killGroup(client);

    startClient(QStringLiteral("restore"));
    LineReader lines(client);
    const QString restored = lines.waitFor(QStringLiteral("E2E restored"));
    ASSERT_FALSE(restored.isEmpty()) << lines.seen().join(u'\n').toStdString();
    EXPECT_TRUE(restored.contains(QStringLiteral("newcomer"))) << restored.toStdString();
    std::cerr << lines.seen().join(u'\n').toStdString() << "\n";
    EXPECT_FALSE(lines.seen().contains(QStringLiteral("E2E login-shown")))
        << "the restarted client asked for the password again";
}

} // namespace
