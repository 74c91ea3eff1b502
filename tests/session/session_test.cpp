/*
 * Prepares preferences, secure store and database file, starts a ZunoSession over them, and checks
 * what it loads, keeps, clears and announces. Most tests need no server: the usual stored sign-in
 * names loopback addresses, so a restored session may be connecting or already offline when it is
 * looked at. Building a second session, or a second vault over the same secrets, plays the next
 * start of the program. The vault is also registered as a process-wide instance, so a test that
 * registers its own must put the fixture's back. The logout tests at the end use the loopback
 * service and a manual clock.
 */
#include "session/session.h"
#include "store/prefs_store.h"
#include "session/session_private.h"
#include "session_loop_peer.h"

#include "core/secure_store.h"
#include "core/errors.h"
#include "store/diag_events.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/pending_media_store.h"
#include "store/secure_vault.h"

#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace zuno {

// Shortcuts into the state behind _private(). The setters change one piece without the sign-in or
// server traffic that would otherwise lead to it, so a test can set up a reset in isolation.
class ZunoSessionTestPeer {
public:
    static void clearModel(ZunoSession& s) { s._private().clearModel(); }
    // Only the id is filled in; that is enough to make the session belong to someone else for the
    // model reset test.
    static void setAccount(ZunoSession& s, qint64 id) {
        v1::Account account;
        account.set_id(id);
        s._private().setAccount(account);
    }
    static void setMissedSeenMs(ZunoSession& s, qint64 ms) { s._private().modelState.setMissedSeenMs(ms); }
    static qint64 cursor(ZunoSession& s) { return s._private().cache.cursor(); }
    static const QStringList& endpoints(ZunoSession& s) { return s._private().endpoints.urls(); }
    static const QString& loginServer(ZunoSession& s) { return s._private().signIn.loginServer(); }
    static const QString& serverEpoch(ZunoSession& s) { return s._private().signIn.serverEpoch(); }
    static std::optional<QString> accessToken(ZunoSession& s) { return s._private().signIn.accessToken(); }
    // Stamped with the app's clock, so under a manual clock the entry ages only when the test
    // advances it.
    static void addTyping(ZunoSession& s, qint64 chatId, qint64 accountId) {
        s._private().model().typing[chatId].push_back({accountId, core::Clock::I().now()});
    }
};

namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using Peer = ZunoSessionTestPeer;
using namespace std::chrono_literals;

// The signed-in account and the other party. The unread counts below depend on which of the two
// sent a message.
constexpr qint64 kMe = 42;
constexpr qint64 kBob = 7;

using testsupport::ScopedHome;

// The pending-media store settles on its folder once, under the HOME of its first use.
// Dropped here, it is made again under the HOME of the test now running.
class ScopedPendingMediaStore {
public:
    // Dropped on both sides: the constructor discards a store left by an earlier test, the
    // destructor one that points into this test's HOME.
    ScopedPendingMediaStore() { PendingMediaStore::setBackend(nullptr); }
    ~ScopedPendingMediaStore() { PendingMediaStore::setBackend(nullptr); }
};

// A complete sign-in with two endpoints. The login server equals the first of them and, together
// with kMe, decides the scope under which database, cursor and queues are kept.
SavedAuth storedSignIn() {
    SavedAuth auth;
    auth.urls = {QStringLiteral("wss://127.0.0.1:9/ws"), QStringLiteral("wss://127.0.0.2:9/ws")};
    auth.loginServer = QStringLiteral("wss://127.0.0.1:9/ws");
    auth.access = QStringLiteral("access-token");
    auth.refresh = QStringLiteral("refresh-token");
    auth.accountId = kMe;
    auth.username = QStringLiteral("anna");
    auth.displayName = QStringLiteral("Anna");
    auth.sessionId = QStringLiteral("sess-1");
    return auth;
}

v1::Chat chat(qint64 id, v1::ChatType type, const char* title) {
    v1::Chat c;
    c.set_id(id);
    c.set_type(type);
    c.set_title(title);
    return c;
}

// The time grows by one second per seq, so order by time and order by seq agree: seq 5 is stamped
// 1767268805.
v1::Message message(qint64 chatId, qint64 seq, qint64 sender) {
    v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_kind(v1::MESSAGE_KIND_TEXT);
    m.set_text("text");
    m.mutable_created_at()->set_seconds(1767268800 + seq);
    return m;
}

// Items differ only in id and chat; the fixed creation time keeps them independent of when the
// test runs.
OutboxItem outboxItem(const QString& id, qint64 chatId) {
    OutboxItem item;
    item.clientMsgId = id;
    item.chatId = chatId;
    item.text = QStringLiteral("queued");
    item.createdAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::LocalTime);
    return item;
}

