/*
 * Drives catch-ups and pushes through a real session and checks the model, the local database and
 * the preferences after each. In the catch-up fixture a loopback server answers each sync request
 * from a table keyed by the cursor asked for, so a test fills the table, runs a catch-up and
 * compares the cursors asked for with the state left behind. Time stands still on a manual clock;
 * tests that need something to happen between request and reply delay the reply and advance the
 * clock themselves. The push tests need no server: they hand envelopes straight to the session's
 * router. The last test uses a stateful service, where the same message arrives by push and by
 * catch-up.
 */
#include "sync_test_peer.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

// The rig signs in as kMe. An update about this account can mean something else than the same
// update about kBob, such as leaving a chat oneself.
constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;

// The page moves the cursor to next, which need not be the id of its last update. With the default
// empty list, page(5, false) answers a request for cursor 5 with nothing new.
v1::UpdateBatch page(qint64 next, bool more, std::vector<v1::Update> updates = {}) {
    v1::UpdateBatch batch;
    batch.set_next_cursor(next);
    batch.set_has_more(more);
    for (auto& u : updates)
        *batch.add_updates() = std::move(u);
    return batch;
}

// A server whose sync answers come from a table keyed by the cursor asked for.
class CatchUpTest : public ::testing::Test {
protected:
    // The handler is set before the session connects, so no sync request can arrive without an
    // answer.
    CatchUpTest() {
        server.setHandler(v1::Envelope::kSync, [this](const LoopbackServer::Request& r) {
            const qint64 cursor = r.envelope.sync().last_update_id();
            // Recorded before the reply is built, so a test can wait on asked to know that the
            // request has arrived while its reply is still held back.
            asked.push_back(cursor);
            v1::Envelope reply;
            *reply.mutable_update_batch() = pages.contains(cursor) ? pages.at(cursor) : page(cursor, false);
            // The delay is read when the request arrives, so changing replyDelay affects later
            // requests and not a reply already waiting.
            return Reply::with(reply).delayed(replyDelay);
        });
        // A cursor missing from the table is answered with an empty last page at that same cursor,
        // so a catch-up that gets there ends without moving.
        rig.adopt(server.wsUrl());
    }

    // Waits for the whole catch-up on the connection the session has now; a failure comes out as
    // an exception, which the failing tests expect from run().
    void run() { runTask(s._private().sync.run(s.connection())); }
    // The preferences copy of the cursor, not the database's. It is empty until something has been
    // written for this account's scope, which lets a test tell "never written" from a stored
    // value.
    std::optional<qint64> storedCursor() { return rig.prefs.prefs().getInt(PrefsZunoStore::_cursorKey(rig.storeScope())); }

    // Declared first so that the manual clock is in place before the server and the session are
    // built and is removed after they are gone.
    testsupport::ScopedManualClock clock; // the server's reply delays wait for it
    LoopbackServer server;
    SessionRig rig{kMe};
    // Refers into rig, so it has to be declared after it.
    ZunoSession& s = *rig.session;
    std::map<qint64, v1::UpdateBatch> pages;
    std::vector<qint64> asked;
    std::chrono::milliseconds replyDelay{0};
};

// Two pages: asking at 5 gives cursor 7 with more to come, asking at 7 gives 8 and the end. The
// session, the preferences and the database must then agree on 8.
TEST_F(CatchUpTest, PagesFromTheCursorUntilNoMoreAndStoresTheCursorTwice) {
    Peer::setCursor(s, 5);
    pages[5] = page(7, true, {newMessage(6, message(kChat, 1, kBob)), newMessage(7, message(kChat, 2, kBob))});
    pages[7] = page(8, false, {newMessage(8, message(kChat, 3, kBob))});
    QSignalSpy changed(&s, &ZunoSession::changed);

    run();

    // The second request uses the next cursor of the first page. A third request, or a repeated 5,
    // would show up here.
    EXPECT_EQ(asked, (std::vector<qint64>{5, 7}));
    EXPECT_EQ(Peer::cursor(s), 8);
    EXPECT_EQ(storedCursor(), 8);
    EXPECT_EQ(rig.db().loadCursor(), 8);
    EXPECT_EQ(Peer::model(s).messages.at(kChat).size(), 3u);
    EXPECT_EQ(rig.db().load().messages.value(kChat).size(), 3);
    // At most once per page (pages of one turn are told together), never per update.
    const int told = testsupport::settledCount(changed, 1);
    EXPECT_TRUE(told == 1 || told == 2) << told;
}

