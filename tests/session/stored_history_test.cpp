// The start's second step over a real database file: the rest of the stored
// history read off the event loop and added slice by slice. A feed opened
// before it ends fills in and ends up whole; a sign-out or a quit in the middle
// of it, while the rows are read or between two slices, leaves nothing behind.
#include "models/message_feed_model.h"
#include "session/local_cache.h"
#include "session/session.h"
#include "session/session_private.h"
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "core/secure_store.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/session_told.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using namespace std::chrono_literals;

constexpr qint64 kMe = 42;
constexpr qint64 kBob = 7;
constexpr qint64 kTeam = 1;
constexpr qint64 kOld = 2;
// Together 4'000 rows, enough that the history has to arrive in several slices; the first test
// asserts at least two batches.
constexpr int kTeamRows = 2'500;
constexpr int kOldRows = 1'500;
constexpr qint64 kMyMark = 2'400; // in Team: the 100 after it are Bob's and unread

// The login server saved here is also half of the scope openDb() builds, so the session restored
// from this sign-in opens the very file the fixture filled.
SavedAuth storedSignIn() {
    SavedAuth auth;
    auth.urls = {QStringLiteral("wss://127.0.0.1:9/ws")};
    auth.loginServer = auth.urls.first();
    auth.access = QStringLiteral("access-token");
    auth.refresh = QStringLiteral("refresh-token");
    auth.accountId = kMe;
    auth.username = QStringLiteral("anna");
    auth.displayName = QStringLiteral("Anna");
    auth.sessionId = QStringLiteral("sess-1");
    return auth;
}

