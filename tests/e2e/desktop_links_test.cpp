// The desktop around the journeys: a link that starts the client cold reaches
// its destination once the home is up, a link while a chat is open opens over
// the chat, a second start of the same profile brings the first one's window
// back and ends, and a start that cannot reach the secret store keeps the
// stored sign-in for the next one that can. Real client processes against the
// development server's demo world, each in a home of its own.
#include "journey_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace e2etest;

class DesktopLinks : public JourneyFixture {
protected:
    // The demo world: it holds an invitation to a channel.
    void SetUp() override {
        const QString problem = server.start(
            {QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--state"), statePath()});
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    void TearDown() override {
        killGroup(_later);
        JourneyFixture::TearDown();
    }

    // An invitation of the demo world, as its link.
    QString inviteLink() {
        const QJsonObject state = storedStateWhen(
            [](const QJsonObject& s) { return !s[u"community"][u"invites"].toArray().isEmpty(); }, "an invitation");
        return QStringLiteral("zuno://join/") + state[u"community"][u"invites"][0][u"token"].toString();
    }

    // Another start of `c`'s profile, as a browser or the desktop's launcher
    // would make it (beside the same keyring), with `arguments`; its exit code
    // once it ended, none when it never did.
    std::optional<int> startAgain(E2eClient& c, const QStringList& arguments) {
        QProcessEnvironment env = clientEnvironment(c.home(), server.url(), QString());
        env.remove(QStringLiteral("QT_QPA_GENERIC_PLUGINS")); // nobody drives this one
        _later.setStandardOutputFile(QProcess::nullDevice());
        startInOwnGroup(_later, zuno::testprograms::withKeyring(),
                        QStringList{QStringLiteral("--keyring-dir"), c.home() + QStringLiteral("/keyring"),
                                    QStringLiteral("--"), zuno::testprograms::client()} +
                            arguments,
                        env);
        if (!_later.waitForStarted() || !_later.waitForFinished(kWaitMs))
            return std::nullopt;
        return _later.exitStatus() == QProcess::NormalExit ? std::optional<int>(_later.exitCode()) : std::nullopt;
    }

private:
    QProcess _later;
};

TEST_F(DesktopLinks, ALinkThatStartsTheClientColdReachesTheInvitePreview) {
    E2eClient& nadia = startClient(QStringLiteral("nadia"));
    signUp(nadia, QStringLiteral("nadia"));
    nadia.stop(); // as a crash would: the next start finds the profile free all the same

    ClientOptions cold;
    cold.arguments = {inviteLink()};
    nadia.start(server.url(), cold);
    nadia.waitFor(QStringLiteral("communityPreviewScreen"), {}, kWaitMs);
    // The invitation itself, not a preview that could not reach the server.
    nadia.waitFor(QStringLiteral("communityPreviewJoin"), QStringLiteral("Subscribe"));
}

TEST_F(DesktopLinks, ALinkWhileAChatIsOpenOpensOverTheChat) {
    E2eClient& nadia = startClient(QStringLiteral("nadia"));
    signUp(nadia, QStringLiteral("nadia"));
    openPrivateChat(nadia, QStringLiteral("bob"));

    const std::optional<int> exit = startAgain(nadia, {inviteLink()});
    ASSERT_EQ(exit, 0) << "the link's start did not hand the link over and end";
    nadia.waitFor(QStringLiteral("communityPreviewScreen"));
    nadia.waitFor(QStringLiteral("communityPreviewJoin"), QStringLiteral("Subscribe"));
}

TEST_F(DesktopLinks, ASecondStartOfTheSameProfileBringsTheFirstBackAndEnds) {
    E2eClient& nadia = startClient(QStringLiteral("nadia"));
    signUp(nadia, QStringLiteral("nadia"));
    nadia.command({{QStringLiteral("do"), QStringLiteral("window")}, {QStringLiteral("minimize"), true}});
    ASSERT_TRUE(nadia.command({{QStringLiteral("do"), QStringLiteral("window")}})[u"minimized"].toBool());

    const std::optional<int> exit = startAgain(nadia, {});
    ASSERT_EQ(exit, 0) << "the second start did not end after handing over";
    nadia.command(
        {{QStringLiteral("do"), QStringLiteral("window")}, {QStringLiteral("until"), QStringLiteral("restored")}});
    // The first one carries on as it was.
    nadia.waitFor(QStringLiteral("chatListScreen"));
    EXPECT_TRUE(nadia.running());
}

TEST_F(DesktopLinks, AStartWithoutTheSecretStoreKeepsTheSignInForTheNextStartThatHasIt) {
    E2eClient& nadia = startClient(QStringLiteral("nadia"));
    signUp(nadia, QStringLiteral("nadia"));
    nadia.stop();

    ClientOptions bare;
    bare.keyring = false;
    nadia.start(server.url(), bare);
    nadia.waitFor(QStringLiteral("loginScreen"), {}, kWaitMs);
    nadia.waitFor(QStringLiteral("loginStoredSignInOutOfReach"));
    nadia.stop();

    nadia.start(server.url());
    nadia.waitFor(QStringLiteral("homeShell"), {}, kWaitMs);
    nadia.waitFor(QStringLiteral("chatListScreen"));
}

} // namespace
