// The development server's call history, chat mutes and notification settings:
// per account, refused to those who may not, and kept across a restart.
#include "session/session_loop_peer.h"

#include "loopback_fixture.h"

#include "devserver/loopback_state_file.h"
#include "devserver/loopback_state_json.h"
#include "protocol/api_error.h"
#include "store/prefs_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "state_refusal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace zuno::looptest {
namespace {

using devservertest::refusalOf;
using testsupport::LoopbackService;
using testsupport::LoopbackStateFile;
using testsupport::StateFileError;
using FinishedCall = LoopbackService::FinishedCall;

// Checks call history, mutes, preferences and chat rules, first with bare connections and then
// with a whole ZunoSession. The first fixture files finished calls directly in the service or
// sends requests, and compares the replies with what the service holds for each account. The
// restart tests hand saved JSON to a second service whole, with keys taken out, or with one entry
// broken. SessionMutesTest looks at the same settings from the client's side, across a new sign-in
// and through a state file.
v1::ChatNotifyRule mutedRule() {
    v1::ChatNotifyRule rule;
    rule.set_muted(true);
    rule.set_sound(false);
    return rule;
}

// Keeps the order of the entries, so a comparison checks the sorting as well as the ids.
std::vector<qint64> callIds(const QList<v1::CallHistoryEntry>& entries) {
    std::vector<qint64> ids;
    for (const auto& e : entries)
        ids.push_back(e.call_id());
    return ids;
}

// Three accounts; Anna and Bob share a private chat, Carol is in none of it.
class LoopbackNotifyTest : public devservertest::LoopbackFixture {
protected:
    LoopbackNotifyTest() {
        anna = add("anna");
        bob = add("bob");
        carol = add("carol");
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    }

    // Builds a call but does not file it. The chat is always the shared one, whoever calls.
    FinishedCall call(qint64 caller, qint64 callee, v1::CallEndReason reason, qint64 minutesAgo) {
        FinishedCall c;
        c.chatId = chat;
        c.callerId = caller;
        c.calleeIds = {callee};
        c.reason = reason;
        // Start times count back from the fixture's clock: 5 minutes ago is 300 seconds before
        // now, so a smaller argument means a newer call.
        c.startedAt = clock->now().addSecs(-60 * minutesAgo);
        return c;
    }

