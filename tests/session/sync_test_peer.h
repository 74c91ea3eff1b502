#pragma once

// Drives the session's sync, outbox and read-mark members directly: a signed-in
// account, an adopted connection and an open database without the connection loop.

#include "session/session.h"
#include "session/session_private.h"

#include "core/errors.h"
#include "core/secure_store.h"
#include "protocol/connection.h"
#include "store/local_db.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"
#include "store/prefs_store.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/session_told.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zuno {

class SyncTestPeer {
public:
    static ZunoSession::Private& d(ZunoSession& s) { return s._private(); }
    static void signIn(ZunoSession& s, qint64 accountId, const char* username = "me") {
        v1::Account account;
        account.set_id(accountId);
        account.set_username(username);
        d(s).setAccount(account);
    }
    // Makes `connection` the session's current one, online, with its pushes dispatched.
    static void adopt(ZunoSession& s, std::unique_ptr<ZunoConnection> connection) {
        d(s).loop.adoptOpen(std::move(connection));
        d(s).sessionState = SessionState::online;
    }
    // The current connection leaves the session (as a lost one would); it stays open.
    static std::unique_ptr<ZunoConnection> release(ZunoSession& s) {
        d(s).sessionState = SessionState::offline;
        return d(s).loop.release();
    }
    // What a restart finds: the account's stored outbox and failed lists.
    static void loadStoredLists(ZunoSession& s) {
        StoredOutbox lists = testsupport::runTask(d(s).store->loadLists(*d(s).storeScope()));
        d(s).outbox.adoptStored(std::move(lists.queued), std::move(lists.failed), lists.readWhole);
    }
    static void setOffline(ZunoSession& s) { d(s).sessionState = SessionState::offline; }
    // What a restart does with the account's database: the model loads the whole cache.
    static void loadFromLocalDb(ZunoSession& s) { d(s).loadFromLocalDb(); }
    static void setDb(ZunoSession& s, std::unique_ptr<LocalDb> db) { d(s).cache.adopt(std::move(db)); }
    static qint64 cursor(ZunoSession& s) { return d(s).cache.cursor(); }
    static void setCursor(ZunoSession& s, qint64 cursor) { d(s).cache.setCursor(cursor); }
    static ReadModel& model(ZunoSession& s) { return d(s).model(); }
    static Outbox& outbox(ZunoSession& s) { return d(s).outbox; }
    static const std::map<qint64, qint64>& pendingMarks(ZunoSession& s) { return d(s).marks.pending(); }
    static void clearMarks(ZunoSession& s) { d(s).marks.clear(); }
    static void setLists(ZunoSession& s, std::vector<OutboxItem> queued, std::vector<OutboxItem> failed) {
        d(s).outbox.adoptStored(std::move(queued), std::move(failed));
    }
    static bool markTimerActive(ZunoSession& s) { return d(s).marks.timerActive(); }
    static const std::vector<OutboxItem>& queued(ZunoSession& s) { return d(s).outbox.queued(); }
    static const std::vector<OutboxItem>& failed(ZunoSession& s) { return d(s).outbox.failed(); }
};

} // namespace zuno

namespace synctest {

using testsupport::runTask;
using testsupport::waitUntil;

// A session with a signed-in account, its own preferences, vault and database.
class SessionRig {
public:
    explicit SessionRig(qint64 accountId = 1, bool withDb = true) : vault(&secrets), accountId(accountId) {
        zuno::SecureVault::setInstance(&vault);
        session = std::make_unique<zuno::ZunoSession>(std::make_unique<zuno::PrefsZunoStore>(vault), vault);
        zuno::SyncTestPeer::signIn(*session, accountId);
        if (withDb)
            zuno::SyncTestPeer::setDb(*session, openDb());
        // The sign-in's reset is told a turn later: a test listens from after it.
        EXPECT_TRUE(testsupport::waitChangesTold(*session));
    }
    ~SessionRig() {
        session.reset();
        zuno::SecureVault::setInstance(nullptr);
    }

    std::unique_ptr<zuno::LocalDb> openDb() {
        return runTask(zuno::LocalDb::open(dbDir.filePath(QStringLiteral("zuno-test.db")), QStringLiteral("test-key")));
    }
    zuno::LocalDb& db() { return *session->localDb(); }
    // Where the session keeps this account's stored data.
    zuno::StoreScope storeScope() const { return *session->_private().storeScope(); }

    // A connection to `url`, connected, adopted by the session.
    zuno::ZunoConnection& adopt(const QUrl& url) {
        auto connection = std::make_unique<zuno::ZunoConnection>(url);
        runTask(connection->connect());
        auto* raw = connection.get();
        zuno::SyncTestPeer::adopt(*session, std::move(connection));
        return *raw;
    }
    // Signed in to the service as this rig's account.
    zuno::ZunoConnection& adoptSignedIn(testsupport::LoopbackService& service) {
        return adoptSignedIn(service.wsUrl(), service.signIn(accountId).accessToken);
    }
    // For a service that another thread runs.
    zuno::ZunoConnection& adoptSignedIn(const QUrl& url, const QString& accessToken) {
        auto connection = std::make_unique<zuno::ZunoConnection>(url);
        runTask(connection->connect());
        runTask(connection->tokenAuth(accessToken));
        auto* raw = connection.get();
        zuno::SyncTestPeer::adopt(*session, std::move(connection));
        return *raw;
    }

    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    zuno::SecureVault vault;
    QTemporaryDir dbDir;
    qint64 accountId;
    std::unique_ptr<zuno::ZunoSession> session;
};

inline zuno::v1::Message message(qint64 chatId, qint64 seq, qint64 sender, const char* text = "hi") {
    zuno::v1::Message m;
    m.set_chat_id(chatId);
    m.set_seq(seq);
    m.set_sender_id(sender);
    m.set_kind(zuno::v1::MESSAGE_KIND_TEXT);
    m.set_text(text);
    m.mutable_created_at()->set_seconds(1767268800 + seq);
    return m;
}

inline zuno::v1::Update update(qint64 id, zuno::v1::UpdateKind kind, qint64 chatId = 0) {
    zuno::v1::Update u;
    u.set_update_id(id);
    u.set_kind(kind);
    u.set_chat_id(chatId);
    return u;
}

inline zuno::v1::Update newMessage(qint64 id, const zuno::v1::Message& m) {
    auto u = update(id, zuno::v1::UPDATE_KIND_MESSAGE_NEW, m.chat_id());
    *u.mutable_message() = m;
    return u;
}

// The text of the state error the task fails with; none when it succeeds.
template <typename T>
std::optional<QString> stateErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::StateError& e) {
        return e.text();
    }
    return std::nullopt;
}

} // namespace synctest
