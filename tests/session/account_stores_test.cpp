// The same account id at two servers: a sign-in at one never sends or shows
// what the other's account left on this device.
#include "devserver/loopback_service.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "core/secure_store.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QFile>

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
    // The session is disposed of and destroyed while the vault, the preferences and the servers it
    // uses still exist. The global vault pointer is cleared last, before the vault itself goes.
    ~TwoServers() {
        if (session)
            session->dispose();
        session.reset();
        SecureVault::setInstance(nullptr);
    }

    // Anna at A and Boris at B get the same account id, and each a group of the same id.
    struct SameIds {
        qint64 anna, chatA, boris, chatB;
    };
    // The ids come out equal because both fresh servers are filled in the same order: the owner
    // first, then the second member, then the group. Adding a person at only one server would
    // break this, so the tests assert the equality before relying on it.
    SameIds sameIdsAtBoth() {
        const qint64 anna = addPerson(serverA, "anna");
        const qint64 chatA = serverA.addChat(v1::CHAT_TYPE_GROUP, {anna, addPerson(serverA, "bob")}, QStringLiteral("Plans at A"));
        const qint64 boris = addPerson(serverB, "boris");
        const qint64 chatB = serverB.addChat(v1::CHAT_TYPE_GROUP, {boris, addPerson(serverB, "vera")}, QStringLiteral("Team at B"));
        return {anna, chatA, boris, chatB};
    }
    // The email is built from the user name in the same way as in signIn(), so the user name is
    // all a test needs to sign in.
    static qint64 addPerson(LoopbackService& service, const char* username) {
        const QString user = QString::fromLatin1(username);
        return service.addAccount({.username = user,
                                   .email = user + QStringLiteral("@example.com"),
                                   .password = kPassword,
                                   .displayName = user});
    }
    // A fresh session, as after a restart.
    void newSession() {
        // The old session is disposed of before the new one is built, since both work on the same
        // stored data. The assignment below destroys it only after the new one exists, which would
        // be too late to stop it.
        if (session)
            session->dispose();
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        // Every state the screens could show, from the first one on.
        QObject::connect(session.get(), &ZunoSession::changed, session.get(), [this] { noteTitles(); });
    }
    // A fresh session signed in to `service` as `username`.
    void signIn(LoopbackService& service, const char* username) {
        // Notes the titles once more after signing in, in case rows are present that no change
        // signal followed. restore() does the same.
        newSession();
        runTask(session->authenticate(QString::fromLatin1(username) + QStringLiteral("@example.com"), kPassword,
                                      service.wsUrl().toString()));
        noteTitles();
    }
    // A fresh session that finds the stored sign-in.
    void restore() {
        newSession();
        runTask(session->restore());
        noteTitles();
    }
    // The sign-in of `accountId` at `service` as an earlier run stored it.
    void storeSignIn(LoopbackService& service, qint64 accountId) {
        // The tokens are issued by the server itself, so the session that later restores this
        // sign-in can really connect. The names are always "anna", so this fits only her account.
        const auto tokens = service.signIn(accountId);
        SavedAuth auth;
        auth.urls = {service.wsUrl().toString()};
        auth.loginServer = auth.urls.first();
        auth.access = tokens.accessToken;
        auth.refresh = tokens.refreshToken;
        auth.accountId = accountId;
        auth.username = QStringLiteral("anna");
        auth.displayName = QStringLiteral("anna");
        auth.sessionId = tokens.sessionId;
        runTask(PrefsZunoStore(vault).saveAuth(auth));
    }
    // Adds to what was seen and never takes anything away, so a title shown for a moment and then
    // replaced is still caught. A chat without a title is noted as an empty string.
    void noteTitles() {
        for (const auto& row : session->chatsList())
            seenTitles.insert(session->chatTitle(row.chatId).value_or(QString()));
    }
    bool online() const { return session->state() == SessionState::online; }
    static QStringList texts(LoopbackService& service, qint64 chatId) {
        QStringList out;
        for (const auto& m : service.messages(chatId))
            out.append(QString::fromStdString(m.text()));
        return out;
    }
    // Counts send requests that arrived, not messages that were stored, so one that the server
    // turned down would be counted too.
    int sendsAt(LoopbackService& service) {
        int sends = 0;
        for (const auto& r : service.endpoint().received())
            sends += r.envelope.body_case() == v1::Envelope::kSendMessage;
        return sends;
    }

    // What an older version left for `accountId`: a cached chat in a database file
    // and a queued message, both keyed by the id alone.
    void seedOldLayout(qint64 accountId, qint64 chatId, const QString& text) {
        {
            v1::Chat chat;
            chat.set_id(chatId);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title("Cached by the old version");
            // The file is opened with the key for the bare account id, not the key for an account
            // at a server. The database object ends with this block, so no handle is left open
            // when a session looks for the file.
            auto db = runTask(LocalDb::open(oldDbPath(accountId), *runTask(vault.dbKeyFor(accountId))));
            db->upsertChat(chat);
        }
        OutboxItem queued;
        queued.clientMsgId = QStringLiteral("0b5e0c1e-1d2a-4c59-9a77-0d1d0c0ffee1");
        queued.chatId = chatId;
        queued.text = text;
        queued.createdAt = core::Clock::I().now().toLocalTime();
        // The same string names the preferences entry and is passed to sealSecret, so the sealed
        // text is tied to its place. The entry is then a list with one item, "v2:" followed by the
        // sealed message.
        const QString key = PrefsZunoStore::_oldOutboxKey(accountId);
        const auto sealed = runTask(vault.sealSecret(QString::fromStdString(queued.toJson().dump()), key.toUtf8()));
        prefs.prefs().setStringList(key, {QStringLiteral("v2:") + *sealed});
    }
    static QString oldDbPath(qint64 accountId) {
        return oldLayoutDbFileNameIn(*core::privateAppDataDir(), accountId);
    }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    // The vault keeps a pointer to this store, so the store must be declared before it and outlive
    // it.
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    LoopbackService serverA;
    LoopbackService serverB;
    std::unique_ptr<ZunoSession> session;
    QSet<QString> seenTitles;
};