// The database takes every page's cursor; the preferences copy is rewritten
// only for the last page or when a second has passed, and a start with the
// database resumes from the database's cursor.
TEST_F(CatchUpTest, APreferencesCursorBehindTheDatabaseAfterAnInterruptedCatchUpLosesNothing) {
    // Four pages lead from 5 to 9 with messages 1 to 4, each promising more, so the catch-up asks
    // at 9 and fails there.
    Peer::setCursor(s, 5);
    for (qint64 c = 5; c < 9; ++c)
        pages[c] = page(c + 1, true, {newMessage(c + 1, message(kChat, c - 4, kBob))});
    // Captured by reference, so clearing it later repairs the server without setting the handler
    // again.
    bool failAt9 = true;
    // Replaces the fixture's handler and so has to record the cursors itself; it ignores
    // replyDelay.
    server.setHandler(v1::Envelope::kSync, [&](const LoopbackServer::Request& r) {
        const qint64 cursor = r.envelope.sync().last_update_id();
        asked.push_back(cursor);
        if (cursor == 9 && failAt9)
            return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"));
        v1::Envelope reply;
        *reply.mutable_update_batch() = pages.contains(cursor) ? pages.at(cursor) : page(cursor, false);
        return Reply::with(reply);
    });

    EXPECT_ANY_THROW(run());
    // Pages stored before the failure stay stored: the database holds the cursor of the last good
    // page, three ahead of the preferences.
    EXPECT_EQ(rig.db().loadCursor(), 9);
    EXPECT_EQ(storedCursor(), 6); // the first page only: no time passed on the manual clock

    // The next start takes the database's cursor and asks from there.
    Peer::setCursor(s, 0);
    // With the session's own cursor set to 0 there are two stored values to choose from, 9 and 6.
    // Taking 6 would fetch three pages again.
    s._private().cache.adoptStoredCursor();
    EXPECT_EQ(Peer::cursor(s), 9);
    failAt9 = false;
    pages[9] = page(10, true, {newMessage(10, message(kChat, 5, kBob))});
    clock->advance(1000);
    pages[10] = page(11, false, {newMessage(11, message(kChat, 6, kBob))});
    // Cleared so that the next check sees the second catch-up's requests alone.
    asked.clear();
    run();
    EXPECT_EQ(asked, (std::vector<qint64>{9, 10}));
    EXPECT_EQ(storedCursor(), 11);
    EXPECT_EQ(rig.db().loadCursor(), 11);
    // Four messages from the interrupted catch-up and two from the resumed one: none lost and none
    // stored twice.
    EXPECT_EQ(rig.db().load().messages.value(kChat).size(), 6);
}

// A page that promises more but stays at the cursor asked for would be requested again without
// end. The catch-up fails instead, and it does so before applying the page's updates, so neither
// the message nor a cursor is left behind.
TEST_F(CatchUpTest, APageThatDoesNotAdvanceFailsAndAppliesNothing) {
    Peer::setCursor(s, 5);
    pages[5] = page(5, true, {newMessage(6, message(kChat, 1, kBob))});
    try {
        run();
        FAIL() << "expected the paging to stop";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Sync page did not advance"));
    }
    EXPECT_FALSE(s.cachedMessage(kChat, 1));
    EXPECT_EQ(Peer::cursor(s), 5);
    EXPECT_FALSE(storedCursor());
}

// A last page may name a cursor behind the session's own, since nothing more will be asked for.
// Against cursor 10, update 3 is old and skipped, 11 is newer and applied, and the cursor neither
// falls to 4 nor rises to 11.
TEST_F(CatchUpTest, ALastPageBehindTheCursorAppliesOnlyNewerUpdatesAndKeepsTheCursor) {
    Peer::setCursor(s, 10);
    pages[10] = page(4, false,
                     {newMessage(3, message(kChat, 1, kBob)), newMessage(11, message(kChat, 2, kBob)),
                      newMessage(0, message(kChat, 3, kBob))});
    run();
    EXPECT_FALSE(s.cachedMessage(kChat, 1));
    EXPECT_TRUE(s.cachedMessage(kChat, 2));
    EXPECT_TRUE(s.cachedMessage(kChat, 3)); // id 0 always applies
    EXPECT_EQ(Peer::cursor(s), 10);
    // The cursor did not move, so nothing was written to the preferences either.
    EXPECT_FALSE(storedCursor());
}

