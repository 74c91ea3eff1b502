// The bot's reply keyboard above the composer row: its keys send their texts,
// the hide button takes it away, and it never shows where Ann cannot write.
#include "bot_fixture.h"

#include "screens/conversation/composer_area.h"
#include "screens/conversation/reply_keyboard_bar.h"

#include <QScrollArea>
#include <QToolButton>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::waitUntil;

// Widgets are found by object name on every call, so a rebuilt bar never leaves a stale pointer
// behind. findChild() also returns hidden widgets, which is why the tests ask isVisible() for the
// bar, while a null key means there is no such button.
class BotReplyKeyboardTest : public BotFixture {
protected:
    QWidget* bar() const { return screen->findChild<QWidget*>(QStringLiteral("replyKeyboardBar")); }
    // Row and column count from zero: key(0, 1) is the second button of the first row,
    // "replyKeyboardKey-0-1".
    ReplyKeyboardKey* key(int row, int column) const {
        return screen->findChild<ReplyKeyboardKey*>(QStringLiteral("replyKeyboardKey-%1-%2").arg(row).arg(column));
    }
    QToolButton* hide() const { return screen->findChild<QToolButton*>(QStringLiteral("replyKeyboardHide")); }
};

TEST_F(BotReplyKeyboardTest, TheBarHoldsTheBotsRowsAndAKeySendsItsTextAsAPlainMessage) {
    botSays("Как дела?", replyKeyboard({{"Хорошо", "Так себе"}, {"Расскажу позже"}}));
    openChat(1);
    ASSERT_TRUE(bar() && bar()->isVisible());
    ASSERT_TRUE(key(0, 0) && key(0, 1) && key(1, 0));
    EXPECT_FALSE(key(1, 1));
    EXPECT_EQ(key(0, 1)->text(), u"Так себе"_qs);
    EXPECT_NEAR(key(0, 0)->width(), key(0, 1)->width(), 1) << "a row's keys share its width";
    // A key alone in its row takes the full width, about twice that of one of two; 1.8 leaves room
    // for the spacing.
    EXPECT_GT(key(1, 0)->width(), key(0, 0)->width() * 1.8);
    // Above the composer row.
    auto* row = screen->findChild<QWidget*>(QStringLiteral("composerRow"));
    // Both positions are mapped to the screen widget, since y values taken from different parents
    // could not be compared.
    EXPECT_LT(bar()->mapTo(screen, QPoint()).y(), row->mapTo(screen, QPoint()).y());

    QTest::mouseClick(key(0, 1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return count(B::kSendMessage) == 1; }));
    const auto sent = requests(B::kSendMessage).back().send_message();
    EXPECT_EQ(sent.chat_id(), chat);
    EXPECT_EQ(sent.text(), "Так себе");
    EXPECT_EQ(sent.entities_size(), 0);
    EXPECT_EQ(sent.reply_to_seq(), 0);
    // Waits for the sent message to show up in the chat, so the bar is checked after the sending
    // has run its course.
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(chat).back().text == u"Так себе"_qs; }));
    EXPECT_TRUE(bar()->isVisible()) << "the keyboard stays until the bot or Ann takes it away";
}

TEST_F(BotReplyKeyboardTest, TheHideButtonTakesTheBarAwayAndTheBotsEmptyKeyboardToo) {
    botSays("Выбор", replyKeyboard({{"Да", "Нет"}}));
    openChat(1);
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_EQ(hide()->toolTip(), u"Hide the keyboard"_qs);
    {
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(hide()->toolTip(), u"Скрыть клавиатуру"_qs);
    }
    QTest::mouseClick(hide(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); }));
    // Hiding makes the session report no keyboard for the chat, yet it is not forgotten: the
    // toggle below brings the same keys back.
    EXPECT_EQ(session->replyKeyboardFor(chat), nullptr);

    session->toggleReplyKeyboard(chat);
    EXPECT_TRUE(waitUntil([&] { return bar()->isVisible(); }));
    EXPECT_TRUE(key(0, 1));

    // A newer keyboard of the bot takes the old one's place; one without rows removes it.
    botSays("Другой выбор", replyKeyboard({{"Один"}}));
    ASSERT_TRUE(waitUntil([&] { return key(0, 0) && key(0, 0)->text() == u"Один"_qs; }));
    EXPECT_FALSE(key(0, 1));
    v1::Keyboard none;
    // Calling mutable_reply() marks the reply keyboard as present with no rows, which differs from
    // a message that carries no keyboard at all.
    none.mutable_reply();
    botSays("Спасибо", none);
    ASSERT_TRUE(waitUntil([&] { return !bar()->isVisible(); }));
}

TEST_F(BotReplyKeyboardTest, ALongKeyboardScrollsInsteadOfPushingTheFeedAway) {
    botSays("Много кнопок", replyKeyboard({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}}));
    openChat(1);
    ASSERT_TRUE(bar()->isVisible());
    auto* rows = screen->findChild<QScrollArea*>(QStringLiteral("replyKeyboardRows"));
    ASSERT_TRUE(rows);
    // The 4 is the gap between rows, so the visible height is a whole number of key-and-gap steps.
    const int rowHeight = key(0, 0)->height() + 4;
    EXPECT_EQ(rows->height(), ReplyKeyboardBar::kVisibleRows * rowHeight);
    EXPECT_GT(screen->feed()->height(), 150) << "the feed keeps its room";
    ASSERT_TRUE(key(8, 0));
    // The ninth key starts below the visible rows; it is scrolled into view before the click, as a
    // user would have to do.
    rows->ensureWidgetVisible(key(8, 0));
    QTest::mouseClick(key(8, 0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return count(B::kSendMessage) == 1; }));
    EXPECT_EQ(requests(B::kSendMessage).back().send_message().text(), "9");
}

TEST_F(BotReplyKeyboardTest, NotShownInAChannelAnnCannotPublishIn) {
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bot, ann}, QStringLiteral("Новости бота"));
    botSays("Подписка", replyKeyboard({{"Да"}}), channel);
    // Opens the channel by hand, because openChat() works on the fixture's private chat.
    signInAnn(channel, 1);
    open(channel);
    settle();
    EXPECT_FALSE(session->canPublishIn(channel));
    // The session does hold a keyboard for the channel, so the bar is hidden for want of the right
    // to publish and not for want of keys.
    ASSERT_NE(session->replyKeyboardFor(channel), nullptr);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("composerRow"))->isVisible());
}

} // namespace
} // namespace chatscreentest
