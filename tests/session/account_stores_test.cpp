// The same account id at two servers: a sign-in at one never sends or shows
// what the other's account left on this device.
#include "devserver/loopback_service.h"
#include "session/session.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "core/secure_store.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using testsupport::LoopbackService;

const QString kPassword = QStringLiteral("Correct-horse1");
const QString kWordsForA = QStringLiteral("words meant for server A");

// One device (home, preferences, keyring) and two servers that know nothing of each other.
struct TwoServers {
    TwoServers() { SecureVault::setInstance(&vault); }
    ~TwoServers() {
        if (session)
            session->dispose();
        session.reset();
        SecureVault::setInstance(nullptr);
    }

    static qint64 addPerson(LoopbackService& service, const char* username) {
        const QString user = QString::fromLatin1(username);
        return service.addAccount({.username = user,
                                   .email = user + QStringLiteral("@example.com"),
                                   .password = kPassword,
                                   .displayName = user});
    }
    // A fresh session, as after a restart, signed in to `service` as `username`.
    void signIn(LoopbackService& service, const char* username) {
        if (session)
            session->dispose();
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        // Every state the screens could show, from the first one on.
        QObject::connect(session.get(), &ZunoSession::changed, session.get(), [this] { noteTitles(); });
        runTask(session->authenticate(QString::fromLatin1(username) + QStringLiteral("@example.com"), kPassword,
                                      service.wsUrl().toString()));
        noteTitles();
    }
    void noteTitles() {
        for (const auto& row : session->chatsList())
            seenTitles.insert(session->chatTitle(row.chatId).value_or(QString()));
    }
    bool online() const { return session->state() == SessionState::online; }
    int sendsAt(LoopbackService& service) {
        int sends = 0;
        for (const auto& r : service.endpoint().received())
            sends += r.envelope.body_case() == v1::Envelope::kSendMessage;
        return sends;
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    LoopbackService serverA;
    LoopbackService serverB;
    std::unique_ptr<ZunoSession> session;
    QSet<QString> seenTitles;
};

TEST(AccountStores, WhatAnAccountLeftAtOneServerNeverReachesTheSameIdAtAnother) {
    struct Case {
        const char* name;
        QString epochA;
        QString epochB;
    };
    const Case cases[] = {
        {"the same epoch", QStringLiteral("epoch-1"), QStringLiteral("epoch-1")},
        {"no epoch at either", QString(), QString()},
        {"no epoch at the first", QString(), QStringLiteral("epoch-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoServers env;
        env.serverA.setServerEpoch(c.epochA);
        env.serverB.setServerEpoch(c.epochB);
        const qint64 anna = TwoServers::addPerson(env.serverA, "anna");
        const qint64 chatA = env.serverA.addChat(v1::CHAT_TYPE_GROUP, {anna, TwoServers::addPerson(env.serverA, "bob")},
                                                 QStringLiteral("Plans at A"));
        const qint64 boris = TwoServers::addPerson(env.serverB, "boris");
        const qint64 chatB = env.serverB.addChat(v1::CHAT_TYPE_GROUP, {boris, TwoServers::addPerson(env.serverB, "vera")},
                                                 QStringLiteral("Team at B"));
        ASSERT_EQ(anna, boris) << "the fault needs one id at both servers";
        ASSERT_EQ(chatA, chatB);

        // Anna queues a message while server A does not answer, then the app closes.
        env.signIn(env.serverA, "anna");
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->chatTitle(chatA) == u"Plans at A"; }));
        env.serverA.endpoint().stopListening();
        env.serverA.endpoint().dropWebSockets();
        ASSERT_TRUE(waitUntil([&] { return !env.online(); }));
        runTask(env.session->enqueueMessageDurable(chatA, kWordsForA));
        ASSERT_EQ(env.session->outbox().size(), 1u);

        // Boris, the same id at server B, signs in on this device.
        env.seenTitles.clear();
        env.signIn(env.serverB, "boris");
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->chatTitle(chatB) == u"Team at B"; }));
        // Boris's own message goes out after anything the outbox held before it.
        runTask(env.session->enqueueMessageDurable(chatB, QStringLiteral("hello from B")));
        ASSERT_TRUE(waitUntil([&] { return env.session->outbox().empty() && env.serverB.messages(chatB).size() == 1; }));
        testsupport::processQueuedEvents();
        EXPECT_EQ(env.sendsAt(env.serverB), 1) << "nothing of A's outbox went to B";
        for (const auto& m : env.serverB.messages(chatB))
            EXPECT_EQ(QString::fromStdString(m.text()), u"hello from B");
        EXPECT_TRUE(env.session->outbox().empty());
        EXPECT_TRUE(env.session->failedItems().empty());
        EXPECT_FALSE(env.seenTitles.contains(QStringLiteral("Plans at A"))) << "A's cached chat was never shown";

        // Back at A, Anna's message is still there and goes out once.
        ASSERT_TRUE(env.serverA.endpoint().resumeListening());
        env.signIn(env.serverA, "anna");
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->outbox().empty(); }));
        testsupport::processQueuedEvents();
        ASSERT_EQ(env.serverA.messages(chatA).size(), 1);
        EXPECT_EQ(QString::fromStdString(env.serverA.messages(chatA).first().text()), kWordsForA);
    }
}

} // namespace
} // namespace zuno