// Gives each test its own HOME, preferences, secrets and vault. The registered instance is a plain
// pointer to a member, so the destructor takes it back before the members are destroyed.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() : vault(&secrets) { SecureVault::setInstance(&vault); }
    ~SessionTest() override { SecureVault::setInstance(nullptr); }

    // Every call builds a new preferences store over the same preferences and vault, so a second
    // call in a test behaves like the next start over the same data.
    std::unique_ptr<ZunoSession> newSession() {
        return std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    }
    void storeSignIn(const SavedAuth& auth = storedSignIn()) {
        PrefsZunoStore store(vault);
        runTask(store.saveAuth(auth));
    }
    // Where the stored sign-in's account keeps its data.
    static StoreScope myScope() { return StoreScope::of(kMe, storedSignIn().loginServer); }
    // Only computes the path; tests also use it to check that no file came into being.
    QString dbPath() { return runTask(localDbFileName(myScope())); }
    // Creates the file if there is none yet. A key that does not fit the existing file makes it
    // throw, which the re-key test relies on. The file stays open until the returned pointer goes.
    std::unique_ptr<LocalDb> openDb(const QString& key, std::optional<QString> rekey = std::nullopt) {
        return runTask(LocalDb::open(dbPath(), key, rekey));
    }
    // Dereferenced without a check, so the secure store has to be available when this is called.
    // Repeated calls give the same key as long as the master key stays.
    QString vaultKey() { return *runTask(vault.dbKeyFor(myScope())); }
    core::Preferences& prefs() { return scopedPrefs.prefs(); }

    // Members are destroyed in reverse order: the vault goes before the secrets it points to, and
    // the pending-media store is dropped before the HOME it settled in.
    ScopedHome home;
    ScopedPendingMediaStore pendingMedia; // in this test's HOME
    testsupport::ScopedPreferences scopedPrefs;
    core::MemorySecureStore secrets;
    SecureVault vault;
};

TEST_F(SessionTest, RestoreWithoutStoredSignInStaysIdle) {
    auto session = newSession();
    QSignalSpy changed(session.get(), &ZunoSession::changed);
    runTask(session->restore());
    EXPECT_EQ(session->state(), SessionState::idle);
    EXPECT_FALSE(session->localDb());
    EXPECT_FALSE(session->account());
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    EXPECT_FALSE(QFile::exists(dbPath()));
    EXPECT_FALSE(session->savedServerUrl());
}

// Covers the whole stored state in one start: each row written below has a matching check after
// the restore, including entries that cannot be read and have to be skipped.
TEST_F(SessionTest, RestoreLoadsTheStoredModel) {
    {
        // Closed at the end of the block, before the session opens the same file.
        auto db = openDb(vaultKey());
        db->upsertChat(chat(1, v1::CHAT_TYPE_CHANNEL, "News"));
        db->upsertChat(chat(2, v1::CHAT_TYPE_PRIVATE, ""));
        db->upsertChat(chat(3, v1::CHAT_TYPE_GROUP, "Team"));
        auto post = message(1, 5, kBob);
        post.mutable_post_meta()->set_thread_chat_id(9);
        post.mutable_post_meta()->set_comments_count(3);
        db->upsertMessage(post);
        auto withKeyboard = message(2, 1, kBob);
        withKeyboard.mutable_keyboard()->mutable_reply()->add_rows()->add_buttons()->set_text("Да");
        db->upsertMessage(withKeyboard);
        db->upsertMessage(message(2, 2, kMe));
        v1::Account bob;
        bob.set_id(kBob);
        bob.set_display_name("Bob");
        db->upsertPeer(2, bob);
        v1::ReadState state;
        state.set_chat_id(2);
        state.set_account_id(kBob);
        // Bob has read up to seq 2, which is the message kMe sends in this chat, so that row has
        // to show as read.
        state.set_read_seq(2);
        db->upsertReadState(state);
        db->setPinned(2, 1);
        db->hideChat(3);
        db->saveServerEpoch(QStringLiteral("epoch-9"));
        // Deliberately untidy: a space and an entry that is no number. Chats 3 and 1 must still
        // come out as muted, with "x" skipped.
        db->executeMeta(QStringLiteral("muted_chats"), QStringLiteral("3, x,1"));
        db->saveContacts({bob});
    }
    storeSignIn();
    prefs().setInt(PrefsZunoStore::_cursorKey(myScope()), 77);
    // The second entry is not valid JSON. It must be passed over without costing the readable "q1"
    // its place.
    prefs().setStringList(PrefsZunoStore::_outboxKey(myScope()),
                          {QString::fromStdString(outboxItem("q1", 2).toJson().dump()), QStringLiteral("{oops")});
    prefs().setStringList(PrefsZunoStore::_failedKey(myScope()),
                          {QString::fromStdString(outboxItem("f1", 2).toJson().dump())});

    auto session = newSession();
    QSignalSpy changed(session.get(), &ZunoSession::changed);
    runTask(session->restore());

    ASSERT_TRUE(session->localDb());
    // The connection loop has started (its first attempt may already have failed).
    EXPECT_TRUE(session->state() == SessionState::connecting || session->state() == SessionState::offline);
    // Told for connecting; a refused attempt that went offline in a later turn is told once more.
    const int told = testsupport::settledCount(changed, 1);
    EXPECT_TRUE(told == 1 || told == 2) << told;
    EXPECT_EQ(session->account()->username(), "anna");
    EXPECT_EQ(session->url(), QStringLiteral("wss://127.0.0.1:9/ws"));
    EXPECT_EQ(session->savedServerUrl(), QStringLiteral("wss://127.0.0.1:9/ws"));
    EXPECT_EQ(Peer::accessToken(*session), QStringLiteral("access-token"));
    // The database had no cursor row: 0 wins over the stored 77 and is written.
    EXPECT_EQ(Peer::cursor(*session), 0);
    EXPECT_EQ(session->localDb()->loadCursor(), 0);
    EXPECT_EQ(Peer::serverEpoch(*session), u"epoch-9");

    EXPECT_EQ(session->chatTitle(1), QStringLiteral("News"));
    // The private chat was stored with an empty title, so its name comes from the stored peer.
    EXPECT_EQ(session->chatTitle(2), QStringLiteral("Bob"));
    EXPECT_TRUE(session->isChatHidden(3));
    EXPECT_TRUE(session->isChatMuted(1));
    EXPECT_TRUE(session->isChatMuted(3));
    EXPECT_EQ(session->pinnedOf(2), 1);
    ASSERT_TRUE(session->postMeta(1, 5));
    EXPECT_EQ(session->postMeta(1, 5)->comments_count(), 3);
    // Stored comment counts may have changed while the client was away, so chat 1 is marked for
    // refreshing. Chat 2 has no post details and is not marked.
    EXPECT_TRUE(session->_private().model().postMetaStale.contains(1));
    EXPECT_FALSE(session->_private().model().postMetaStale.contains(2));
    ASSERT_TRUE(session->replyKeyboardFor(2));
    ASSERT_TRUE(session->cachedContacts());
    EXPECT_EQ(session->cachedContacts()->size(), 1);

    const auto rows = session->messagesOf(2);
    ASSERT_EQ(rows.size(), 4u); // two stored, the readable queued one, the failed one
    // rows[0] is Bob's seq 1 and rows[1] is my seq 2; Bob's read mark of 2 covers it. Queued and
    // failed items follow the stored messages.
    EXPECT_EQ(rows[1].status, SendStatus::read);
    EXPECT_EQ(rows[2].clientMsgId, u"q1");
    EXPECT_EQ(rows[3].status, SendStatus::failed);
    // Only "q1" counts: the broken entry was skipped, and the failed item is kept in a list of its
    // own.
    EXPECT_EQ(session->outbox().size(), 1u);

    const auto list = session->chatsList();
    ASSERT_EQ(list.size(), 2u); // chat 3 is hidden
}

