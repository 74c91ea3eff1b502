/*
 * Feeds method calls with loosely typed arguments into the background bridge and checks the reply,
 * the hooks that ran and the keyguard state. The fixture wires the bridge and sets hooks that
 * write one text line per call into a shared log. A test sends a method through `call`, which
 * waits for the reply, and then compares the log with the expected lines. Bridge state is static,
 * so it is reset before and after each test.
 */
#include "shell/background_bridge.h"

#include "support/run_task.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace zuno;
using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// The `show` overloads must stand before `entry`: for qint64 and bool arguments the template finds
// only what is declared ahead of it.
QString show(const QString& text) {
    return text;
}
QString show(qint64 n) {
    return QString::number(n);
}
QString show(bool b) {
    return b ? u"true"_s : u"false"_s;
}

// Builds one log line from the hook name and its arguments, split by spaces: "callAction", 7 and
// "accept" give "callAction 7 accept". An empty text still counts as a part, so "callAction", 0
// and "" end in a space: "callAction 0 ".
template <typename... Args>
QString entry(const char* hook, const Args&... args) {
    QStringList parts{QString::fromLatin1(hook)};
    (parts.append(show(args)), ...);
    return parts.join(u' ');
}

// Every hook set to write what it was called with.
class IncomingTest : public ::testing::Test {
protected:
    // The bridge is reset first so nothing from an earlier test remains, then wired, and then
    // given its hooks. onVerifyRinging is left unset; the test that needs it installs its own.
    void SetUp() override {
        BackgroundBridge::resetForTests();
        BackgroundBridge::wire();
        // A reference to the bridge's own hooks, so the assignments below take effect there
        // directly.
        BackgroundBridge::Hooks& h = BackgroundBridge::hooks();
        h.onCallAction = [this](qint64 id, const QString& action) { log << entry("callAction", id, action); };
        h.onOpenChat = [this](qint64 id) { log << entry("openChat", id); };
        h.onReplyAction = [this](qint64 id, const QString& text) { log << entry("replyAction", id, text); };
        h.onPushCallStop = [this](qint64 id, bool incomingOnly) { log << entry("pushCallStop", id, incomingOnly); };
        h.onCallAcceptedHere = [this](qint64 id) { log << entry("callAcceptedHere", id); };
        h.onInviteLink = [this](const QString& token) { log << entry("inviteLink", token); };
        h.onConferenceLink = [this] { log << entry("conferenceLink"); };
        h.onProfileLink = [this](const QString& name) { log << entry("profileLink", name); };
        h.onLoginLink = [this](const QString& token) { log << entry("loginLink", token); };
        h.onEmojiSetLink = [this](const QString& token) { log << entry("emojiSetLink", token); };
        h.onKeyguardChanged = [this](bool locked) { log << entry("keyguard", locked); };
        h.onLockscreenAction = [this](const QString& action, qint64 chatId, const QString& text) {
            log << entry("lockscreenAction", action, chatId, text);
        };
    }
    // The hooks capture `this`, so they must not be called once the test object is gone.
    void TearDown() override { BackgroundBridge::resetForTests(); }

    // Runs the handler's task to its end and returns the reply, so hooks have already written to
    // `log` when this returns. Without an argument the bridge gets an invalid QVariant, as for a
    // call that carries nothing.
    static ChannelReply call(const char* method, QVariant argument = {}) {
        return runTask(BackgroundBridge::handleIncoming(QString::fromLatin1(method), std::move(argument)));
    }

    // Lines in the order the hooks ran.
    QStringList log;
};

using Map = QVariantMap;

} // namespace