// One page that is also the last, so its cursor is due in the preferences at once and the refused
// write meets this very page.
TEST_F(CatchUpTest, ARefusedCursorWriteEndsTheCatchUpAndKeepsTheOldCursor) {
    Peer::setCursor(s, 5);
    pages[5] = page(7, false, {newMessage(6, message(kChat, 1, kBob))});
    // A folder where the preferences file was: every later write is refused.
    const QString file = rig.prefs.prefs().path();
    // The result is not checked because the file may not exist yet; the mkdir below fails if
    // something is still in the way.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_THROW(run(), StateError);
    EXPECT_EQ(Peer::cursor(s), 5);
    // The test set the session's cursor but never the database's, so there is no old value to
    // compare with. What matters is that the page's 7 did not get in.
    EXPECT_NE(rig.db().loadCursor(), 7);
}

TEST_F(CatchUpTest, PresenceNotifiesOnceBeforeTheUpdates) {
    auto batch = page(1, false, {newMessage(1, message(kChat, 1, kBob))});
    auto* online = batch.add_presence();
    online->set_account_id(kBob);
    online->set_online(true);
    // The table takes a copy, so entries added from here on have to go through pages[0] and not
    // through batch.
    pages[0] = batch;
    // Account 99 has to be online beforehand, or the page's offline entry would have nothing to
    // change and the check below would pass by itself.
    Peer::model(s).onlineAccounts.insert(99);
    auto* offline = pages[0].add_presence();
    offline->set_account_id(99);
    offline->set_online(false);
    QSignalSpy changed(&s, &ZunoSession::changed);
    run();
    EXPECT_TRUE(s.isOnline(kBob));
    EXPECT_FALSE(s.isOnline(99));
    // Told with the page it came in: one notification for both.
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
}

// A page says what the server knew when it was asked for: a presence push
// that came while it was on its way is newer and stays, one from before is not.
TEST_F(CatchUpTest, APresencePushWhileThePageIsOnItsWayOutlivesThePage) {
    // The push and the page disagree about the same account: the push says online, the page says
    // offline. The result shows which of them counted as newer.
    v1::Envelope cameOnline;
    cameOnline.mutable_presence_event()->set_account_id(kBob);
    cameOnline.mutable_presence_event()->set_online(true);
    pages[0] = page(1, false, {newMessage(1, message(kChat, 1, kBob))});
    // Still used further down to fill the second page. Adding another key to a std::map leaves
    // references to existing elements valid.
    auto* offline = pages[0].add_presence();
    offline->set_account_id(kBob);
    offline->set_online(false);

    replyDelay = std::chrono::milliseconds(100);
    // Started but not awaited, so the test can act while the reply is held back.
    auto running = s._private().sync.run(s.connection());
    // Fixes the order the test is about: the request has reached the server before the push is
    // routed, and the reply leaves after it.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    s._private().pushes.route(cameOnline);
    ASSERT_TRUE(s.isOnline(kBob));
    clock->advance(100);
    runTask(std::move(running));
    ASSERT_TRUE(s.cachedMessage(kChat, 1)) << "the page was applied";
    EXPECT_TRUE(s.isOnline(kBob));

    // The next page, asked for after that push, is the newer news.
    pages[1] = page(1, false);
    *pages[1].add_presence() = *offline;
    // This page repeats cursor 1 and lists no updates, so its presence entry is the one thing in
    // it that can change the session.
    replyDelay = std::chrono::milliseconds(0);
    run();
    EXPECT_FALSE(s.isOnline(kBob));
}

TEST_F(CatchUpTest, ASecondCallJoinsTheRunningCatchUp) {
    pages[0] = page(2, false, {newMessage(1, message(kChat, 1, kBob))});
    replyDelay = std::chrono::milliseconds(100);
    auto first = s._private().sync.run(s.connection());
    auto second = s._private().sync.run(s.connection());
    // The request must have arrived before the clock moves, or its reply would be scheduled after
    // the advance and keep waiting.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    // Gives the second call a chance to finish early or to send its own request, so the checks
    // after it mean something.
    testsupport::processQueuedEvents();
    EXPECT_FALSE(second.isReady()) << "it waits for the running page";
    clock->advance(100);
    runTask(std::move(first));
    runTask(std::move(second));
    // One request served both callers. The cursor becomes 2, the page's next cursor, although its
    // one update has id 1.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Peer::cursor(s), 2);
}