// The start comes in two stages. The first must already give exact list rows and unread counts,
// the second adds the remaining messages and reactions without another model reset, and only then
// may the connection start.
TEST_F(SessionTest, TheChatListsRowsComeBeforeTheRestOfTheStoredHistory) {
    {
        auto db = openDb(vaultKey());
        db->upsertChat(chat(1, v1::CHAT_TYPE_GROUP, "Team"));
        db->upsertChat(chat(2, v1::CHAT_TYPE_GROUP, "Old"));
        // Seqs 1 to 4, of which 3 is mine. With my read mark at 1 this leaves a gap in the unread
        // ones, so subtracting the mark from the newest seq would give 3 instead of 2.
        for (qint64 seq = 1; seq <= 4; ++seq)
            db->upsertMessage(message(1, seq, seq == 3 ? kMe : kBob));
        db->upsertMessage(message(2, 1, kBob));
        v1::ReadState mine;
        mine.set_chat_id(1);
        mine.set_account_id(kMe);
        mine.set_read_seq(1);
        db->upsertReadState(mine);
        v1::MessageReactions reactions;
        reactions.set_chat_id(1);
        reactions.set_seq(2);
        auto* group = reactions.add_groups();
        group->set_emoji("👍");
        group->add_account_ids(kBob);
        db->replaceReactions(reactions);
    }
    storeSignIn();

    auto session = newSession();
    QSignalSpy resets(session.get(), &ZunoSession::modelReset);
    // Stops after the first stage; loadStoredHistory() below has to be called to finish the start.
    runTask(session->restoreChatListFirst());

    // Enough for the chat list: every row with its newest message and my unread count.
    ASSERT_TRUE(session->storedHistoryPending());
    const auto list = session->chatsList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].chatId, 1);
    ASSERT_TRUE(list[0].last);
    EXPECT_EQ(list[0].last->seq, 4);
    EXPECT_EQ(session->unreadCount(1), 2); // 2 and 4: 3 is mine
    // No read mark of mine is stored for chat 2, so its single message is unread. Neither chat is
    // muted, hence 2 + 1 = 3 outside the muted ones.
    EXPECT_EQ(session->unreadCount(2), 1);
    EXPECT_EQ(session->unreadOutsideMuted(), 3);
    // Updates apply over the whole history: the connection waits for it.
    EXPECT_FALSE(session->connection());
    EXPECT_NE(session->state(), SessionState::connecting);
    EXPECT_EQ(testsupport::settledCount(resets, 1), 1);

    session->loadStoredHistory();
    // The rest may need further turns of the event loop, so its end is waited for.
    ASSERT_TRUE(waitUntil([&] { return !session->storedHistoryPending(); }));
    // Told row by row: a chat opened early has its whole feed, without a second reset.
    EXPECT_EQ(testsupport::settledCount(resets, 1), 1);
    EXPECT_EQ(session->messagesOf(1).size(), 4u);
    ASSERT_TRUE(session->reactionsOf(1, 2));
    // The same numbers as before the rest was loaded: the first stage counted over the stored
    // rows, not just over those it had in memory.
    EXPECT_EQ(session->unreadCount(1), 2);
    EXPECT_EQ(session->unreadOutsideMuted(), 3);
    EXPECT_TRUE(session->state() == SessionState::connecting || session->state() == SessionState::offline);

    session->loadStoredHistory(); // nothing is left: no second reset
    EXPECT_EQ(testsupport::settledCount(resets, 1), 1);
}