    qint64 anna = 0, bob = 0, carol = 0, chat = 0;
};

TEST_F(LoopbackNotifyTest, EachSideOfACallHasItsOwnEntryNewestFirst) {
    const qint64 answered = service.fileCall(call(anna, bob, v1::CALL_END_REASON_HUNG_UP, 60));
    const qint64 missed = service.fileCall(call(bob, anna, v1::CALL_END_REASON_MISSED, 5));
    auto connection = signedIn(anna);

    const auto all = runTask(connection->listCalls());
    // entries(0) and entries(1) are read below, so a wrong count has to stop the test here.
    ASSERT_EQ(all.entries_size(), 2);
    EXPECT_EQ(all.entries(0).call_id(), missed);
    // Direction and peer are told from the asking account's side. Bob placed this call, so for
    // Anna it is incoming with Bob as the peer.
    EXPECT_FALSE(all.entries(0).outgoing());
    EXPECT_EQ(all.entries(0).peer_id(), bob);
    EXPECT_EQ(all.entries(0).reason(), v1::CALL_END_REASON_MISSED);
    EXPECT_EQ(all.entries(1).call_id(), answered);
    EXPECT_TRUE(all.entries(1).outgoing());
    EXPECT_EQ(all.entries(1).peer_id(), bob);

    // Bob's side of the missed call is his own outgoing one.
    const auto bobs = service.callHistory(bob);
    // One filed call makes an entry for each side under the same id, so both histories hold the
    // same two ids in the same order.
    EXPECT_EQ(callIds(bobs), (std::vector<qint64>{missed, answered}));
    EXPECT_TRUE(bobs[0].outgoing());
    EXPECT_TRUE(service.callHistory(carol).isEmpty());
}

TEST_F(LoopbackNotifyTest, TheListingHonoursMissedOnlyAndTheLimit) {
    // The even values 0, 2 and 4 make three missed calls and the odd values 1 and 3 two answered
    // ones, started 10 down to 6 minutes ago. With the outgoing call below, Anna has six entries,
    // of which three count as missed.
    for (int i = 0; i < 5; ++i)
        service.fileCall(call(bob, anna, i % 2 ? v1::CALL_END_REASON_HUNG_UP : v1::CALL_END_REASON_MISSED, 10 - i));
    service.fileCall(call(anna, bob, v1::CALL_END_REASON_MISSED, 1)); // outgoing: not missed by Anna
    auto connection = signedIn(anna);
    v1::Envelope request;
    // Sends the raw envelope so that both fields can be set freely, a limit of 0 included. The
    // request is reused, and each call overwrites both fields, so nothing is left over from the
    // one before.
    auto ask = [&](bool missedOnly, int limit) {
        request.mutable_list_calls()->set_missed_only(missedOnly);
        request.mutable_list_calls()->set_limit(limit);
        auto sent = connection->_call(request);
        return runTask(std::move(sent)).call_history().entries_size();
    };
    EXPECT_EQ(ask(false, 0), 6) << "0 takes the default";
    EXPECT_EQ(ask(false, 4), 4);
    EXPECT_EQ(ask(true, 200), 3);
    // The filter has to run before the limit. Anna's newest two entries are her outgoing call and
    // one missed call, so cutting first and filtering after would leave 1 and not 2.
    EXPECT_EQ(ask(true, 2), 2);
}

TEST_F(LoopbackNotifyTest, OnlyAMemberMutesAndTheMuteIsTheAccountsOwn) {
    auto annas = signedIn(anna);
    auto carols = signedIn(carol);
    // A mute of -1 has no end time, and 0 reads as not muted. Bob's 0 shows that a mute in a
    // shared chat stays with the account that set it.
    runTask(annas->setChatMute(chat, -1));
    EXPECT_EQ(service.chatMutedUntil(anna, chat), -1);
    EXPECT_EQ(service.chatMutedUntil(bob, chat), 0);

    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> request;
        // Optional to match refusalOf, which gives nothing when a request succeeds. A request
        // wrongly let through then fails the comparison for its own case.
        std::optional<v1::ErrorCode> refusal;
    };
    const std::vector<Case> cases = {
        {"not a member", [&] { return carols->setChatMute(chat, -1); }, v1::ERROR_CODE_FORBIDDEN},
        {"no such chat", [&] { return annas->setChatMute(999, -1); }, v1::ERROR_CODE_NOT_FOUND},
        {"a bad time", [&] { return annas->setChatMute(chat, -5); }, v1::ERROR_CODE_BAD_REQUEST},
        {"a rule of a stranger", [&] { return carols->setChatNotifyRule(chat, mutedRule()); }, v1::ERROR_CODE_FORBIDDEN},
        {"a rule naming another chat",
         [&] {
             auto rule = mutedRule();
             // mutedRule names no chat, which is accepted elsewhere in these tests, so the
             // different chat id is what gets this rule refused.
             rule.set_chat_id(chat + 1);
             return annas->setChatNotifyRule(chat, rule);
         },
         v1::ERROR_CODE_BAD_REQUEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.request()), c.refusal);
    }
    // Carol's requests were refused, so neither a mute nor a rule may be left under her account.
    EXPECT_EQ(service.chatMutedUntil(carol, chat), 0);
    EXPECT_TRUE(service.chatNotifyRules(carol).empty());

    // A mute whose end has passed is none; a later one is kept.
    runTask(annas->setChatMute(chat, clock->now().toSecsSinceEpoch()));
    // An end equal to the present moment already counts as passed.
    EXPECT_EQ(service.chatMutedUntil(anna, chat), 0);
    runTask(annas->setChatMute(chat, clock->now().toSecsSinceEpoch() + 3600));
    // The clock is read again here, and the manual clock keeps both readings equal.
    EXPECT_EQ(service.chatMutedUntil(anna, chat), clock->now().toSecsSinceEpoch() + 3600);
    // Zero lifts a mute that would still have an hour to run.
    runTask(annas->setChatMute(chat, 0));
    EXPECT_EQ(service.chatMutedUntil(anna, chat), 0);
}