TEST_F(IncomingTest, ArgumentsAreCheckedAndReachTheirHooks) {
    // `none` means a value reply that holds no value, which covers both a handled call and one
    // that was quietly ignored; `hooks` tells these two apart.
    enum Outcome { none, error };
    struct Row {
        const char* method;
        QVariant argument;
        Outcome outcome;
        // The whole log expected after the call; empty means that no hook may run.
        QStringList hooks;
        int line;
    };
    // Numbers are converted for most ids: 7.9 becomes 7, -7.9 becomes -7, 1e30 stops at the
    // largest qint64, while NaN, text and bool are errors. A missing id reads as 0, which
    // callAction passes on but openChat, replyAction and pushCallStop drop without an error. Reply
    // text is trimmed first, so "   " counts as empty and is dropped. Flags are lenient: anything
    // but a real bool, such as the text "true", reads as false.
    const Row rows[] = {
        {"callAction", Map{{u"callId"_s, 7LL}, {u"action"_s, u"accept"_s}}, none, {u"callAction 7 accept"_s}, __LINE__},
        // No range check on the call id.
        {"callAction", Map{{u"callId"_s, 0}, {u"action"_s, u"decline"_s}}, none, {u"callAction 0 decline"_s}, __LINE__},
        {"callAction", Map{}, none, {u"callAction 0 "_s}, __LINE__},
        {"callAction", {}, none, {u"callAction 0 "_s}, __LINE__},
        {"callAction", Map{{u"callId"_s, 7.9}}, none, {u"callAction 7 "_s}, __LINE__},
        {"callAction", Map{{u"callId"_s, -7.9}}, none, {u"callAction -7 "_s}, __LINE__},
        {"callAction", Map{{u"callId"_s, 1e30}}, none, {u"callAction 9223372036854775807 "_s}, __LINE__},
        {"callAction", Map{{u"callId"_s, qQNaN()}}, error, {}, __LINE__},
        {"callAction", Map{{u"callId"_s, u"7"_s}}, error, {}, __LINE__},
        {"callAction", Map{{u"callId"_s, true}}, error, {}, __LINE__},
        {"callAction", Map{{u"action"_s, 5}}, error, {}, __LINE__},
        {"callAction", u"not a map"_s, error, {}, __LINE__},
        {"callAction", QVariantList{1, 2}, error, {}, __LINE__},

        {"openChat", Map{{u"chatId"_s, 5}}, none, {u"openChat 5"_s}, __LINE__},
        {"openChat", Map{{u"chatId"_s, 0}}, none, {}, __LINE__},
        {"openChat", Map{{u"chatId"_s, -3}}, none, {}, __LINE__},
        {"openChat", Map{}, none, {}, __LINE__},
        {"openChat", Map{{u"chatId"_s, u"5"_s}}, error, {}, __LINE__},

        {"conferenceLink", {}, none, {u"conferenceLink"_s}, __LINE__},
        {"inviteLink", Map{{u"token"_s, u"abc"_s}}, none, {u"inviteLink abc"_s}, __LINE__},
        {"inviteLink", Map{{u"token"_s, u""_s}}, none, {}, __LINE__},
        {"inviteLink", Map{}, none, {}, __LINE__},
        {"inviteLink", Map{{u"token"_s, 5}}, error, {}, __LINE__},
        {"profileLink", Map{{u"username"_s, u"bob"_s}}, none, {u"profileLink bob"_s}, __LINE__},
        {"profileLink", Map{{u"token"_s, u"bob"_s}}, none, {}, __LINE__},
        {"loginLink", Map{{u"token"_s, u"t1"_s}}, none, {u"loginLink t1"_s}, __LINE__},
        {"emojiSetLink", Map{{u"token"_s, u"e1"_s}}, none, {u"emojiSetLink e1"_s}, __LINE__},

        {"replyAction", Map{{u"chatId"_s, 3}, {u"text"_s, u"  hi there \n"_s}}, none, {u"replyAction 3 hi there"_s},
         __LINE__},
        {"replyAction", Map{{u"chatId"_s, 0}, {u"text"_s, u"hi"_s}}, none, {}, __LINE__},
        {"replyAction", Map{{u"chatId"_s, 3}, {u"text"_s, u"   "_s}}, none, {}, __LINE__},
        {"replyAction", Map{{u"chatId"_s, 3}, {u"text"_s, 5}}, error, {}, __LINE__},

        {"fcmToken", Map{{u"token"_s, u"t"_s}}, none, {}, __LINE__},
        {"fcmToken", Map{{u"token"_s, 5}}, error, {}, __LINE__},
        {"pushWake", {}, none, {}, __LINE__},

        {"pushCallStop", Map{{u"callId"_s, 4}, {u"incomingOnly"_s, true}}, none, {u"pushCallStop 4 true"_s}, __LINE__},
        {"pushCallStop", Map{{u"callId"_s, 4}, {u"incomingOnly"_s, u"true"_s}}, none, {u"pushCallStop 4 false"_s},
         __LINE__},
        {"pushCallStop", Map{{u"callId"_s, 4}}, none, {u"pushCallStop 4 false"_s}, __LINE__},
        {"pushCallStop", Map{{u"callId"_s, 0}, {u"incomingOnly"_s, true}}, none, {}, __LINE__},

        // The kind is tested here: a value of another kind is ignored, not an error.
        {"callAcceptedHere", Map{{u"callId"_s, 4}}, none, {u"callAcceptedHere 4"_s}, __LINE__},
        {"callAcceptedHere", Map{{u"callId"_s, 4.5}}, none, {}, __LINE__},
        {"callAcceptedHere", Map{{u"callId"_s, 4.0}}, none, {}, __LINE__},
        {"callAcceptedHere", Map{{u"callId"_s, u"4"_s}}, none, {}, __LINE__},
        {"callAcceptedHere", Map{{u"callId"_s, 0}}, none, {}, __LINE__},
        {"callAcceptedHere", Map{{u"callId"_s, -1}}, none, {}, __LINE__},

        {"keyguard", Map{{u"locked"_s, true}}, none, {u"keyguard true"_s}, __LINE__},
        {"keyguard", Map{{u"locked"_s, u"yes"_s}}, none, {u"keyguard false"_s}, __LINE__},
        {"keyguard", Map{}, none, {u"keyguard false"_s}, __LINE__},

        {"lockscreenAction", Map{{u"action"_s, u"open"_s}, {u"chatId"_s, 5}, {u"text"_s, u"x"_s}}, none,
         {u"lockscreenAction open 5 x"_s}, __LINE__},
        // Passed on as they come: the root view decides what an id below 1 or an odd action means.
        {"lockscreenAction", Map{{u"action"_s, u"snooze"_s}, {u"chatId"_s, 2.7}}, none,
         {u"lockscreenAction snooze 2 "_s}, __LINE__},
        {"lockscreenAction", Map{{u"chatId"_s, 5}}, none, {}, __LINE__},
        {"lockscreenAction", Map{{u"action"_s, 1}}, error, {}, __LINE__},

        {"noSuchMethod", Map{{u"chatId"_s, 5}}, none, {}, __LINE__},
        {"noSuchMethod", {}, none, {}, __LINE__},
    };
    for (const Row& row : rows) {
        // Names the row's source line on failure, since all rows share the checks below.
        SCOPED_TRACE(row.line);
        // The rows share one fixture, so lines from the previous row must go first.
        log.clear();
        const ChannelReply reply = call(row.method, row.argument);
        if (row.outcome == error) {
            EXPECT_EQ(reply.kind, ChannelReply::Kind::error);
            // Only the presence of a code is checked, not its text.
            EXPECT_FALSE(reply.code.isEmpty());
        } else {
            EXPECT_EQ(reply.kind, ChannelReply::Kind::value);
            EXPECT_FALSE(reply.value.isValid());
        }
        // Checked for error rows as well: a bad argument must be refused before any hook runs.
        EXPECT_EQ(log, row.hooks);
    }
}