TEST_F(CatchUpTest, AReplyForAReplacedConnectionIsDropped) {
    pages[0] = page(2, false, {newMessage(1, message(kChat, 1, kBob))});
    replyDelay = std::chrono::milliseconds(150);
    auto running = s._private().sync.run(s.connection());
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    // Keeps the replaced connection alive. If it were destroyed here, the reply would have nowhere
    // to arrive and the drop would not be tested.
    auto old = Peer::release(s);
    rig.adopt(server.wsUrl());
    clock->advance(150); // the reply reaches the replaced connection
    // The catch-up must end without an exception even though its reply was discarded.
    runTask(std::move(running));
    EXPECT_FALSE(s.cachedMessage(kChat, 1));
    EXPECT_EQ(Peer::cursor(s), 0);
}

// Message rows are held until the page ends; leaving a chat in between still
// removes the rows that came before it.
TEST_F(CatchUpTest, LeavingAChatMidPageRemovesItsEarlierRowsOnly) {
    // A removal whose member is the signed-in account means that this account left the chat.
    auto left = update(3, v1::UPDATE_KIND_MEMBER_REMOVED, kChat);
    left.mutable_member()->set_account_id(kMe);
    pages[0] = page(4, false,
                    {newMessage(1, message(kChat, 1, kBob)), newMessage(2, message(kChat + 1, 1, kBob)), left,
                     newMessage(4, message(kChat + 1, 2, kBob))});
    run();
    const auto stored = rig.db().load();
    EXPECT_FALSE(stored.messages.contains(kChat));
    // Both rows of the other chat survive, the one before the removal and the one after it, so the
    // removal did not discard the whole held page.
    EXPECT_EQ(stored.messages.value(kChat + 1).size(), 2);
    EXPECT_FALSE(s.cachedMessage(kChat, 1));
}

// A database closed under the session counts as none: the model moves on, and
// since its own cursor stays behind, the next start fetches the page again.
TEST_F(CatchUpTest, AClosedDatabaseCountsAsNone) {
    // Gives Bob a read state while the database is still open, so that his removal in the page
    // concerns an account the chat already knows.
    s._private().applier.mergeReadState(kChat, kBob, 1, 1);
    auto removed = update(1, v1::UPDATE_KIND_MEMBER_REMOVED, kChat);
    removed.mutable_member()->set_account_id(kBob);
    pages[0] = page(2, false, {removed, newMessage(2, message(kChat, 1, kBob))});
    // Closed after the set-up and before the page, so the message, the removal and the cursor all
    // meet a closed database.
    rig.db().dispose();
    EXPECT_NO_THROW(run());
    EXPECT_TRUE(s.cachedMessage(kChat, 1));
    EXPECT_EQ(Peer::cursor(s), 2);
}

// How many messages of kChat the model held each time its listeners were told.
class Told {
public:
    // Using _context as the receiver ends the connection when this object is destroyed, so the
    // lambda cannot run on a dead object. The session has to outlive it.
    explicit Told(ZunoSession& s) {
        QObject::connect(&s, &ZunoSession::changed, &_context, [this, &s] {
            const auto& messages = Peer::model(s).messages;
            const auto chat = messages.find(kChat);
            // A chat the model does not have counts as 0, so a notification before the first
            // message is still recorded.
            _held.push_back(chat == messages.end() ? 0 : chat->second.size());
        });
    }
    // The size of the list is the number of notifications, and its values show how far the model
    // had come at each.
    const std::vector<size_t>& held() const { return _held; }
    size_t last() const { return _held.empty() ? 0 : _held.back(); }

private:
    QObject _context;
    std::vector<size_t> _held;
};

