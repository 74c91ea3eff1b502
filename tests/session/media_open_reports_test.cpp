/*
 * Runs the session's record of media opens against a loopback service. Opens made without a
 * connection are kept in the preferences under a scope, and a later connection drains them as file
 * requests. The fixture signs in, sends two photos over a live connection and then takes that
 * connection away, so tests begin offline with files the service knows. They call open(), then
 * goOnline(), and wait for the drain to end before reading the records. Timestamps and the retry
 * delay both follow the manual clock.
 */
#include "sync_test_peer.h"

#include "core/preferences.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using namespace std::chrono_literals;
using testsupport::LoopbackService;
using testsupport::Reply;
using Peer = SyncTestPeer;

v1::Attachment attachment(const char* fileId, bool expired = false) {
    v1::Attachment a;
    a.set_file_id(fileId);
    a.set_mime("image/jpeg");
    a.set_size(10);
    a.set_expired(expired);
    return a;
}

// Opens are recorded offline and reported to the development server once online.
class MediaOpenReportsTest : public ::testing::Test {
protected:
    MediaOpenReportsTest() {
        v1::AuthResult result;
        result.mutable_account()->set_id(me);
        Peer::d(s).signIn.adopt(result, QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"));
        Peer::d(s).modelState.bindAccount(me);
        const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
        // The photos have to be sent while a connection is up: that is how the service learns
        // file-a and file-b. A file id it never saw is answered NOT_FOUND, which a later test
        // relies on.
        auto& connection = rig.adoptSignedIn(service);
        for (const char* id : {"file-a", "file-b"})
            runTask(connection.sendMessage(chat, QString::fromLatin1(id), QStringLiteral("x"), attachment(id), {},
                                           v1::MESSAGE_KIND_PHOTO));
        offline = Peer::release(s);
    }

    MediaOpenReports& reports() { return Peer::d(s).mediaOpens; }
    // Dereferences the scope unchecked, so it may be called only while the session has one.
    std::map<QString, qint64> stored() { return Peer::d(s).store->loadMediaOpens(*s.mediaOpenScope()); }
    // Counts the raw keys of all scopes, malformed ones included, while stored() returns only what
    // the store can read for the current scope.
    int recordKeys() {
        int n = 0;
        for (const auto& key : core::Preferences::I().keys())
            n += key.startsWith(QStringLiteral("zuno.mediaOpen.")) ? 1 : 0;
        return n;
    }
    // The old connection is destroyed before the new one is adopted. Handing the new one to
    // startReporting() begins a drain and also lifts a stop left by an earlier connection.
    void goOnline() {
        offline.reset();
        auto& connection = rig.adoptSignedIn(service);
        reports().startReporting(&connection);
    }
    void open(const char* fileId, bool expired = false) { s.mediaOpenReporter(attachment(fileId, expired))(); }

    // The order of these members matters: the account ids come from the service, the rig needs one
    // of them, and s refers into the rig. Destruction runs backwards, so the released connection
    // goes before the rig and the service.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    const qint64 me = service.addAccount({"mira", "mira@example.com", "Str0ng!password", "Mira"});
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
    std::unique_ptr<ZunoConnection> offline;
};

TEST_F(MediaOpenReportsTest, TheScopeIsServerEpochAndAccount) {
    // The scope is a JSON array whose account id is a quoted string: account 5 would end it with
    // "5".
    EXPECT_EQ(s.mediaOpenScope(), QStringLiteral(R"(["wss://zuno.test/ws","epoch-1","%1"])").arg(me));
    // Without a server address or an account there is no scope at all, rather than one with an
    // empty part.
    EXPECT_FALSE(MediaOpenReports::scopeOf({}, QStringLiteral("e"), 1));
    EXPECT_FALSE(MediaOpenReports::scopeOf(QStringLiteral("wss://x"), QStringLiteral("e"), std::nullopt));
}

TEST_F(MediaOpenReportsTest, RepeatedOfflineOpensLeaveTheLastAndOneReportRemovesIt) {
    open("file-a");
    open("file-a");
    auto reporter = s.mediaOpenReporter(attachment("file-a"));
    // The reporter is built before the clock moves and run after, so the stored time must be that
    // of the call, not of its creation. The two earlier opens have to give way for the key count
    // to stay 1.
    clock->advance(5);
    reporter();
    reporter(); // a reporter reports once
    EXPECT_EQ(recordKeys(), 1);
    EXPECT_EQ(stored().at(QStringLiteral("file-a")), core::Clock::I().now().toMSecsSinceEpoch());

    goOnline();
    ASSERT_TRUE(waitUntil([&] { return recordKeys() == 0 && !reports().draining(); }));
}

TEST_F(MediaOpenReportsTest, AnExpiredAttachmentRecordsNothing) {
    open("file-a", true);
    EXPECT_EQ(recordKeys(), 0);
}

TEST_F(MediaOpenReportsTest, AReplyWithoutTheEchoStopsReportingAndKeepsTheRecords) {
    open("file-a");
    service.setFault(v1::Envelope::kGetFile, {Reply::with([] {
                         v1::Envelope e;
                         e.mutable_file_download()->set_file_id("file-a");
                         return e;
                     }())});
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return !reports().draining(); }));
    EXPECT_EQ(recordKeys(), 1);
    // With the fault gone, the record of file-b can stay only because reporting has stopped, not
    // because of another bad reply.
    service.clearFaults();
    open("file-b");
    testsupport::processQueuedEvents();
    EXPECT_EQ(recordKeys(), 2) << "reporting stays stopped until the next connection";
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return recordKeys() == 0; }));
}

