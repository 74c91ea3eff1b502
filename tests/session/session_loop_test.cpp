/*
 * Runs a real session against the loopback service and steps the manual clock, so each back-off,
 * probe and time-out falls due on a chosen millisecond. A typical test stores a sign-in, restores
 * it in a new session, makes the server drop, refuse or ignore requests, then reads the recorded
 * hellos and the loop's state. Waiting comes in two kinds that must alternate: waitUntil lets real
 * socket traffic arrive, and advance makes timers fall due. Other tests call the endpoint list or
 * the back-off directly, without a server.
 */
#include "session_loop_peer.h"

#include "core/preferences.h"
#include "store/prefs_store.h"
#include "session/sync/endpoint_list.h"
#include "store/dev_server.h"
#include "store/diag_events.h"

namespace zuno::looptest {
namespace {

using Transport = testsupport::LoopbackServer::Transport;
using testsupport::Reply;

// The bounds are 30 % either side of a base that starts at 500 ms and doubles: attempt 2 has 2000
// ms, so 1400 to 2600. Attempt 6 would reach 32000 and is held at 30000, which gives 21000 to
// 39000. INT64_MAX shows that the doubling must not overflow for a huge count.
TEST(SessionBackoffTest, StaysWithinItsBoundsForEveryAttempt) {
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault(&secrets);
    ZunoSession s(std::make_unique<PrefsZunoStore>(vault), vault);
    struct Case {
        qint64 attempt;
        qint64 lowMs, highMs;
    };
    const Case cases[] = {
        {0, 350, 650},     {1, 700, 1300},     {2, 1400, 2600},         {5, 11200, 20800},
        {6, 21000, 39000}, {1000, 21000, 39000}, {INT64_MAX, 21000, 39000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        Peer::setRandom(s, 0.0);
        EXPECT_EQ(Peer::backoff(s, c.attempt).count(), c.lowMs);
        Peer::setRandom(s, 0.5);
        EXPECT_EQ(Peer::backoff(s, c.attempt).count(), (c.lowMs + c.highMs) / 2);
        // The random value stays below 1, so the top is approached but may be cut to a whole
        // millisecond: attempt 0 gives 350 + 0.999999 * 600 = 649.9994, hence the tolerance of 1
        // ms.
        Peer::setRandom(s, 0.999999);
        EXPECT_LE(Peer::backoff(s, c.attempt).count(), c.highMs);
        EXPECT_GE(Peer::backoff(s, c.attempt).count(), c.highMs - 1);
    }
}

class SessionLoopTest : public LoopFixture {
protected:
    // Two endpoints allow fail-over; tests that restore only url(0) leave the second one idle.
    SessionLoopTest() : LoopFixture(2) {}

    // Restores a sign-in of `urls` and waits until the first pass has gone somewhere.
    ZunoSession& restoreAt(const QStringList& urls, qint64 accountId) {
        // The sign-in must be in the preferences before restore() reads it. newSession() fixes the
        // random value at 0, so the waits in these tests are the lower bounds 350, 700, 1400 ms
        // and so on.
        store(storedSignIn(accountId, urls));
        auto& s = newSession();
        runTask(s.restore());
        return s;
    }
    // Moves the session and the service on together; what fell due has run, and what it queued.
    void advance(qint64 ms) {
        clock->advance(ms);
        testsupport::processQueuedEvents();
    }
    // Counts on endpoint 0 since the test began, across reconnects, so callers compare with a
    // running total.
    int heartbeats() {
        const auto r = requests();
        return int(std::count(r.begin(), r.end(), v1::Envelope::kHeartbeat));
    }
};

// With two endpoints a round is two attempts, so the fourth completes the second round and already
// uses long polling; the fifth moves on to endpoint 0 and keeps it. With one endpoint the second
// attempt is enough.
TEST_F(SessionLoopTest, EndpointRoundsMoveToLongPollingOnTheAttemptThatCompletesTheSecondRound) {
    auto& s = newSession();
    struct Case {
        QStringList endpoints;
        std::vector<std::pair<int, bool>> attempts; // endpoint index, long polling
    };
    const QString a = QStringLiteral("wss://a.example/ws"), b = QStringLiteral("wss://b.example/ws");
    const Case cases[] = {
        {{a, b}, {{0, false}, {1, false}, {0, false}, {1, true}, {0, true}}},
        {{a}, {{0, false}, {0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoints.size());
        // Both cases share one session: the second expects its first attempt on the WebSocket, so
        // the rounds and the long polling left by the first must be gone by then.
        Peer::setSignInEndpoints(s, c.endpoints.first());
        Peer::setEndpoints(s, c.endpoints);
        for (const auto& [index, longPoll] : c.attempts) {
            const qint64 start = core::Clock::I().monotonicMs();
            // Choosing comes before the transport is read, because it is the choice that counts
            // the attempt and can complete a round.
            EXPECT_EQ(Peer::chooseEndpoint(s), c.endpoints[index]);
            EXPECT_EQ(Peer::longPoll(s), longPoll);
            clock->advance(45'001); // a life just over the short limit never counts as a flap
            Peer::noteWsFlap(s, start);
        }
    }
}

// A life of exactly 45 000 ms is still short; the test above uses 45 001 to stay clear of the
// rule. No endpoint is chosen here, so no round completes and only the count of short lives can
// turn long polling on.
TEST_F(SessionLoopTest, ShortLivesCountUpToExactlyFortyFiveSeconds) {
    auto& s = newSession();
    Peer::setSignInEndpoints(s, QStringLiteral("wss://a.example/ws"));
    for (int i = 0; i < 2; ++i) {
        const qint64 start = core::Clock::I().monotonicMs();
        clock->advance(45'000);
        Peer::noteWsFlap(s, start);
    }
    EXPECT_FALSE(Peer::longPoll(s));
    const qint64 start = core::Clock::I().monotonicMs();
    clock->advance(45'000);
    Peer::noteWsFlap(s, start); // three short lives within 135 s
    EXPECT_TRUE(Peer::longPoll(s));
}

// Covers the whole cycle: three short WebSocket lives force long polling, the forced period runs
// out while there is no network, and the next pass is on the WebSocket again.
TEST_F(SessionLoopTest, FailingWebSocketsFlapIntoLongPollingForTenMinutesThenReturn) {
    const qint64 anna = addAnna();
    // Every hello fails: the WebSocket is dropped, the long poll refused (a dropped POST would be retried).
    const auto refuse = [](const testsupport::LoopbackServer::Request& r) {
        return r.transport == Transport::webSocket ? Reply::drop() : Reply::httpStatus(503);
    };
    for (int i = 0; i < 2; ++i)
        service.endpoint(i).setHandler(v1::Envelope::kHello, refuse);
    auto& s = restoreAt({url(0), url(1)}, anna);

    // Each attempt fails at once: a short life each, on endpoints 0, 1, 0.
    const auto attempts = [&] { return hellos(0).size() + hellos(1).size(); };
    // Both conditions are needed: the hello reaches the server before the session notices the
    // failure, and moving the manual clock before the reconnect timer is armed would not make that
    // timer due.
    ASSERT_TRUE(waitUntil([&] { return attempts() == 1 && Peer::reconnectPending(s); }));
    EXPECT_EQ(s.state(), SessionState::offline);
    advance(350);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 2 && Peer::reconnectPending(s); }));
    advance(700);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 3 && Peer::reconnectPending(s); }));
    // Three attempts are one short of completing the second round over two endpoints, so it is the
    // flap rule that switched here.
    EXPECT_TRUE(Peer::longPoll(s));
    // The diagnostic event is kept in the preferences as one string whose fields are separated by
    // a null character. The life reads 0 s because the manual clock stood still during the
    // attempt.
    const auto events = core::Preferences::I().getStringList(QString::fromLatin1(DiagEvents::kKey)).value_or(QStringList());
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("ws_flap_lp_escalation") + QChar(u'\0') + QStringLiteral("ws_life_0s")));