TEST_F(LoopbackNotifyTest, PreferencesAndRulesAreKeptPerAccount) {
    auto annas = signedIn(anna);
    auto bobs = signedIn(bob);
    const auto defaults = runTask(annas->getNotificationPrefs());
    EXPECT_TRUE(defaults.private_().enabled());
    EXPECT_TRUE(defaults.groups().show_text());
    EXPECT_TRUE(defaults.inapp_sound());
    EXPECT_FALSE(defaults.inapp_when_open());

    // The call takes a whole preferences message, so the copy of the defaults carries the
    // unchanged fields along.
    auto quiet = defaults;
    quiet.mutable_groups()->set_enabled(false);
    runTask(annas->setNotificationPrefs(quiet));
    EXPECT_FALSE(runTask(annas->getNotificationPrefs()).groups().enabled());
    EXPECT_TRUE(runTask(bobs->getNotificationPrefs()).groups().enabled());

    runTask(annas->setChatNotifyRule(chat, mutedRule()));
    auto rules = runTask(annas->listChatNotifyRules());
    // Guards rules[0], which the next two checks read.
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].chat_id(), chat) << "the rule names its chat";
    EXPECT_TRUE(rules[0].muted());
    EXPECT_TRUE(runTask(bobs->listChatNotifyRules()).isEmpty());
    runTask(annas->setChatNotifyRule(chat)); // no rule: removed
    EXPECT_TRUE(runTask(annas->listChatNotifyRules()).isEmpty());
}

TEST_F(LoopbackNotifyTest, CallsMutesPreferencesAndRulesOutliveARestart) {
    const qint64 callId = service.fileCall(call(bob, anna, v1::CALL_END_REASON_MISSED, 5));
    {
        // The inner scope closes this connection before the state is saved.
        auto annas = signedIn(anna);
        runTask(annas->setChatMute(chat, -1));
        auto quiet = testsupport::LoopbackNotifySettings::defaultPrefs();
        // In-app sound is on by default. Anna's restored false and Bob's true therefore show both
        // that the value was kept and that it was kept for her alone.
        quiet.set_inapp_sound(false);
        runTask(annas->setNotificationPrefs(quiet));
        runTask(annas->setChatNotifyRule(chat, mutedRule()));
    }
    const QByteArray saved = service.lastingState();

    LoopbackService after;
    after.restoreLastingState(saved);
    // A second save with the same bytes shows that nothing in the state was lost or changed on the
    // way through.
    EXPECT_EQ(after.lastingState(), saved);
    EXPECT_EQ(after.chatMutedUntil(anna, chat), -1);
    EXPECT_FALSE(after.notificationPrefs(anna).inapp_sound());
    EXPECT_TRUE(after.notificationPrefs(bob).inapp_sound());
    ASSERT_EQ(after.chatNotifyRules(anna).size(), 1u);
    EXPECT_EQ(callIds(after.callHistory(anna)), std::vector<qint64>{callId});
    EXPECT_GT(after.fileCall(call(anna, bob, v1::CALL_END_REASON_HUNG_UP, 1)), callId) << "call ids go on";
}