// Pages that come one right after another are told together, in runs; the last
// run is told with the last page, so nothing applied stays untold.
TEST_F(CatchUpTest, PagesThatFollowQuicklyAreToldInRuns) {
    constexpr qint64 kPages = 20;
    for (qint64 c = 0; c < kPages; ++c)
        pages[c] = page(c + 1, c + 1 < kPages, {newMessage(c + 1, message(kChat, c + 1, kBob))});
    Told told(s);
    run(); // the manual clock stands still: no page is slow
    // The last notification may still be queued when the catch-up returns.
    testsupport::processQueuedEvents();
    // Twenty pages in runs of eight make 8, 8 and 4, hence at most three notifications.
    EXPECT_LE(told.held().size(), 3u) << "runs of eight pages";
    EXPECT_EQ(told.last(), size_t(kPages));
}

// A page that took long is told before the next one is in.
TEST_F(CatchUpTest, ASlowPageIsToldByItself) {
    constexpr qint64 kPages = 3;
    for (qint64 c = 0; c < kPages; ++c)
        pages[c] = page(c + 1, c + 1 < kPages, {newMessage(c + 1, message(kChat, c + 1, kBob))});
    Told told(s);
    replyDelay = std::chrono::milliseconds(150);
    auto running = s._private().sync.run(s.connection());
    for (qint64 c = 0; c < kPages; ++c) {
        // Page c is released after its own request has arrived. The request for the next page may
        // follow at once, but its reply waits for the next advance, so a count of c + 1 can come
        // from page c alone.
        ASSERT_TRUE(waitUntil([&] { return asked.size() == size_t(c + 1); }));
        clock->advance(150);
        ASSERT_TRUE(waitUntil([&] { return told.last() == size_t(c + 1); })) << "page " << c;
    }
    runTask(std::move(running));
    EXPECT_EQ(Peer::cursor(s), kPages);
}

// A catch-up that fails after some quick pages still tells what they applied.
TEST_F(CatchUpTest, ACatchUpThatEndsEarlyTellsWhatItApplied) {
    // Builds pages without the table: 0 leads to 1, 1 to 2, and the request at 2 fails. Each page
    // promises more, so the error is what ends the catch-up.
    server.setHandler(v1::Envelope::kSync, [](const LoopbackServer::Request& r) {
        const qint64 cursor = r.envelope.sync().last_update_id();
        if (cursor == 2)
            return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"));
        v1::Envelope reply;
        *reply.mutable_update_batch() = page(cursor + 1, true, {newMessage(cursor + 1, message(kChat, cursor + 1, kBob))});
        return Reply::with(reply);
    });
    Told told(s);
    EXPECT_ANY_THROW(run());
    // The two applied pages may be told after the exception has reached the caller, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return told.last() == 2; }));
    EXPECT_EQ(Peer::cursor(s), 2);
}

// ---- pushes -----------------------------------------------------------------

class PushTest : public ::testing::Test {
protected:
    // No database and no connection: the envelopes go straight into the router, and the model is
    // what gets checked.
    SessionRig rig{kMe, /*withDb=*/false};
    ZunoSession& s = *rig.session;
};

// A pushed batch has the same form as a sync page. Its next cursor is 0 here, and the session must
// not take it over.
v1::Envelope batchPush(std::vector<v1::Update> updates) {
    v1::Envelope push;
    *push.mutable_update_batch() = page(0, false, std::move(updates));
    return push;
}

// With the cursor at 10, ids 9 and 10 are already covered and skipped without a notification. Id 0
// carries no position and always applies; 12 is past the cursor.
TEST_F(PushTest, PushedBatchesApplyPastTheCursorAndNeverMoveIt) {
    Peer::setCursor(s, 10);
    QSignalSpy changed(&s, &ZunoSession::changed);
    s._private().pushes.route(batchPush({newMessage(9, message(kChat, 1, kBob)), newMessage(10, message(kChat, 2, kBob))}));
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    EXPECT_FALSE(s.cachedMessage(kChat, 1));

    s._private().pushes.route(batchPush({newMessage(0, message(kChat, 3, kBob)), newMessage(12, message(kChat, 4, kBob))}));
    // Two updates applied, one notification: a pushed batch is told as a whole.
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(s.cachedMessage(kChat, 3));
    EXPECT_TRUE(s.cachedMessage(kChat, 4));
    // Moving to 12 would skip update 11, which the session has not seen; the next catch-up still
    // has to ask from 10.
    EXPECT_EQ(Peer::cursor(s), 10);
}

