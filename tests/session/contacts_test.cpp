// The contact list and its local copy, the blocked users and the people the
// person picker offers, over a real socket.
#include "sync_test_peer.h"

#include "core/errors.h"
#include "domain/wire_time.h"
#include "protocol/api_error.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace std::chrono_literals;
using namespace synctest;
using testsupport::failureText;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;
using B = v1::Envelope;

constexpr qint64 kMe = 1;

v1::Account account(qint64 id, const char* username) {
    v1::Account a;
    a.set_id(id);
    a.set_username(username);
    return a;
}

// Order is kept, so comparing the result also checks the order of the list.
std::vector<qint64> ids(const QList<v1::Account>& list) {
    std::vector<qint64> out;
    for (const auto& a : list)
        out.push_back(a.id());
    return out;
}

// The session reference is bound to the rig, so the rig must be declared before it. The
// constructor body runs after all members exist, which is why the handler may use members declared
// further down.
class ContactsTest : public ::testing::Test {
protected:
    ContactsTest() {
        // Handshakes are answered before anything is logged. The tests rely on this when they
        // index the log from its start or compare its size.
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            if (r.envelope.has_hello())
                return Reply::helloAck();
            requests.push_back(r.envelope);
            // A failure set here lasts until the test removes it, and its reply goes out without
            // the delay used for normal replies.
            if (failing.count(r.envelope.body_case()))
                return Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"));
            v1::Envelope reply;
            switch (r.envelope.body_case()) {
            case B::kListContacts:
                for (const auto& a : serverContacts)
                    *reply.mutable_contact_list()->add_contacts() = a;
                break;
            case B::kAddContact: {
                // The name decides the id: "bob" is account 2, also found in the default list, and
                // any other name becomes account 9.
                const std::string name = r.envelope.add_contact().username();
                *reply.mutable_contact_added()->mutable_contact() = account(name == "bob" ? 2 : 9, name.c_str());
                break;
            }
            case B::kRemoveContact: reply.mutable_contact_removed(); break;
            case B::kGetBlocked:
                for (const auto& a : serverBlocked)
                    *reply.mutable_account_list()->add_accounts() = a;
                break;
            // Blocking and unblocking end up here. They don't alter the blocked list, so a test
            // sets that itself.
            default: reply.mutable_ok(); break;
            }
            // The delay is read for each request and runs on the manual clock: a delayed reply
            // waits until the test advances it.
            return Reply::with(reply).delayed(replyDelay);
        });
        rig.adopt(server.wsUrl());
    }

    int count(B::BodyCase body) const {
        return int(std::count_if(requests.begin(), requests.end(), [&](const auto& e) { return e.body_case() == body; }));
    }
    // A missing list and an empty one look the same here. Tests that care about the difference ask
    // cachedContacts directly.
    std::vector<qint64> cachedIds() const { return s.cachedContacts() ? ids(*s.cachedContacts()) : std::vector<qint64>{}; }
    std::vector<qint64> storedIds() { return ids(rig.db().loadContacts().value_or(QList<v1::Account>{})); }

    testsupport::ScopedManualClock clock;
    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::vector<v1::Envelope> requests;
    std::set<B::BodyCase> failing;
    QList<v1::Account> serverContacts{account(2, "bob"), account(3, "carol")};
    QList<v1::Account> serverBlocked;
    std::chrono::milliseconds replyDelay{0};
};

TEST_F(ContactsTest, ALoadedListIsAnsweredFromMemoryUntilARefresh) {
    EXPECT_FALSE(s.isContact(2)) << "nothing loaded yet";
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s, &ZunoSession::changed);
    // Taken before the load, because later checks compare relative to it: one load raises it by
    // one and causes one change notice.
    const qint64 version = s.contactsVersion();
    EXPECT_EQ(ids(runTask(s.contacts())), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(storedIds(), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(s.contactsVersion(), version + 1);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_TRUE(s.isContact(3));

    // The server's list now differs from the one in memory, so the next answer reveals where it
    // came from.
    serverContacts = {account(4, "dave")};
    EXPECT_EQ(ids(runTask(s.contacts())), (std::vector<qint64>{2, 3})) << "from memory";
    EXPECT_EQ(count(B::kListContacts), 1);
    // The argument forces a request. The reply replaces the list in memory and in the database as
    // a whole, so bob and carol are gone.
    EXPECT_EQ(ids(runTask(s.contacts(true))), (std::vector<qint64>{4}));
    EXPECT_EQ(count(B::kListContacts), 2);
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{4}));
    EXPECT_EQ(storedIds(), (std::vector<qint64>{4}));
}

