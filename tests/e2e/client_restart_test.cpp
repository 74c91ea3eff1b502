// The program as a user meets it: the development server and the client run as
// separate processes; the user registers through the real sign-in screens, the
// client is killed, and the next start restores the session without a password.
#include "e2e_processes.h"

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

using namespace e2etest;

using ClientRestart = DevClientFixture;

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
