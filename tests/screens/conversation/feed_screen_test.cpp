// The feed against the development server: following new messages, keeping
// its place when history arrives or messages change, and failed sends.
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_scroll_button.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/messages/failed_sends.h"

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
    enum class Delivery { live, historyOnly };
    // A private chat of Bob and Anna with `count` messages, every fifth Bob's.
    // History-only messages never reach a catch-up: only loading history brings them.
    qint64 chatWith(int count, Delivery delivery = Delivery::live) {
        const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        for (int i = 0; i < count; ++i) {
            const qint64 sender = i % 5 == 0 ? bob : anna;
            const QString text = QStringLiteral("Сообщение %1: немного текста, чтобы строки были разной длины").arg(i) +
                                 QStringLiteral(" слово").repeated(i % 7);
            if (delivery == Delivery::live)
                service.postMessage(chat, sender, text);
            else
                service.postHistoryOnly(chat, sender, text);
            clock->advance(1000);
        }
        return chat;
    }
    // Bob signed in with the newest page of the chat loaded.
    void open(qint64 chat, qint64 lastSeq) {
        signIn("bob");
        if (lastSeq > 0)
            testsupport::runTask(session->loadHistory(chat, lastSeq + 1));
        feed = std::make_unique<MessageFeed>(*session, chat);
        feed->resize(800, 600);
        feed->show();
        settle();
    }
    // Every message is Bob's unread but his own: the feed opens at the first
    // unread one. These tests start from the end instead.
    void fromTheEnd() {
        view()->jumpToEnd();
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
    fromTheEnd();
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

TEST_F(FeedScreenTest, OpensAtTheFirstUnreadWhenTheUnreadFillMoreThanTheScreen) {
    const qint64 chat = chatWith(40);
    open(chat, 40);
    const int unread = session->unreadCount(chat);
    ASSERT_GT(unread, 20);
    // The first of the unread ones is at the top, and the page's jump after
    // the history arrived keeps it there.
    feed->jumpToEnd();
    const auto& entries = feed->model().entries();
    int firstUnread = int(entries.size());
    for (int seen = 0; firstUnread > 0 && seen < unread;)
        if (!entries[size_t(--firstUnread)].mine)
            ++seen;
    EXPECT_EQ(view()->anchorRow(), feed->model().rowOfEntry(firstUnread));
    EXPECT_TRUE(button()->shown());
    // Afterwards the end is the end.
    feed->jumpToEnd();
    EXPECT_EQ(feed->distanceFromBottom(), 0);
}

TEST_F(FeedScreenTest, OlderHistoryAboveLeavesTheShownMessagesInPlace) {
    const qint64 chat = chatWith(300, Delivery::historyOnly);
    open(chat, 300);
    // Only the newest page is loaded: older pages arrive just above its oldest message.
    const auto& entries = feed->model().entries();
    const size_t oldestOfRun = 0;
    const qint64 before = *entries[oldestOfRun].seq;
    ASSERT_GT(before, 1);
    ASSERT_EQ(*entries.back().seq, 300);
    const size_t count = entries.size();

    QSignalSpy top(feed.get(), &MessageFeed::reachedTop);
    view()->scrollByPixels(-1'000'000);
    EXPECT_GE(top.count(), 1);
    view()->jumpToRow(feed->model().rowOfEntry(int(oldestOfRun)), 30);
    const QString anchor = keyAt(view()->anchorRow());
    const int offset = view()->anchorOffset();

    QSignalSpy resets(&feed->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&feed->model(), &QAbstractItemModel::rowsInserted);
    testsupport::runTask(session->loadHistory(chat, before));
    settle();
    const size_t arrived = feed->model().entries().size() - count;
    EXPECT_GE(arrived, 50u);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(size_t(inserts[0][2].toInt() - inserts[0][1].toInt() + 1), arrived);
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);
}

TEST_F(FeedScreenTest, RelativeTimesAgeTogetherWhileTheFeedIsShown) {
    const qint64 chat = chatWith(2);
    open(chat, 2);
    fromTheEnd();
    const int last = feed->model().rowCount() - 1;
    const auto timeOf = [&](int row) { return view()->blockLayout(row).rows.front().time; };
    ASSERT_EQ(timeOf(last), zuno::L::justNow());
    ASSERT_EQ(timeOf(last - 1), zuno::L::justNow());
    clock->advance(3 * 60'000);
    settle();
    const zuno::ChatEntry& newest = feed->model().entries().back();
    EXPECT_EQ(timeOf(last), zuno::L::messageTime(newest.createdAt.toLocalTime()));
    EXPECT_NE(timeOf(last), zuno::L::justNow());
    EXPECT_EQ(timeOf(last), timeOf(last - 1)) << "neighbours a second apart agree";
}

TEST_F(FeedScreenTest, EditsAndDeletesAboveKeepThePlace) {
    const qint64 chat = chatWith(40);
    open(chat, 40);
    fromTheEnd();
    view()->scrollByPixels(-900);
    const auto [first, last] = view()->visibleRows();
    ASSERT_GT(first, 3);
    const QString anchor = keyAt(view()->anchorRow());
    const int offset = view()->anchorOffset();
    // Bob's own message above the screen (every fifth is his; seq 1 is).
    QSignalSpy changed(&feed->model(), &QAbstractItemModel::dataChanged);
    // Edited elsewhere; the page that holds it comes again with the new text.
    service.editMessage(chat, 1, [](v1::Message& m) {
        m.set_text((QStringLiteral("Исправлено: ") + QStringLiteral("гораздо более длинный текст ").repeated(10))
                       .toStdString());
    });
    testsupport::runTask(session->loadHistory(chat, 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return feed->model().entries().front().text.startsWith(u"Исправлено"); }));
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);

    service.editMessage(chat, 6, [](v1::Message& m) { m.set_deleted(true); });
    testsupport::runTask(session->loadHistory(chat, 7));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const zuno::ChatEntry* entry = feed->model().entryOfSeq(6);
        return entry && entry->deleted;
    }));
    settle();
    EXPECT_EQ(keyAt(view()->anchorRow()), anchor);
    EXPECT_EQ(view()->anchorOffset(), offset);
    (void)last;
}