TEST_F(SessionTest, DatabaseCursorWinsAndEmptyUrlsTakeTheFirstBuiltInEndpoint) {
    // Signed in to the built-in server: its data is kept under that server.
    const auto builtIn = StoreScope::of(kMe, ZunoSession::defaultEndpoints().first());
    // The database is opened, written and closed within this one statement, so the session later
    // finds it free.
    runTask(LocalDb::open(runTask(localDbFileName(builtIn)), *runTask(vault.dbKeyFor(builtIn))))->saveCursor(55);
    auto auth = storedSignIn();
    auth.urls.clear();
    auth.loginServer.clear();
    // The database holds no epoch of its own here, so the one from the sign-in has to be taken
    // over.
    auth.serverEpoch = QStringLiteral("stored-epoch");
    storeSignIn(auth);
    // Competes with the 55 in the database. The restore test shows the other half of the rule:
    // without a cursor row the result is 0, not the value from the preferences.
    prefs().setInt(PrefsZunoStore::_cursorKey(builtIn), 77);

    auto session = newSession();
    runTask(session->restore());
    EXPECT_EQ(Peer::cursor(*session), 55);
    EXPECT_EQ(Peer::endpoints(*session), QStringList{ZunoSession::defaultEndpoints().first()});
    EXPECT_EQ(Peer::loginServer(*session), ZunoSession::defaultEndpoints().first());
    EXPECT_EQ(Peer::serverEpoch(*session), u"stored-epoch");
    EXPECT_EQ(session->savedServerUrl(), QString());
}

TEST_F(SessionTest, WithoutVaultAndWithoutStoredKeyRunsWithoutDatabase) {
    auto auth = storedSignIn();
    // Written as plain JSON, past saveAuth(), so that the tokens can be read without the secure
    // store.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey), QString::fromStdString(auth.toJson().dump()));
    prefs().setInt(PrefsZunoStore::_cursorKey(myScope()), 77);
    secrets.setAvailable(false);

    auto session = newSession();
    runTask(session->restore());
    EXPECT_FALSE(session->localDb());
    // The 77 is not used: with no stored history under it, continuing from there would skip
    // everything that came before.
    EXPECT_EQ(Peer::cursor(*session), 0);
    EXPECT_FALSE(QFile::exists(dbPath()));
    // With no vault to guard it, a new key must not be put into the preferences instead.
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_dbKey(myScope())));
    EXPECT_TRUE(secrets.entries().isEmpty());
    const auto events = prefs().getStringList(QString::fromLatin1(DiagEvents::kKey)).value_or(QStringList());
    ASSERT_EQ(events.size(), 1);
    // The fields of a queued event are separated by a NUL character: first the event, then its
    // reason.
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("vault_unavailable") + QChar(u'\0') + QStringLiteral("dbkey")));
    // The clear tokens still serve this run.
    EXPECT_TRUE(session->state() == SessionState::connecting || session->state() == SessionState::offline);
}

// Three starts in effect: one that saves the sign-in, one whose secure store does not answer, and
// one that reaches it again. The middle one must leave every stored entry as it was, or the last
// could not sign in.
TEST_F(SessionTest, AStoredSignInTheSecureStoreCannotOpenIsKeptAndTheStartIsSignedOut) {
    storeSignIn();
    const QStringList keys = {QString::fromLatin1(PrefsZunoStore::kAuthKey), QString::fromLatin1(PrefsZunoStore::kAccessKey),
                              QString::fromLatin1(PrefsZunoStore::kRefreshKey), QString::fromLatin1(PrefsZunoStore::kResumeKey)};
    QStringList before;
    for (const QString& key : keys)
        before << prefs().getString(key).value_or(QString());

    // The next process, whose secure store does not answer.
    secrets.setAvailable(false);
    {
        // A new vault, because the fixture's one has already been used to save the sign-in and
        // could answer from what it holds in memory.
        SecureVault unreachable(&secrets);
        SecureVault::setInstance(&unreachable);
        ZunoSession session(std::make_unique<PrefsZunoStore>(unreachable), unreachable);
        runTask(session.restore());
        EXPECT_EQ(session.state(), SessionState::idle);
        EXPECT_FALSE(session.account());
        // Tells this case from a plain signed-out start, which has the same idle state and no
        // account.
        EXPECT_TRUE(session.storedSignInOutOfReach());
        // Put back before the block ends, since the registered pointer would otherwise outlive the
        // vault it points to.
        SecureVault::setInstance(&vault);
    }
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(prefs().getString(keys[i]).value_or(QString()), before[i]) << keys[i].toStdString();

    // And the one after, which reaches it again.
    secrets.setAvailable(true);
    SecureVault reachable(&secrets);
    SecureVault::setInstance(&reachable);
    ZunoSession session(std::make_unique<PrefsZunoStore>(reachable), reachable);
    runTask(session.restore());
    // Done before the assertions, because a failing ASSERT leaves the test at once and the local
    // vault goes with it.
    SecureVault::setInstance(&vault);
    ASSERT_TRUE(session.account());
    EXPECT_EQ(session.account()->username(), "anna");
    EXPECT_EQ(Peer::accessToken(session), QStringLiteral("access-token"));
    EXPECT_FALSE(session.storedSignInOutOfReach());
    session.dispose();
}