// The cases run in order on one session and build on each other: the repeated message is silent
// because the case before it stored the same copy.
TEST_F(PushTest, EachPushKindChangesItsStateAndNotifiesOnce) {
    struct Case {
        const char* name;
        std::function<void(v1::Envelope&)> fill;
        int notifications;
        std::function<void()> check;
    };
    // The count need not follow a visible change: an unknown account going offline notifies
    // although it was not online, while an update of somebody else's account is silent.
    const std::vector<Case> cases = {
        {"new message", [](v1::Envelope& e) { *e.mutable_new_message()->mutable_message() = message(kChat, 5, kBob); },
         1, [&] { EXPECT_TRUE(s.cachedMessage(kChat, 5)); }},
        {"the same message again", [](v1::Envelope& e) { *e.mutable_new_message()->mutable_message() = message(kChat, 5, kBob); },
         0, [] {}},
        {"typing",
         [](v1::Envelope& e) {
             e.mutable_typing_event()->set_chat_id(kChat);
             e.mutable_typing_event()->set_account_id(kBob);
         },
         1, [&] { EXPECT_EQ(Peer::model(s).typing.at(kChat).size(), 1u); }},
        {"presence online",
         [](v1::Envelope& e) {
             e.mutable_presence_event()->set_account_id(kBob);
             e.mutable_presence_event()->set_online(true);
         },
         1, [&] { EXPECT_TRUE(s.isOnline(kBob)); }},
        {"presence offline of an unknown account", [](v1::Envelope& e) { e.mutable_presence_event()->set_account_id(77); },
         1, [&] { EXPECT_FALSE(s.isOnline(77)); }},
        {"my account updated",
         [](v1::Envelope& e) {
             auto* a = e.mutable_account_updated()->mutable_account();
             a->set_id(kMe);
             a->set_display_name("New me");
         },
         1, [&] { EXPECT_EQ(s.account()->display_name(), "New me"); }},
        {"another account updated", [](v1::Envelope& e) { e.mutable_account_updated()->mutable_account()->set_id(kBob); },
         0, [&] { EXPECT_EQ(s.account()->id(), kMe); }},
        {"callback answered",
         [](v1::Envelope& e) {
             e.mutable_callback_answered()->set_chat_id(kChat);
             e.mutable_callback_answered()->set_alert_text("Done");
         },
         1, [&] { EXPECT_EQ(s.callbackAnswer()->alert_text(), "Done"); }},
        {"call ringing goes to the call engine", [](v1::Envelope& e) { e.mutable_call_ringing(); }, 0, [] {}},
        {"reconnect required is ignored", [](v1::Envelope& e) { e.mutable_reconnect_required(); }, 0, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v1::Envelope push;
        c.fill(push);
        // A new spy for each case, so its count starts at zero.
        QSignalSpy changed(&s, &ZunoSession::changed);
        s._private().pushes.route(push);
        EXPECT_EQ(testsupport::settledCount(changed, c.notifications), c.notifications);
        c.check();
    }
}

// ---- against the stateful service ----------------------------------------------

TEST(CatchUpServiceTest, AMessageSeenByPushAndThenByCatchUpIsPublishedOnce) {
    testsupport::LoopbackService service;
    const qint64 me = service.addAccount({"anna", "anna@example.com", "Str0ng!password", "Anna"});
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
    rig.adoptSignedIn(service);
    // Brings the session up to date first, so the posted message is the one change the spy can
    // see.
    runTask(s._private().sync.run(s.connection()));

    QSignalSpy published(&s, &ZunoSession::messageChanges);
    service.postMessage(chat, bob, QStringLiteral("ping"));
    // Waits for the push, so that the message is in the model before the second catch-up asks.
    ASSERT_TRUE(waitUntil([&] { return published.count() == 1; }));

    // The push left the cursor where it was, so this catch-up lists the message again. An
    // identical copy is not published a second time.
    runTask(s._private().sync.run(s.connection()));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(Peer::model(s).messages.at(chat).size(), 1u);
    // The cursor reaches the server's last update through the catch-up, since the push could not
    // move it.
    EXPECT_EQ(Peer::cursor(s), service.lastUpdateId(me));
    EXPECT_EQ(rig.db().load().messages.value(chat).size(), 1);
}

} // namespace
} // namespace zuno