TEST_F(LoopbackNotifyTest, AnOlderFileWithoutThemLoadsWithNothingSet) {
    // The call and the mute are made so that the loaded state would show them if the keys were
    // still there.
    service.fileCall(call(bob, anna, v1::CALL_END_REASON_MISSED, 5));
    runTask(signedIn(anna)->setChatMute(chat, -1));
    QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    root.remove(QStringLiteral("callHistory"));
    root.remove(QStringLiteral("notifySettings"));

    LoopbackService after;
    after.restoreLastingState(QJsonDocument(root).toJson());
    // The absent keys fall back to the starting state: no mute, an empty history and default
    // preferences.
    EXPECT_EQ(after.chatMutedUntil(anna, chat), 0);
    EXPECT_TRUE(after.callHistory(anna).isEmpty());
    EXPECT_TRUE(after.notificationPrefs(anna).private_().enabled());
}

TEST_F(LoopbackNotifyTest, ABrokenEntryRefusesTheWholeFile) {
    service.fileCall(call(bob, anna, v1::CALL_END_REASON_MISSED, 5));
    {
        auto annas = signedIn(anna);
        // The saved settings need a real mute, because the row with one chat muted twice copies it
        // from there.
        runTask(annas->setChatMute(chat, -1));
        runTask(annas->setChatNotifyRule(chat, mutedRule()));
    }
    const QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    const QString a = QString::number(anna);
    struct Row {
        const char* what;
        // The rows break two different top-level objects, so each one says which of them its value
        // belongs to.
        QString key;
        QJsonValue value;
        const char* told;
    };
    const QJsonObject settings = root["notifySettings"][a].toObject();
    // Replaces one field in a copy of Anna's valid settings, so that the fault lies in that field
    // alone.
    auto settingsWith = [&](const QString& field, const QJsonValue& value) {
        QJsonObject changed = settings;
        changed[field] = value;
        return QJsonObject{{a, changed}};
    };
    // The expected words point as deep as the fault lies: the account key for someone unknown, the
    // list index for a bad element. In the doubled mute the first copy is valid by itself, so the
    // second, mutes[1], is the one named. A mute until 0 is refused because 0 means no mute.
    const Row rows[] = {
        {"calls of nobody known", "callHistory", QJsonObject{{"4242", QJsonArray{}}}, "callHistory.4242"},
        {"calls that are no list", "callHistory", QJsonObject{{a, 5}}, "not a list"},
        {"a call without its id", "callHistory", QJsonObject{{a, QJsonArray{QJsonObject{{"outgoing", true}}}}},
         "call id"},
        {"settings of nobody known", "notifySettings", QJsonObject{{"4242", settings}}, "notifySettings.4242"},
        {"settings that are no object", "notifySettings", 7, "not an object"},
        {"a mute of no length", "notifySettings",
         settingsWith("mutes", QJsonArray{QJsonObject{{"chatId", QString::number(chat)}, {"mutedUntilUnix", "0"}}}),
         "mutes[0]"},
        {"one chat muted twice", "notifySettings",
         settingsWith("mutes", QJsonArray{settings["mutes"][0], settings["mutes"][0]}), "mutes[1]"},
        {"a rule without its chat", "notifySettings", settingsWith("rules", QJsonArray{QJsonObject{{"muted", true}}}),
         "rules[0]"},
        {"preferences that are not preferences", "notifySettings",
         settingsWith("prefs", QJsonObject{{"volume", 11}}), "NotificationPrefs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::expectStateRefused(root, row.key, row.value, row.told);
    }
}

TEST_F(LoopbackNotifyTest, TheDemoHasACallHistoryWithAMissedCallOfAlices) {
    LoopbackService demo;
    // The service starts empty, so what account 1001 has in its history comes from this call.
    demo.seedDemo();
    const auto history = demo.callHistory(1001);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().reason(), v1::CALL_END_REASON_MISSED) << "the newest";
    EXPECT_FALSE(history.first().outgoing());
    // Keeps the first result to measure the second seeding against.
    const QList<v1::CallHistoryEntry> before = history;
    demo.seedDemo();
    EXPECT_EQ(demo.callHistory(1001).size(), before.size()) << "seeding again files nothing twice";
}

