// Quick replies, call buttons and the ringing check of notifications against
// the loopback service, a call engine the test drives and a recording native side.
#include "shell/notification_actions.h"

#include "session/notifications.h"
#include "shell/background_bridge.h"
#include "shell/entry_point.h"
#include "shell/push_service.h"

#include "shell/shell_fixture.h"
#include "support/signed_in_env.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

// A call engine whose phase and call the test sets; it records what it was told.
class FakeCalls final : public NotificationCalls {
public:
    CallPhase phase() const override { return _phase; }
    std::optional<qint64> callId() const override { return _callId; }
    void accept() override { log << QStringLiteral("accept"); }
    void hangUp() override { log << QStringLiteral("hangUp"); }
    void handleRemoteStop(qint64 callId) override { log << QStringLiteral("stop ") + QString::number(callId); }
    void set(CallPhase phase, std::optional<qint64> callId) {
        _phase = phase;
        _callId = callId;
        // Emitted after both fields are written, so a listener that reads phase() and callId()
        // from the signal sees the new pair together.
        Q_EMIT changed();
    }
    QStringList log;

private:
    CallPhase _phase = CallPhase::idle;
    std::optional<qint64> _callId;
};

// Records which chats' toasts the session closes.
class ClosingAlerts final : public DesktopAlerts {
public:
    bool windowFocused() const override { return true; }
    bool userSeesApp() const override { return true; }
    bool callInProgress() const override { return false; }
    QCoro::Task<bool> hidePreview() override { co_return false; }
    void showMessage(const QString&, qint64, const QString&, bool, const QString&) override {}
    void closeForChat(qint64 chatId) override { closed << chatId; }
    QList<qint64> closed;
};

// Bob is signed in and has a private chat with Anna. The tests play the native side: they call the
// bridge's hooks, which attach() has filled, and then look at what reached the service, the call
// engine and the recording channel.
class NotificationActionsTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    NotificationActionsTest() {
        // The bridge is static state shared by the tests of this process, so it is reset before
        // this fixture's channel goes in and again in the destructor.
        BackgroundBridge::resetForTests();
        BackgroundBridge::setChannel(&native);
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna");
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        signIn("bob");
        // The lock state is passed as a callback, not a value, so a test can flip `locked` after
        // construction and the next hook call sees the change.
        actions = std::make_unique<NotificationActions>(*session, calls, [this] { return locked; });
        actions->attach();
    }
    ~NotificationActionsTest() override {
        // Destroyed first, while the session and the call engine it was built on still exist and
        // before the bridge is reset.
        actions.reset();
        BackgroundBridge::resetForTests();
    }
    // Counts what the service holds, not what the session has queued, so a text counts only once
    // it has arrived. Each comparison adds 0 or 1.
    int sentTexts(const QString& text) {
        int n = 0;
        for (const auto& m : service.messages(chat))
            n += QString::fromStdString(m.text()) == text;
        return n;
    }
    // The hook returns before the message is sent, so callers wait for the service instead of
    // checking it straight away.
    void reply(const QString& text) { BackgroundBridge::hooks().onReplyAction(chat, text); }

    shelltest::RecordingNativeSide native;
    FakeCalls calls;
    bool locked = false;
    std::unique_ptr<NotificationActions> actions;
    qint64 bob = 0;
    qint64 anna = 0;
    qint64 chat = 0;
};

} // namespace