TEST_F(SessionTest, OlderPreferenceKeyIsReKeyedToTheVaultKeyAndRemoved) {
    const QString oldKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Creates the database under the older key and closes it again; the next line leaves that key
    // where the session looks for it.
    openDb(oldKey)->upsertChat(chat(5, v1::CHAT_TYPE_GROUP, "Old"));
    prefs().setString(PrefsZunoStore::_dbKey(myScope()), oldKey);
    storeSignIn();

    auto session = newSession();
    runTask(session->restore());
    ASSERT_TRUE(session->localDb());
    EXPECT_EQ(session->chatTitle(5), QStringLiteral("Old"));
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_dbKey(myScope())));
    // Logging out closes the database, so the file can be opened directly below.
    runTask(session->logout());

    // Shows that the file itself was re-keyed: the older key no longer opens it, while the vault's
    // key does and finds the old chat.
    EXPECT_THROW(openDb(oldKey), std::exception);
    EXPECT_TRUE(openDb(vaultKey())->load().chats.contains(5));

    // The logout removed the stored sign-in. This second start has no older key left and must
    // manage with the vault's alone.
    storeSignIn();
    auto again = newSession();
    runTask(again->restore());
    ASSERT_TRUE(again->localDb());
    EXPECT_EQ(again->chatTitle(5), QStringLiteral("Old"));
}

TEST_F(SessionTest, LeftoverOlderKeyOfAnAlreadyReKeyedDatabaseIsDropped) {
    openDb(vaultKey())->upsertChat(chat(5, v1::CHAT_TYPE_GROUP, "Kept"));
    // A random key that never belonged to this file, as if an earlier start had re-keyed the
    // database but not yet removed the old entry. It must neither block the opening nor survive
    // it.
    prefs().setString(PrefsZunoStore::_dbKey(myScope()), QUuid::createUuid().toString(QUuid::WithoutBraces));
    storeSignIn();
    auto session = newSession();
    runTask(session->restore());
    ASSERT_TRUE(session->localDb());
    EXPECT_EQ(session->chatTitle(5), QStringLiteral("Kept"));
    EXPECT_FALSE(prefs().contains(PrefsZunoStore::_dbKey(myScope())));
}

TEST_F(SessionTest, WithoutVaultTheOlderKeyStillOpensTheDatabase) {
    const QString oldKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    openDb(oldKey)->upsertChat(chat(5, v1::CHAT_TYPE_GROUP, "Old"));
    prefs().setString(PrefsZunoStore::_dbKey(myScope()), oldKey);
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QString::fromStdString(storedSignIn().toJson().dump()));
    secrets.setAvailable(false);
    auto session = newSession();
    runTask(session->restore());
    ASSERT_TRUE(session->localDb());
    EXPECT_EQ(session->chatTitle(5), QStringLiteral("Old"));
    // The older key stays, because it is still the only one that opens the file; the re-keying has
    // to wait for a start with the vault.
    EXPECT_EQ(prefs().getString(PrefsZunoStore::_dbKey(myScope())), oldKey);
}

// The keyring lost the master key: the vault makes a new one, under which the
// old cache cannot be read. It is set aside whole and a fresh one starts, and
// the next start opens that one as usual.
TEST_F(SessionTest, ACacheWhoseKeyWasLostIsSetAsideAndAFreshOneStarts) {
    openDb(vaultKey())->upsertChat(chat(5, v1::CHAT_TYPE_GROUP, "Before"));
    QByteArray oldBytes;
    {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The full content is kept to show later that the file was moved without a single byte
        // changing.
        oldBytes = file.readAll();
    }
    ASSERT_FALSE(oldBytes.isEmpty());
    // Plain JSON again: tokens sealed under the master key removed below could not be read, and
    // the start would be signed out before it came to the cache.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QString::fromStdString(storedSignIn().toJson().dump()));
    secrets.entries().remove(QString::fromLatin1(SecureVault::kMasterKeyEntry));
    // The fixture's vault may still hold the old master key in memory; a new one has to work from
    // the secrets as they now are.
    SecureVault renewed(&secrets); // the next process, with the keyring as it is now
    SecureVault::setInstance(&renewed);
    const auto startSession = [&] {
        auto session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(renewed), renewed);
        runTask(session->restore());
        return session;
    };

    std::unique_ptr<ZunoSession> session;
    {
        testsupport::LogCapture log;
        session = startSession();
        EXPECT_TRUE(log.all().contains(u"zuno.LocalDb: the offline cache cannot be read with the vault's key"))
            << log.all().toStdString();
    }
    ASSERT_TRUE(session->localDb());
    EXPECT_FALSE(session->localDb()->load().chats.contains(5));
    // Marks the fresh database, so the next start can be seen to open this one and not to create
    // another.
    session->localDb()->upsertChat(chat(6, v1::CHAT_TYPE_GROUP, "After"));
    const QString aside = dbPath() + QStringLiteral(".unreadable");
    {
        QFile file(aside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the old cache is set aside, not lost";
        EXPECT_EQ(file.readAll(), oldBytes) << "moved whole, never opened for writing";
    }
    // Disposed and destroyed before the second start, so that two sessions do not work on the same
    // file.
    session->dispose();
    session.reset();

    {
        testsupport::LogCapture log;
        session = startSession();
        // Neither message may appear: the fresh cache was made under the renewed key, so this
        // start is an ordinary one.
        EXPECT_FALSE(log.all().contains(u"cannot be read")) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(u"офлайн-кэш выключен")) << log.all().toStdString();
    }
    ASSERT_TRUE(session->localDb());
    EXPECT_EQ(session->chatTitle(6), QStringLiteral("After"));
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), oldBytes);
    session->dispose();
    // The renewed vault is local to this test, so the fixture's is registered again before it
    // goes.
    SecureVault::setInstance(&vault);
}