// ---- the real session against the service ----------------------------------------------------

class SessionMutesTest : public LoopFixture {
protected:
    SessionMutesTest() {
        anna = addAnna();
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                  QString::fromLatin1(kPassword), QStringLiteral("Bob")});
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
    }
    // Makes a new session on each call and returns once it is online. The check is an EXPECT
    // because gtest's ASSERT macros can't be used in a function that returns a value.
    ZunoSession& signInAnna() {
        auto& s = newSession();
        runTask(s.authenticate(QStringLiteral("anna@example.com"), QString::fromLatin1(kPassword), url()));
        EXPECT_TRUE(waitForOnline());
        return s;
    }

    qint64 anna = 0, bob = 0, chat = 0;
};

TEST_F(SessionMutesTest, AMuteHoldsForTheNextSignInAndOnTheServer) {
    runTask(signInAnna().setChatMute(chat, true));
    EXPECT_EQ(service.chatMutedUntil(anna, chat), -1);
    // Ending the session means the next check is answered by a new one, which has to load the
    // mute.
    endSession();

    auto& again = signInAnna();
    EXPECT_TRUE(again.isChatMuted(chat)) << "from the account's database";
    runTask(again.setChatMute(chat, false));
    // Unmuting has to reach the server as well, where it is stored as 0.
    EXPECT_EQ(service.chatMutedUntil(anna, chat), 0);
    EXPECT_FALSE(again.isChatMuted(chat));
}

TEST_F(SessionMutesTest, EveryAdoptedConnectionBringsTheServersPreferencesAndRules) {
    {
        // A separate connection makes the changes before the session exists, so the session can
        // only learn of them from the server.
        auto other = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(other->connect());
        runTask(other->tokenAuth(service.signIn(anna).accessToken));
        auto prefs = service.notificationPrefs(anna);
        // This flag is off by default, so finding it on in the session shows that the stored value
        // was fetched.
        prefs.set_inapp_when_open(true);
        runTask(other->setNotificationPrefs(prefs));
        runTask(other->setChatNotifyRule(chat, mutedRule()));
    }
    auto& s = signInAnna();
    // The preferences arrive first, the chats' rules with the next answer.
    ASSERT_TRUE(waitUntil([&] {
        // The decision can still be empty while answers are on their way, so it is tested before
        // its flag is read. Requiring the preferences and the rule together makes the wait end
        // only when both have arrived.
        const auto decision = s.notifyDecisionFor(chat);
        return s.notificationPrefs().has_value() && decision && !decision->enabled;
    })) << "the chat's rule mutes it";
    EXPECT_TRUE(s.notificationPrefs()->inapp_when_open());

    // A change the user makes holds on the server for the next connection.
    auto changed = *s.notificationPrefs();
    // Turns the same flag back off, so the server has to show a change from what it held before.
    changed.set_inapp_when_open(false);
    runTask(s.setNotificationPrefs(changed));
    EXPECT_FALSE(service.notificationPrefs(anna).inapp_when_open());
}

TEST_F(SessionMutesTest, AMuteOutlivesTheServersStateFile) {
    // Declared before both state files, so the directory is removed only after they are gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    {
        LoopbackStateFile file(service, path);
        // The directory is new and holds no file yet, so the result is not checked. The load after
        // the restart has to succeed.
        file.load();
        runTask(signInAnna().setChatMute(chat, true));
        endSession();
        // Saving explicitly puts the mute on disk at a known point, before the second service
        // reads the same path.
        ASSERT_TRUE(file.saveNow());
    }
    LoopbackService restarted;
    LoopbackStateFile file(restarted, path);
    ASSERT_TRUE(file.load());
    // The mute comes back under the same account and chat ids, so those have to survive the file
    // too.
    EXPECT_EQ(restarted.chatMutedUntil(anna, chat), -1);
}

} // namespace
} // namespace zuno::looptest
