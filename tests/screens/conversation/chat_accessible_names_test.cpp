// What a screen reader hears on the conversation page: every control of the
// header and the composer has a name, the hold-to-record control is a button,
// and a message says what it answers and how people reacted to it.
#include "chat_screen_fixture.h"

#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "screens/conversation/feed_accessible.h"
#include "screens/conversation/feed_scroll_button.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/composer_input.h"

#include "support/render_png.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>

#include <map>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::waitUntil;

// A null widget and a widget without an accessible interface both give an empty string, so a
// missing control fails a name comparison instead of crashing the test.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* face = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

using AccessibleNamesTest = ChatScreenFixture;

// The names are checked in three states of one page: as opened, after the record button has been
// pressed, and after the language has changed. The page is never reopened in between, so the
// controls have to follow these changes by themselves.
TEST_F(AccessibleNamesTest, TheHeaderAndComposerControlsHaveNamesAndRecordingIsAButton) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    signInAnn(chat);
    ChatScreen& page = open(chat);
    settle();

    // Keys are object names, values the text a screen reader should speak. The texts are fetched
    // here, before the switch to Russian further down, so they are good for the first pass alone.
    const std::map<QString, QString> expected = {
        {QStringLiteral("chatBack"), L::a11yBack()},
        {QStringLiteral("chatMenuButton"), L::a11yChatMenu()},
        {QStringLiteral("scrollToBottomButton"), L::scrollToTheBottom()},
    };
    for (const auto& [name, spoken] : expected) {
        SCOPED_TRACE(name.toStdString());
        auto* control = page.findChild<QWidget*>(name);
        ASSERT_TRUE(control);
        EXPECT_EQ(accessibleName(control), spoken);
    }
    auto* field = page.findChild<ComposerInput*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(accessibleName(field), L::message()) << "the placeholder is not a name";

    auto* record = page.findChild<QWidget*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(record);
    // The interface is kept and asked again after the press. Qt ties it to the widget, so it stays
    // usable as long as the record button itself is not replaced.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(record);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), L::recordAVoiceMessageHold());
    // A control without actions returns null here, and the press below would go through that
    // pointer.
    ASSERT_TRUE(button->actionInterface());
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Pressed, it does what a quick tap does: round videos next.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The new name is polled for, because the press may take effect after doAction has returned.
    ASSERT_TRUE(waitUntil([&] { return button->text(QAccessible::Name) == L::recordAVideoMessageHoldA(); }));

    // A new language renames them.
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    // The Russian texts written out prove that the language did change; comparing with L alone
    // would also pass if both sides had stayed in the old one.
    EXPECT_EQ(accessibleName(page.findChild<QWidget*>(QStringLiteral("chatBack"))), u"Назад"_qs);
    EXPECT_EQ(accessibleName(page.findChild<QWidget*>(QStringLiteral("chatMenuButton"))), L::a11yChatMenu());
    EXPECT_EQ(accessibleName(field), u"Сообщение"_qs);
}