// A database file that cannot be opened at all (here: a folder in its place) is
// left as it is, and the session runs without a cache.
TEST_F(SessionTest, ADatabaseThatCannotBeOpenedIsLeftAsItIs) {
    // Makes a folder at the exact path of the database file, which no key can open.
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    storeSignIn();
    prefs().setInt(PrefsZunoStore::_cursorKey(myScope()), 77);
    auto session = newSession();
    {
        testsupport::LogCapture log;
        runTask(session->restore());
        EXPECT_TRUE(log.all().contains(u"zuno.LocalDb: открыть не удалось, офлайн-кэш выключен: ")) << log.all().toStdString();
    }
    EXPECT_FALSE(session->localDb());
    EXPECT_EQ(Peer::cursor(*session), 0);
    EXPECT_TRUE(QFileInfo(dbPath()).isDir());
    // Setting aside is for a cache that is there but cannot be read with the key. Here nothing is
    // moved, and the folder stays in place.
    EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral(".unreadable")));
    EXPECT_TRUE(session->state() == SessionState::connecting || session->state() == SessionState::offline);
}

TEST_F(SessionTest, UnreadableStoredSignInStartsSignedOut) {
    // Valid JSON, but the account id is not a number, so there is no account to start with. Blank
    // tokens alone would lead to authRequired instead, as the next test shows.
    prefs().setString(QString::fromLatin1(PrefsZunoStore::kAuthKey),
                      QStringLiteral(R"({"url":"u","access":"","refresh":"","accountId":"x","username":"","displayName":""})"));
    auto session = newSession();
    runTask(session->restore());
    EXPECT_EQ(session->state(), SessionState::idle);
    EXPECT_FALSE(session->account());
}

// The account is known but neither token is there, so the session asks for a sign-in instead of
// going idle as if nobody had been signed in.
TEST_F(SessionTest, SignInWithoutTokensNeedsAuthentication) {
    auto auth = storedSignIn();
    auth.access.clear();
    auth.refresh.clear();
    storeSignIn(auth);
    auto session = newSession();
    runTask(session->restore());
    EXPECT_EQ(session->state(), SessionState::authRequired);
}

