/*
 * Exercises the session's mutes, notification preferences and chat rules against scripted server
 * answers. Mutes and rules change locally only after the server took them, while preferences show
 * at once and are put back on a refusal. Tests script an answer, a failure or something that
 * happens while a request is out, run the action, and compare the requests, the local state, the
 * stored row and the number of changed signals. A refresh asks for the preferences first and the
 * rules second, on the connection it was given.
 */
#include "scripted_actions_fixture.h"

#include "core/errors.h"
#include "protocol/api_error.h"
#include "store/local_db_opener_io.h"

#include "support/log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using namespace synctest;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kOther = 2;
const QString kNoConnection = QStringLiteral("нет соединения");
// Made of the error code in brackets and the server's text, so a test that expects it has to
// inject FORBIDDEN with exactly "no".
const QString kRefused = QStringLiteral("[ERROR_CODE_FORBIDDEN] no");

// One flag sets both sounds, so a single bool tells which preferences are in place. soundOf()
// reads back only the one for private chats.
v1::NotificationPrefs prefsWithSound(bool sound) {
    v1::NotificationPrefs prefs;
    prefs.mutable_private_()->set_enabled(true);
    prefs.mutable_private_()->set_sound(sound);
    prefs.set_inapp_sound(sound);
    return prefs;
}

v1::ChatNotifyRule rule(qint64 chatId, bool muted) {
    v1::ChatNotifyRule r;
    r.set_chat_id(chatId);
    r.set_muted(muted);
    r.set_sound(!muted);
    return r;
}

// No value means no preferences are known, which is different from sound switched off.
std::optional<bool> soundOf(const std::optional<v1::NotificationPrefs>& prefs) {
    if (!prefs)
        return std::nullopt;
    return prefs->private_().sound();
}

class MutesTest : public ScriptedActionsTest {
protected:
    MutesTest() {
        // The answers read serverPrefs and serverRules when a request comes in, so a test may
        // change them at any time before that.
        answers[v1::Envelope::kGetNotificationPrefs] = [this](const v1::Envelope&) {
            v1::Envelope reply;
            *reply.mutable_get_notification_prefs_result()->mutable_prefs() = serverPrefs;
            return reply;
        };
        answers[v1::Envelope::kListChatNotifyRules] = [this](const v1::Envelope&) {
            v1::Envelope reply;
            for (const auto& r : serverRules)
                *reply.mutable_chat_notify_rule_list()->add_rules() = r;
            return reply;
        };
    }

    NotifySettings& settings() { return Peer::d(s).notifySettings; }
    MessageNotifications& notifications() { return Peer::d(s).notifications; }
    ReadModel& model() { return Peer::model(s); }
    std::vector<qint64> muted() { return model().mutedChats.ids(); }
    // No value means there is no row. An empty text is a row too: it is what remains after the
    // last chat was unmuted.
    std::optional<QString> storedMutes() {
        const auto rows = rig.db().queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'muted_chats'"));
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value(QStringLiteral("value")).toString();
    }
    // The connection is picked when the call is made; a reconnect during the refresh leaves the
    // refresh tied to the old one.
    void refresh() { runTask(settings()._refreshNotifyPrefs(s.connection())); }

    v1::NotificationPrefs serverPrefs = prefsWithSound(true);
    std::vector<v1::ChatNotifyRule> serverRules;
};

TEST_F(MutesTest, OfflineEveryActionFailsBeforeAnyChange) {
    // Sound is on beforehand, so a change made too early by the failing action below would show as
    // off.
    notifications().setNotificationPrefs(prefsWithSound(true));
    goOffline();
    QSignalSpy changed(&s, &ZunoSession::changed);
    EXPECT_EQ(testsupport::failureText(s.setChatMute(7, true)), kNoConnection);
    EXPECT_EQ(testsupport::failureText(s.setNotificationPrefs(prefsWithSound(false))), kNoConnection);
    EXPECT_EQ(testsupport::failureText(s.listChatNotifyRules()), kNoConnection);
    EXPECT_EQ(testsupport::failureText(s.setChatNotifyRule(7, rule(7, true))), kNoConnection);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    EXPECT_TRUE(muted().empty());
    EXPECT_EQ(soundOf(s.notificationPrefs()), true);
    EXPECT_TRUE(notifications().notifyRules().empty());
}

