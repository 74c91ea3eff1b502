// The demo world, seen the way the client sees it: through a real sign-in, the
// chat list, catch-up sync and history.
#include "session/session_loop_peer.h"

#include "devserver/loopback_demo.h"
#include "devserver/loopback_group_calls.h"
#include "protocol/api_error.h"
#include "domain/wire_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace zuno::looptest {
namespace {

using testsupport::DemoAccount;
using testsupport::demoAccounts;

// The list is static so that the returned reference stays valid after the call. An unknown name
// throws, which fails the test at once instead of letting it go on with an empty account.
const DemoAccount& demo(const char* username) {
    static const QList<DemoAccount> accounts = demoAccounts();
    for (const auto& account : accounts)
        if (account.username == QLatin1String(username))
            return account;
    throw std::invalid_argument("no such demo account");
}

// Turns a refused request into its error code. A request that succeeds gives
// ERROR_CODE_UNSPECIFIED, so comparing with a specific code also fails when the server let the
// request through. Exceptions other than ZunoApiError pass on to the test.
template <typename T>
v1::ErrorCode refusalCode(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const ZunoApiError& e) {
        return e.code();
    }
    return v1::ERROR_CODE_UNSPECIFIED;
}

class DemoWorldTest : public LoopFixture {
protected:
    // The base fixture is complete by the time this body runs, so its service can be seeded here,
    // before a test opens a session or connection.
    DemoWorldTest() { seeded = service.seedDemo(); }

    // Signs in over a bare connection, without a session, for tests that look at single replies.
    // Each call opens a connection of its own, so several accounts, or one account several times,
    // can be online together.
    std::unique_ptr<ZunoConnection> signedIn(const char* username) {
        auto connection = std::make_unique<ZunoConnection>(service.wsUrl());
        runTask(connection->connect());
        v1::DeviceInfo device;
        device.set_device_type("linux");
        runTask(connection->login(device, std::nullopt, QString::fromLatin1(username), demo(username).password));
        return connection;
    }

    // The counts from the first seeding; a later seedDemo() returns its own result and leaves
    // these alone.
    testsupport::DemoSeedResult seeded;
};

TEST_F(DemoWorldTest, EachDemoAccountSignsInWithTheSessionAndCatchesUpOnItsChats) {
    struct Row {
        const char* username;
        bool byEmail;
        std::set<QString> titles; // private chats read as the peer's name
    };
    // The same private chat has a different title on each side: Alice's chat with Bob reads as his
    // name in her row and as hers in his. The group and the channels keep one title for everybody.
    const Row rows[] = {
        {"alice", true,
         {u"Борис Ким"_qs, u"Карина Лебедева"_qs, u"Поход в выходные"_qs, u"Новости Zuno"_qs, u"Походный бот"_qs}},
        {"bob", false,
         {u"Алиса Воронова"_qs, u"Карина Лебедева"_qs, u"Поход в выходные"_qs, u"Новости Zuno"_qs,
          u"Маршруты выходного дня"_qs}},
        {"carol", false,
         {u"Алиса Воронова"_qs, u"Борис Ким"_qs, u"Поход в выходные"_qs, u"Новости Zuno"_qs,
          u"Маршруты выходного дня"_qs}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.username);
        const DemoAccount& me = demo(row.username);
        auto& s = newSession();
        AuthenticateOptions options;
        // Without an email the nickname in the options is what names the account, so both ways of
        // signing in are exercised over the three rows.
        if (!row.byEmail)
            options.nickname = me.username;
        runTask(s.authenticate(row.byEmail ? std::optional(me.email) : std::nullopt, me.password, url(), options));
        ASSERT_TRUE(waitForOnline());
        EXPECT_EQ(QString::fromStdString(s.account()->display_name()), me.displayName);

        // Being online does not yet mean that the chats have arrived, so the count is awaited
        // before anything is compared. On a timeout the message shows how many did come.
        ASSERT_TRUE(waitUntil([&] { return s.chatsList().size() == row.titles.size(); }, 5s))
            << "chats: " << s.chatsList().size();
        std::set<QString> titles;
        for (const auto& chat : s.chatsList()) {
            // A chat without a title goes in as an empty string, and two chats with one title
            // merge; either way the comparison with the expected set fails.
            titles.insert(s.chatTitle(chat.chatId).value_or(QString()));
            // Catch-up brought each chat's history, so the list shows a last message everywhere.
            ASSERT_TRUE(chat.last) << s.chatTitle(chat.chatId)->toStdString();
            EXPECT_FALSE(chat.last->text.isEmpty());
        }
        EXPECT_EQ(titles, row.titles);
        // Each account logs out and its session is closed before the next row opens a new one.
        runTask(s.logout());
        endSession();
    }
}

