/*
 * Runs the actions of a signed-in session against a loopback server that records the requests and
 * gives short scripted answers. A test starts an action, runs its task to the end, then looks at
 * the recorded requests, the session's model, its database or its changed signal. Sends that
 * nobody awaits are checked by polling the recorded list, or by a heartbeat sent after them on the
 * same connection. Going offline moves the connection out of the session and into the fixture, so
 * a test can hand the same one back later.
 */
#include "sync_test_peer.h"

#include "l10n/l10n.h"
#include "core/errors.h"

#include "support/scoped_locale.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kChat = 10;

// Member order matters: s is bound to the session inside rig, so rig has to be declared first, and
// the server, declared before both, outlives the session that talks to it.
class SessionActionsTest : public ::testing::Test {
protected:
    SessionActionsTest() {
        // The handler is installed before the rig connects, because it also has to answer the
        // greeting.
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            if (r.envelope.has_hello())
                return Reply::helloAck();
            // Hellos return before this point, so an empty list means that no action sent
            // anything.
            requests.push_back(r.envelope);
            v1::Envelope reply;
            switch (r.envelope.body_case()) {
            case v1::Envelope::kGetOrCreatePrivateChat: {
                auto* info = reply.mutable_private_chat_info();
                info->mutable_chat()->set_id(kChat);
                info->mutable_chat()->set_type(v1::CHAT_TYPE_PRIVATE);
                info->mutable_peer()->set_id(kBob);
                info->mutable_peer()->set_display_name("Bob");
                return Reply::with(reply);
            }
            case v1::Envelope::kGetOrCreateFavorites:
                // This answer has only an id. The chat's type can be learned only from the listing
                // below.
                reply.mutable_favorites_chat()->set_chat_id(30);
                return Reply::with(reply);
            case v1::Envelope::kListChats: {
                auto* item = reply.mutable_chat_list()->add_items();
                item->mutable_chat()->set_id(30);
                item->mutable_chat()->set_type(v1::CHAT_TYPE_FAVORITES);
                // A second card for the chat that other tests already know, with a title of its
                // own, so that a test can see whether the listing replaced what the model held.
                auto* known = reply.mutable_chat_list()->add_items();
                known->mutable_chat()->set_id(kChat);
                known->mutable_chat()->set_title("from the listing");
                // The delay is read anew for each request, so a test can set it after the fixture
                // is built.
                return Reply::with(reply).delayed(listingDelay);
            }
            default:
                return Reply::ok();
            }
        });
        rig.adopt(server.wsUrl());
    }

    int count(v1::Envelope::BodyCase body) const {
        return int(std::count_if(requests.begin(), requests.end(), [&](const auto& e) { return e.body_case() == body; }));
    }
    // The connection is kept, not destroyed, so that it can be adopted again.
    void goOffline() { offline = Peer::release(s); }

    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::vector<v1::Envelope> requests;
    std::unique_ptr<ZunoConnection> offline;
    std::chrono::milliseconds listingDelay{0};
};

TEST_F(SessionActionsTest, OfflineActionsFailWithTheirTextsAndSendNothing) {
    goOffline();
    // Only StateError is caught, so a failure of another type fails the test instead of passing as
    // the expected one.
    auto expectText = [](auto task, const QString& text) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "expected a failure";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), text);
        }
    };
    const QString noConnection = QStringLiteral("нет соединения");
    expectText(s.deleteMessage(kChat, 1), noConnection);
    expectText(s.reportMessage(kChat, 1, QStringLiteral("spam")), noConnection);
    expectText(s.sendCallbackQuery(kChat, 1, QStringLiteral("data")), noConnection);
    expectText(s.setChatAutoDelete(kChat, 60), noConnection);
    expectText(s.openChatByUsername(QStringLiteral("bob")), noConnection);
    {
        // The reaction and pin texts follow the current locale, so each is checked inside a locale
        // scope. The calls above are compared with one fixed text.
        testsupport::ScopedLocale russian(QStringLiteral("ru"));
        expectText(s.toggleReaction(kChat, 1, QStringLiteral("👍")),
                   QStringLiteral("Сервис временно недоступен, попробуйте позже"));
    }
    {
        testsupport::ScopedLocale english(QStringLiteral("en"));
        expectText(s.pinMessage(kChat, 1), QStringLiteral("The service is temporarily unavailable, please try again later"));
        expectText(s.unpinMessage(kChat), QStringLiteral("The service is temporarily unavailable, please try again later"));
    }
    EXPECT_TRUE(requests.empty());
}