    advance(1400);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 4 && Peer::reconnectPending(s); }));
    // The attempts alternate 0, 1, 0, 1, and only the fourth, made after the flap, is a long poll.
    EXPECT_EQ(hellos(0), (std::vector{Transport::webSocket, Transport::webSocket}));
    EXPECT_EQ(hellos(1), (std::vector{Transport::webSocket, Transport::longPoll}));

    // The network goes away for the rest of the forced period: nothing is tried meanwhile.
    s.connectivityChanged({ConnectivityResult::none});
    EXPECT_FALSE(Peer::reconnectPending(s));
    // The forced period began at the third failure and 1400 ms of it have passed, so another 600
    // 000 ms takes the clock beyond its ten minutes.
    advance(600'000);
    EXPECT_FALSE(Peer::reconnectPending(s));
    EXPECT_EQ(s.state(), SessionState::offline) << "a pass would be connecting";
    EXPECT_EQ(attempts(), 4u);

    for (int i = 0; i < 2; ++i)
        service.endpoint(i).setHandler(v1::Envelope::kHello, nullptr);
    // A returning network starts a pass only after 800 ms, so the clock has to move before
    // anything connects.
    s.connectivityChanged({ConnectivityResult::wifi});
    advance(800);
    ASSERT_TRUE(waitForOnline());
    EXPECT_EQ(hellos(0).back(), Transport::webSocket); // back on the WebSocket, endpoint 0 again
    EXPECT_FALSE(Peer::longPoll(s));
}