TEST_F(ContactsTest, AnAddedContactIsOnceInTheListAtItsEnd) {
    runTask(s.contacts());
    const qint64 version = s.contactsVersion();
    EXPECT_EQ(runTask(s.addContact(QStringLiteral("@bob"))).id(), 2);
    EXPECT_EQ(requests.back().add_contact().username(), "bob");
    // Bob was first in {2, 3}. Adding him again takes out the old entry and puts the new one at
    // the end, giving {3, 2} without a duplicate.
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{3, 2}));
    EXPECT_EQ(storedIds(), (std::vector<qint64>{3, 2}));
    EXPECT_EQ(s.contactsVersion(), version + 1);
}

TEST_F(ContactsTest, AddingBeforeAnyLoadStartsTheList) {
    runTask(s.addContact(QStringLiteral("zed")));
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{9}));
    // Having a list and having loaded it are separate states: this one holds just the added
    // contact, so it mustn't pass for the complete one.
    EXPECT_FALSE(s._private().contacts.loaded()) << "the server's whole list is still to come";
}

TEST_F(ContactsTest, UserNamesLoseOneLeadingAtOnly) {
    // One leading sign is dropped and the rest stays as typed: "@@bob" is sent as "@bob", and
    // "bo@b" is unchanged.
    const std::vector<std::pair<QString, std::string>> cases = {{QStringLiteral("@@bob"), "@bob"},
                                                                {QStringLiteral("bo@b"), "bo@b"}};
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed.toStdString());
        runTask(s.addContact(typed));
        EXPECT_EQ(requests.back().add_contact().username(), sent);
        runTask(s.block(typed));
        // Blocking is followed by a request for the blocked users, so the action itself is the
        // second to last entry. Adding a contact has no such follow-up.
        EXPECT_EQ(requests[requests.size() - 2].block_user().username(), sent);
        runTask(s.unblock(typed));
        EXPECT_EQ(requests[requests.size() - 2].unblock_user().username(), sent);
    }
}

TEST_F(ContactsTest, RemovingBeforeAnyLoadStillCountsAsAChange) {
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s, &ZunoSession::changed);
    const qint64 version = s.contactsVersion();
    runTask(s.removeContact(2));
    EXPECT_EQ(requests.back().remove_contact().account_id(), 2);
    EXPECT_EQ(s.contactsVersion(), version + 1);
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_FALSE(s.cachedContacts());
    // Nothing is stored rather than an empty list, which would wrongly say that the user has no
    // contacts.
    EXPECT_EQ(rig.db().loadContacts(), std::nullopt) << "no list to store";

    runTask(s.contacts());
    // The test server still lists bob after this, so the {3} below comes from the local removal
    // and not from a reload.
    runTask(s.removeContact(2));
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{3}));
    EXPECT_EQ(storedIds(), (std::vector<qint64>{3}));
}

TEST_F(ContactsTest, AReplyAfterTheConnectionWasReplacedFailsAndChangesNothing) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // A list from the database is shown but doesn't count as loaded, which the last check of this
    // test still expects.
    rig.db().saveContacts({account(5, "eve")});
    s._private().contacts.loadStored(rig.db());
    replyDelay = 100ms;
    auto loading = s.contacts();
    auto adding = s.addContact(QStringLiteral("bob"));
    auto removing = s.removeContact(5);
    // All three requests must be at the server before the swap, so that each one has a reply
    // pending on the old connection.
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 3; }));
    // Holding on to the old connection lets its replies arrive late instead of being cut off.
    auto old = Peer::release(s);
    rig.adopt(server.wsUrl());
    const qint64 version = s.contactsVersion();
    clock->advance(100);
    const QString unavailable = QStringLiteral("The service is temporarily unavailable, try again later");
    EXPECT_EQ(failureText(std::move(loading)), unavailable);
    EXPECT_EQ(failureText(std::move(adding)), unavailable);
    EXPECT_EQ(failureText(std::move(removing)), unavailable);
    // Each reply would have left its own mark: the load {2, 3}, the addition bob at the end, the
    // removal an empty list. An unchanged {5} rules out all three.
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{5}));
    EXPECT_EQ(storedIds(), (std::vector<qint64>{5}));
    EXPECT_EQ(s.contactsVersion(), version);
    EXPECT_FALSE(s._private().contacts.loaded());
}

