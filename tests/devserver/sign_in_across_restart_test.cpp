// A stored sign-in across a restart of the development server, the way the
// client lives through it: the real session over the same preferences and
// vault, a server started again on the same port and the same state file (as
// scripts/run does), and no password asked for.
#include "session/session_loop_peer.h"

#include "devserver/loopback_state_file.h"
#include "store/prefs_store.h"

#include <algorithm>

namespace zuno::looptest {
namespace {

using testsupport::LoopbackService;
using testsupport::LoopbackStateFile;
using Kind = v1::Envelope::BodyCase;

class SignInAcrossRestartTest : public ::testing::Test {
protected:
    SignInAcrossRestartTest() : vault(&secrets) {
        SecureVault::setInstance(&vault);
        Connectivity::setInstance(&connectivity);
        startServer();
    }
    ~SignInAcrossRestartTest() override {
        quitClient();
        stopServer();
        Connectivity::setInstance(nullptr);
        SecureVault::setInstance(nullptr);
    }

    // The first start takes any free port; every later one the same.
    void startServer() {
        service = std::make_unique<LoopbackService>(QList<quint16>{port});
        port = service->endpoint().port();
        stateFile = std::make_unique<LoopbackStateFile>(*service, dir.filePath(QStringLiteral("state.json")));
        stateFile->load();
    }
    // As the program at exit: what is pending is written first.
    void stopServer() {
        EXPECT_TRUE(stateFile->saveNow());
        stateFile.reset();
        service.reset();
    }
    void restartServer() {
        stopServer();
        startServer();
    }

    ZunoSession& startClient() {
        client = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        Peer::setRandom(*client, 0.0); // the shortest back-off of each attempt
        return *client;
    }
    // The user quits: the session and its connections go, what it stored stays.
    void quitClient() {
        if (client)
            client->dispose();
        client.reset();
        EXPECT_TRUE(waitUntil([&] { return service->endpoint().webSocketCount() == 0; }));
        testsupport::processQueuedEvents();
    }

    qint64 addAnna() {
        return service->addAccount({QStringLiteral("anna"), QStringLiteral("anna@example.com"),
                                    QString::fromLatin1(kPassword), QStringLiteral("Anna")});
    }
    // Signs in with the password, then quits; the id of the sign-in session.
    QString signInAndQuit() {
        auto& s = startClient();
        runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword),
                               service->wsUrl().toString()));
        EXPECT_TRUE(online());
        const QString sessionId = Peer::savedAuth(s)->sessionId;
        quitClient();
        return sessionId;
    }

    bool online() {
        return waitUntil([&] { return Peer::settled(*client); }, 5s);
    }
    bool asked(Kind kind) {
        const auto received = service->endpoint().received();
        return std::any_of(received.begin(), received.end(),
                           [kind](const auto& r) { return r.envelope.body_case() == kind; });
    }

    ScopedHome home;
    testsupport::ScopedPreferences scopedPrefs;
    testsupport::ScopedManualClock clock;
    core::MemorySecureStore secrets;
    SecureVault vault;
    SettableConnectivity connectivity{{ConnectivityResult::wifi}};
    QTemporaryDir dir;
    quint16 port = 0;
    std::unique_ptr<LoopbackService> service;
    std::unique_ptr<LoopbackStateFile> stateFile;
    std::unique_ptr<ZunoSession> client;
};

TEST_F(SignInAcrossRestartTest, TheNextRunResumesTheStoredSignIn) {
    const qint64 anna = addAnna();
    const QString sessionId = signInAndQuit();
    restartServer();

    auto& s = startClient();
    runTask(s.restore());
    ASSERT_TRUE(online());
    EXPECT_EQ(s.account()->id(), anna);
    EXPECT_EQ(service->activeSessions(anna), QStringList{sessionId}); // the same sign-in, not a new one
    for (const Kind kind : {Kind::kLogin, Kind::kTokenAuth, Kind::kTokenRefresh})
        EXPECT_FALSE(asked(kind)) << kind;
}

TEST_F(SignInAcrossRestartTest, OnceTheResumeTokenHasExpiredTheNextRunRefreshes) {
    const qint64 anna = addAnna();
    service->setResumeTokenLifetime(60);
    const QString sessionId = signInAndQuit();
    restartServer();
    clock->advance(120'000); // the access token is still unexpired, but the process that signed it is gone

    auto& s = startClient();
    runTask(s.restore());
    ASSERT_TRUE(online());
    EXPECT_EQ(s.account()->id(), anna);
    EXPECT_EQ(service->activeSessions(anna), QStringList{sessionId});
    EXPECT_TRUE(asked(Kind::kTokenAuth));
    EXPECT_TRUE(asked(Kind::kTokenRefresh));
    EXPECT_FALSE(asked(Kind::kLogin));
    // What the refresh rotated lasts as well: the run after that gets back in with the new tokens.
    quitClient();
    clock->advance(120'000);
    restartServer();
    runTask(startClient().restore());
    EXPECT_TRUE(online());
}

TEST_F(SignInAcrossRestartTest, ARunningClientComesBackByItselfAfterTheServerRestarts) {
    const qint64 anna = addAnna();
    auto& s = startClient();
    runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword),
                           service->wsUrl().toString()));
    ASSERT_TRUE(online());
    restartServer();
    ASSERT_TRUE(waitUntil([&] { return s.state() != SessionState::online; }));
    // The back-off goes by on the manual clock.
    EXPECT_TRUE(waitUntil([&] {
        clock->advance(100);
        return Peer::settled(s);
    }, 5s));
    EXPECT_EQ(service->signedInConnections(anna), 1);
    EXPECT_FALSE(asked(Kind::kLogin));
}

TEST_F(SignInAcrossRestartTest, ASignInRevokedBeforeTheRestartStaysRevoked) {
    const qint64 anna = addAnna();
    const QString sessionId = signInAndQuit();
    QString phoneSession;
    {
        // Another device ends this one's sign-in while it is closed.
        ZunoConnection phone(service->wsUrl());
        runTask(phone.connect());
        v1::DeviceInfo device;
        device.set_device_type("android");
        const auto phoneSignIn = runTask(
            phone.login(device, QStringLiteral("anna@example.com"), std::nullopt, QString::fromLatin1(kPassword)));
        phoneSession = QString::fromStdString(phoneSignIn.session_id());
        runTask(phone.revokeSession(sessionId));
    }
    restartServer();

    auto& s = startClient();
    runTask(s.restore());
    ASSERT_TRUE(waitUntil([&] { return s.state() == SessionState::authRequired; }, 5s));
    EXPECT_EQ(service->activeSessions(anna), QStringList{phoneSession});
    EXPECT_EQ(service->signedInConnections(anna), 0);
}

} // namespace
} // namespace zuno::looptest