// Leaves a queued message and a cached chat at server A, signs the same id in at server B, and
// then returns to A. B must receive only its own user's message, and A must still get the one left
// waiting.
TEST(AccountStores, WhatAnAccountLeftAtOneServerNeverReachesTheSameIdAtAnother) {
    struct Case {
        const char* name;
        QString epochA;
        QString epochB;
    };
    // In the first two cases both servers report the same epoch or none, so the epoch can't tell
    // them apart. In the third only B reports one. The stored data has to stay separate in all
    // three.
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
        const auto [anna, chatA, boris, chatB] = env.sameIdsAtBoth();
        ASSERT_EQ(anna, boris) << "the fault needs one id at both servers";
        ASSERT_EQ(chatA, chatB);

        // Anna queues a message while server A does not answer, then the app closes.
        env.signIn(env.serverA, "anna");
        // Waiting for the title makes sure that A's chat has arrived in the session, so there is
        // something that could wrongly show up at B.
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->chatTitle(chatA) == u"Plans at A"; }));
        // Listening stops before the open sockets are dropped; the other way round the session
        // could reconnect in between and send the message.
        env.serverA.endpoint().stopListening();
        env.serverA.endpoint().dropWebSockets();
        ASSERT_TRUE(waitUntil([&] { return !env.online(); }));
        runTask(env.session->enqueueMessageDurable(chatA, kWordsForA));
        ASSERT_EQ(env.session->outbox().size(), 1u);

        // Boris, the same id at server B, signs in on this device.
        env.seenTitles.clear();
        // A's title was rightly seen during the first sign-in, so the set has just been emptied
        // and now records only what appears from here on.
        env.signIn(env.serverB, "boris");
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->chatTitle(chatB) == u"Team at B"; }));
        // Boris's own message goes out after anything the outbox held before it.
        runTask(env.session->enqueueMessageDurable(chatB, QStringLiteral("hello from B")));
        // Both conditions are needed: an empty outbox shows that nothing is waiting, and a message
        // at B shows that it was really delivered.
        ASSERT_TRUE(waitUntil([&] { return env.session->outbox().empty() && env.serverB.messages(chatB).size() >= 1; }));
        testsupport::processQueuedEvents();
        // Exactly one send is expected, Boris's own. A second would mean that the text queued for
        // A had been sent to the group with the same id here.
        EXPECT_EQ(env.sendsAt(env.serverB), 1) << "nothing of A's outbox went to B";
        EXPECT_EQ(env.texts(env.serverB, chatB), QStringList{QStringLiteral("hello from B")});
        EXPECT_TRUE(env.session->outbox().empty());
        EXPECT_TRUE(env.session->failedItems().empty());
        EXPECT_FALSE(env.seenTitles.contains(QStringLiteral("Plans at A"))) << "A's cached chat was never shown";

        // Back at A, Anna's message is still there and goes out once.
        ASSERT_TRUE(env.serverA.endpoint().resumeListening());
        // A new session again, so the waiting message has to come from storage. The list compared
        // below has a single entry, which rules out both a lost message and one sent twice.
        env.signIn(env.serverA, "anna");
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->outbox().empty(); }));
        testsupport::processQueuedEvents();
        EXPECT_EQ(env.texts(env.serverA, chatA), QStringList{kWordsForA});
    }
}

