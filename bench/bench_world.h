#pragma once

// What a benchmark's seeded world stands on: the manual clock, a private home
// and preferences, the vault, the loopback service and the light theme; people
// are added by name, and Bob signs in once they are all there.
#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "kit/theme.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QColor>

#include <chrono>
#include <memory>

namespace benchsupport {

struct BenchWorld {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    std::unique_ptr<zuno::ZunoSession> session;

    BenchWorld() {
        zuno::SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    }

    static QString password() { return QStringLiteral("Correct-horse1"); }
    // An account `user`@example.com named `name`.
    qint64 addPerson(const QString& user, const QString& name) {
        return service.addAccount({.username = user, .email = user + QStringLiteral("@example.com"),
                                   .password = password(), .displayName = name});
    }
    // A session over the vault, not signed in yet.
    void newSession() {
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
    }
    // A new session signed in as bob (added by the world first).
    void signInBob() {
        newSession();
        testsupport::runTask(
            session->authenticate(QStringLiteral("bob@example.com"), password(), service.wsUrl().toString()),
            std::chrono::seconds(120));
    }
};

} // namespace benchsupport