// Fills the preferences, the database, the pending-media folder and the model in memory, then
// checks each after one logout. The database file is the one thing that has to stay.
TEST_F(SessionTest, LogoutClearsEverythingOfTheAccount) {
    storeSignIn();
    // A file of the pending-media store: logout deletes only files in that folder.
    const QString pendingDir =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/pending_media");
    ASSERT_TRUE(QDir().mkpath(pendingDir));
    const QString pendingFile = pendingDir + QStringLiteral("/pending-photo.jpg");
    {
        QFile f(pendingFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    auto waiting = outboxItem("m1", 2);
    waiting.kind = v1::MESSAGE_KIND_PHOTO;
    PendingMedia media;
    media.localPath = pendingFile;
    media.name = QStringLiteral("photo.jpg");
    media.mime = QStringLiteral("image/jpeg");
    media.size = 4;
    // The queued photo refers to the file written above. Once the queue is emptied nothing would
    // lead to that file any more, so the logout has to delete it too.
    waiting.pendingMedia = media;
    prefs().setStringList(PrefsZunoStore::_outboxKey(myScope()), {QString::fromStdString(waiting.toJson().dump())});
    prefs().setStringList(PrefsZunoStore::_failedKey(myScope()), {QString::fromStdString(outboxItem("f1", 2).toJson().dump())});
    {
        auto db = openDb(vaultKey());
        db->upsertChat(chat(2, v1::CHAT_TYPE_GROUP, "Team"));
        db->upsertMessage(message(2, 1, kBob));
    }

    auto session = newSession();
    runTask(session->restore());
    ASSERT_TRUE(session->localDb());
    auto& model = session->_private().model();
    // Set directly in the model, since no server is there to send these; one entry of each kind is
    // enough to notice a container that is not cleared.
    model.polls[2][1].set_seq(1);
    model.taskLists[2][1].set_seq(1);
    model.locations[2][1].set_seq(1);
    model.ownershipOffers[2].set_chat_id(2);
    model.mutedChats.insert(2);
    model.pillLines[2].push_back(ChatEntry{});
    model.pillShownAt.emplace_back(QStringLiteral("u1"), QDateTime::currentDateTimeUtc());
    model.onlineAccounts.insert(kBob);
    Peer::setMissedSeenMs(*session, 123);
    // Makes sure there is something to clear, or the empty result after the logout would prove
    // nothing.
    ASSERT_FALSE(session->messagesOf(2).empty());

    QSignalSpy changed(session.get(), &ZunoSession::changed);
    runTask(session->logout());

    // Many things are cleared, but the screens are told once.
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_EQ(session->state(), SessionState::idle);
    EXPECT_FALSE(session->account());
    EXPECT_FALSE(session->localDb());
    EXPECT_FALSE(session->url());
    EXPECT_FALSE(session->savedServerUrl());
    EXPECT_TRUE(session->outbox().empty());
    EXPECT_TRUE(session->failedItems().empty());
    EXPECT_TRUE(session->chatsList().empty());
    EXPECT_TRUE(session->messagesOf(2).empty());
    EXPECT_FALSE(session->pollResultsOf(2, 1));
    EXPECT_FALSE(session->taskListOf(2, 1));
    EXPECT_FALSE(session->locationOf(2, 1));
    // The reference was taken before the logout, so this relies on the model being emptied in
    // place and not replaced by another object.
    EXPECT_TRUE(model.ownershipOffers.empty());
    EXPECT_FALSE(session->isChatMuted(2));
    EXPECT_TRUE(model.pillLines.empty());
    EXPECT_TRUE(model.pillShownAt.empty());
    EXPECT_FALSE(session->isOnline(kBob));
    EXPECT_EQ(session->missedSeenMs(), 0);
    EXPECT_FALSE(session->modelToken() == std::nullopt);

    for (const char* key : {PrefsZunoStore::kAuthKey, PrefsZunoStore::kAccessKey, PrefsZunoStore::kRefreshKey,
                            PrefsZunoStore::kResumeKey})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;
    // The two queues remain as empty lists, while the sign-in keys above are gone altogether: a
    // missing key would read as nullopt and not compare equal.
    EXPECT_EQ(prefs().getStringList(PrefsZunoStore::_outboxKey(myScope())), QStringList());
    EXPECT_EQ(prefs().getStringList(PrefsZunoStore::_failedKey(myScope())), QStringList());
    EXPECT_FALSE(QFile::exists(pendingFile));
    // The database itself stays for the next sign-in of the account.
    EXPECT_TRUE(QFile::exists(dbPath()));
}

TEST_F(SessionTest, ModelResetKeepsAccountStateOnlyForTheSameAccount) {
    storeSignIn();
    auto session = newSession();
    runTask(session->restore());
    auto& model = session->_private().model();
    // Chats belong to the part that every reset drops; polls, mutes, pill lines and the
    // missed-seen time are to survive as long as the account stays the same.
    const auto fill = [&] {
        model.chats[2] = chat(2, v1::CHAT_TYPE_GROUP, "Team");
        model.polls[2][1].set_seq(1);
        model.mutedChats.insert(2);
        model.pillLines[2].push_back(ChatEntry{});
        Peer::setMissedSeenMs(*session, 123);
    };
    fill();
    const auto tokenBefore = session->modelToken();
    Peer::clearModel(*session);
    // The token changes with each reset, so whoever kept the earlier one can tell that the model
    // is no longer the one they read.
    EXPECT_NE(session->modelToken(), tokenBefore);
    EXPECT_FALSE(session->chatOf(2));
    EXPECT_TRUE(session->pollResultsOf(2, 1));
    EXPECT_TRUE(session->isChatMuted(2));
    EXPECT_FALSE(model.pillLines.empty());
    EXPECT_EQ(session->missedSeenMs(), 123);

    // fill() is not run again: what the first reset kept is still there, and this second one has
    // to remove it.
    Peer::setAccount(*session, 99); // a sign-in as someone else
    Peer::clearModel(*session);
    EXPECT_FALSE(session->pollResultsOf(2, 1));
    EXPECT_FALSE(session->isChatMuted(2));
    EXPECT_TRUE(model.pillLines.empty());
    EXPECT_EQ(session->missedSeenMs(), 0);
}

TEST_F(SessionTest, RequireConnFailsWithoutConnection) {
    auto session = newSession();
    try {
        session->_requireConn();
        // Reached only if the call returns. An exception of another type passes the handler below
        // and fails the test as well.
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), u"нет соединения");
    }
}