// This entry point is for callers that just want the list to be there: a failure isn't passed on,
// and it holds back the next attempt for 30 s.
TEST_F(ContactsTest, LoadingOnceJoinsAPendingLoadAndWaitsThirtySecondsAfterAFailure) {
    failing.insert(B::kListContacts);
    EXPECT_NO_THROW(runTask(s.ensureContactsLoaded()));
    EXPECT_EQ(count(B::kListContacts), 1);
    // One millisecond short of the 30 s; the single one advanced below completes them.
    clock->advance(29'999);
    runTask(s.ensureContactsLoaded());
    EXPECT_EQ(count(B::kListContacts), 1) << "still within the back-off";

    failing.clear();
    clock->advance(1);
    replyDelay = 50ms;
    // Both calls start before any reply, as the delay holds it back. The total of 2 is the failed
    // request plus one shared by the two calls.
    auto first = s.ensureContactsLoaded();
    auto second = s.ensureContactsLoaded();
    ASSERT_TRUE(waitUntil([&] { return count(B::kListContacts) == 2; }));
    clock->advance(50);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(count(B::kListContacts), 2) << "the second call joined the first";
    EXPECT_EQ(cachedIds(), (std::vector<qint64>{2, 3}));
    runTask(s.ensureContactsLoaded());
    EXPECT_EQ(count(B::kListContacts), 2) << "loaded: nothing more to do";

    // Offline it still completes.
    s._private().contacts.reset();
    auto offline = Peer::release(s);
    EXPECT_NO_THROW(runTask(s.ensureContactsLoaded()));
}

TEST_F(ContactsTest, BlockingReloadsTheBlockedUsersInTheServersOrder) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    serverBlocked = {account(4, "dave"), account(2, "bob")};
    runTask(s.block(QStringLiteral("@dave")));
    EXPECT_EQ(requests[0].block_user().username(), "dave");
    // The action comes first and the reload second, so the list that is read already reflects the
    // action.
    EXPECT_TRUE(requests[1].has_get_blocked());
    // Dave stays ahead of bob as the server sent them; sorting by name or id would turn them
    // round.
    const auto blocked = s.blockedMap();
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[0].username, QStringLiteral("dave"));
    EXPECT_EQ(blocked[0].accountId, 4);
    EXPECT_EQ(blocked[1].username, QStringLiteral("bob"));
    EXPECT_TRUE(s.isBlocked(2));
    EXPECT_FALSE(s.isBlocked(3));
    EXPECT_GE(testsupport::settledCount(changed, 1), 1) << "the reload and the action, each told after its turn";

    // A failed reload keeps what was known.
    failing.insert(B::kGetBlocked);
    // The action itself succeeds and just the reload fails. The session then keeps its last known
    // list, so bob still shows as blocked until a later reload works.
    runTask(s.unblock(QStringLiteral("bob")));
    EXPECT_TRUE(s.isBlocked(2));
    failing.clear();
    serverBlocked = {account(4, "dave")};
    runTask(s.unblock(QStringLiteral("bob")));
    EXPECT_FALSE(s.isBlocked(2));
}