TEST_F(DemoWorldTest, TheGroupHoldsTheWholeConversationInOrder) {
    auto& s = newSession();
    runTask(s.authenticate(demo("carol").email, demo("carol").password, url()));
    ASSERT_TRUE(waitForOnline());
    // Filled in by the condition below, which captures it by reference. The group can appear
    // before its messages do, so the condition holds only once the chat is known and all ten rows
    // are there.
    qint64 groupId = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& chat : s.chatsList())
            if (chat.chat.type() == v1::CHAT_TYPE_GROUP)
                groupId = chat.chatId;
        return groupId != 0 && s.messagesOf(groupId).size() == 10;
    }, 5s));
    const auto& rows = s.messagesOf(groupId);
    EXPECT_EQ(rows.front().text, u"Кто едет в субботу за город?");
    EXPECT_TRUE(rows.front().mine);
    EXPECT_EQ(rows[4].text, u"Договорились: в девять у станции.");
    EXPECT_FALSE(rows[4].mine);
    // Then a system line, a task list, a location, a formatted text with custom emoji and Carol's invite link.
    EXPECT_EQ(rows[5].kind, v1::MESSAGE_KIND_SYSTEM);
    EXPECT_EQ(rows[6].kind, v1::MESSAGE_KIND_TASK_LIST);
    EXPECT_EQ(rows[7].kind, v1::MESSAGE_KIND_LOCATION);
    // The text must have two custom emoji among at least seven entities, which leaves five or more
    // for other formatting.
    const auto emoji = std::count_if(rows[8].entities.begin(), rows[8].entities.end(),
                                     [](const v1::Entity& e) { return e.type() == "custom_emoji"; });
    EXPECT_EQ(emoji, 2);
    EXPECT_GE(rows[8].entities.size(), 7u);
    EXPECT_TRUE(rows[9].text.contains(u"zuno://join/"));
    EXPECT_TRUE(rows[9].mine);
}

TEST_F(DemoWorldTest, HistoryIsSpreadOverThePastDaysAndOnlyTheOwnerPublishes) {
    // These are totals for the whole world, not for one account: Bob lists five of the seven chats
    // below.
    EXPECT_EQ(seeded.accounts, 4); // the bot too
    EXPECT_EQ(seeded.chats, 7);
    EXPECT_EQ(seeded.messages, 216);
    auto bob = signedIn("bob");
    // Read from the fixture's clock, the one other tests move by hand, so the ages below are
    // measured on the same time as the seeding.
    const QDateTime now = clock->now();
    QDateTime earliest = now;
    const v1::ChatList chats = runTask(bob->listChats());
    ASSERT_EQ(chats.items_size(), 5);
    for (const auto& item : chats.items()) {
        const auto page = runTask(bob->history(item.chat().id()));
        ASSERT_GE(page.messages_size(), 2) << item.chat().id();
        const QDateTime created = fromTimestamp(item.chat().created_at());
        // Starting from the chat's creation makes the first message prove that it came later than
        // the chat itself. The comparison is strict, so two messages with the same time fail, as
        // does a page that is not oldest first.
        QDateTime previous = created;
        for (const auto& message : page.messages()) {
            const QDateTime at = fromTimestamp(message.created_at());
            EXPECT_LT(previous, at) << "chat " << item.chat().id() << " seq " << message.seq();
            previous = at;
        }
        // After the loop this is the time of the newest message on the page, so the seeded history
        // must end before the present moment.
        EXPECT_LT(previous, now);
        earliest = std::min(earliest, created);
        if (item.chat().type() == v1::CHAT_TYPE_CHANNEL) {
            EXPECT_EQ(refusalCode(bob->sendMessage(item.chat().id(), u"c-1"_qs, u"можно?"_qs, std::nullopt, {}, v1::MESSAGE_KIND_TEXT)), v1::ERROR_CODE_FORBIDDEN);
        }
    }
    // The oldest chat Bob can see must be more than 259200 and less than 432000 seconds old, that
    // is, between three and five days.
    EXPECT_GT(earliest.secsTo(now), 3 * 24 * 3600);
    EXPECT_LT(earliest.secsTo(now), 5 * 24 * 3600);
}