TEST_F(MutesTest, MutesGoToTheServerAndAreStoredInTheOrderTheyCame) {
    struct Step {
        qint64 chatId;
        bool mute;
        std::vector<qint64> muted;
        const char* stored;
    };
    // Each step builds on the one before: unmuting 5 in {3, 5, 7} leaves {3, 7} with the order of
    // the rest unchanged.
    const std::vector<Step> steps = {
        {3, true, {3}, "3"},
        {5, true, {3, 5}, "3,5"},
        {7, true, {3, 5, 7}, "3,5,7"},
        {3, true, {3, 5, 7}, "3,5,7"}, // muting again keeps its place
        {5, false, {3, 7}, "3,7"},
        {3, false, {7}, "7"},
        {7, false, {}, ""},
        {9, false, {}, ""}, // unmuting what is not muted changes nothing
    };
    QSignalSpy changed(&s, &ZunoSession::changed);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chatId);
        runTask(s.setChatMute(step.chatId, step.mute));
        ASSERT_TRUE(requests.back().has_set_chat_mute());
        EXPECT_EQ(requests.back().set_chat_mute().chat_id(), step.chatId);
        // A mute goes out as -1 and an unmute as 0.
        EXPECT_EQ(requests.back().set_chat_mute().muted_until_unix(), step.mute ? -1 : 0);
        EXPECT_EQ(muted(), step.muted);
        EXPECT_EQ(s.isChatMuted(step.chatId), step.mute);
        EXPECT_EQ(storedMutes(), QString::fromUtf8(step.stored));
    }
    // Every step signals once, also the two that leave the list as it was: 8 steps, 8 signals.
    EXPECT_EQ(testsupport::settledCount(changed, int(steps.size())), int(steps.size()));
}

TEST_F(MutesTest, AMuteTheServerRefusedOrAnsweredTooLateChangesNothing) {
    // Chat 3 gives both cases something to lose: its stored row must survive the refusal and the
    // late answer.
    runTask(s.setChatMute(3, true));
    QSignalSpy changed(&s, &ZunoSession::changed);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Empty means the call ends without an error, though it changes nothing.
        QString expected;
    };
    const std::vector<Case> cases = {
        {"an error reply", [&] { failure = Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no")); }, kRefused},
        // The answer belongs to the account that asked; this one's mutes and database stay.
        {"a reply after another account signed in", [&] { switchAccountDuringRequest(kOther); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Account 1 has to be back before the case is arranged, since the case before may have
        // left another one signed in.
        Peer::signIn(s, 1);
        c.arrange();
        if (c.expected.isEmpty())
            EXPECT_NO_THROW(runTask(s.setChatMute(7, true)));
        else
            EXPECT_EQ(testsupport::failureText(s.setChatMute(7, true)), c.expected);
        // Takes away the failure and the account switch, which would otherwise reach into the next
        // case.
        clearInjected();
        EXPECT_FALSE(s.isChatMuted(7));
        EXPECT_EQ(storedMutes(), QStringLiteral("3"));
        EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    }
}

TEST_F(MutesTest, AMuteAnsweredAfterAReconnectStillHoldsForTheSameAccount) {
    // The server took it; only the connection it came on is gone.
    reconnectDuringRequest();
    runTask(s.setChatMute(7, true));
    // What decides here is the account, which is still the same. A refresh is stricter and drops
    // its answer once its connection is replaced.
    EXPECT_TRUE(s.isChatMuted(7));
    EXPECT_EQ(storedMutes(), QStringLiteral("7"));
}

TEST_F(MutesTest, AMuteTheServerTookHoldsWhenTheDatabaseRefusesIt) {
    // SQLite then refuses writes but still answers reads, so only the storing of the mute fails.
    execSql(rig.db().nativeHandle(), "PRAGMA query_only = ON");
    testsupport::LogCapture log;
    QSignalSpy changed(&s, &ZunoSession::changed);

    EXPECT_NO_THROW(runTask(s.setChatMute(7, true)));

    EXPECT_TRUE(s.isChatMuted(7));
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.session: storing the muted chats failed:"))) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(QStringLiteral("readonly"))) << "the database's own error";
    execSql(rig.db().nativeHandle(), "PRAGMA query_only = OFF");
    // Memory and database differ now: chat 7 is muted, but no row says so.
    EXPECT_EQ(storedMutes(), std::nullopt);
}

TEST_F(MutesTest, StoredMutesAreReadBackInTheirOrderAddingToThoseKnown) {
    struct Case {
        const char* name;
        std::optional<QString> stored; // none: no row
        std::vector<qint64> before;
        std::vector<qint64> after;
    };
    // Pieces are trimmed and those that are no number skipped: " 3 ,x,5" gives 3 and 5. Known ids
    // keep their place and new ones go to the end: "3,5" read into {5, 8} gives {5, 8, 3}. The big
    // id is 2^53 + 1, which a double cannot hold, so reading it through one would change it.
    const std::vector<Case> cases = {
        {"no row", std::nullopt, {}, {}},
        {"empty", QString(), {}, {}},
        {"blanks and a bad piece", QStringLiteral(" 3 ,x,5"), {}, {3, 5}},
        {"order kept", QStringLiteral("9,2,40"), {}, {9, 2, 40}},
        {"added to what is muted", QStringLiteral("3,5"), {5, 8}, {5, 8, 3}},
        {"negative and big ids", QStringLiteral("-4,9007199254740993,,"), {}, {-4, 9007199254740993}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the row first makes "no row" true for the first case and keeps the text of one
        // case out of the next.
        execSql(rig.db().nativeHandle(), "DELETE FROM meta WHERE key = 'muted_chats'");
        if (c.stored)
            rig.db().executeMeta(QStringLiteral("muted_chats"), *c.stored);
        model().mutedChats.clear();
        for (qint64 id : c.before)
            model().mutedChats.insert(id);
        settings()._restoreMutes();
        EXPECT_EQ(muted(), c.after);
    }
    // What is written reads back the same.
    settings()._persistMutes();
    // Restoring only adds, so without clearing first the ids would be there even if nothing had
    // been read.
    model().mutedChats.clear();
    settings()._restoreMutes();
    EXPECT_EQ(muted(), (std::vector<qint64>{-4, 9007199254740993}));
    // The list comes from the last case, whose text ended in two commas. Written back, the empty
    // pieces are gone.
    EXPECT_EQ(storedMutes(), QStringLiteral("-4,9007199254740993"));

    // This has to come last, as nothing can be stored once the table is gone. Restoring copes with
    // that, while storing throws and leaves it to its caller; setChatMute logs such a failure and
    // keeps the mute.
    execSql(rig.db().nativeHandle(), "DROP TABLE meta");
    EXPECT_NO_THROW(settings()._restoreMutes());
    EXPECT_THROW(settings()._persistMutes(), std::exception);
}

TEST_F(MutesTest, NewPreferencesShowAtOnceAndARefusalPutsTheOldOnesBack) {
    notifications().setNotificationPrefs(prefsWithSound(true));
    std::vector<std::optional<bool>> seen; // at each notification
    QObject::connect(&s, &ZunoSession::changed, [&] { seen.push_back(soundOf(s.notificationPrefs())); });

    runTask(s.setNotificationPrefs(prefsWithSound(false)));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    // Gives a second signal the chance to arrive: a success must notify only once, when the new
    // preferences are shown.
    testsupport::processQueuedEvents();
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{false}));
    EXPECT_FALSE(requests.back().set_notification_prefs().prefs().private_().sound());

    // The refusal is held back until the new ones have been shown.
    seen.clear();
    failure = Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no")).delayed(100ms);
    // Started but not waited for, so that the state can be looked at while the answer is still
    // out.
    auto refused = s.setNotificationPrefs(prefsWithSound(true));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true})) << "the new ones at once";
    // The delay runs on the manual clock, so the refusal cannot arrive before this line. Both
    // signals in one turn would be joined into one, and the new value would never be seen.
    clock->advance(100);
    EXPECT_EQ(testsupport::failureText(std::move(refused)), kRefused);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    testsupport::processQueuedEvents();
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true, false})) << "the new ones first, then the old again";
}