// The session decides by what its model knows, not by what it sent. The first two presses both
// send the emoji, because no update has named me among those who reacted.
TEST_F(SessionActionsTest, PressingMyReactionAgainTakesItBack) {
    runTask(s.toggleReaction(kChat, 3, QStringLiteral("👍")));
    // Before my reaction is known the emoji goes out again.
    runTask(s.toggleReaction(kChat, 3, QStringLiteral("👍")));
    auto reactions = update(1, v1::UPDATE_KIND_REACTIONS, kChat);
    reactions.mutable_reactions()->set_chat_id(kChat);
    reactions.mutable_reactions()->set_seq(3);
    auto* group = reactions.mutable_reactions()->add_groups();
    group->set_emoji("👍");
    group->add_account_ids(kMe);
    // From here on the model lists my account under 👍. Pressing 👍 again takes the reaction back,
    // while 🔥, which isn't mine yet, goes out as it is.
    s._private().applier.applyUpdate(reactions);
    runTask(s.toggleReaction(kChat, 3, QStringLiteral("👍")));
    runTask(s.toggleReaction(kChat, 3, QStringLiteral("🔥")));

    std::vector<std::string> emojis;
    for (const auto& e : requests)
        emojis.push_back(e.set_reaction().emoji());
    EXPECT_EQ(emojis, (std::vector<std::string>{"👍", "👍", "", "🔥"}));
}

TEST_F(SessionActionsTest, OpeningAPrivateChatStoresChatAndPeerEverywhere) {
    QSignalSpy changed(&s, &ZunoSession::changed);
    EXPECT_EQ(runTask(s.openChatByUsername(QStringLiteral("bob"))), kChat);
    EXPECT_EQ(runTask(s.openChatByUsername(QStringLiteral("bob"))), kChat);
    // The answer gives the chat no title, so the name must come from the peer.
    EXPECT_EQ(s.chatTitle(kChat), QStringLiteral("Bob"));
    // Each of the two opens is announced once, although the second brings nothing new.
    EXPECT_EQ(testsupport::settledCount(changed, 2), 2);
    // Read back from the database, to show that chat and peer were written there and not just kept
    // in memory.
    const auto stored = rig.db().load();
    EXPECT_TRUE(stored.chats.contains(kChat));
    EXPECT_EQ(stored.peers.value(kChat).display_name(), "Bob");
    EXPECT_EQ(requests.front().get_or_create_private_chat().peer_username(), "bob");
}

// One leading at sign is removed and no more: "@@bob" keeps its second one, and the one inside
// "bo@b" is left alone.
TEST_F(SessionActionsTest, OnlyALeadingAtLeavesTheUsername) {
    for (const char* typed : {"@bob", "@@bob", "bo@b"})
        runTask(s.openChatByUsername(QString::fromUtf8(typed)));
    std::vector<std::string> sent;
    for (const auto& e : requests)
        sent.push_back(e.get_or_create_private_chat().peer_username());
    EXPECT_EQ(sent, (std::vector<std::string>{"bob", "@bob", "bo@b"}));
}

TEST_F(SessionActionsTest, FavoritesComeFromTheModelFirstThenFromTheServer) {
    // The model is empty, so this takes two requests: one for the id and a listing for the chat's
    // card.
    EXPECT_EQ(runTask(s.favoritesChatId()), 30);
    EXPECT_EQ(count(v1::Envelope::kGetOrCreateFavorites), 1);
    EXPECT_EQ(count(v1::Envelope::kListChats), 1);
    EXPECT_EQ(s.chatTypeOf(30), v1::CHAT_TYPE_FAVORITES);
    EXPECT_EQ(runTask(s.favoritesChatId()), 30); // remembered
    EXPECT_EQ(count(v1::Envelope::kGetOrCreateFavorites), 1);

    // This session has no database and is never connected to a server, so 31 can only come from
    // the chat put into its model.
    SessionRig other{kMe, false};
    v1::Chat favorites;
    favorites.set_id(31);
    favorites.set_type(v1::CHAT_TYPE_FAVORITES);
    Peer::model(*other.session).chats[31] = favorites;
    EXPECT_EQ(runTask(other.session->favoritesChatId()), 31); // offline, from the model
}

