// The page's life: which chat the session holds open, going back, and the
// same page turned to another chat.
#include "chat_screen_fixture.h"

#include "kit/navigator.h"
#include "screens/conversation/chat_header.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/message_feed.h"
#include "kit/buttons.h"
#include "shell/chat_route.h"

#include <QApplication>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::waitUntil;

// Runs the page inside a real navigator, where chats can cover one another. Routes build their
// page through a factory set for the whole class of routes, so the constructor installs one that
// makes a ChatScreen and the destructor removes it for the tests that follow.
class LifecycleTest : public ChatScreenFixture {
protected:
    LifecycleTest() {
        ChatRoute::setPageFactory([](ZunoSession& s, qint64 chatId, QWidget* parent) -> QWidget* {
            return new ChatScreen(s, chatId, parent);
        });
    }
    ~LifecycleTest() override {
        // The navigator goes first, while the session its pages refer to is still alive: that
        // belongs to the base class, which is torn down after this body.
        navigator.reset();
        ChatRoute::setPageFactory({});
    }
    // A navigator in a window of its own, with an empty home under the chats.
    void showNavigator() {
        navigator = std::make_unique<kit::Navigator>();
        navigator->setRoot(new QWidget);
        navigator->resize(800, 600);
        navigator->show();
        // Qt gives keyboard focus only inside the active window, and the Escape and Alt+Left cases
        // depend on focus.
        QApplication::setActiveWindow(navigator.get());
    }
    ChatScreen* pushChat(qint64 chatId) {
        auto* route = new ChatRoute(*session, chatId);
        navigator->pushDetached(route);
        testsupport::processQueuedEvents();
        // The page belongs to the route, so callers must not delete it. The result is null if the
        // route holds no ChatScreen, which is why tests assert it before use.
        return route->findChild<ChatScreen*>();
    }

    std::unique_ptr<kit::Navigator> navigator;
};

// The session has one open chat at a time. Pushing a chat takes that place, popping it hands the
// place back to the page below, and popping the last one leaves none.
TEST_F(LifecycleTest, TheShownChatIsTheOpenOneAndAChatAboveGivesItBackWhenItCloses) {
    const qint64 first = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 second = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Team"_qs);
    signInAnn(second);
    showNavigator();
    ChatScreen* below = pushChat(first);
    ASSERT_TRUE(below);
    EXPECT_EQ(session->openChatId(), first);
    ChatScreen* above = pushChat(second);
    ASSERT_TRUE(above);
    EXPECT_EQ(session->openChatId(), second);

    // A change while the first chat is covered leaves the second one open.
    service.postMessage(first, bob, u"hi"_qs);
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(first).size() == 1; }));
    // Lets the covered page handle the new message. If that update claimed the open chat again,
    // the next check would see the first chat here.
    testsupport::processQueuedEvents();
    EXPECT_EQ(session->openChatId(), second);

    navigator->pop();
    testsupport::processQueuedEvents();
    EXPECT_EQ(session->openChatId(), first);
    navigator->pop();
    testsupport::processQueuedEvents();
    EXPECT_EQ(session->openChatId(), std::nullopt);
}

TEST_F(LifecycleTest, BackButtonEscapeAndAltLeftCloseThePage) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    showNavigator();
    // Each entry closes the page it is given, so the loop pushes a new one every time: the depth
    // goes from 1 with only the home to 2, and back to 1.
    const std::function<void(ChatScreen&)> ways[] = {
        [](ChatScreen& page) { QTest::mouseClick(page.header()->backButton(), Qt::LeftButton); },
        [](ChatScreen& page) {
            // Escape is sent to the composer and not to the page, so it has to work while the user
            // is writing.
            page.composer()->setFocus();
            QTest::keyClick(page.composer(), Qt::Key_Escape);
        },
        [](ChatScreen& page) {
            page.setFocus();
            QTest::keyClick(&page, Qt::Key_Left, Qt::AltModifier);
        },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        ChatScreen* page = pushChat(pair);
        ASSERT_TRUE(page);
        ASSERT_EQ(navigator->depth(), 2);
        ways[i](*page);
        testsupport::processQueuedEvents();
        EXPECT_EQ(navigator->depth(), 1);
    }
}

TEST_F(LifecycleTest, BackClosesOnlyThePageOnTop) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    showNavigator();
    ChatScreen* page = pushChat(pair);
    navigator->pushDetached(new QWidget);
    QTest::mouseClick(page->header()->backButton(), Qt::LeftButton);
    // Home, chat and the plain widget make 3. The chat's button was clicked while covered, and a
    // pop without a check of who is on top would have removed the widget instead.
    EXPECT_EQ(navigator->depth(), 3) << "a page above the chat stays";
}

TEST_F(LifecycleTest, TurnedToAnotherChatThePageShowsAndOpensThatOne) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Team"_qs);
    service.postMessage(group, cat, u"hello team"_qs);
    signInAnn(group, 1);
    ChatScreen& page = open(pair);
    settle();
    ASSERT_EQ(page.header()->title(), u"Bob Stone"_qs);
    MessageFeed* oldFeed = page.feed();
    // A baseline and not zero, because opening the private chat may already have asked for its
    // members. What counts is one more request for the group.
    const int membersBefore = count(B::kGetChatMembers);

    // The chat, title, feed and open chat are checked without any wait, so they must have changed
    // by the time this call returns. Only the member list comes later.
    page.setChat(*session, group);
    EXPECT_EQ(page.chatId(), group);
    EXPECT_EQ(page.header()->title(), u"Team"_qs);
    EXPECT_NE(page.feed(), oldFeed) << "the feed is made for the new chat";
    EXPECT_EQ(session->openChatId(), group);
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), membersBefore + 1) << "a group's members are loaded as on opening";
    ASSERT_TRUE(waitUntil([&] { return page.header()->status() == u"3 members"_qs; }));

    page.setChat(*session, group);
    // Gives a needless second load time to reach the server, since the count below is expected to
    // stay the same.
    settle();
    EXPECT_EQ(count(B::kGetChatMembers), membersBefore + 1) << "the same chat again changes nothing";
}

TEST_F(LifecycleTest, ClosingThePageLetsGoOfItsChat) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    open(pair);
    EXPECT_EQ(session->openChatId(), pair);
    close();
    // Destroying the window is enough: the page gives up its chat as it goes, with no event
    // processing in between.
    EXPECT_EQ(session->openChatId(), std::nullopt);
}

} // namespace
} // namespace chatscreentest