// Blocking and unblocking have a localized message for this case, while the contact calls fail
// with the plain "no connection" text.
TEST_F(ContactsTest, OfflineBlockingFailsWithItsOwnServiceUnavailableText) {
    auto offline = Peer::release(s);
    {
        testsupport::ScopedLocale english(QStringLiteral("en"));
        const QString text = QStringLiteral("The service is temporarily unavailable, please try again later");
        EXPECT_EQ(failureText(s.block(QStringLiteral("bob"))), text);
        EXPECT_EQ(failureText(s.unblock(QStringLiteral("bob"))), text);
    }
    {
        testsupport::ScopedLocale russian(QStringLiteral("ru"));
        EXPECT_EQ(failureText(s.block(QStringLiteral("bob"))), QStringLiteral("Сервис временно недоступен, попробуйте позже"));
    }
    EXPECT_EQ(failureText(s.contacts()), QStringLiteral("нет соединения"));
    EXPECT_EQ(failureText(s.addContact(QStringLiteral("bob"))), QStringLiteral("нет соединения"));
    EXPECT_EQ(failureText(s.removeContact(2)), QStringLiteral("нет соединения"));
    // All of these fail before anything is sent.
    EXPECT_TRUE(requests.empty());
}

TEST_F(ContactsTest, EachConnectionRefreshesTheBlockedUsersAndAResetForgetsThem) {
    serverBlocked = {account(4, "dave")};
    // No blocking call is made here: starting the background work for a connection is what fetches
    // the blocked users.
    s._private().startBackground(s.connection());
    ASSERT_TRUE(waitUntil([&] { return s.isBlocked(4); }));
    runTask(s.contacts());

    const qint64 version = s.contactsVersion();
    s._private().resetLifecycle();
    s._private().clearModel();
    EXPECT_FALSE(s.cachedContacts());
    EXPECT_FALSE(s._private().contacts.loaded());
    // The version goes up on a reset too, so whoever compares versions notices that the list is
    // gone.
    EXPECT_GT(s.contactsVersion(), version);
    EXPECT_TRUE(s.blockedMap().empty());
}

TEST_F(ContactsTest, CandidatesAreContactsThenPrivateChatsWithAChatTakingItsContactsPlace) {
    runTask(s.contacts()); // bob, carol
    // Chats, peers and messages are written straight into the model, so the result depends on
    // cached data and no request is needed.
    auto& model = Peer::model(s);
    const auto privateChat = [&](qint64 chatId, std::optional<v1::Account> peer) {
        model.chats[chatId].set_id(chatId);
        model.chats[chatId].set_type(v1::CHAT_TYPE_PRIVATE);
        if (peer)
            model.peers[chatId] = *peer;
    };
    // Carol is a contact and also has a chat. She appears once, in her contact's place, with the
    // chat's id and message data.
    privateChat(10, account(3, "carol"));
    privateChat(11, account(4, "dave"));
    privateChat(12, std::nullopt); // its peer is not cached
    // Neither this group nor chat 12, whose peer is unknown, offers a person to pick, which leaves
    // three candidates from two contacts and four chats.
    model.chats[13].set_id(13);
    model.chats[13].set_type(v1::CHAT_TYPE_GROUP);
    const QDateTime later = QDateTime::fromSecsSinceEpoch(1'700'000'100);
    // The second message is 100 s newer than the first, so the expected time shows that the latest
    // one counts.
    for (qint64 seq : {1, 2}) {
        v1::Message message;
        message.set_chat_id(10);
        message.set_seq(seq);
        *message.mutable_created_at() = toTimestamp(seq == 2 ? later : later.addSecs(-100));
        model.messages[10][seq] = message;
    }

    const auto candidates = s.communicationCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].account.id(), 2);
    // A contact without a private chat has chat id 0 and no last time.
    EXPECT_EQ(candidates[0].chatId, 0);
    EXPECT_EQ(candidates[0].lastAt, std::nullopt);
    EXPECT_EQ(candidates[1].account.id(), 3) << "the chat keeps its contact's place";
    EXPECT_EQ(candidates[1].chatId, 10);
    EXPECT_EQ(candidates[1].msgCount, 2);
    EXPECT_EQ(candidates[1].lastAt, fromTimestamp(model.messages[10][2].created_at()));
    EXPECT_EQ(candidates[2].account.id(), 4);
    EXPECT_EQ(candidates[2].chatId, 11);
    // A chat with no cached messages still makes its peer a candidate, with a count of 0 and no
    // last time.
    EXPECT_EQ(candidates[2].msgCount, 0);
    EXPECT_EQ(candidates[2].lastAt, std::nullopt);
}

} // namespace
} // namespace zuno
