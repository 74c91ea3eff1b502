// A local database that refuses writes (another program holds its lock, or the
// disk is full) while frames arrive: the event loop does not wait on it, the
// connection carries on as it was, and what arrived is stored once it takes writes.
#include "session_loop_peer.h"

#include "core/preferences.h"
#include "store/diag_events.h"
#include "store/prefs_store.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>

#include <functional>

namespace zuno::looptest {
namespace {

using B = v1::Envelope;
using Transport = testsupport::LoopbackServer::Transport;

// Long enough to need new pages of the file.
QString longText(int n) { return QStringLiteral("message %1 ").arg(n) + QString(3000, u'x'); }

// What ends a fault.
using Release = std::function<void()>;
struct StoreFault {
    const char* name;
    const char* diagReason; // the reason the diagnostics event names
    std::function<Release(ZunoSession&, const QString& path, const QString& key)> start;
};

void PrintTo(const StoreFault& fault, std::ostream* out) { *out << fault.name; }

const StoreFault kStoreFaults[] = {
    // Another connection to the same file holds the write lock.
    {"WriteLockHeldElsewhere", "locked",
     [](ZunoSession&, const QString& path, const QString& key) -> Release {
         auto other = std::make_shared<DbHandle>(openPlatformDatabaseBlocking(path, key, std::nullopt));
         execSql(other->get(), "BEGIN EXCLUSIVE");
         return [other] { other->reset(); };
     }},
    // The file may not grow: every row that needs a new page is refused.
    {"DiskFull", "full",
     [](ZunoSession& s, const QString&, const QString&) -> Release {
         sqlite3* handle = s.localDb()->nativeHandle();
         execSql(handle, "PRAGMA max_page_count = 1"); // clamps to the current size
         return [handle] { execSql(handle, "PRAGMA max_page_count = 1073741823"); };
     }},
};

// What another connection finds in the file.
struct Stored {
    std::map<qint64, int> copiesBySeq;
    std::optional<qint64> cursor;
};

Stored storedIn(const QString& path, const QString& key, qint64 chatId) {
    DbHandle other = openPlatformDatabaseBlocking(path, key, std::nullopt);
    Stored seen;
    Statement rows(other.get(), "SELECT seq, count(*) FROM messages WHERE chat_id = ? GROUP BY seq");
    rows.bindAll(chatId);
    while (rows.step())
        seen.copiesBySeq[rows.int64(0)] = int(rows.int64(1));
    Statement cursor(other.get(), "SELECT value FROM meta WHERE key = 'cursor'");
    if (cursor.step())
        seen.cursor = cursor.qtext(0).toLongLong();
    return seen;
}

class SessionStoreFault : public LoopFixture, public ::testing::WithParamInterface<StoreFault> {
protected:
    int syncRequests() {
        const auto r = requests();
        return int(std::count(r.begin(), r.end(), B::kSync));
    }
    static bool retryPending(ZunoSession& s) { return s._private().storeRetry.retryPending(); }
    // Diagnostics events as "event/reason": those the service received and those still queued.
    QSet<QString> diagEvents() {
        QSet<QString> out;
        for (const auto& r : service.endpoint(0).received()) {
            if (r.envelope.body_case() == B::kDiagEvent)
                out << QString::fromStdString(r.envelope.diag_event().event() + '/' + r.envelope.diag_event().reason());
        }
        const QStringList queued =
            core::Preferences::I().getStringList(QString::fromLatin1(DiagEvents::kKey)).value_or(QStringList());
        for (const QString& event : queued)
            out << event.section(QChar(u'\0'), 0, 0) + u'/' + event.section(QChar(u'\0'), 1, 1);
        return out;
    }
    void advance(qint64 ms) {
        clock->advance(ms);
        testsupport::processQueuedEvents();
    }
};

TEST_P(SessionStoreFault, FramesArrivingMeanwhileAreStoredOnceLaterOnTheSameWebSocket) {
    const qint64 anna = addAnna();
    const qint64 bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                           QString::fromLatin1(kPassword), QStringLiteral("Bob")});
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    service.postMessage(chat, bob, longText(1));
    service.postMessage(chat, bob, longText(2));
    // The first catch-up page is answered only once the fault is in place.
    service.setReplyDelay(B::kSync, std::chrono::milliseconds(1000), 1);
    store(storedSignIn(anna, {url()}));
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 1; }));
    ASSERT_TRUE(s.localDb());
    const StoreScope scope = StoreScope::of(anna, url());
    const QString path = runTask(localDbFileName(scope));
    const QString key = *runTask(vault.dbKeyFor(scope));
    Release release = GetParam().start(s, path, key);

    // An upper bound only: waiting on the lock took three seconds a write.
    QElapsedTimer handling;
    handling.start();
    advance(1000); // the catch-up page arrives and is not stored
    service.postMessage(chat, bob, longText(3)); // pushed
    service.postMessage(chat, bob, longText(4));
    ASSERT_TRUE(waitUntil([&] { return Peer::settled(s) && s.cachedMessage(chat, 3) && s.cachedMessage(chat, 4); }));
    EXPECT_LT(handling.elapsed(), 1500) << "the event loop waited on the database";
    EXPECT_FALSE(s.connection()->longPoll());
    EXPECT_EQ(hellos(0), std::vector{Transport::webSocket});
    EXPECT_FALSE(Peer::longPoll(s));
    // Reported as a storage problem.
    EXPECT_TRUE(s.localStoreBehind());
    const QString refusedEvent = QStringLiteral("local_db_refused/") + QString::fromUtf8(GetParam().diagReason);
    EXPECT_EQ(diagEvents(), QSet<QString>{refusedEvent});
    const ZunoConnection* connection = s.connection();
    const int syncsWhileRefused = syncRequests();

    // Nothing is retried while the file still refuses.
    advance(LocalStoreRetry::kFirstDelayMs);
    ASSERT_TRUE(waitUntil([&] { return syncRequests() > syncsWhileRefused && s.localStoreBehind(); }));
    ASSERT_TRUE(waitUntil([&] { return retryPending(s); }));

    release();
    // The next retry, a longer wait later on the app's clock, stores everything received.
    QSignalSpy changed(&s, &ZunoSession::changed);
    advance(LocalStoreRetry::kFirstDelayMs * 2);
    ASSERT_TRUE(waitUntil([&] { return !s.localStoreBehind(); }));
    const Stored seen = storedIn(path, key, chat);
    EXPECT_EQ(seen.copiesBySeq, (std::map<qint64, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(seen.cursor, service.lastUpdateId(anna));
    EXPECT_EQ(Peer::cursor(s), service.lastUpdateId(anna));
    EXPECT_EQ(s._private().model().messages[chat].size(), 4u);
    EXPECT_EQ(s.connection(), connection);
    EXPECT_EQ(hellos(0), std::vector{Transport::webSocket});
    EXPECT_EQ(diagEvents(), QSet<QString>{refusedEvent}) << "no flap into long polling";
    EXPECT_GE(testsupport::settledCount(changed, 1), 1) << "screens hear that the store caught up";
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionStoreFault, ::testing::ValuesIn(kStoreFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuno::looptest