TEST_F(DemoWorldTest, AlicesPollToCarolShowsCarolsVote) {
    auto carol = signedIn("carol");
    const v1::ChatList chats = runTask(carol->listChats());
    // Holds a copy, since the page it comes from is gone after the loop. If the chat had several
    // polls, the last one on the page would be used.
    std::optional<v1::Message> last;
    for (const auto& item : chats.items())
        if (item.chat().type() == v1::CHAT_TYPE_PRIVATE && item.counterparty().username() == "alice") {
            const auto page = runTask(carol->history(item.chat().id()));
            for (const auto& message : page.messages())
                if (message.kind() == v1::MESSAGE_KIND_POLL)
                    last = message;
        }
    ASSERT_TRUE(last);
    const v1::PollResults poll = runTask(carol->getPoll(last->chat_id(), last->seq()));
    EXPECT_EQ(poll.question(), last->text());
    EXPECT_EQ(poll.options_size(), 3);
    EXPECT_EQ(poll.total_voters(), 1);
    // Carol's own connection asks, so these are her choices. With one voter in total and index 2
    // chosen by her, nobody else can have voted.
    EXPECT_EQ(std::vector<int>(poll.my_idx().begin(), poll.my_idx().end()), std::vector<int>{2});
}

// The calls tab and the chats tell the same calls: each private call has its
// summary in its chat, from its caller, at its time, and no summary is of a call
// the history does not hold.
TEST_F(DemoWorldTest, EachPrivateCallInTheHistoryHasItsSummaryInItsChat) {
    constexpr qint64 aliceId = 1001; // the demo's first account
    // Read straight from the service, while the summaries below come through Alice's connection,
    // so the two sides are gathered independently.
    const QList<v1::CallHistoryEntry> calls = service.callHistory(aliceId);
    ASSERT_FALSE(calls.isEmpty());
    auto alice = signedIn("alice");
    // Gathers call messages from every chat, the group and channels included, so that a summary in
    // the wrong place still counts in the total at the end.
    std::map<qint64, std::vector<v1::Message>> summaries; // by chat
    const v1::ChatList chats = runTask(alice->listChats());
    for (const auto& item : chats.items()) {
        const auto page = runTask(alice->history(item.chat().id()));
        for (const auto& message : page.messages())
            if (message.kind() == v1::MESSAGE_KIND_CALL)
                summaries[item.chat().id()].push_back(message);
    }
    int privateCalls = 0;
    for (const v1::CallHistoryEntry& call : calls) {
        if (call.is_group())
            continue;
        ++privateCalls;
        // A chat with no summaries gets an empty list here, so the search finds nothing and the
        // assertion below reports the call.
        const auto& inChat = summaries[call.chat_id()];
        // The creation time to the millisecond is what ties a call to its summary; a summary even
        // one millisecond off is not found.
        const auto found = std::find_if(inChat.begin(), inChat.end(), [&](const v1::Message& m) {
            return fromTimestamp(m.created_at()).toMSecsSinceEpoch() == call.created_at_ms();
        });
        ASSERT_NE(found, inChat.end()) << "call " << call.call_id() << " has no summary in its chat";
        EXPECT_EQ(found->sender_id() == aliceId, call.outgoing()) << found->text();
        const bool video = call.type() == v1::CALL_TYPE_VIDEO;
        // The first letter is left out so that the word matches whether or not it is capitalized.
        EXPECT_EQ(QString::fromStdString(found->text()).contains(u"идеозвонок"_qs), video) << found->text();
        // The separator must be there exactly when the call lasted some time: a call with a
        // duration of 0 must not have it.
        EXPECT_EQ(QString::fromStdString(found->text()).contains(u" · "_qs), call.duration_ms() > 0) << found->text();
    }
    std::size_t shown = 0;
    for (const auto& [chat, list] : summaries)
        shown += list.size();
    // The loop proves that each private call has a summary; equal totals then rule out extras.
    // Three calls with four summaries would pass the loop and fail here.
    EXPECT_EQ(shown, std::size_t(privateCalls));
    EXPECT_GE(privateCalls, 3);
}