TEST_F(AccessibleNamesTest, TheScrollDownButtonIsInTheTabChainOnlyWhileShownAndItsKeysTakeTheFeedDown) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    // Forty lines overflow the window, which gives the feed something to scroll. They are posted
    // before the sign-in, with the clock moved on so that no two share a time.
    for (int i = 0; i < 40; ++i) {
        service.postMessage(chat, bob, QStringLiteral("Message %1, with a few words to fill the line").arg(i));
        clock->advance(1000);
    }
    signInAnn(chat, 40);
    ChatScreen& page = open(chat);
    settle();
    window->activateWindow();
    // Qt reports keyboard focus on a widget only while its window is active, so the focus checks
    // below would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FeedView* list = page.feed()->list();
    auto* button = page.findChild<FeedScrollButton*>(QStringLiteral("scrollToBottomButton"));
    ASSERT_TRUE(button);
    // Puts the focus back on the feed, sends one Tab and returns whichever widget has the focus
    // then. Starting from the feed makes the answer the stop right after it, wherever the focus
    // was before.
    const auto tabFromTheFeed = [&] {
        list->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return list->hasFocus(); }));
        QTest::keyClick(list, Qt::Key_Tab);
        return QApplication::focusWidget();
    };

    // At the end the button is hidden and Tab passes it by.
    list->jumpToEnd();
    ASSERT_TRUE(waitUntil([&] { return !button->shown(); }));
    EXPECT_NE(tabFromTheFeed(), button);

    // Both keys get a full round: scroll away, reach the button by Tab, press, and arrive at the
    // end. The second round can start because the first one left the feed at the bottom with the
    // button hidden.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // A negative distance moves towards older messages, away from the end, which is what
        // brings the button back.
        list->scrollByPixels(-2000);
        ASSERT_TRUE(waitUntil([&] { return button->shown(); }));
        ASSERT_EQ(tabFromTheFeed(), button);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), L::scrollToTheBottom());
        EXPECT_TRUE(face->state().focused);
        // Pictures are taken in the first round alone, while the button still holds the focus. The
        // light theme comes last and stays on for the Space round.
        if (key == Qt::Key_Return)
            for (const auto brightness : {kit::Brightness::dark, kit::Brightness::light}) {
                kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
                testsupport::renderPngSizes(window.get(), brightness == kit::Brightness::dark
                                                              ? u"scroll_down_focus_dark"_qs
                                                              : u"scroll_down_focus_light"_qs);
            }
        QTest::keyClick(button, key);
        // Both conditions are awaited together, since the feed may reach the end before the button
        // has gone.
        ASSERT_TRUE(waitUntil([&] { return page.feed()->distanceFromBottom() == 0 && !button->shown(); }));
        EXPECT_TRUE(list->hasFocus()) << "the focus lands on the newest messages";
    }
}

// Builds an entry of chat 7 with the other fields at their defaults, so a test adds the reply and
// the reactions it needs.
ChatEntry message(qint64 seq, qint64 sender, const QString& text) {
    ChatEntry e;
    e.chatId = 7;
    e.seq = seq;
    e.senderId = sender;
    e.text = text;
    return e;
}

TEST(FeedMessageName, SaysWhatAMessageAnswersAndItsReactions) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // The lookups below hand out the addresses of bob and question, so both must outlive the last
    // use of the context.
    const ChatMemberInfo bob{.accountId = 2, .username = u"bob"_qs, .displayName = u"Bob Stone"_qs};
    ChatEntry question = message(1, 2, u"Lunch at noon?"_qs);
    // Sender 3 is unknown to memberOf. The answer's own sender does not appear in the expected
    // name, so this does not matter.
    ChatEntry answer = message(2, 3, u"Yes"_qs);
    answer.replyToSeq = 1;
    v1::MessageReactions reactions;
    auto* thumbs = reactions.add_groups();
    thumbs->set_emoji("👍");
    thumbs->add_account_ids(2);
    thumbs->add_account_ids(4);
    auto* custom = reactions.add_groups();
    // The identifier after the prefix is not spoken: the expected text has the words for a custom
    // emoji and the count.
    custom->set_emoji("custom:f1");
    custom->add_account_ids(2);
    reactions.add_groups()->set_emoji("❤"); // nobody left on it
    answer.reactions = reactions;

    BubbleContext context;
    context.chatType = v1::CHAT_TYPE_GROUP;
    context.memberOf = [&](qint64 id) { return id == 2 ? &bob : nullptr; };
    context.quoted = [&](qint64 seq) { return seq == 1 ? &question : nullptr; };
    // The quote leads to sender 2, hence Bob Stone and his text, then comes the answer's own text.
    // The groups follow with their number of accounts, 2 and 1, and the heart with 0 is left out.
    EXPECT_EQ(feedMessageName(answer, context),
              u"Reply to: Bob Stone: Lunch at noon?, Yes, reactions: 👍 2, custom emoji 1"_qs);

    // A quote that is not loaded, and no reactions: only the message.
    answer.reactions.reset();
    // replyToSeq is still 1; it is the lookup that finds nothing, and then the whole reply part is
    // dropped.
    context.quoted = [](qint64) { return nullptr; };
    EXPECT_EQ(feedMessageName(answer, context), u"Yes"_qs);
}

} // namespace
} // namespace chatscreentest