// Counts the paint events a widget gets.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

TEST_F(FeedScreenTest, AnotherChatsMessagesNeitherLayOutNorPaintThisFeedAndAnEditHereLaysOutItsRowOnly) {
    const qint64 chat = chatWith(5); // all on screen, each laid out once
    const qint64 other = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
    const qint64 bobsThere = service.postMessage(other, bob, QStringLiteral("В другом чате")).seq();
    open(chat, 5);
    fromTheEnd();
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->messagesOf(other).size() == 1; }));
    settle();
    PaintCount painted(view()->viewport());
    QSignalSpy rows(&feed->model(), &QAbstractItemModel::dataChanged);
    const quint64 layouts = view()->layoutsMade();

    // Added, edited and removed over there.
    service.postMessage(other, carl, QStringLiteral("Ещё одно"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->messagesOf(other).size() == 2; }));
    testsupport::runTask(session->editMessage(other, bobsThere, QStringLiteral("Исправлено"), {}));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return session->messagesOf(other).front().text == QStringLiteral("Исправлено"); }));
    testsupport::runTask(session->deleteMessage(other, bobsThere));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->messagesOf(other).front().deleted; }));
    testsupport::processQueuedEvents();
    EXPECT_EQ(view()->layoutsMade(), layouts);
    EXPECT_EQ(painted.paints, 0);
    EXPECT_EQ(rows.count(), 0);

    // Bob's own message (every fifth is his; seq 1 is) changes here: its row alone is laid out again.
    const int row = feed->model().rowOfSeq(1);
    ASSERT_TRUE(view()->rowTop(row).has_value());
    testsupport::runTask(session->editMessage(chat, 1, QStringLiteral("Исправлено здесь"), {}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view()->layoutsMade() > layouts; }));
    settle();
    EXPECT_EQ(view()->layoutsMade(), layouts + 1);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), row);
    EXPECT_GT(painted.paints, 0);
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

namespace {

class FeedTapTest : public FeedScreenTest {
protected:
    // A chat whose second message is a spoiler and whose last one quotes the first.
    qint64 chatWithSpoilerAndReply() {
        const qint64 chat = chatWith(30);
        service.editMessage(chat, 2, [](v1::Message& m) {
            auto* e = m.add_entities();
            e->set_type("spoiler");
            e->set_offset(0);
            e->set_length(quint32(QString::fromStdString(m.text()).size()));
        });
        clock->advance(1000);
        const auto reply = service.postMessage(chat, anna, QStringLiteral("Ответ на самое первое"));
        service.editMessage(chat, reply.seq(), [](v1::Message& m) { m.set_reply_to_seq(1); });
        return chat;
    }
    QPoint centreOf(const QRectF& inRow, int row) {
        const auto top = view()->rowTop(row);
        EXPECT_TRUE(top);
        return inRow.center().toPoint() + QPoint(0, top.value_or(0));
    }
};

TEST_F(FeedTapTest, ATapOnAQuoteBringsTheQuotedMessageIntoView) {
    const qint64 chat = chatWithSpoilerAndReply();
    open(chat, 31);
    fromTheEnd();
    const int last = feed->model().rowCount() - 1;
    const auto& row = view()->blockLayout(last).rows.front();
    ASSERT_TRUE(row.quote);
    const QRectF quote = row.quoteRect;
    const int quoted = feed->model().rowOfSeq(1);
    ASSERT_LT(quoted, view()->visibleRows().first);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(quote, last));
    settle();
    const auto [first, lastShown] = view()->visibleRows();
    EXPECT_LE(first, quoted);
    EXPECT_GE(lastShown, quoted);
}

TEST_F(FeedTapTest, ATapOnASpoilerShowsItAndCopyGivesPlainText) {
    const qint64 chat = chatWithSpoilerAndReply();
    open(chat, 31);
    view()->jumpToRow(0, -12);
    const int row = feed->model().rowOfSeq(2);
    ASSERT_TRUE(view()->blockLayout(row).rows.front().body->hasHiddenSpoiler());
    const auto& body = view()->blockLayout(row).rows.front();
    const QRectF box(body.bodyPos, body.body->size());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(box, row));
    settle();
    EXPECT_FALSE(view()->blockLayout(row).rows.front().body->hasHiddenSpoiler());
    // The other messages keep theirs (none here) and the spoiler stays shown after a change.
    annaWrites(chat, QStringLiteral("ещё одно"));
    EXPECT_FALSE(view()->blockLayout(row).rows.front().body->hasHiddenSpoiler());

    // Dragging over the first message's text selects it for copying.
    const auto& first = view()->blockLayout(0).rows.front();
    const QPointF from = first.bodyPos + QPointF(1, 5), to = first.bodyPos + QPointF(first.body->size().width() - 1, 5);
    const int top = *view()->rowTop(0);
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, from.toPoint() + QPoint(0, top));
    QMouseEvent move(QEvent::MouseMove, to + QPointF(0, top), view()->viewport()->mapToGlobal(to + QPointF(0, top)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &move);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, to.toPoint() + QPoint(0, top));
    EXPECT_TRUE(feed->selectedText().startsWith(u"Сообщение 0")) << feed->selectedText().toStdString();
}

} // namespace