TEST_F(DemoWorldTest, TheGroupsTaskListIsUnderWayWithAHistoryAndTakesATick) {
    auto bob = signedIn("bob");
    std::optional<v1::Message> list;
    const v1::ChatList chats = runTask(bob->listChats());
    for (const auto& item : chats.items()) {
        if (item.chat().type() != v1::CHAT_TYPE_GROUP)
            continue;
        const auto page = runTask(bob->history(item.chat().id()));
        for (const auto& m : page.messages())
            if (m.kind() == v1::MESSAGE_KIND_TASK_LIST)
                list = m;
    }
    ASSERT_TRUE(list);
    // A task list is addressed by its chat and the sequence number of the message that carries it.
    const v1::TaskListSnapshot snapshot = runTask(bob->getTaskList(list->chat_id(), list->seq()));
    ASSERT_EQ(snapshot.tasks_size(), 4);
    EXPECT_TRUE(snapshot.tasks(0).done());
    EXPECT_EQ(snapshot.tasks(0).status(), v1::TASK_STATUS_DONE);
    // The second task is the one with the most to show: it is in progress, has an assignee and a
    // due time, and its history is read below.
    EXPECT_EQ(snapshot.tasks(1).status(), v1::TASK_STATUS_IN_PROGRESS);
    EXPECT_GT(snapshot.tasks(1).assignee_id(), 0);
    EXPECT_TRUE(snapshot.tasks(1).has_due_at());
    EXPECT_FALSE(snapshot.tasks(2).note().empty());
    const v1::TaskHistory history =
        runTask(bob->getTaskHistory(list->chat_id(), list->seq(), snapshot.tasks(1).task_id()));
    // At least one event must follow the creation, and the creation must come first, so entries
    // are expected oldest first.
    ASSERT_GE(history.entries_size(), 2);
    EXPECT_EQ(history.entries(0).kind(), v1::TASK_EVENT_CREATED);
    // The tick carries the version from the snapshot read above. The snapshot itself does not
    // change, so the result is checked on the returned list.
    const auto ticked = runTask(bob->setTaskDone(list->chat_id(), list->seq(), snapshot.tasks(3).task_id(), true,
                                                 snapshot.tasks(3).version()));
    EXPECT_TRUE(ticked.tasks(3).done());
}

TEST_F(DemoWorldTest, AliceFindsCarolsPublicChannelAndJoinsIt) {
    auto alice = signedIn("alice");
    const auto found = runTask(alice->searchChannels(u"маршруты"_qs));
    ASSERT_EQ(found.chats_size(), 1);
    EXPECT_EQ(found.chats(0).title(), "Маршруты выходного дня");
    const QString username = QString::fromStdString(found.chats(0).username());
    // The preview is asked for before joining, so the two recent messages are seen by somebody who
    // is not yet in the channel.
    EXPECT_EQ(runTask(alice->previewChannel(username)).recent_size(), 2);
    EXPECT_TRUE(runTask(alice->joinChannel(username)).joined());
    // Alice starts with five chats, as the sign-in test lists them, and the joined channel makes
    // six.
    EXPECT_EQ(runTask(alice->listChats()).items_size(), 6);
}