// Expected order: one WebSocket attempt, three long polls, then the WebSocket again. Attempt 6 is
// a long poll because the rounds restarted at attempt 5, which makes 6 the end of a second round.
TEST_F(SessionLoopTest, ThreeFailedLongPollPassesReturnToTheWebSocketAndRestartTheRounds) {
    const qint64 anna = addAnna();
    service.endpoint(0).setHandler(v1::Envelope::kHello, [](const testsupport::LoopbackServer::Request& r) {
        return r.transport == Transport::webSocket ? Reply::drop() : Reply::httpStatus(503);
    });
    auto& s = restoreAt({url(0)}, anna);
    // One endpoint: the second attempt completes the second round. Two short WebSocket lives
    // within 180 s stay below the flap rule.
    qint64 delayMs = 350;
    // The waits are 350, 700, 1400, 2800 and 5600 ms: the back-off keeps growing when the
    // transport changes. The last pass does not advance, since that would start a seventh attempt.
    for (size_t attempt = 1; attempt <= 6; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return hellos(0).size() == attempt && Peer::reconnectPending(s); }));
        if (attempt < 6)
            advance(delayMs);
        delayMs *= 2;
    }
    EXPECT_EQ(hellos(0), (std::vector{Transport::webSocket, Transport::longPoll, Transport::longPoll,
                                      Transport::longPoll, Transport::webSocket, Transport::longPoll}));
}

// Close code 1001 means the server is going away, which is no failure of the connection: the state
// goes to connecting and the attempt count stays as it was.
TEST_F(SessionLoopTest, ServerGoingAwayReconnectsAtOnce) {
    const qint64 anna = addAnna();
    auto& s = restoreAt({url(0)}, anna);
    ASSERT_TRUE(waitForOnline());
    const qint64 attempt = Peer::reconnectAttempt(s);
    service.endpoint(0).closeWebSockets(1001);
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    EXPECT_EQ(s.state(), SessionState::connecting); // not offline: no wait
    EXPECT_EQ(Peer::reconnectAttempt(s), attempt);
    // The immediate reconnect still goes through a timer, of zero length, so the clock must be
    // nudged for it to run.
    advance(0);
    ASSERT_TRUE(waitUntil([&] { return Peer::settled(s) && hellos(0).size() == 2; }));
}

// Code 1000 takes the normal path: offline for the full 350 ms of attempt 0, checked one
// millisecond before and at the limit.
TEST_F(SessionLoopTest, AnOrdinaryCloseWaitsForTheBackoff) {
    const qint64 anna = addAnna();
    auto& s = restoreAt({url(0)}, anna);
    ASSERT_TRUE(waitForOnline());
    service.endpoint(0).closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    EXPECT_EQ(s.state(), SessionState::offline);
    advance(349);
    EXPECT_TRUE(Peer::reconnectPending(s)) << "the back-off has not run out";
    EXPECT_EQ(s.state(), SessionState::offline);
    EXPECT_EQ(hellos(0).size(), 1u);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return Peer::settled(s) && hellos(0).size() == 2; }));
}

TEST_F(SessionLoopTest, ServerEndpointsAreMergedAndTheWorkingOneIsPromoted) {
    const qint64 anna = addAnna();
    service.endpoint(0).stopListening();
    // The advertised list has another order and a duplicate. Merging only appends what is new, so
    // 0, 1 becomes 0, 1, elsewhere; promoting the endpoint that answered then gives 1, 0,
    // elsewhere.
    service.setAdvertisedEndpoints(QList<QUrl>{service.wsUrl(1), QUrl(QStringLiteral("wss://elsewhere.example/ws")),
                                               service.wsUrl(0), service.wsUrl(1)});
    auto& s = restoreAt({url(0), url(1)}, anna);
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    advance(350);
    ASSERT_TRUE(waitForOnline());
    // Another host over wss is the server's own fail-over; endpoint 1 worked and leads now.
    const QStringList expected{url(1), url(0), QStringLiteral("wss://elsewhere.example/ws")};
    EXPECT_EQ(Peer::endpoints(s), expected);
    ASSERT_TRUE(stored());
    // The session's list can be ahead of the stored one, so the stored sign-in is polled.
    EXPECT_TRUE(waitUntil([&] { return stored()->urls == expected; }));
}