TEST_F(IncomingTest, EmptyHooksDropTheCall) {
    // Replaces the whole set with empty functions while the bridge stays wired, so calls still
    // arrive but find no listener.
    BackgroundBridge::hooks() = {};
    for (const char* method : {"callAction", "openChat", "conferenceLink", "keyguard", "verifyRinging"}) {
        SCOPED_TRACE(method);
        // One map serves all the methods, as each reads just the keys it knows. With valid ids, an
        // empty reply cannot be put down to a refused argument.
        const ChannelReply reply = call(method, Map{{u"callId"_s, 3}, {u"chatId"_s, 3}, {u"locked"_s, true}});
        EXPECT_TRUE(reply.isValue());
        EXPECT_FALSE(reply.value.isValid());
    }
    EXPECT_TRUE(BackgroundBridge::keyguardLocked()); // the state follows without a listener
}

TEST_F(IncomingTest, VerifyRingingAnswersTheHooksVerdict) {
    QList<qint64> asked;
    std::optional<QString> verdict;
    // Not a coroutine itself, so the id is noted as soon as the hook is called, even before the
    // returned task is awaited.
    BackgroundBridge::hooks().onVerifyRinging = [&](qint64 callId) -> QCoro::Task<std::optional<QString>> {
        asked << callId;
        // The verdict is passed as a parameter, which the coroutine copies into its own frame. A
        // capture would be lost, because the lambda object dies at the end of this statement.
        return [](std::optional<QString> v) -> QCoro::Task<std::optional<QString>> { co_return v; }(verdict);
    };
    struct Row {
        QVariant callId;
        std::optional<QString> verdict;
        // Whether the hook should be called at all.
        bool asks;
        QVariant answer;
    };
    // Only a positive id of an integer kind is asked about: 9 and 9LL pass, while 9.0, the text
    // "9", a missing value, 0 and -9 do not. Those rows still carry the verdict "stop", so a hook
    // asked by mistake would also show in the answer. A hook that returns nullopt gives an empty
    // value.
    const Row rows[] = {
        {9, u"keep"_s, true, u"keep"_s},
        {9LL, u"acceptedHere"_s, true, u"acceptedHere"_s},
        {9, std::nullopt, true, {}},
        {0, u"stop"_s, false, {}},
        {-9, u"stop"_s, false, {}},
        {u"9"_s, u"stop"_s, false, {}},
        {9.0, u"stop"_s, false, {}},
        {{}, u"stop"_s, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.callId.toString().toStdString());
        asked.clear();
        // Set before the call, because the hook reads it when it runs.
        verdict = row.verdict;
        const ChannelReply reply = call("verifyRinging", Map{{u"callId"_s, row.callId}});
        ASSERT_TRUE(reply.isValue());
        EXPECT_EQ(reply.value, row.answer);
        // Sizes first: Qt compares two empty lists through a null pointer.
        ASSERT_EQ(asked.size(), row.asks ? 1 : 0);
        // `front` must not be used on an empty list, which is what the rows that do not ask leave
        // behind.
        if (row.asks)
            EXPECT_EQ(asked.front(), 9);
    }
}