TEST_F(MediaOpenReportsTest, NotFoundDropsTheRecordAndInternalRetriesAfterThreeSeconds) {
    open("file-a");
    open("unknown-file");
    // The 1 limits the fault to a single request, and file-a is reported first. In the other order
    // file-a would be reported and unknown-file kept: still one record, so only the check by name
    // would notice.
    service.setFault(v1::Envelope::kGetFile, {Reply::error(v1::ERROR_CODE_INTERNAL, "later"), 1});
    goOnline();
    ASSERT_TRUE(waitUntil([&] { return !reports().draining(); }));
    // file-a met the INTERNAL answer; the unknown file was NOT_FOUND and is gone.
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(stored().contains(QStringLiteral("file-a")));
    EXPECT_TRUE(reports().retryPending());
    // The retry waits on the manual clock, so moving it by exactly the delay sets it off. The
    // fault is used up by then and file-a goes through.
    clock->advance(MediaOpenReports::kRetryMs);
    ASSERT_TRUE(waitUntil([&] { return recordKeys() == 0 && !reports().draining(); }));
}

TEST_F(MediaOpenReportsTest, MalformedKeysAreIgnoredAndOtherScopesUntouched) {
    auto& prefs = core::Preferences::I();
    const QString prefix = PrefsZunoStore::_mediaOpenPrefix(*s.mediaOpenScope());
    const QString fileA = PrefsZunoStore::_mediaOpenFilePrefix(*s.mediaOpenScope(), QStringLiteral("file-a"));
    // The bad endings are a time of 0, a time that is no number, no dot at all, and a file part
    // that cannot be read before a valid 5.
    for (const QString& key : {fileA + u'0', fileA + QStringLiteral("x"), prefix + QStringLiteral("nodot"),
                               prefix + QStringLiteral("!!!.5")})
        prefs.setBool(key, true);
    // Only the account differs from the session's scope, so clearing by server and epoch alone
    // would wrongly take this record too.
    const auto otherScope = *MediaOpenReports::scopeOf(QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"), 99);
    Peer::d(s).store->recordMediaOpen(otherScope, QStringLiteral("file-a"), 7);
    EXPECT_TRUE(stored().empty());

    Peer::d(s).store->clearMediaOpens(*s.mediaOpenScope());
    EXPECT_EQ(Peer::d(s).store->loadMediaOpens(otherScope).at(QStringLiteral("file-a")), 7);
}

// Records belong to one server, epoch and account: signing out and a server
// that comes back with a new epoch both forget them, and only them.
TEST_F(MediaOpenReportsTest, SignOutAndANewServerEpochForgetOnlyTheOldScopesRecords) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"sign-out", [&] { runTask(s.logout()); }},
        {"new epoch",
         [&] {
             v1::HelloAck ack;
             ack.set_server_epoch("epoch-2");
             runTask(Peer::d(s).applyServerEpoch(ack));
         }},
    };
    const auto otherScope = *MediaOpenReports::scopeOf(QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"), 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v1::AuthResult result;
        result.mutable_account()->set_id(me);
        // Signs in afresh for each case, since the one before it may have signed out or moved to
        // another epoch.
        Peer::d(s).signIn.adopt(result, QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"));
        Peer::d(s).modelState.bindAccount(me);
        // Copied before the action: afterwards the session no longer has this scope, so stored()
        // could not look at the old records.
        const QString scope = *s.mediaOpenScope();
        open("file-a");
        open("file-b");
        Peer::d(s).store->recordMediaOpen(otherScope, QStringLiteral("file-a"), 7);
        ASSERT_EQ(Peer::d(s).store->loadMediaOpens(scope).size(), 2u);

        c.act();
        EXPECT_TRUE(Peer::d(s).store->loadMediaOpens(scope).empty());
        EXPECT_EQ(Peer::d(s).store->loadMediaOpens(otherScope).at(QStringLiteral("file-a")), 7);
    }
}

} // namespace
} // namespace zuno