TEST(EndpointList, MergeAndPromotionRules) {
    testsupport::ScopedPreferences prefs;
    const auto at = [](const char* path) { return QStringLiteral("wss://chat.example/") + QLatin1String(path); };
    const auto ack = [](QStringList urls) {
        v1::HelloAck reply;
        for (const auto& u : urls)
            reply.add_endpoints()->set_url(u.toStdString());
        return reply;
    };
    EndpointList list;
    list.restore({at("a"), at("b")});
    const QString signIn = at("a");
    // The result tells whether the list changed; an acknowledgement without endpoints leaves it as
    // it is.
    EXPECT_FALSE(list.adoptServerEndpoints(ack({}), signIn));
    EXPECT_EQ(list.urls(), (QStringList{at("a"), at("b")}));
    // Other hosts over wss are the server's own fail-over; plain ws is never taken from a wss sign-in.
    EXPECT_TRUE(list.adoptServerEndpoints(ack({at("b"), QString(), at("c"), at("b"),
                                               QStringLiteral("ws://chat.example/plain"),
                                               QStringLiteral("wss://other.example/ws")}),
                                          signIn));
    // Known, empty and repeated entries and the plain ws one are skipped, and the rest follow in
    // the server's order, behind the existing entries.
    EXPECT_EQ(list.urls(), (QStringList{at("a"), at("b"), at("c"), QStringLiteral("wss://other.example/ws")}));
    EXPECT_TRUE(list.promote(at("b")));
    EXPECT_EQ(list.urls(), (QStringList{at("b"), at("a"), at("c"), QStringLiteral("wss://other.example/ws")}));
    // A URL that is not in the list is not added by promoting it.
    EXPECT_FALSE(list.promote(at("zzz")));

    // A loopback server over plain ws may name other ws ports of its own host, no other host.
    const QString local = QStringLiteral("ws://127.0.0.1:4000/ws");
    list.restore({local});
    list.adoptServerEndpoints(ack({QStringLiteral("ws://127.0.0.1:4001/ws"), QStringLiteral("ws://10.0.0.9/ws")}), local);
    EXPECT_EQ(list.urls(), (QStringList{local, QStringLiteral("ws://127.0.0.1:4001/ws")}));
}

// A wss URL with a host is accepted for any host. A plain ws URL must share the sign-in's host,
// and that host must be loopback or the saved development server; the port may differ, as the row
// with port 81 shows.
TEST(EndpointList, PlainWebSocketOnlyForDevelopment) {
    testsupport::ScopedPreferences prefs;
    struct Case {
        const char* url;
        const char* signIn;
        const char* devServer; // nullptr: none set
        bool accepted;
    };
    const Case cases[] = {
        {"wss://any.example/ws", "wss://chat.example/ws", nullptr, true},
        {"wss://any.example/ws", "ws://127.0.0.1:4000/ws", nullptr, true},
        {"ws://chat.example/ws", "wss://chat.example/ws", nullptr, false},
        {"ws://chat.example:81/ws", "ws://chat.example/ws", nullptr, false},
        {"ws://chat.example:81/ws", "ws://chat.example/ws", "ws://chat.example/ws", true},
        {"ws://other.example/ws", "ws://chat.example/ws", "ws://chat.example/ws", false},
        {"ws://localhost:5/ws", "ws://localhost:4/ws", nullptr, true},
        {"http://chat.example/ws", "wss://chat.example/ws", nullptr, false},
        {"wss:///ws", "wss://chat.example/ws", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(" from ") + c.signIn);
        // The override lives in the preferences and would carry over to the next row, so a row
        // without one clears it.
        DevServerOverride::save(c.devServer ? std::optional<QString>(QString::fromLatin1(c.devServer)) : std::nullopt);
        EXPECT_EQ(EndpointList::acceptable(QString::fromLatin1(c.url), QString::fromLatin1(c.signIn)), c.accepted);
    }
}

