// The feed against the development server: following new messages, keeping
// its place when history arrives or messages change, and failed sends.
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_scroll_button.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/failed_sends.h"

#include "support/signed_in_env.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zuno::MessageFeed;
using zuno::MessageFeedModel;
namespace v1 = zuno::v1;

class FeedScreenTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    FeedScreenTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Анна");
        carl = addPerson("carl", "Carl");
    }
    // A private chat of Bob and Anna with `count` messages, every fifth Bob's.
    qint64 chatWith(int count) {
        const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        for (int i = 0; i < count; ++i) {
            service.postMessage(chat, i % 5 == 0 ? bob : anna,
                                QStringLiteral("Сообщение %1: немного текста, чтобы строки были разной длины").arg(i) +
                                    QStringLiteral(" слово").repeated(i % 7));
            clock->advance(1000);
        }
        return chat;
    }
    // Bob signed in with the newest page of the chat loaded.
    void open(qint64 chat, qint64 lastSeq) {
        signIn("bob");
        testsupport::runTask(session->loadHistory(chat, lastSeq + 1));
        feed = std::make_unique<MessageFeed>(*session, chat);
        feed->resize(800, 600);
        feed->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    zuno::FeedView* view() { return feed->findChild<zuno::FeedView*>(); }
    zuno::FeedScrollButton* button() { return feed->findChild<zuno::FeedScrollButton*>(); }
    QString keyAt(int row) {
        return feed->model().data(feed->model().index(row), MessageFeedModel::KeyRole).toString();
    }
    // Anna's new message has reached the feed.
    void annaWrites(qint64 chat, const QString& text) {
        const size_t before = feed->model().entries().size();
        clock->advance(1000);
        service.postMessage(chat, anna, text);
        ASSERT_TRUE(testsupport::waitUntil([&] { return feed->model().entries().size() > before; }));
        settle();
    }

    qint64 bob = 0, anna = 0, carl = 0;
    std::unique_ptr<MessageFeed> feed;
};

TEST_F(FeedScreenTest, EmptyChatShowsTheEmptyViewAndNoButton) {
    const qint64 chat = chatWith(0);
    open(chat, 0);
    auto* empty = feed->findChild<QWidget*>(QStringLiteral("emptyChatView"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(button()->shown());
    EXPECT_EQ(feed->distanceFromBottom(), 0);

    annaWrites(chat, QStringLiteral("Привет!"));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(view()->isVisible());
}

TEST_F(FeedScreenTest, OpensAtTheEndAndFollowsOnlyNearIt) {
    const qint64 chat = chatWith(40);
    open(chat, 40);
    EXPECT_EQ(feed->distanceFromBottom(), 0);
    EXPECT_FALSE(button()->shown());

    // At exactly 240 pixels the button still hides, and a message from Anna
    // leaves the feed where it is.
    view()->scrollByPixels(-240);
    ASSERT_EQ(feed->distanceFromBottom(), 240);
    EXPECT_FALSE(button()->shown());
    const QString anchor = keyAt(view()->anchorRow());
    const int offset = view()->anchorOffset();
    annaWrites(chat, QStringLiteral("Ты тут?"));
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);
    EXPECT_GT(feed->distanceFromBottom(), 240);
    EXPECT_TRUE(button()->shown());

    // Closer than 240 pixels it follows her to the end.
    view()->jumpToEnd();
    view()->scrollByPixels(-239);
    annaWrites(chat, QStringLiteral("Отвечай"));
    EXPECT_EQ(feed->distanceFromBottom(), 0);

    // My own message always brings the feed to the end.
    view()->scrollByPixels(-2000);
    ASSERT_GT(feed->distanceFromBottom(), 1000);
    session->enqueueMessage(chat, QStringLiteral("Да, тут"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return feed->model().entries().back().mine; }));
    settle();
    EXPECT_EQ(feed->distanceFromBottom(), 0);
}

TEST_F(FeedScreenTest, OlderHistoryAboveLeavesTheShownMessagesInPlace) {
    const qint64 chat = chatWith(120);
    open(chat, 120);
    const auto& entries = feed->model().entries();
    const size_t before = entries.size();
    ASSERT_GE(before, 50u);
    ASSERT_LT(before, 120u);
    QSignalSpy top(feed.get(), &MessageFeed::reachedTop);
    view()->scrollByPixels(-1'000'000);
    EXPECT_GE(top.count(), 1);
    view()->scrollByPixels(30); // somewhere inside the first block
    const QString anchor = keyAt(view()->anchorRow());
    const int offset = view()->anchorOffset();

    QSignalSpy resets(&feed->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&feed->model(), &QAbstractItemModel::rowsInserted);
    testsupport::runTask(session->loadHistory(chat, *entries.front().seq));
    settle();
    EXPECT_EQ(feed->model().entries().size(), before + 50);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);
}

TEST_F(FeedScreenTest, EditsAndDeletesAboveKeepThePlace) {
    const qint64 chat = chatWith(40);
    open(chat, 40);
    view()->scrollByPixels(-900);
    const auto [first, last] = view()->visibleRows();
    ASSERT_GT(first, 3);
    const QString anchor = keyAt(view()->anchorRow());
    const int offset = view()->anchorOffset();
    // Bob's own message above the screen (every fifth is his; seq 1 is).
    QSignalSpy changed(&feed->model(), &QAbstractItemModel::dataChanged);
    testsupport::runTask(session->editMessage(chat, 1, QStringLiteral("Исправлено: ") +
                                                           QStringLiteral("гораздо более длинный текст ").repeated(10),
                                              {}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return feed->model().entries().front().text.startsWith(u"Исправлено"); }));
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);

    testsupport::runTask(session->deleteMessage(chat, 6));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const zuno::ChatEntry* entry = feed->model().entryOfSeq(6);
        return entry && entry->deleted;
    }));
    settle();
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);
    (void)last;
}

TEST_F(FeedScreenTest, AFailedSendCanBeRetriedOrDeleted) {
    // Bob is no member of this chat: the server refuses the send for good.
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, carl});
    open(chat, 0);
    const QString id = session->enqueueMessage(chat, QStringLiteral("Не дойдёт"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& e = feed->model().entries();
        return !e.empty() && e.back().status == zuno::SendStatus::failed;
    }));
    settle();
    EXPECT_EQ(keyAt(0), u'c' + id);

    // A click on the failed message sends it again.
    const auto [first, last] = view()->visibleRows();
    ASSERT_EQ(first, 0);
    ASSERT_EQ(last, 0);
    const QPoint inBubble(view()->viewport()->width() - 40, 12 + 10);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, inBubble);
    ASSERT_TRUE(testsupport::waitUntil([&] { return requests(Body::kSendMessage).size() >= 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& e = feed->model().entries();
        return !e.empty() && e.back().status == zuno::SendStatus::failed;
    }));

    // Deleting it takes it out of the feed and out of the stored failed list.
    testsupport::runTask(zuno::discardFailedSend(*session, id));
    settle();
    EXPECT_TRUE(feed->model().entries().empty());
    EXPECT_TRUE(session->failedItems().empty());
    EXPECT_TRUE(feed->findChild<QWidget*>(QStringLiteral("emptyChatView"))->isVisible());
}

} // namespace
