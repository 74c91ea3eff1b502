#pragma once

// A signed-in session against the loopback service, with a few people around
// the user: a contact, people of private chats with messages, a bot, and
// people only the server knows.
#include "core/secure_store.h"
#include "devserver/loopback_service.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "sheet_test_support.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

struct PeopleFixture : WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        zuno::SecureVault::setInstance(&vault);
        me = add("myself", "Me");
        anna = add("anna", "Anna Petrova");
        andrew = add("andrew", "Andy");
        anton = add("anton", "Anton");
        zoe = add("zoe", "Anastasia Zoe");
        annbot = add("annbot", "Ann Bot", zuno::v1::ACCOUNT_TYPE_BOT);
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        testsupport::runTask(session->authenticate(QStringLiteral("myself@example.com"), password(),
                                                   service.wsUrl().toString()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; }));
        testsupport::runTask(session->addContact(QStringLiteral("anna")));
        testsupport::runTask(session->contacts(true));
        talk(andrew, 3);
        talk(anton, 1);
        talk(annbot, 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return messagesWith(andrew) == 3 && messagesWith(anton) == 1
                                                        && messagesWith(annbot) == 2; }));
    }
    void TearDown() override {
        session.reset();
        zuno::SecureVault::setInstance(nullptr);
        WindowFixture::TearDown();
    }

    static QString password() { return QStringLiteral("Correct-horse1"); }
    qint64 add(const char* username, const char* name, zuno::v1::AccountType type = zuno::v1::ACCOUNT_TYPE_USER) {
        testsupport::LoopbackService::NewAccount spec{QString::fromLatin1(username),
                                                      QStringLiteral("%1@example.com").arg(QLatin1String(username)),
                                                      password(), QString::fromUtf8(name)};
        spec.type = type;
        return service.addAccount(spec);
    }
    // A private chat with `peer` and `count` messages from them, a second apart.
    void talk(qint64 peer, int count) {
        const qint64 chat = service.addChat(zuno::v1::CHAT_TYPE_PRIVATE, {me, peer});
        for (int i = 0; i < count; ++i) {
            clock->advance(1000);
            service.postMessage(chat, peer, QStringLiteral("hello %1").arg(i));
        }
    }
    int messagesWith(qint64 peer) const {
        for (const auto& c : session->communicationCandidates())
            if (c.account.id() == peer)
                return c.msgCount;
        return -1;
    }
    // The account searches the server received, by query.
    QStringList searchesSent() {
        QStringList out;
        for (const auto& r : service.endpoint().received())
            if (r.envelope.has_search_accounts())
                out << QString::fromStdString(r.envelope.search_accounts().query());
        return out;
    }
    std::vector<bool> searchesAskedForBots() {
        std::vector<bool> out;
        for (const auto& r : service.endpoint().received())
            if (r.envelope.has_search_accounts())
                out.push_back(r.envelope.search_accounts().include_bots());
        return out;
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault{&secrets};
    testsupport::LoopbackService service;
    std::unique_ptr<zuno::ZunoSession> session;
    qint64 me = 0, anna = 0, andrew = 0, anton = 0, zoe = 0, annbot = 0;
};

} // namespace uitest
