#pragma once

// A signed-in session against the loopback service, with a few people around
// the user: a contact, people of private chats with messages, a bot, and
// people only the server knows.
#include "sheet_test_support.h"
#include "support/signed_in_env.h"

namespace uitest {

struct PeopleFixture : WindowFixture, testsupport::SignedInEnv {
    void SetUp() override {
        WindowFixture::SetUp();
        me = add("myself", "Me");
        anna = add("anna", "Anna Petrova");
        andrew = add("andrew", "Andy");
        anton = add("anton", "Anton");
        zoe = add("zoe", "Anastasia Zoe");
        annbot = add("annbot", "Ann Bot", zuno::v1::ACCOUNT_TYPE_BOT);
        signIn("myself");
        testsupport::runTask(session->addContact(QStringLiteral("anna")));
        testsupport::runTask(session->contacts(true));
        talk(andrew, 3);
        talk(anton, 1);
        talk(annbot, 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return messagesWith(andrew) == 3 && messagesWith(anton) == 1
                                                        && messagesWith(annbot) == 2; }));
    }
    void TearDown() override {
        endSession(); // before the window's own teardown
        WindowFixture::TearDown();
    }

    qint64 add(const char* username, const char* name, zuno::v1::AccountType type = zuno::v1::ACCOUNT_TYPE_USER) {
        return addPerson(username, name, type);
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
        for (const auto& r : requests(Body::kSearchAccounts))
            out << QString::fromStdString(r.search_accounts().query());
        return out;
    }
    std::vector<bool> searchesAskedForBots() {
        std::vector<bool> out;
        for (const auto& r : requests(Body::kSearchAccounts))
            out.push_back(r.search_accounts().include_bots());
        return out;
    }

    qint64 me = 0, anna = 0, andrew = 0, anton = 0, zoe = 0, annbot = 0;
};

} // namespace uitest