TEST_F(NotificationActionsTest, ARepeatedReplyGoesOnceAndTheNativeSideHearsItWasSent) {
    reply(QStringLiteral("on my way"));
    reply(QStringLiteral("on my way")); // the same action delivered twice
    reply(QStringLiteral("or not")); // another text in the window is a new reply
    // Three deliveries give two reports to the native side: one for "on my way" and one for "or
    // not". The repeated delivery adds neither a message nor a report.
    ASSERT_TRUE(waitUntil([&] { return sentTexts(QStringLiteral("or not")) == 1 && native.count(u"notifyReplyDone"_qs) == 2; }));
    runTask(actions->settleAll());
    EXPECT_EQ(sentTexts(QStringLiteral("on my way")), 1);
    // Settled replies still count here: after settleAll() the two accepted replies are there, and
    // the repeat never became a third.
    EXPECT_EQ(actions->trackedCount(), 2u);

    // The window is measured on the test's clock and its end is exclusive: exactly kWindowMs later
    // the same text is a new reply, and the service ends up with two copies.
    clock->advance(ReplyDedup::kWindowMs);
    reply(QStringLiteral("on my way"));
    ASSERT_TRUE(waitUntil([&] { return sentTexts(QStringLiteral("on my way")) == 2; }));
}

TEST_F(NotificationActionsTest, RepliesAreIgnoredWhileTheAppIsLocked) {
    locked = true;
    reply(QStringLiteral("secret"));
    // A reply refused by the lock is dropped, not kept for later: it is neither tracked nor put in
    // the outbox.
    EXPECT_EQ(actions->trackedCount(), 0u);
    EXPECT_TRUE(session->outbox().empty());
    locked = false;
    reply(QStringLiteral("secret")); // not taken for a repeat: the locked one was never recorded
    ASSERT_TRUE(waitUntil([&] { return sentTexts(QStringLiteral("secret")) == 1; }));
}

TEST_F(NotificationActionsTest, AReplyWithoutAnOutcomeStopsBeingTrackedAfterNinetySeconds) {
    // Send requests get no answer, so the reply has neither a success nor a failure to settle on,
    // and only the tracking limit can end the wait.
    service.setFault(v1::Envelope::kSendMessage, {testsupport::Reply::silence(), 100});
    reply(QStringLiteral("lost"));
    ASSERT_EQ(actions->trackedCount(), 1u);
    bool settled = false;
    // Started without being awaited, because the wait ends only when the test itself moves the
    // clock. The lambda captures nothing on purpose: the coroutine outlives the temporary lambda
    // object, so captures would dangle, while reference parameters stay bound to `actions` and
    // `settled`.
    [](NotificationActions& a, bool& done) -> QCoro::Task<> {
        co_await a.settleAll();
        done = true;
    }(*actions, settled);
    // One second short of the limit the wait must still be pending; the next 1000 ms reach
    // kTrackMs exactly and release it.
    clock->advance(NotificationActions::kTrackMs - 1000);
    EXPECT_FALSE(settled);
    clock->advance(1000);
    EXPECT_TRUE(waitUntil([&] { return settled; }));
    // Giving up on a reply is not an outcome, so settleAll() finishes without the native side
    // being told that the reply is done.
    EXPECT_EQ(native.count(u"notifyReplyDone"_qs), 0);
}

TEST_F(NotificationActionsTest, CallButtonsActOnTheCurrentCallOrWaitForItToRing) {
    calls.set(CallPhase::incoming, 7);
    BackgroundBridge::hooks().onCallAction(7, QStringLiteral("accept"));
    calls.set(CallPhase::active, 7);
    BackgroundBridge::hooks().onCallAction(7, QStringLiteral("accept")); // nothing to accept any more
    // Decline has no engine method of its own: on the running call 7 it becomes hangUp(), the
    // second and last entry expected in the log.
    BackgroundBridge::hooks().onCallAction(7, QStringLiteral("decline"));
    BackgroundBridge::hooks().onCallAction(8, QStringLiteral("hangup")); // another call runs: ignored
    EXPECT_EQ(calls.log, (QStringList{u"accept"_qs, u"hangUp"_qs}));

    calls.log.clear();
    calls.set(CallPhase::idle, std::nullopt);
    // With no call at all the press is remembered for call 9 instead of being lost, so a button
    // pressed before the engine knows of the call still works.
    BackgroundBridge::hooks().onCallAction(9, QStringLiteral("accept"));
    EXPECT_TRUE(actions->hasDeferredAction());
    clock->advance(5000);
    // The changed() signal from set() is what triggers the remembered press. It is used up at
    // once, so a later change cannot accept a second time.
    calls.set(CallPhase::incoming, 9);
    EXPECT_EQ(calls.log, QStringList{u"accept"_qs});
    EXPECT_FALSE(actions->hasDeferredAction());

    calls.log.clear();
    calls.set(CallPhase::idle, std::nullopt);
    BackgroundBridge::hooks().onCallAction(10, QStringLiteral("accept"));
    // The end of the deferral is exclusive too: at exactly kDeferMs the press is gone, and call 10
    // then rings without being accepted.
    clock->advance(NotificationActions::kDeferMs);
    EXPECT_FALSE(actions->hasDeferredAction());
    calls.set(CallPhase::incoming, 10);
    EXPECT_TRUE(calls.log.isEmpty()) << "forgotten after 20 s";
}