TEST_F(MutesTest, ARefusalLeavesPreferencesThatReplacedTheRefusedOnes) {
    struct Case {
        const char* name;
        std::function<void()> duringRequest;
        std::optional<bool> expected;
    };
    // The old preferences may come back only if the refused ones are still in place. Here
    // something else has replaced them by the time the refusal arrives, and that has to stay.
    const std::vector<Case> cases = {
        {"a later change", [&] { notifications().setNotificationPrefs(prefsWithSound(true)); }, true},
        {"another account", [&] { Peer::signIn(s, kOther, "other"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::signIn(s, 1);
        notifications().setNotificationPrefs(prefsWithSound(false));
        failure = Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no"));
        duringRequest = c.duringRequest;
        // The sound is off in both the old and the refused preferences, so a result of true can
        // come only from the later change. The extra flag makes the refused ones differ from the
        // old.
        v1::NotificationPrefs refused = prefsWithSound(false);
        refused.set_inapp_when_open(true);
        EXPECT_EQ(testsupport::failureText(s.setNotificationPrefs(refused)), kRefused);
        EXPECT_EQ(soundOf(s.notificationPrefs()), c.expected);
    }
}

TEST_F(MutesTest, TheServersRuleListIsReturnedAsItCameAndTheCacheStays) {
    notifications().setNotifyRule(4, rule(4, true));
    // Chat 7 is listed twice on purpose: the caller gets all three rules in the server's order,
    // not merged by chat.
    serverRules = {rule(7, true), rule(7, false), rule(9, false)};
    QSignalSpy changed(&s, &ZunoSession::changed);
    const auto rules = runTask(s.listChatNotifyRules());
    ASSERT_EQ(rules.size(), 3);
    EXPECT_TRUE(rules[0].muted());
    EXPECT_FALSE(rules[1].muted());
    // The listing is for the caller alone: the cache still holds only the rule for chat 4, with
    // none for 7 or 9.
    EXPECT_EQ(notifications().notifyRules().size(), 1u);
    EXPECT_TRUE(notifications().notifyRules().contains(4));
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
}

TEST_F(MutesTest, AChatRuleIsSetOrRemovedOnlyOnceTheServerTookIt) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    runTask(s.setChatNotifyRule(7, rule(7, true)));
    EXPECT_TRUE(requests.back().set_chat_notify_rule().has_rule());
    ASSERT_TRUE(notifications().notifyRules().contains(7));
    EXPECT_TRUE(notifications().notifyRules().at(7).muted());
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);

    // No rule means removing the one the chat has.
    runTask(s.setChatNotifyRule(7, std::nullopt));
    EXPECT_EQ(requests.back().set_chat_notify_rule().chat_id(), 7);
    EXPECT_FALSE(requests.back().set_chat_notify_rule().has_rule()) << "only the chat id goes out";
    EXPECT_FALSE(notifications().notifyRules().contains(7));
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2);

    failure = Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("no"));
    EXPECT_EQ(testsupport::failureText(s.setChatNotifyRule(7, rule(7, true))), kRefused);
    // The next request must be accepted, so that only the change of account can keep rule 8 out.
    failure.reset();
    switchAccountDuringRequest(kOther);
    runTask(s.setChatNotifyRule(8, rule(8, true)));
    EXPECT_TRUE(notifications().notifyRules().empty()) << "neither the refused nor the late rule";
    // The count is still 2, so neither the refused nor the late rule raised a signal.
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2);
}

