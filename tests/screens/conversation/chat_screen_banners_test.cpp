// The strips over the feed: the connection state in the conversation's own
// words, and the pinned message.
#include "chat_screen_fixture.h"

#include "screens/conversation/chat_banners.h"
#include "ui/connection_banner.h"

#include <QSignalSpy>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

using BannersTest = ChatScreenFixture;

// Each row is a full round in a chat of its own: post, sign in, open, pin, unpin, close. The
// expected text shows the order of choice: a loaded message gives its text with line breaks turned
// into spaces, a loaded one without text gives "(media)", and one that is not loaded gives only
// its number.
TEST_F(BannersTest, PinnedStripNamesTheMessageItsMediaOrItsNumber) {
    struct Row {
        const char* name;
        bool loaded;
        QString text;
        QString expected;
    };
    const Row rows[] = {
        {"loaded text", true, u"Meet at nine at the station"_qs, u"Meet at nine at the station"_qs},
        {"text of several lines", true, u"Meet at nine\nat the station"_qs, u"Meet at nine at the station"_qs},
        {"no text", true, QString(), u"(media)"_qs},
        {"not loaded", false, u"far back"_qs, u"message #1"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
        // A message posted as history only is left out of what sign-in brings, so Ann's model
        // lacks it. It is the first one in a new chat, which gives it number 1 and the strip
        // "message #1".
        const qint64 seq =
            row.loaded ? service.postMessage(pair, bob, row.text).seq() : service.postHistoryOnly(pair, bob, row.text).seq();
        // This one is synced in every row, so the wait for one message at sign-in also ends where
        // the pinned message stays behind in the history.
        service.postMessage(pair, bob, u"later"_qs);
        // The history page that would bring an old message in does not come.
        service.setFault(B::kGetMessages, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, u"down"_qs)});
        signInAnn(pair, 1);
        ChatScreen& page = open(pair);
        settle();
        EXPECT_FALSE(page.pinnedBanner()->isVisible()) << "nothing pinned yet";

        runTask(session->pinMessage(pair, seq));
        // The end of the pin request does not mean that the page has caught up, so the strip
        // itself is waited for before its text is read.
        ASSERT_TRUE(waitUntil([&] { return page.pinnedBanner()->pinnedSeq() == seq; }));
        EXPECT_TRUE(page.pinnedBanner()->isVisible());
        EXPECT_EQ(page.pinnedBanner()->description(), row.expected);
        // An index exists only for a message among the loaded ones. This proves that the last row
        // really took the path by number and that the others did not.
        EXPECT_EQ(chat_banners::pinnedIndex(*session, pair, seq).has_value(), row.loaded);

        runTask(session->unpinMessage(pair));
        ASSERT_TRUE(waitUntil([&] { return !page.pinnedBanner()->pinnedSeq(); }));
        EXPECT_FALSE(page.pinnedBanner()->isVisible());
        // The page works on a reference to the session, so the window has to go before the session
        // ends. The fault would otherwise last into the next row's sign-in.
        close();
        service.clearFaults();
        endSession();
    }
}

TEST_F(BannersTest, PinnedStripAsksForItsMessageByClickOrKey) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 seq = service.postMessage(pair, bob, u"pin me"_qs).seq();
    signInAnn(pair, 1);
    // Pinned before the page exists: the strip has to pick up a pin that is already there, not
    // only one that arrives while it is shown.
    runTask(session->pinMessage(pair, seq));
    ChatScreen& page = open(pair);
    ASSERT_TRUE(waitUntil([&] { return page.pinnedBanner()->isVisible(); }));
    QSignalSpy asked(page.pinnedBanner(), &PinnedBanner::openRequested);
    QTest::mouseClick(page.pinnedBanner(), Qt::LeftButton);
    page.pinnedBanner()->setFocus();
    QTest::keyClick(page.pinnedBanner(), Qt::Key_Return);
    // An assertion and not an expectation, because the next lines index both entries. One is due
    // from the click and one from the Return key, and each carries the message's number.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0][0].toLongLong(), seq);
    EXPECT_EQ(asked[1][0].toLongLong(), seq);
}