TEST_F(NotificationActionsTest, ARemoteStopReachesOnlyARingingCallWhenAskedSo) {
    calls.set(CallPhase::active, 3);
    // The second argument limits the stop to a ringing call. Call 3 is active, so with true it is
    // left alone, and with false the same stop goes through to handleRemoteStop().
    BackgroundBridge::hooks().onPushCallStop(3, true);
    EXPECT_TRUE(calls.log.isEmpty());
    BackgroundBridge::hooks().onPushCallStop(3, false);
    EXPECT_EQ(calls.log, QStringList{u"stop 3"_qs});
    calls.log.clear();
    calls.set(CallPhase::incoming, 3);
    BackgroundBridge::hooks().onCallAcceptedHere(3); // the foreground app leaves this to the engine
    EXPECT_TRUE(calls.log.isEmpty());
    // Detaching empties the hooks, so later native events find no callback instead of one that
    // points to an object about to be destroyed.
    actions->detach();
    EXPECT_FALSE(BackgroundBridge::hooks().onReplyAction);
    EXPECT_FALSE(BackgroundBridge::hooks().onCallAction);
}

TEST_F(NotificationActionsTest, TheRingingCheckAsksTheServerOverWebSocketOnly) {
    // Nothing is known of call 404: the server refuses, which answers none.
    EXPECT_EQ(runTask(actions->verifyRinging(404)), std::nullopt);
    endSession();
    // A new session that nobody has signed in to. The temporaries live until the end of the full
    // expression, so runTask() finishes the check before the session and the actions object are
    // destroyed.
    EXPECT_EQ(runTask(NotificationActions(*std::make_unique<ZunoSession>(
                                              std::make_unique<PrefsZunoStore>(vault), vault),
                                          calls)
                          .verifyRinging(1)),
              std::nullopt)
        << "no account";
}

TEST_F(NotificationActionsTest, OpeningOrMarkingAChatReadClosesItsToast) {
    ClosingAlerts alerts;
    session->setDesktopAlerts(&alerts);
    const qint64 seq = service.postMessage(chat, anna, QStringLiteral("ping")).seq();
    ASSERT_TRUE(waitUntil([&] { return session->cachedMessage(chat, seq) != nullptr; }));
    session->markChatRead(chat);
    // The toast closes inside markChatRead(), before the server has heard anything; the read mark
    // follows only once the clock moves.
    EXPECT_EQ(alerts.closed, QList<qint64>{chat});
    clock->advance(300); // read marks go out together a moment later
    ASSERT_TRUE(waitUntil([&] {
        const auto read = service.readState(chat, bob);
        return read && read->read_seq() >= seq;
    })) << "marked read on the server";
    session->markChatOpen(chat);
    // The list accumulates: the first entry comes from marking, the second from opening, which
    // closes the toast even though the chat is already read.
    EXPECT_EQ(alerts.closed, (QList<qint64>{chat, chat}));
    // The session keeps a plain pointer and outlives this local object, so the pointer is cleared
    // before `alerts` goes out of scope.
    session->setDesktopAlerts(nullptr);
}