TEST_F(MutesTest, ARefreshTakesTheServersPreferencesAndRules) {
    serverPrefs = prefsWithSound(false);
    serverRules = {rule(7, true), rule(9, false), rule(7, false)};
    notifications().setNotifyRule(4, rule(4, true)); // gone: the server's list is the whole truth
    QSignalSpy changed(&s, &ZunoSession::changed);
    refresh();
    EXPECT_EQ(soundOf(s.notificationPrefs()), false);
    const auto& rules = notifications().notifyRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_FALSE(rules.at(7).muted()) << "a later rule for a chat replaces an earlier one";
    EXPECT_FALSE(rules.contains(4));
    // Preferences and rules arrive in two answers but are told with one signal.
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
}

TEST_F(MutesTest, AFailedRulesRequestLeavesNewPreferencesAndNoRules) {
    serverPrefs = prefsWithSound(false);
    notifications().setNotifyRule(4, rule(4, true));
    // Replaces the fixture's answer for the rules only; the preferences are still answered
    // normally.
    answers[v1::Envelope::kListChatNotifyRules] = [](const v1::Envelope&) {
        v1::Envelope reply;
        reply.mutable_error()->set_code(v1::ERROR_CODE_INTERNAL);
        return reply;
    };
    EXPECT_NO_THROW(refresh());
    EXPECT_EQ(soundOf(s.notificationPrefs()), false);
    // The old rule for chat 4 goes as well: after a failed request the cache is empty rather than
    // out of date.
    EXPECT_TRUE(notifications().notifyRules().empty());
}

TEST_F(MutesTest, ARefreshWritesNothingItsConnectionNoLongerOwns) {
    notifications().setNotificationPrefs(prefsWithSound(true));
    notifications().setNotifyRule(4, rule(4, true));
    serverPrefs = prefsWithSound(false);
    QSignalSpy changed(&s, &ZunoSession::changed);
    // The reconnect happens during the first request, the one for the preferences. Its answer is
    // dropped and the refresh ends there.
    reconnectDuringRequest();
    refresh();
    EXPECT_EQ(soundOf(s.notificationPrefs()), true);
    EXPECT_TRUE(notifications().notifyRules().contains(4));
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    // The request for the rules never goes out, so the rule for chat 4 is not cleared either.
    EXPECT_EQ(count(v1::Envelope::kListChatNotifyRules), 0);
}

TEST_F(MutesTest, ARefreshDoesNotUndoAChangeTheUserMadeWhileItWasOut) {
    serverPrefs = prefsWithSound(true); // what the server had when it answered
    bool changedOnce = false;
    duringRequest = [&] {
        // The hook can run for each request of the refresh. This lets it act only on the first,
        // while the preferences are being fetched.
        if (std::exchange(changedOnce, true))
            return;
        notifications().setNotificationPrefs(prefsWithSound(false)); // as setNotificationPrefs does first
    };
    refresh();
    // The server's answer said on, but the preferences were changed after the request went out, so
    // the user's off wins.
    EXPECT_EQ(soundOf(s.notificationPrefs()), false);
}

} // namespace
} // namespace zuno