TEST_F(DemoWorldTest, TheGroupsAdministratorFindsSomethingOnEverySettingsSection) {
    auto bob = signedIn("bob");
    qint64 groupId = 0;
    const v1::ChatList chats = runTask(bob->listChats());
    for (const auto& item : chats.items())
        if (item.chat().type() == v1::CHAT_TYPE_GROUP)
            groupId = item.chat().id();
    ASSERT_NE(groupId, 0);
    const auto members = runTask(bob->chatMembers(groupId));
    EXPECT_GE(members.members_size(), 5);
    bool bobAdmin = false;
    bool someoneWithSingleRights = false;
    for (const auto& m : members.members()) {
        // Only the two lowest bits are compared, so higher bits in Bob's rights make no
        // difference: 2 and 6 both pass, 1 and 3 do not.
        if (m.account().username() == "bob")
            bobAdmin = (m.member().rights() & 3) == 2;
        // True once some member has both low bits clear but another bit set: rights of 4 count, 0
        // and 6 do not. The && binds before the ||, so a match found earlier is kept for the rest
        // of the loop.
        someoneWithSingleRights = someoneWithSingleRights || (m.member().rights() & 3) == 0 && m.member().rights() != 0;
    }
    EXPECT_TRUE(bobAdmin);
    EXPECT_TRUE(someoneWithSingleRights);
    EXPECT_GE(runTask(bob->listInvites(groupId)).invites_size(), 2);
    EXPECT_EQ(runTask(bob->listJoinRequests(groupId)).requests_size(), 1);
    EXPECT_EQ(runTask(bob->listGroupBans(groupId)).items_size(), 1);
    EXPECT_GE(runTask(bob->getAdminLog(groupId)).entries_size(), 3);
}

// The group's running call was put in place with nobody's client in it: Bob
// and Carol still call each other, and Bob's own client takes his seat.
TEST_F(DemoWorldTest, TheTwoInTheGroupsCallAreFreeForOtherCalls) {
    auto bob = signedIn("bob");
    auto carol = signedIn("carol");
    auto alice = signedIn("alice");
    // Zero stands for not found, and both ids are asserted before use. The private chat is
    // recognized by its other member, since Bob sees Carol as the counterparty.
    qint64 groupId = 0, bobCarol = 0;
    const v1::ChatList chats = runTask(bob->listChats());
    for (const auto& item : chats.items()) {
        if (item.chat().type() == v1::CHAT_TYPE_GROUP)
            groupId = item.chat().id();
        else if (item.chat().type() == v1::CHAT_TYPE_PRIVATE && item.counterparty().username() == "carol")
            bobCarol = item.chat().id();
    }
    ASSERT_NE(groupId, 0);
    ASSERT_NE(bobCarol, 0);
    // Alice has no seat in this call, yet as a member of the group she can ask about it. Its two
    // participants are the seeded seats.
    const auto running = runTask(alice->activeConference(groupId));
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->call().participants_size(), 2);

    EXPECT_EQ(refusalCode(alice->callStart(groupId, QString(), u"i-alice"_qs)), v1::ERROR_CODE_CONFLICT)
        << "one group call at a time in a chat";

    // A full private call runs between the two seated members: it rings in state 1, reaches state
    // 2 once Carol accepts, and is ended so that Bob is free to enter the group's call.
    const qint64 call = runTask(bob->callStart(bobCarol, u"offer"_qs, u"i-bob"_qs)).call().id();
    EXPECT_EQ(runTask(carol->callState(call)).state(), 1) << "Carol rings, not busy";
    runTask(carol->callAccept(call, u"answer"_qs, u"i-carol"_qs));
    EXPECT_EQ(runTask(bob->callState(call)).state(), 2);
    runTask(bob->callEnd(call));

    // The count staying at 2 shows that an existing seat was taken; a newly added one would make
    // it 3.
    const v1::CallJoined in = runTask(bob->admitConference(running->call().id(), u"i-bob"_qs, std::nullopt));
    EXPECT_EQ(in.participants_size(), 2) << "Bob's client took his seat, no second one";
    EXPECT_EQ(runTask(alice->activeConference(groupId))->occupied(), 2);
    // The same request succeeded earlier in this test. The only difference now is that Bob's
    // client sits in the group's call.
    EXPECT_EQ(refusalCode(bob->callStart(bobCarol, u"offer"_qs, u"i-bob"_qs)), v1::ERROR_CODE_CONFLICT)
        << "now that his client is in, Bob is busy";
}

class DemoCallTest : public DemoWorldTest {
protected:
    // Returns the first group in the client's list, or 0 if there is none, so callers check for 0
    // before using it.
    qint64 groupOf(ZunoConnection& client) {
        const v1::ChatList chats = runTask(client.listChats());
        for (const auto& item : chats.items())
            if (item.chat().type() == v1::CHAT_TYPE_GROUP)
                return item.chat().id();
        return 0;
    }
};