TEST_F(SessionTest, LocalMarks) {
    storeSignIn();
    auto session = newSession();
    runTask(session->restore());
    // Delivers the notifications still queued from the restore before the spy is attached, so they
    // are not taken for the toggles'.
    testsupport::processQueuedEvents(); // what the restore told
    QSignalSpy changed(session.get(), &ZunoSession::changed);

    session->_private().model().replyKeyboards[1].add_rows();
    // The first toggle hides the keyboard and the second shows it again, so hiding must not
    // discard the keyboard itself.
    session->toggleReplyKeyboard(1);
    EXPECT_FALSE(session->replyKeyboardFor(1));
    session->toggleReplyKeyboard(1);
    EXPECT_TRUE(session->replyKeyboardFor(1));
    // The connection loop the restore started may be told in between: counted at least.
    EXPECT_GE(testsupport::settledCount(changed, 1), 1) << "the turn's toggles";

    changed.clear();
    session->hideChatLocally(4);
    // Hiding an already hidden chat must do no harm; the database is read afterwards because the
    // mark has to last beyond this run.
    session->hideChatLocally(4);
    EXPECT_GE(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(session->localDb()->loadHiddenChats().contains(4));
    // Chat 5 was never hidden. This comes before the clear(), so whatever it announces is not
    // counted for chat 4.
    session->unhideChatLocally(5);
    changed.clear();
    session->unhideChatLocally(4);
    EXPECT_GE(testsupport::settledCount(changed, 1), 1);
    EXPECT_FALSE(session->localDb()->loadHiddenChats().contains(4));
}

// Not restored: no connection loop runs, so every notification counted is the typing timer's.
TEST_F(SessionTest, TypingTimerNotifiesOnceAfterSixSeconds) {
    // Declared before the session, so the session and its timer are destroyed while the manual
    // clock is still in place.
    testsupport::ScopedManualClock clock;
    auto session = newSession();
    QSignalSpy changed(session.get(), &ZunoSession::changed);
    Peer::addTyping(*session, 1, kBob);
    // Bob's name is not known to this session, so a placeholder stands in for it. Asking for the
    // names is also what starts the timer.
    EXPECT_EQ(session->typingNames(1), QStringList{"…"});
    // A second question while the timer runs must not start another one, or more than one
    // notification would follow.
    session->typingNames(1);
    // The two steps enclose the limit: nothing at 5999 ms, one notification at 6000 ms, when the
    // entry has also expired.
    clock->advance(5999);
    EXPECT_EQ(changed.count(), 0);
    clock->advance(1);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(session->typingNames(1).isEmpty());
    clock->advance(60000);
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2); // the call above started it once more
}

TEST_F(SessionTest, NothingIsNotifiedAfterDispose) {
    storeSignIn();
    auto session = newSession();
    runTask(session->restore());
    QSignalSpy changed(session.get(), &ZunoSession::changed);
    // Calls after this are still allowed and do not crash, but must stay silent, even a logout
    // that changes the state.
    session->dispose();
    session->hideChatLocally(1);
    runTask(session->logout());
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
}

// Logout against the loopback service: the server is asked to revoke the sign-in,
// and a server that never answers holds the local sign-out for 3 s at most.
class SessionLogoutOnlineTest : public looptest::LoopFixture {
protected:
    // Only starts the session and does not wait for the connection; callers wait for online
    // themselves before they log out.
    qint64 signInOnline() {
        const qint64 anna = addAnna();
        auth = storedSignIn(anna, {url()});
        store(auth);
        runTask(newSession().restore());
        return anna;
    }
    // Counts only requests that name this sign-in, so revoking some other session would not pass
    // for it.
    int revokeRequests() {
        int count = 0;
        for (const auto& r : service.endpoint(0).received()) {
            if (r.envelope.body_case() == v1::Envelope::kRevokeSession
                && r.envelope.revoke_session().session_id() == auth.sessionId.toStdString())
                ++count;
        }
        return count;
    }
    // Kept from signInOnline(), because the session id is needed again to recognise the revoke
    // request.
    SavedAuth auth;
};

TEST_F(SessionLogoutOnlineTest, LogoutRevokesTheSignInOnTheServer) {
    const qint64 anna = signInOnline();
    ASSERT_TRUE(waitForOnline());
    // Checked beforehand, so that its absence after the logout can be put down to the revoke.
    ASSERT_TRUE(service.activeSessions(anna).contains(auth.sessionId));
    runTask(session->logout());
    EXPECT_EQ(revokeRequests(), 1);
    EXPECT_FALSE(service.activeSessions(anna).contains(auth.sessionId));
    EXPECT_EQ(session->state(), SessionState::idle);
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(stored());
}

TEST_F(SessionLogoutOnlineTest, UnansweredRevokeHoldsLogoutForThreeSecondsAtMost) {
    signInOnline();
    ASSERT_TRUE(waitForOnline());
    testsupport::LoopbackService::Fault silent;
    // The request still reaches the service and is recorded, but no reply comes; this leaves only
    // the time limit to end the wait.
    silent.reply = testsupport::Reply::silence();
    service.setFault(v1::Envelope::kRevokeSession, silent);

    // Shared between test and coroutine, so the flag stays valid even if a failing ASSERT leaves
    // the test while the logout is still suspended.
    auto done = std::make_shared<bool>(false);
    // Session and flag are passed as parameters, not captured: a coroutine keeps its parameters in
    // its own frame, while captures live in the lambda object.
    auto run = [](ZunoSession* s, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await s->logout();
        *flag = true;
    };
    // Started without runTask(), which would wait for the end; the test has to move the clock
    // while the logout is under way.
    auto task = run(session.get(), done);
    // The clock stands still until the request has arrived, so the steps of 2999 ms and 1 ms below
    // add up to exactly the 3 s limit.
    ASSERT_TRUE(waitUntil([&] { return revokeRequests() == 1; }, 5s));
    clock->advance(2999);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(*done);
    EXPECT_TRUE(session->account()); // nothing is cleared while the server may still answer
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return *done; }, 5s));
    EXPECT_EQ(session->state(), SessionState::idle);
    EXPECT_FALSE(session->account());
    EXPECT_FALSE(stored());
}

} // namespace
} // namespace zuno