// The chat id matches chat 5, which the epoch test puts into the database.
OutboxItem queued(const char* id) {
    OutboxItem item;
    item.clientMsgId = QString::fromLatin1(id);
    item.chatId = 5;
    item.text = QStringLiteral("queued");
    item.createdAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::LocalTime);
    return item;
}

// A new server epoch makes the local copy worthless: chats are dropped, while unsent messages move
// to the failed list in their order, so the user's text is kept.
TEST_F(SessionLoopTest, ChangedServerEpochStartsTheLocalCopyOver) {
    const qint64 anna = addAnna();
    {
        // Account and server URL form the scope that selects both the key and the file, so they
        // must match the stored sign-in for the session to open this database.
        const QString key = *runTask(vault.dbKeyFor(StoreScope::of(anna, url(0))));
        auto db = runTask(LocalDb::open(runTask(localDbFileName(StoreScope::of(anna, url(0)))), key));
        v1::Chat chat;
        chat.set_id(5);
        chat.set_type(v1::CHAT_TYPE_GROUP);
        chat.set_title("Old");
        db->upsertChat(chat);
        db->saveCursor(40);
        db->saveServerEpoch(QStringLiteral("epoch-1"));
    }
    PrefsZunoStore prefsStore(vault);
    runTask(prefsStore.saveOutbox(StoreScope::of(anna, url(0)), {queued("q1"), queued("q2")}));
    service.setServerEpoch(QStringLiteral("epoch-2"));
    service.setFault(v1::Envelope::kSendMessage, {Reply::silence()}); // nothing leaves the failed list

    auto auth = storedSignIn(anna, {url(0)});
    auth.serverEpoch = QStringLiteral("epoch-1");
    store(auth);
    auto& s = newSession();
    runTask(s.restore());
    ASSERT_TRUE(waitForOnline());

    EXPECT_TRUE(s.outbox().empty());
    ASSERT_EQ(s.failedItems().size(), 2u);
    EXPECT_EQ(s.failedItems()[0].clientMsgId, u"q1");
    EXPECT_EQ(s.failedItems()[1].clientMsgId, u"q2");
    EXPECT_EQ(s.statusOf(QStringLiteral("q1")), SendStatus::failed);
    EXPECT_FALSE(s.chatTitle(5));
    ASSERT_TRUE(s.localDb());
    EXPECT_EQ(s.localDb()->loadServerEpoch(), u"epoch-2");
    EXPECT_FALSE(s.localDb()->load().chats.contains(5));
    EXPECT_TRUE(waitUntil([&] { return runTask(prefsStore.loadOutbox(StoreScope::of(anna, url(0)))).empty(); }));
    // Read without waiting: the failed items must be in storage by the time the outbox is seen
    // empty.
    EXPECT_EQ(runTask(prefsStore.loadFailed(StoreScope::of(anna, url(0)))).size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return stored()->serverEpoch == u"epoch-2"; }));
}

