#pragma once

// Bob signed in against the loopback service on the manual clock, with helpers
// to give him chats and messages.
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

#include <algorithm>
#include <memory>
#include <vector>

namespace chatlisttest {

class ChatListFixture : public ::testing::Test {
protected:
    ChatListFixture() {
        zuno::SecureVault::setInstance(&vault);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
        carl = addPerson("carl", "");
    }
    ~ChatListFixture() override {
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
    qint64 chat(zuno::v1::ChatType type, const QList<qint64>& members, const QString& title = {}) {
        const qint64 id = service.addChat(type, members, title);
        if (members.contains(bob))
            bobsChats.push_back(id);
        return id;
    }
    // As if the sender's own client sent it now, on the manual clock.
    zuno::v1::Message post(qint64 chatId, qint64 sender, const QString& text) {
        return service.postMessage(chatId, sender, text);
    }

    void signIn() {
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        testsupport::runTask(session->authenticate(QStringLiteral("bob@example.com"), QStringLiteral("Correct-horse1"),
                                                   service.wsUrl().toString()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return caughtUp(); }));
    }
    // Every chat of Bob's is listed with its last message.
    bool caughtUp() const {
        const auto rows = session->chatsList();
        for (qint64 id : bobsChats) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.chatId == id; });
            if (it == rows.end())
                return false;
            const auto messages = service.messages(id);
            if (!messages.isEmpty() && (!it->last || it->last->seq != messages.last().seq()))
                return false;
        }
        return true;
    }
    // Lets the clock move so the next message is newer than the last.
    void tick(qint64 ms = 1000) { clock->advance(ms); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    qint64 bob = 0;
    qint64 anna = 0;
    qint64 carl = 0;
    std::vector<qint64> bobsChats;
    std::unique_ptr<zuno::ZunoSession> session;
};

} // namespace chatlisttest