// The strip follows its own chat: the pinned message's edit and deletion show,
// and a pin in another chat leaves it as it was.
TEST_F(BannersTest, PinnedStripFollowsItsMessageAndNoOtherChat) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, u"Team"_qs);
    const qint64 seq = service.postMessage(pair, ann, u"pin me"_qs).seq();
    const qint64 there = service.postMessage(group, ann, u"pinned over there"_qs).seq();
    signInAnn(pair, 1);
    // Sign-in waited for the private chat only. The group's message needs its own wait before it
    // can be pinned below.
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(group).size() == 1; }));
    ChatScreen& page = open(pair);
    runTask(session->pinMessage(pair, seq));
    ASSERT_TRUE(waitUntil([&] { return page.pinnedBanner()->description() == u"pin me"_qs; }));

    runTask(session->editMessage(pair, seq, u"pin me, edited"_qs, {}));
    ASSERT_TRUE(waitUntil([&] { return page.pinnedBanner()->description() == u"pin me, edited"_qs; }));

    runTask(session->pinMessage(group, there));
    ASSERT_TRUE(waitUntil([&] { return session->pinnedOf(group) == there; }));
    // The next checks expect no change, so the page first gets time to react wrongly to the other
    // chat's pin.
    settle();
    EXPECT_EQ(page.pinnedBanner()->pinnedSeq(), seq);
    // Both messages are the first in their chats and numbers count per chat, so both are number 1.
    // It is the text that tells this pin from the group's.
    EXPECT_EQ(page.pinnedBanner()->description(), u"pin me, edited"_qs);

    // Nothing is unpinned here: deleting the message must by itself empty the strip and hide it.
    runTask(session->deleteMessage(pair, seq));
    ASSERT_TRUE(waitUntil([&] { return !page.pinnedBanner()->pinnedSeq(); }));
    EXPECT_FALSE(page.pinnedBanner()->isVisible());
}

TEST_F(BannersTest, OfflineTheStripSaysMessagesWaitForTheConnection) {
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(pair);
    ChatScreen& page = open(pair);
    settle();
    EXPECT_FALSE(page.connectionBanner()->showsBanner());
    dropConnection();
    // The helper returns as soon as the session is no longer online. The wording checked below
    // belongs to the offline state, so that one is waited for by name.
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    EXPECT_TRUE(page.connectionBanner()->showsBanner());
    EXPECT_EQ(page.connectionBanner()->text(),
              u"The service is temporarily unavailable — messages will be sent once the connection is back"_qs);
    EXPECT_EQ(page.connectionBanner()->iconName(), u"cloud_off"_qs);
    {
        // The text is read again from the same banner, with no reopening. The block ends the
        // Russian locale before heights are measured, so both heights belong to the English
        // sentence.
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(page.connectionBanner()->text(), u"Сервис временно недоступен — сообщения уйдут, когда связь появится"_qs);
    }
    // The whole sentence fits on two lines of a narrow window. The banner gets its
    // height when the layout next runs, after it was told to show.
    ASSERT_TRUE(waitUntil([&] { return page.connectionBanner()->height() > 0; }));
    const int oneLine = page.connectionBanner()->height();
    window->resize(420, 600);
    testsupport::processQueuedEvents();
    // The resize only queues work. Activating the layout makes it run now, and the second round of
    // events lets the banner take its new height.
    window->layout()->activate();
    testsupport::processQueuedEvents();
    EXPECT_GT(page.connectionBanner()->height(), oneLine);
    // The bounds allow for padding around the text: with 30 pixels for one line, anything from 31
    // to 89 passes, while three times the height fails.
    EXPECT_LT(page.connectionBanner()->height(), 3 * oneLine);
    reconnect();
    EXPECT_TRUE(waitUntil([&] { return !page.connectionBanner()->showsBanner(); }));
}

} // namespace
} // namespace chatscreentest