// The local copy stays when the epochs differ only in surrounding blanks, and when the database
// has none yet. In the first case the stored text keeps its blanks; in the second the server's
// epoch is written.
TEST_F(SessionLoopTest, SameEpochAndAFirstEpochKeepTheLocalCopy) {
    const qint64 anna = addAnna();
    struct Case {
        const char* name;
        std::optional<QString> dbEpoch;
        QString serverEpoch;
    };
    const Case cases[] = {
        {"same epoch but for blanks", QStringLiteral(" epoch-1 "), QStringLiteral("epoch-1")},
        {"no epoch stored yet", std::nullopt, QStringLiteral("epoch-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const QString key = *runTask(vault.dbKeyFor(StoreScope::of(anna, url(0))));
            auto db = runTask(LocalDb::open(runTask(localDbFileName(StoreScope::of(anna, url(0)))), key));
            // Both cases use the same file, and the second needs a database without the epoch the
            // first one left.
            db->clearAll();
            v1::Chat chat;
            chat.set_id(5);
            chat.set_type(v1::CHAT_TYPE_GROUP);
            chat.set_title("Kept");
            db->upsertChat(chat);
            if (c.dbEpoch)
                db->saveServerEpoch(*c.dbEpoch);
        }
        service.setServerEpoch(c.serverEpoch);
        // The server does not list chat 5: without a listing only the epoch decides whether it stays.
        service.setFault(v1::Envelope::kListChats, {Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой"))});
        store(storedSignIn(anna, {url(0)}));
        auto& s = newSession();
        runTask(s.restore());
        ASSERT_TRUE(waitForOnline());
        EXPECT_EQ(s.chatTitle(5), QStringLiteral("Kept"));
        EXPECT_EQ(s.localDb()->loadServerEpoch(), c.dbEpoch.value_or(c.serverEpoch));
        // Ends the session before the next case opens the same database file directly; the
        // reference s is dangling from here on.
        endSession();
    }
}

// A change of network while online triggers one heartbeat as a probe after 800 ms. The clock moves
// only 4.6 s up to the close, well short of the regular heartbeat at 20 s, so both counted
// heartbeats are probes.
TEST_F(SessionLoopTest, ConnectivityProbeWhileOnline) {
    const qint64 anna = addAnna();
    auto& s = restoreAt({url(0)}, anna);
    ASSERT_TRUE(waitForOnline());

    // The probe answers: the connection stays.
    const ZunoConnection* first = s.connection();
    s.connectivityChanged({ConnectivityResult::ethernet});
    advance(799);
    // One WebSocket delivers in order, so once this request is answered a probe sent too early
    // would already have been counted.
    roundTrip();
    EXPECT_EQ(heartbeats(), 0);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return heartbeats() == 1; }));
    roundTrip(); // the probe's answer came first and has been handled
    EXPECT_EQ(s.connection(), first);
    EXPECT_EQ(hellos(0).size(), 1u);
    EXPECT_EQ(s.state(), SessionState::online);

    // The probe stays unanswered for 3 s: the connection is closed and the loop reconnects.
    service.setFault(v1::Envelope::kHeartbeat, {Reply::silence()});
    s.connectivityChanged({ConnectivityResult::wifi});
    advance(800);
    ASSERT_TRUE(waitUntil([&] { return heartbeats() == 2; }));
    advance(3000);
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    // Lifted before the reconnect so that the new connection's heartbeats are answered.
    service.clearFault(v1::Envelope::kHeartbeat);
    advance(350);
    ASSERT_TRUE(waitUntil([&] { return Peer::settled(s) && hellos(0).size() == 2; }));
}

// Heartbeats go out at 20 s and 40 s and each is given 10 s, so the misses fall at 30 s and 50 s,
// and only the second one closes the connection.
TEST_F(SessionLoopTest, TwoMissedHeartbeatsCloseTheConnection) {
    const qint64 anna = addAnna();
    auto& s = restoreAt({url(0)}, anna);
    ASSERT_TRUE(waitForOnline());
    service.setFault(v1::Envelope::kHeartbeat, {Reply::silence()});
    advance(20'000); // first heartbeat
    ASSERT_TRUE(waitUntil([&] { return heartbeats() == 1; }));
    advance(10'000); // its time-out
    EXPECT_NO_THROW(roundTrip()) << "one missed heartbeat keeps the connection";
    EXPECT_EQ(s.state(), SessionState::online);
    advance(10'000); // second heartbeat
    ASSERT_TRUE(waitUntil([&] { return heartbeats() == 2; }));
    advance(10'000); // second time-out closes
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    // Offline rather than connecting: this close waits for the back-off, unlike a server going
    // away.
    EXPECT_EQ(s.state(), SessionState::offline);
}

TEST_F(SessionLoopTest, NoNetworkMeansNoReconnectUntilItComesBack) {
    const qint64 anna = addAnna();
    service.endpoint(0).stopListening();
    auto& s = restoreAt({url(0)}, anna);
    ASSERT_TRUE(waitUntil([&] { return Peer::reconnectPending(s); }));
    s.connectivityChanged({ConnectivityResult::none});
    EXPECT_FALSE(Peer::reconnectPending(s));
    EXPECT_EQ(s.state(), SessionState::offline);
    // Longer than the longest back-off of 39 s, so a reconnect still armed would have run by now.
    advance(60'000);
    service.endpoint(0).resumeListening();
    s.connectivityChanged({ConnectivityResult::mobile});
    // The server listens again already, so it is the 800 ms wait after the network's return that
    // holds the session back.
    advance(799);
    EXPECT_EQ(s.state(), SessionState::offline) << "a pass would be connecting";
    EXPECT_EQ(hellos(0).size(), 0u);
    advance(1);
    ASSERT_TRUE(waitForOnline());
    EXPECT_EQ(Peer::reconnectAttempt(s), 0);
}

} // namespace
} // namespace zuno::looptest