TEST_F(SessionActionsTest, TypingGoesOutAtMostOnceInThreeSeconds) {
    // Time now moves only through advance(), so the edge of the window can be hit to the
    // millisecond.
    testsupport::ScopedManualClock clock;
    s.notifyTyping(kChat);
    s.notifyTyping(kChat);
    clock->advance(2999);
    s.notifyTyping(kChat);
    // notifyTyping returns no task to run, so the test polls for the frame. The calls at 0, 0 and
    // 2999 ms make one frame, and the call at 3000 ms makes the second.
    ASSERT_TRUE(waitUntil([&] { return count(v1::Envelope::kTyping) == 1; }));
    clock->advance(1);
    s.notifyTyping(kChat);
    ASSERT_TRUE(waitUntil([&] { return count(v1::Envelope::kTyping) == 2; }));

    // Offline still starts the window.
    goOffline();
    // The earlier window is over, so the offline call is free to start a new one. The call after
    // the reconnect falls into that window and sends nothing, which keeps the count at 2.
    clock->advance(3000);
    s.notifyTyping(kChat);
    Peer::adopt(s, std::move(offline));
    s.notifyTyping(kChat);
    // A typing frame sent just now would reach the server ahead of this heartbeat.
    runTask(s.connection()->heartbeat());
    EXPECT_EQ(count(v1::Envelope::kTyping), 2);
}

TEST_F(SessionActionsTest, ANewAutoDeleteTimeShowsAtOnceAndTheChatListIsReconciled) {
    testsupport::ScopedManualClock clock;
    listingDelay = std::chrono::milliseconds(100); // the listing's answer waits for the clock
    Peer::model(s).chats[kChat].set_id(kChat);
    std::vector<quint32> shown; // at each notification
    // Records the value that a listener would read at each signal, not just the final one.
    QObject::connect(&s, &ZunoSession::changed, [&] { shown.push_back(s.chatAutoDeleteAfter(kChat)); });
    runTask(s.setChatAutoDelete(kChat, 60));
    ASSERT_TRUE(waitUntil([&] { return count(v1::Envelope::kListChats) == 1; })) << "the listing was started, not awaited";
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    // Only the first value is checked, because the listing's card for this chat carries no
    // auto-delete time.
    EXPECT_EQ(shown.front(), 60u) << "shown before the listing came";
    // Releases the held answer. Chat 30 is known only from the listing, so its appearance shows
    // that the listing was applied.
    clock->advance(100);
    EXPECT_TRUE(waitUntil([&] { return s.chatOf(30) != nullptr; }));
    EXPECT_EQ(count(v1::Envelope::kListChats), 1);
}

// A known chat costs no request. An unknown one triggers a full listing, which also updates the
// cards already held.
TEST_F(SessionActionsTest, ACallChatIsLoadedOnlyWhenUnknown) {
    v1::Chat chat;
    chat.set_id(kChat);
    chat.set_title("known");
    Peer::model(s).chats[kChat] = chat;
    runTask(s.loadMissingCallChat(kChat));
    EXPECT_TRUE(requests.empty());
    runTask(s.loadMissingCallChat(30));
    EXPECT_EQ(count(v1::Envelope::kListChats), 1);
    EXPECT_EQ(s.chatTypeOf(30), v1::CHAT_TYPE_FAVORITES);
    EXPECT_EQ(s.chatOf(kChat)->title(), "from the listing"); // the reconciliation brings the card in line
    goOffline();
    // Offline, the load gives up without throwing, unlike the actions that fail with a StateError.
    EXPECT_NO_THROW(runTask(s.loadMissingCallChat(40)));
}

// A refusal by the server arrives as ZunoApiError, a different type from the StateError for a
// missing connection.
TEST_F(SessionActionsTest, RequestErrorsReachTheCaller) {
    server.setFallbackHandler([](const LoopbackServer::Request&) {
        return Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("not yours"));
    }); // the connection is already greeted
    EXPECT_THROW(runTask(s.deleteMessage(kChat, 1)), ZunoApiError);
}

} // namespace
} // namespace zuno
