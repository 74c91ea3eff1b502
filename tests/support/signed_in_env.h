#pragma once

// What a test of a screen that needs the server runs on: the manual clock, a
// private home and preferences, the vault, the loopback service, and a session
// that signs in to it.
#include "core/clock.h"
#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testsupport {

struct SignedInEnv {
    using Body = zuno::v1::Envelope;

    SignedInEnv() { zuno::SecureVault::setInstance(&vault); }
    ~SignedInEnv() {
        endSession();
        zuno::SecureVault::setInstance(nullptr);
    }

    static QString password() { return QStringLiteral("Correct-horse1"); }
    qint64 addPerson(const char* username, const char* name, zuno::v1::AccountType type = zuno::v1::ACCOUNT_TYPE_USER) {
        const QString user = QString::fromLatin1(username);
        testsupport::LoopbackService::NewAccount spec{.username = user,
                                                      .email = user + QStringLiteral("@example.com"),
                                                      .password = password(),
                                                      .displayName = QString::fromUtf8(name)};
        spec.type = type;
        return service.addAccount(spec);
    }
    // A fresh session signed in as `username`, online.
    void signIn(const char* username) {
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        testsupport::runTask(session->authenticate(QString::fromLatin1(username) + QStringLiteral("@example.com"),
                                                   password(), service.wsUrl().toString()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; }));
    }
    void endSession() {
        if (session)
            session->dispose();
        session.reset();
    }
    // Whatever the session sent so far has reached the service, and what the service
    // sent before has been read here, once a request sent after it is answered: one
    // WebSocket delivers in order.
    void roundTrip() {
        zuno::ZunoConnection* connection = session->connection();
        ASSERT_TRUE(connection) << "the session has no connection";
        testsupport::runTask(connection->listChats());
    }
    // Runs queued work and worker jobs and waits for the answers of what they sent,
    // until a pass sends nothing new: every request so far has been answered and
    // handled, however slow the machine. Bounded by time, not passes: a chain of
    // requests sent one after another (a read mark per chat of a large account)
    // takes as many passes as it has requests.
    void settleRequests(std::chrono::milliseconds bound = std::chrono::minutes(3)) {
        const auto answered = [&] {
            const zuno::ZunoConnection* connection = session ? session->connection() : nullptr;
            return !connection || session->state() != zuno::SessionState::online ||
                   connection->requestsInFlight() == 0;
        };
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < bound.count()) {
            const bool waiting = !answered();
            const size_t asked = service.endpoint().received().size();
            testsupport::finishWorkerJobs();
            if (!testsupport::waitUntil(answered))
                return; // held back on purpose (a reply delay on the manual clock)
            if (!waiting && service.endpoint().received().size() == asked)
                return;
        }
    }
    // The requests of one kind the service got, oldest first.
    std::vector<Body> requests(Body::BodyCase kind) const {
        std::vector<Body> out;
        for (const auto& r : const_cast<testsupport::LoopbackService&>(service).endpoint().received())
            if (r.envelope.body_case() == kind)
                out.push_back(r.envelope);
        return out;
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    std::unique_ptr<zuno::ZunoSession> session;
};

} // namespace testsupport