TEST(NotificationRingDisposition, FollowsTheSnapshot) {
    auto oneToOne = [](qint64 callee, int state, const char* accepted = "") {
        v1::CallStateSnapshot s;
        s.mutable_call()->set_id(5);
        s.mutable_call()->set_callee_id(callee);
        s.set_state(state);
        s.set_accepted_installation(accepted);
        return s;
    };
    // Account 99 has always joined, which proves that another member's state is not taken for
    // ours. Our own entry, account 1, is added only when myState is given.
    auto group = [](std::optional<int> myState, int state = 2, const char* accepted = "") {
        v1::CallStateSnapshot s;
        s.mutable_call()->set_id(5);
        s.mutable_call()->set_is_group(true);
        s.set_state(state);
        s.set_accepted_installation(accepted);
        auto* other = s.add_participants();
        other->set_account_id(99);
        other->set_state(2);
        if (myState) {
            auto* me = s.add_participants();
            me->set_account_id(1);
            me->set_state(*myState);
        }
        return s;
    };
    struct Case {
        const char* name;
        v1::CallStateSnapshot snapshot;
        qint64 callId;
        QString installation;
        std::optional<QString> expected;
    };
    const QString mine = QStringLiteral("inst-a");
    // An empty result means the snapshot settles nothing. In a group our own participant state
    // decides: "group, invited" keeps ringing although the call already has state 2. Call state 3
    // overrides that, so "group ended" stops although we are still at 1.
    const std::vector<Case> cases = {
        {"another call's snapshot", oneToOne(1, 1), 6, mine, std::nullopt},
        {"callee is someone else", oneToOne(2, 1), 5, mine, std::nullopt},
        {"ringing", oneToOne(1, 1), 5, mine, QStringLiteral("keep")},
        {"ended", oneToOne(1, 3), 5, mine, QStringLiteral("stop")},
        {"answered here", oneToOne(1, 2, "inst-a"), 5, mine, QStringLiteral("acceptedHere")},
        {"answered on another device", oneToOne(1, 2, "inst-b"), 5, mine, QStringLiteral("stop")},
        {"answered, device unrecorded", oneToOne(1, 2), 5, mine, std::nullopt},
        {"answered, this device has no id", oneToOne(1, 2, "inst-a"), 5, QString(), std::nullopt},
        {"group without me", group(std::nullopt), 5, mine, std::nullopt},
        {"group, invited", group(1), 5, mine, QStringLiteral("keep")},
        {"group, declined", group(4), 5, mine, QStringLiteral("stop")},
        {"group ended", group(1, 3), 5, mine, QStringLiteral("stop")},
        {"group, joined here", group(2, 2, "inst-a"), 5, mine, QStringLiteral("acceptedHere")},
        {"group, joined elsewhere", group(2, 2, "inst-b"), 5, mine, QStringLiteral("stop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationActions::ringDisposition(c.snapshot, c.callId, 1, c.installation), c.expected);
    }
    EXPECT_EQ(NotificationActions::ringDisposition(oneToOne(1, 1), 5, 0, mine), std::nullopt) << "no account";
}

TEST(NotificationReplyDedup, PrunesOnlyOldEntriesBeyondSixtyFour) {
    testsupport::ScopedManualClock clock;
    ReplyDedup dedup;
    // Sixty-four entries are within the limit, so all of them are still held when the clock moves
    // past their window.
    for (qint64 chat = 1; chat <= 64; ++chat)
        EXPECT_TRUE(dedup.firstSeen(chat, QStringLiteral("hi")));
    clock->advance(ReplyDedup::kWindowMs);
    // Chat 100 would be the sixty-fifth entry, which makes the expired ones prunable; with 101
    // added, two remain.
    EXPECT_TRUE(dedup.firstSeen(100, QStringLiteral("new")));
    EXPECT_TRUE(dedup.firstSeen(101, QStringLiteral("new")));
    EXPECT_EQ(dedup.size(), 2u) << "the 64 old entries went, the recent ones stay";
    // Pruning must not forget an entry still inside its window, or a repeated delivery would be
    // sent twice.
    EXPECT_FALSE(dedup.firstSeen(100, QStringLiteral("new")));
}
