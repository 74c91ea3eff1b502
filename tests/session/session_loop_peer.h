#pragma once

// Reach into the session's sign-in and loop state, and a fixture that runs a
// session against the stateful loopback service with the manual clock.

#include "session/session.h"
#include "session/session_private.h"

#include "core/secure_store.h"
#include "protocol/connection.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/secure_vault.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno {

class ZunoSessionLoopTestPeer {
public:
    static ZunoSession::Private& d(ZunoSession& s) { return s._private(); }
    static void setRandom(ZunoSession& s, double r) {
        d(s).loop.setRandom([r] { return r; });
    }
    static std::chrono::milliseconds backoff(ZunoSession& s, qint64 attempt) { return d(s).loop.backoff(attempt); }
    static const QStringList& endpoints(ZunoSession& s) { return d(s).endpoints.urls(); }
    static void setEndpoints(ZunoSession& s, const QStringList& urls) { d(s).endpoints.restore(urls); }
    static const QString& loginServer(ZunoSession& s) { return d(s).signIn.loginServer(); }
    static QString chooseEndpoint(ZunoSession& s) { return d(s).endpoints.choose(); }
    static bool longPoll(ZunoSession& s) { return d(s).endpoints.longPoll(); }
    static void noteWsFlap(ZunoSession& s, qint64 lifeStartMs) { d(s).endpoints.noteLifeEnded(false, lifeStartMs); }
    static void setSignInEndpoints(ZunoSession& s, const QString& url) { d(s).endpoints.setSignIn(url); }
    static void adoptServerEndpoints(ZunoSession& s, const v1::HelloAck& ack) { d(s).adoptServerEndpoints(ack); }
    static void promoteEndpoint(ZunoSession& s, const QString& url) { d(s).endpoints.promote(url); }
    static qint64 reconnectAttempt(ZunoSession& s) { return d(s).loop.reconnectAttempt(); }
    static qint64 cursor(ZunoSession& s) { return d(s).cache.cursor(); }
    static const std::optional<SavedAuth>& savedAuth(ZunoSession& s) { return d(s).signIn.saved(); }
    static std::optional<QString> refreshToken(ZunoSession& s) { return d(s).signIn.refreshToken(); }
    static const QString& serverEpoch(ZunoSession& s) { return d(s).signIn.serverEpoch(); }
    static bool reconnectPending(ZunoSession& s) { return d(s).loop.reconnectPending(); }
    // Online, and the pass has started everything it starts (the heartbeat last).
    static bool settled(ZunoSession& s) {
        auto* connection = s.connection();
        return s.state() == SessionState::online && connection
               && (d(s).loop.heartbeatRunning() || connection->longPoll());
    }
};

namespace looptest {

using testsupport::runTask;
using testsupport::waitUntil;
using Peer = ZunoSessionLoopTestPeer;
using namespace std::chrono_literals;

// The per-user application-support directory lives under HOME in test mode.
class ScopedHome {
public:
    ScopedHome() : _old(qgetenv("HOME")) { qputenv("HOME", _dir.path().toUtf8()); }
    ~ScopedHome() { qputenv("HOME", _old); }

private:
    QTemporaryDir _dir;
    QByteArray _old;
};

inline const char* kPassword = "Str0ng!password";

class LoopFixture : public ::testing::Test {
protected:
    explicit LoopFixture(int endpoints = 1) : vault(&secrets), service(endpoints) {
        SecureVault::setInstance(&vault);
        Connectivity::setInstance(&connectivity);
    }
    ~LoopFixture() override {
        endSession();
        Connectivity::setInstance(nullptr);
        SecureVault::setInstance(nullptr);
    }

    // The session goes, and with it every connection it opened: the next session
    // (or test) starts with the service seeing no client of this one.
    void endSession() {
        if (session)
            session->dispose();
        session.reset();
        EXPECT_TRUE(waitUntil([&] { return clientsGone(); })) << "a retired connection stays open";
        testsupport::processQueuedEvents(); // the closed connections are freed
    }
    bool clientsGone() {
        for (int i = 0; i < service.endpointCount(); ++i) {
            const auto& server = service.endpoint(i);
            if (server.webSocketCount() > 0 || server.httpConnectionCount() > 0)
                return false;
        }
        return true;
    }
    // Whatever the session sent on its connection so far has reached the server once a
    // request sent after it is answered: one WebSocket delivers in order.
    void roundTrip() {
        ZunoConnection* connection = session->connection();
        ASSERT_TRUE(connection) << "the session has no connection";
        runTask(connection->listChats());
    }

    ZunoSession& newSession() {
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        Peer::setRandom(*session, 0.0); // the shortest back-off of each attempt
        return *session;
    }

    qint64 addAnna() {
        return service.addAccount({QStringLiteral("anna"), QStringLiteral("anna@example.com"),
                                   QString::fromLatin1(kPassword), QStringLiteral("Anna")});
    }

    // A stored sign-in as an earlier run left it, with tokens the service issued.
    SavedAuth storedSignIn(qint64 accountId, QStringList urls) {
        const auto tokens = service.signIn(accountId);
        SavedAuth auth;
        auth.urls = urls;
        auth.loginServer = urls.first();
        auth.access = tokens.accessToken;
        auth.refresh = tokens.refreshToken;
        auth.accountId = accountId;
        auth.username = QStringLiteral("anna");
        auth.displayName = QStringLiteral("Anna");
        auth.sessionId = tokens.sessionId;
        return auth;
    }
    void store(const SavedAuth& auth) {
        PrefsZunoStore prefsStore(vault);
        runTask(prefsStore.saveAuth(auth));
    }
    std::optional<SavedAuth> stored() {
        PrefsZunoStore prefsStore(vault);
        return runTask(prefsStore.loadAuth());
    }

    QString url(int endpoint = 0) const { return service.wsUrl(endpoint).toString(); }

    // Hello requests that reached one endpoint, in order, with their transport.
    std::vector<testsupport::LoopbackServer::Transport> hellos(int endpoint) {
        std::vector<testsupport::LoopbackServer::Transport> out;
        for (const auto& r : service.endpoint(endpoint).received()) {
            if (r.envelope.body_case() == v1::Envelope::kHello)
                out.push_back(r.transport);
        }
        return out;
    }
    std::vector<v1::Envelope::BodyCase> requests(int endpoint = 0) {
        std::vector<v1::Envelope::BodyCase> out;
        for (const auto& r : service.endpoint(endpoint).received())
            out.push_back(r.envelope.body_case());
        return out;
    }

    bool waitForOnline() {
        return waitUntil([&] { return Peer::settled(*session); }, 5s);
    }
    bool waitForState(SessionState state) {
        return waitUntil([&] { return session->state() == state; }, 5s);
    }

    ScopedHome home;
    testsupport::ScopedPreferences scopedPrefs;
    testsupport::ScopedManualClock clock;
    core::MemorySecureStore secrets;
    SecureVault vault;
    SettableConnectivity connectivity{{ConnectivityResult::wifi}};
    testsupport::LoopbackService service;
    std::unique_ptr<ZunoSession> session;
};

} // namespace looptest
} // namespace zuno