// Nobody's client stands behind the seeded members: unless theirs take the
// seats within the ring limit, the call is over, and the group can call again.
TEST_F(DemoCallTest, TheSeededCallEndsWhenItsMembersNeverConnect) {
    // Both passes share one service and one clock. The first ends with no call running in the
    // group, so the second has to seed again to have one.
    for (const bool aliceJoins : {false, true}) {
        SCOPED_TRACE(aliceJoins ? "alice joined it" : "nobody joined it");
        if (aliceJoins)
            service.seedDemo(); // the call is put in place on every start
        auto alice = signedIn("alice");
        const qint64 groupId = groupOf(*alice);
        ASSERT_NE(groupId, 0);
        const auto running = runTask(alice->activeConference(groupId));
        ASSERT_TRUE(running.has_value());
        // Kept because the call can no longer be found through the group once it has ended, while
        // its state can still be asked for by id.
        const qint64 call = running->call().id();
        if (aliceJoins) {
            // Two seeded seats and Alice's own make three.
            EXPECT_EQ(runTask(alice->admitConference(call, u"i-alice"_qs, std::nullopt)).participants_size(), 3);
        }
        // Moves the fixture's clock by the whole ring limit at once, so the test does not wait in
        // real time.
        clock->advance(testsupport::relayedcall::ringMs);
        EXPECT_FALSE(runTask(alice->activeConference(groupId)).has_value());
        if (aliceJoins) {
            EXPECT_EQ(runTask(alice->callState(call)).state(), 3) << "alice was left alone in it";
        }
        const qint64 fresh = runTask(alice->callStart(groupId, QString(), u"i-alice"_qs)).call().id();
        EXPECT_NE(fresh, call) << "a fresh call starts in the group";
        // A group holds one call at a time, so this one is ended to leave the group free for the
        // next pass.
        runTask(alice->callEnd(fresh));
    }
}

TEST_F(DemoWorldTest, SeedingAgainAddsNothing) {
    // The counts below only tell what the seed reports. Comparing the stored state byte for byte
    // also catches a change that it does not count.
    const QByteArray before = service.lastingState();
    const auto again = service.seedDemo();
    EXPECT_EQ(again.accounts, 0);
    EXPECT_EQ(again.chats, 0);
    EXPECT_EQ(again.messages, 0);
    // An entry here would mean that a demo account no longer takes its demo password.
    EXPECT_TRUE(again.otherPasswords.isEmpty());
    EXPECT_EQ(service.lastingState(), before);
}

// A user name taken before the seed keeps its account; the demo password is then no good for it.
class DemoOverAnExistingAccountTest : public LoopFixture {};

TEST_F(DemoOverAnExistingAccountTest, TheAccountStaysAndTheSeedSaysItsPasswordIsAnother) {
    // The account must exist before the seed runs, which is why this fixture does not build on
    // DemoWorldTest, whose constructor seeds first.
    const qint64 mine = service.addAccount({u"alice"_qs, u"me@example.com"_qs, u"my-own-password"_qs, u"Me"_qs});
    const auto seeded = service.seedDemo();
    // One fewer than the usual four, because alice is already there. The chats still number seven,
    // since they are made around the existing account.
    EXPECT_EQ(seeded.accounts, 3);
    EXPECT_EQ(seeded.chats, 7);
    EXPECT_EQ(seeded.otherPasswords, QStringList{u"alice"_qs});
    // The seed must not overwrite the profile: the name stays as it was given when the account was
    // added.
    EXPECT_EQ(service.account(mine)->display_name(), "Me");
    auto& s = newSession();
    AuthenticateOptions options;
    options.nickname = u"alice"_qs;
    // Signing in with the account's own password proves that the seed did not replace it.
    runTask(s.authenticate(std::nullopt, u"my-own-password"_qs, url(), options));
    ASSERT_TRUE(waitForOnline());
    EXPECT_TRUE(waitUntil([&] { return s.chatsList().size() == 5; }, 5s)); // the demo chats came to this alice
}

} // namespace
} // namespace zuno::looptest