// Seqs run from 1 to count without gaps, so back() is the row whose seq equals count; the tests
// use that to get a copy of one stored row.
std::vector<v1::Message> messagesOf(qint64 chatId, int count) {
    std::vector<v1::Message> out;
    for (qint64 seq = 1; seq <= count; ++seq) {
        v1::Message m;
        m.set_chat_id(chatId);
        m.set_seq(seq);
        // Every third row up to the mark is mine, and everything past it is Bob's: 2'400 is mine,
        // while 2'403 is Bob's although it divides by three. That makes the unread count of Team
        // exactly 2'500 - 2'400 = 100.
        m.set_sender_id(seq % 3 == 0 && seq <= kMyMark ? kMe : kBob);
        m.set_kind(v1::MESSAGE_KIND_TEXT);
        m.set_text("text");
        m.mutable_created_at()->set_seconds(1'767'268'800 + seq);
        out.push_back(std::move(m));
    }
    return out;
}

class StoredHistoryTest : public ::testing::Test {
protected:
    // The database is filled and disposed of before a test builds its session, which then finds
    // only what is on disk: two chats, their rows, one read mark and the saved sign-in.
    StoredHistoryTest() : vault(&secrets) {
        SecureVault::setInstance(&vault);
        auto db = openDb();
        for (const auto& [id, title, rows] : {std::tuple{kTeam, "Team", kTeamRows}, std::tuple{kOld, "Old", kOldRows}}) {
            v1::Chat chat;
            chat.set_id(id);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title(title);
            // Matches the seq of the newest row written below, as messagesOf() numbers them from
            // 1.
            chat.set_last_seq(rows);
            db->upsertChat(chat);
            db->upsertMessages(messagesOf(id, rows));
        }
        v1::ReadState mine;
        mine.set_chat_id(kTeam);
        mine.set_account_id(kMe);
        mine.set_read_seq(kMyMark);
        db->upsertReadState(mine);
        db->dispose();
        runTask(PrefsZunoStore(vault).saveAuth(storedSignIn()));
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // vault still exists.
    ~StoredHistoryTest() override { SecureVault::setInstance(nullptr); }

    // File name and key both come from one scope, so each call reaches the same database. The
    // tests also use it to add rows before a session starts and to read the file after one has
    // quit.
    std::unique_ptr<LocalDb> openDb() {
        const auto scope = StoreScope::of(kMe, storedSignIn().loginServer);
        return runTask(LocalDb::open(runTask(localDbFileName(scope)), *runTask(vault.dbKeyFor(scope))));
    }
    // Stops after the first step of the start: the chat rows are in and the rest of the history is
    // still pending. Waiting for the restore's reset here keeps it out of the signals a test
    // counts later.
    std::unique_ptr<ZunoSession> restoredChatRows() {
        auto session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        runTask(session->restoreChatListFirst());
        EXPECT_TRUE(testsupport::waitChangesTold(*session)); // the restore's own reset
        return session;
    }

    testsupport::ScopedManualClock clock; // the connection it starts after waits on it
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    // Declared before the vault, which is built on its address, and therefore destroyed after it.
    core::MemorySecureStore secrets;
    SecureVault vault;
};

TEST_F(StoredHistoryTest, AFeedOpenedBeforeTheHistoryLoadsFillsInSliceBySliceAndEndsUpWhole) {
    auto session = restoredChatRows();
    ASSERT_TRUE(session->storedHistoryPending());
    MessageFeedModel feed(*session, kTeam);
    ASSERT_EQ(feed.entries().size(), 1u) << "the chat rows hold each chat's newest message";
    EXPECT_EQ(session->unreadCount(kTeam), 100);

    // Rows named to the lists per batch, and whether the feed grew before the end.
    qint64 told = 0;
    std::vector<qint64> batches;
    bool grewWhileLoading = false;
    // Declared after the locals the handlers capture, so it goes first and takes the connections
    // with it; a signal sent while the session is destroyed finds no handler left.
    QObject context;
    // Both ends of the range belong to it: from 11 to 20 is ten rows.
    QObject::connect(session.get(), &ZunoSession::messagesAdded, &context,
                     [&](qint64, qint64 from, qint64 to) { told += to - from + 1; });
    QObject::connect(session.get(), &ZunoSession::changed, &context, [&] {
        // The rows summed since the last changed signal make one batch. Taking the sum and zeroing
        // it in one step starts the next batch clean, and a change that added no rows leaves no
        // empty batch.
        if (told)
            batches.push_back(std::exchange(told, 0));
        // The feed began with one row, so more than one while the history is still pending shows
        // that it fills before the end.
        if (session->storedHistoryPending() && feed.entries().size() > 1)
            grewWhileLoading = true;
    });
    QSignalSpy resets(session.get(), &ZunoSession::modelReset);

    session->loadStoredHistory();
    session->loadStoredHistory(); // under way: nothing more
    EXPECT_TRUE(session->storedHistoryPending());
    ASSERT_TRUE(waitUntil([&] { return !session->storedHistoryPending(); }, 60s));

    EXPECT_EQ(feed.entries().size(), size_t(kTeamRows));
    EXPECT_EQ(session->messagesOf(kOld).size(), size_t(kOldRows));
    EXPECT_TRUE(grewWhileLoading);
    ASSERT_GE(batches.size(), 2u) << "one turn took the whole history";
    for (const qint64 rows : batches)
        EXPECT_LE(rows, LocalCache::kHistorySliceRows);
    EXPECT_EQ(resets.count(), 0) << "told row by row, the lists never re-read as a whole";
    // The count was already 100 from the chat rows; the unread rows coming in afterwards must not
    // be counted a second time.
    EXPECT_EQ(session->unreadCount(kTeam), 100);
    EXPECT_TRUE(session->state() == SessionState::connecting || session->state() == SessionState::offline)
        << "the connection starts after it";
}

v1::MessageReactions thumbsUp(qint64 chatId, qint64 seq) {
    v1::MessageReactions r;
    r.set_chat_id(chatId);
    r.set_seq(seq);
    auto* group = r.add_groups();
    group->set_emoji("👍");
    group->add_account_ids(kBob);
    return r;
}

TEST_F(StoredHistoryTest, MessagesDeletedOrEditedBetweenTwoSlicesKeepTheNewerCopyAndNoReactionsComeBack) {
    // Both seqs have to be outside the model when the first slice is told; the check on
    // inModelWhenChanged below fails if the slice size ever grows to include them.
    constexpr qint64 kDeleted = 2'300; // Team's first slice ends before these
    constexpr qint64 kEdited = 2'200;
    constexpr qint64 kKept = 10;
    {
        auto db = openDb();
        db->replaceReactions(thumbsUp(kTeam, kDeleted));
        db->replaceReactions(thumbsUp(kTeam, kKept));
        db->dispose();
    }
    auto session = restoredChatRows();
    // Three states: empty until the change is made, then false if neither row was in the model
    // yet, or true if one was. Comparing with false at the end also fails when the handler did not
    // run at all.
    std::optional<bool> inModelWhenChanged;
    const auto changeBoth = [&] {
        // Set before the two messages go in, because it is also the guard: should they cause
        // another messagesAdded, the handler does not start over.
        inModelWhenChanged = session->cachedMessage(kTeam, kDeleted) || session->cachedMessage(kTeam, kEdited);
        v1::Message gone;
        gone.set_chat_id(kTeam);
        gone.set_seq(kDeleted);
        gone.set_sender_id(kBob);
        gone.set_kind(v1::MESSAGE_KIND_TEXT);
        gone.set_deleted(true);
        session->_private().applier.ingestServerMessage(std::move(gone));
        v1::Message edited = messagesOf(kTeam, int(kEdited)).back();
        edited.set_text("edited meanwhile");
        edited.mutable_edited_at()->set_seconds(1'767'300'000);
        session->_private().applier.ingestServerMessage(std::move(edited));
    };
    QObject context;
    // As the first slice is told, before the next one.
    QObject::connect(session.get(), &ZunoSession::messagesAdded, &context, [&] {
        if (!inModelWhenChanged)
            changeBoth();
    });
    session->loadStoredHistory();
    ASSERT_TRUE(waitUntil([&] { return !session->storedHistoryPending(); }, 60s));

    ASSERT_EQ(inModelWhenChanged, false) << "the change came after the row was in, not between two slices";
    const v1::Message* row = session->cachedMessage(kTeam, kDeleted);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->deleted()) << "the file's copy came back";
    ASSERT_TRUE(session->cachedMessage(kTeam, kEdited));
    EXPECT_EQ(session->cachedMessage(kTeam, kEdited)->text(), "edited meanwhile");
    EXPECT_FALSE(session->reactionsOf(kTeam, kDeleted)) << "the deleted message's reactions came back from the file";
    // The counterpart of the check above: an untouched reaction does arrive, so the missing one
    // was held back and not simply unread.
    EXPECT_TRUE(session->reactionsOf(kTeam, kKept));
    // Still 2'500: the deleted and the edited message each share a row with their stored copy, and
    // the deleted one stays as a marked row.
    EXPECT_EQ(session->messagesOf(kTeam).size(), size_t(kTeamRows));
}

TEST_F(StoredHistoryTest, AChatOpenedBeforeTheWholeReadGetsItsNewestPageAtOnceAndEndsWholeWithWhatCameSince) {
    constexpr qint64 kNewest = kTeamRows;
    // Both ends count, hence the + 1: a page of 50 rows would run from 2'451 to 2'500. The page
    // must hold at least 21 rows for the four seqs counted back from the newest to lie in it.
    constexpr qint64 kPageFrom = kNewest - LocalCache::kOpenPageRows + 1;
    constexpr qint64 kEdited = kNewest - 20;
    constexpr qint64 kDeleted = kNewest - 10;
    constexpr qint64 kUnreacted = kNewest - 5;
    constexpr qint64 kReacted = kNewest - 3;
    constexpr qint64 kOlderReacted = 10;
    {
        auto db = openDb();
        for (const qint64 seq : {kUnreacted, kReacted, kOlderReacted})
            db->replaceReactions(thumbsUp(kTeam, seq));
        db->dispose();
    }
    auto session = restoredChatRows();
    MessageFeedModel feed(*session, kTeam);
    ASSERT_EQ(feed.entries().size(), 1u);

    // The whole read held back: the page comes on its own.
    session->markChatOpen(kTeam);
    ASSERT_TRUE(waitUntil([&] { return feed.entries().size() > 1; }, 30s)) << "the open chat waits for the whole read";
    // The page alone does not finish the history; everything after this relies on the whole read
    // still being to come.
    ASSERT_TRUE(session->storedHistoryPending());
    EXPECT_EQ(feed.entries().size(), size_t(LocalCache::kOpenPageRows));
    EXPECT_EQ(feed.entries().front().seq.value_or(-1), kPageFrom);
    EXPECT_TRUE(session->reactionsOf(kTeam, kReacted)) << "the page came without its reactions";
    EXPECT_FALSE(session->messagesOf(kOld).size() > 1) << "another chat's rows came with it";
    // The chat rows' count already covers the unread rows in the page, so their arrival leaves it
    // as it was.
    EXPECT_EQ(session->unreadCount(kTeam), 100);

    // Meanwhile from the server: an edit, a deletion, a reaction taken back and a new message.
    auto& applier = session->_private().applier;
    v1::Message edited = messagesOf(kTeam, int(kEdited)).back();
    edited.set_text("edited meanwhile");
    edited.mutable_edited_at()->set_seconds(1'767'300'000);
    applier.ingestServerMessage(std::move(edited));
    v1::Message gone = messagesOf(kTeam, int(kDeleted)).back();
    gone.clear_text();
    gone.set_deleted(true);
    applier.ingestServerMessage(std::move(gone));
    // An update naming the message but holding no reaction groups: nobody's reaction is left on
    // it.
    v1::Update unreact;
    unreact.set_kind(v1::UPDATE_KIND_REACTIONS);
    unreact.set_chat_id(kTeam);
    unreact.mutable_reactions()->set_chat_id(kTeam);
    unreact.mutable_reactions()->set_seq(kUnreacted);
    applier.applyUpdate(std::move(unreact));
    // Seq 2'501 lies past the mark, so messagesOf() gives it to Bob and it counts as unread.
    v1::Message fresh = messagesOf(kTeam, int(kNewest + 1)).back();
    fresh.set_text("new meanwhile");
    applier.ingestServerMessage(std::move(fresh));

    session->loadStoredHistory();
    ASSERT_TRUE(waitUntil([&] { return !session->storedHistoryPending(); }, 60s));

    ASSERT_EQ(feed.entries().size(), size_t(kTeamRows + 1));
    // Entry i must carry seq i + 1, so one comparison catches gaps, doubles and wrong order; an
    // entry without a seq reads as -1 and fails too.
    for (size_t i = 0; i < feed.entries().size(); ++i)
        ASSERT_EQ(feed.entries()[i].seq.value_or(-1), qint64(i + 1)) << "a row lost, doubled or out of order";
    EXPECT_EQ(session->cachedMessage(kTeam, kEdited)->text(), "edited meanwhile");
    EXPECT_TRUE(session->cachedMessage(kTeam, kDeleted)->deleted());
    EXPECT_EQ(session->cachedMessage(kTeam, kNewest + 1)->text(), "new meanwhile");
    EXPECT_FALSE(session->reactionsOf(kTeam, kUnreacted));
    EXPECT_TRUE(session->reactionsOf(kTeam, kReacted));
    EXPECT_TRUE(session->reactionsOf(kTeam, kOlderReacted));
    EXPECT_EQ(session->messagesOf(kOld).size(), size_t(kOldRows));
    // Past my mark: Bob's 100, less the deleted one, and the new one.
    EXPECT_EQ(session->unreadCount(kTeam), 100);
}

struct Teardown {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool signOut;       // else the app quits: the session is disposed and destroyed
    bool betweenSlices; // else while the rows are still being read
};

class StoredHistoryTeardownTest : public StoredHistoryTest, public ::testing::WithParamInterface<Teardown> {};

TEST_P(StoredHistoryTeardownTest, LeavesNothingBehindAndTheFileWhole) {
    const Teardown& c = GetParam();
    auto session = restoredChatRows();
    // Keeps the sign-out's task beyond the lambda that starts it, so that the test can run it to
    // its end after the wait.
    std::optional<QCoro::Task<>> signingOut;
    bool torn = false;
    const auto tearDown = [&] {
        torn = true;
        if (c.signOut) {
            signingOut.emplace(session->logout()); // its local part runs at once
        } else {
            // The reset leaves the pointer null, which the wait and the final checks read as "the
            // app has quit".
            session->dispose();
            session.reset();
        }
    };
    QObject context;
    if (c.betweenSlices) {
        // On the turn after the first slice, before the next one.
        QObject::connect(session.get(), &ZunoSession::messagesAdded, &context, [&] {
            // Only the first slice queues the teardown. It is queued because quitting destroys the
            // session, which must not happen inside a signal that same session is still sending.
            if (!std::exchange(torn, true))
                QMetaObject::invokeMethod(&context, tearDown, Qt::QueuedConnection);
        });
    }
    session->loadStoredHistory();
    // Called in the same turn as the load, before the event loop has run again, so no slice can
    // have been told yet.
    if (!c.betweenSlices)
        tearDown();
    ASSERT_TRUE(waitUntil([&] { return !session || !session->storedHistoryPending(); }, 60s));
    if (signingOut)
        runTask(std::move(*signingOut));
    testsupport::finishWorkerJobs(); // the reader's job ends, and whatever it queued runs

    if (session) {
        EXPECT_TRUE(session->chatsList().empty());
        EXPECT_TRUE(session->messagesOf(kTeam).empty()) << "a slice landed after the sign-out";
        EXPECT_EQ(session->state(), SessionState::idle);
    } else {
        // After a quit the file is opened anew and must still hold all 4'000 rows: stopping the
        // load halfway costs nothing on disk.
        const LoadedModel stored = openDb()->load();
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.messages.value(kTeam).size() + stored.messages.value(kOld).size(), kTeamRows + kOldRows);
    }
}

// The four combinations of the two flags. The empty prefix leaves the suite's name as it is, and
// each case ends in its own name instead of an index.
INSTANTIATE_TEST_SUITE_P(, StoredHistoryTeardownTest,
                         ::testing::Values(Teardown{"SignOutWhileReading", true, false},
                                           Teardown{"SignOutBetweenSlices", true, true},
                                           Teardown{"QuitWhileReading", false, false},
                                           Teardown{"QuitBetweenSlices", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuno
