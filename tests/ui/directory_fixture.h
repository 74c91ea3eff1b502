#pragma once

// A session signed in as Bob against the loopback service, on the manual
// clock, with a few people and public communities to find.
#include "core/clock.h"
#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "kit/theme.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace directorytest {

using Body = zuno::v1::Envelope;

class SignedInFixture : public ::testing::Test {
protected:
    SignedInFixture() {
        zuno::SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
        annika = addPerson("annika", "Annika");
    }
    ~SignedInFixture() override {
        if (session)
            session->dispose();
        session.reset();
        zuno::SecureVault::setInstance(nullptr);
    }

    qint64 addPerson(const char* username, const char* name) {
        const QString user = QString::fromLatin1(username);
        return service.addAccount({.username = user, .email = user + QStringLiteral("@example.com"),
                                   .password = QStringLiteral("Correct-horse1"), .displayName = QString::fromUtf8(name)});
    }
    // A public community found by the directory; anna owns it.
    qint64 addCommunity(zuno::v1::ChatType type, const QString& title, const QString& username, qint64 members = 0,
                        bool byRequest = false) {
        const qint64 id = service.addChat(type, {anna}, title);
        service.editChat(id, [&](zuno::v1::Chat& chat) {
            chat.set_username(username.toStdString());
            chat.set_is_public(true);
            chat.set_member_count(members);
            chat.set_join_requests_required(byRequest);
        });
        return id;
    }

    void signIn() {
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        testsupport::runTask(session->authenticate(QStringLiteral("bob@example.com"), QStringLiteral("Correct-horse1"),
                                                   service.wsUrl().toString()));
        ASSERT_TRUE(online());
    }
    bool online() {
        return testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; });
    }
    // The connection drops; the session is offline until its back-off has run.
    void dropConnection() {
        service.endpoint().closeWebSockets(1000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() == zuno::SessionState::offline; }));
    }
    // Moves the clock on in small steps (the back-off has a random part) until `pred` holds.
    template <typename Pred>
    bool advanceUntil(Pred pred, qint64 boundMs = 5000) {
        for (qint64 spent = 0; spent <= boundMs; spent += 50) {
            if (testsupport::waitUntil(pred, std::chrono::milliseconds(20)))
                return true;
            clock->advance(50);
        }
        return pred();
    }
    void reconnect() {
        ASSERT_TRUE(advanceUntil([&] { return session->state() == zuno::SessionState::online; }, 10000));
    }

    // The requests of one kind the service got, oldest first.
    std::vector<zuno::v1::Envelope> requests(Body::BodyCase kind) const {
        std::vector<zuno::v1::Envelope> out;
        for (const auto& r : const_cast<testsupport::LoopbackService&>(service).endpoint().received())
            if (r.envelope.body_case() == kind)
                out.push_back(r.envelope);
        return out;
    }
    size_t accountSearches() const { return requests(Body::kSearchAccounts).size(); }
    size_t channelSearches() const { return requests(Body::kSearchChannels).size(); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    qint64 bob = 0;
    qint64 anna = 0;
    qint64 annika = 0;
    std::unique_ptr<zuno::ZunoSession> session;
};

} // namespace directorytest