TEST_F(IncomingTest, KeyguardSetsTheStateAndCallsTheHookEveryTime) {
    // Created before the first call, as a spy records only signals sent after it is connected.
    QSignalSpy spy(&BackgroundBridge::keyguard(), &KeyguardNotifier::changed);
    call("keyguard", Map{{u"locked"_s, true}});
    call("keyguard", Map{{u"locked"_s, true}});
    EXPECT_TRUE(BackgroundBridge::keyguardLocked());
    // A missing "locked" reads as false, so this call unlocks.
    call("keyguard", Map{});
    EXPECT_FALSE(BackgroundBridge::keyguardLocked());
    // The hook hears the repeated true as well, so three calls give three lines, while the
    // notifier signals only false to true and true to false.
    EXPECT_EQ(log, (QStringList{u"keyguard true"_s, u"keyguard true"_s, u"keyguard false"_s}));
    EXPECT_EQ(spy.count(), 2); // listeners hear changes only
}

TEST_F(IncomingTest, NothingIsHandledBeforeWireAndWiringTwiceInstallsOneHandler) {
    // Undoes the wiring from SetUp, so this test starts with an unwired bridge.
    BackgroundBridge::resetForTests();
    BackgroundBridge::hooks().onOpenChat = [this](qint64 id) { log << entry("openChat", id); };
    EXPECT_FALSE(BackgroundBridge::isWired());
    // A hook is set and the argument is valid, so the missing wiring alone causes this reply.
    EXPECT_EQ(call("openChat", Map{{u"chatId"_s, 5}}).kind, ChannelReply::Kind::notImplemented);
    EXPECT_TRUE(log.isEmpty());

    BackgroundBridge::wire();
    // If the second call added another handler, the hook could run twice and the log would hold
    // two lines. The hook set before wiring must also still be there.
    BackgroundBridge::wire();
    EXPECT_TRUE(BackgroundBridge::isWired());
    EXPECT_TRUE(call("openChat", Map{{u"chatId"_s, 5}}).isValue());
    EXPECT_EQ(log, QStringList{u"openChat 5"_s});
}

TEST_F(IncomingTest, AHookMayClearItsOwnSlotOrFail) {
    // Emptying the slot would normally destroy the function that is running, along with its
    // captured `this`. The bridge has to hold the callable itself for the length of the call, or
    // the log line after the assignment would read freed memory.
    BackgroundBridge::hooks().onOpenChat = [this](qint64 id) {
        BackgroundBridge::hooks().onOpenChat = nullptr;
        log << entry("openChat", id); // still running after its slot was emptied
    };
    EXPECT_TRUE(call("openChat", Map{{u"chatId"_s, 5}}).isValue());
    // The slot is empty by now, so chat 6 gets an ordinary empty reply and adds nothing to the
    // log.
    EXPECT_TRUE(call("openChat", Map{{u"chatId"_s, 6}}).isValue());
    EXPECT_EQ(log, QStringList{u"openChat 5"_s});

    // An exception from a hook must come back as an error reply instead of leaving the handler's
    // task.
    BackgroundBridge::hooks().onInviteLink = [](const QString&) { throw std::runtime_error("boom"); };
    const ChannelReply reply = call("inviteLink", Map{{u"token"_s, u"x"_s}});
    EXPECT_EQ(reply.kind, ChannelReply::Kind::error);
}