// Starts from data stored under the account id alone, beside a sign-in stored for server A.
// Restoring that sign-in must take the data over, while signing in at B must leave it untouched.
TEST(AccountStores, AnOlderVersionsDataGoesOnlyToTheSignInItWasLeftFor) {
    struct Case {
        const char* name;
        bool signInElsewhere; // else the stored sign-in is restored
    };
    const Case cases[] = {
        {"the stored sign-in restored", false},
        {"the same id signing in at another server", true},
    };
    const QString oldText = QStringLiteral("queued by the old version");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoServers env;
        const auto [anna, chatA, boris, chatB] = env.sameIdsAtBoth();
        ASSERT_EQ(anna, boris);
        ASSERT_EQ(chatA, chatB);
        // The old data and the stored sign-in are both written before any session exists, as the
        // first session is the one that decides what becomes of them.
        env.seedOldLayout(anna, chatA, oldText);
        env.storeSignIn(env.serverA, anna);
        // Keeps the sealed text as stored, so that the second case can show that the entry was not
        // even rewritten.
        const QString oldQueued = env.prefs.prefs().getStringList(PrefsZunoStore::_oldOutboxKey(anna))->join(u',');

        LoopbackService& server = c.signInElsewhere ? env.serverB : env.serverA;
        if (c.signInElsewhere)
            env.signIn(env.serverB, "boris");
        else
            env.restore();
        ASSERT_TRUE(waitUntil([&] { return env.online() && env.session->outbox().empty(); }));
        ASSERT_TRUE(waitUntil([&] { return env.session->chatTitle(chatA).has_value(); }));
        testsupport::processQueuedEvents();

        // The current file name is derived from the account id together with the server's address,
        // so the same id has a different file at each server.
        const QString dbNow = runTask(localDbFileName(StoreScope::of(anna, server.wsUrl().toString())));
        if (!c.signInElsewhere) {
            // The title exists only in the old database; server A calls the chat "Plans at A".
            // Having seen it proves that the cached chat was shown, even if the server's title has
            // since replaced it.
            EXPECT_TRUE(env.seenTitles.contains(QStringLiteral("Cached by the old version")));
            EXPECT_EQ(TwoServers::texts(env.serverA, chatA), QStringList{oldText});
            EXPECT_FALSE(QFile::exists(TwoServers::oldDbPath(anna))) << "the file moved to its server's name";
            EXPECT_TRUE(QFile::exists(dbNow));
            EXPECT_FALSE(env.prefs.prefs().contains(PrefsZunoStore::_oldOutboxKey(anna)));
            // The session is closed first, because the test now opens the same database file
            // itself.
            env.session->dispose();
            env.session.reset();
            // Re-keyed to its scope's key on the way.
            const auto key = runTask(env.vault.dbKeyFor(StoreScope::of(anna, server.wsUrl().toString())));
            // Opening the file with the key for this id and server, and finding the chat in it,
            // shows that the contents moved along with the name.
            EXPECT_TRUE(runTask(LocalDb::open(dbNow, *key))->load().chats.contains(chatA));
        } else {
            EXPECT_FALSE(env.seenTitles.contains(QStringLiteral("Cached by the old version")));
            // Counting sends covers more than the stored messages checked next: even an attempt to
            // send the old text to B would fail here.
            EXPECT_EQ(env.sendsAt(env.serverB), 0);
            EXPECT_TRUE(env.serverB.messages(chatB).isEmpty());
            EXPECT_TRUE(QFile::exists(TwoServers::oldDbPath(anna))) << "left alone";
            EXPECT_EQ(env.prefs.prefs().getStringList(PrefsZunoStore::_oldOutboxKey(anna))->join(u','), oldQueued);
        }
    }
}

} // namespace
} // namespace zuno
