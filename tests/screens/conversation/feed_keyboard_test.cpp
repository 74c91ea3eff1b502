// The feed without a mouse: the focus moves from message to message, the menu
// keys open the focused message's menu, Tab reaches a bot's buttons, the
// focus mark is painted, and a screen reader hears the messages.
#include "bot_fixture.h"

#include "l10n/l10n.h"

#include "support/accessible_focus_events.h"
#include "support/open_popup.h"
#include "support/render_png.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::waitUntil;

class FeedKeyboardTest : public BotFixture {
protected:
    // The bot's plain messages, a second apart.
    void botWrites(std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            botSays(text, v1::Keyboard());
            // Moves the test's clock without waiting, so each message gets a creation time of its
            // own.
            clock->advance(1000);
        }
    }
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on, and its
    // own checks have to notice the missing focus.
    void focusList() {
        // A widget in an inactive window does not report hasFocus(), so the window is activated
        // and awaited before the list is given the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return list()->hasFocus(); }));
        testsupport::processQueuedEvents();
    }
    // Empty both when no message has the focus and when the focused key has no entry.
    QString focusedText() const {
        const auto key = list()->focusedMessage();
        const ChatEntry* entry = key ? list()->messageEntry(*key) : nullptr;
        return entry ? entry->text : QString();
    }
    // Looks only among the messages on screen and takes the first match, so a test needs distinct
    // texts. When nothing matches, it records a failure and returns an empty key.
    QString keyOfText(const QString& text) const {
        for (const QString& key : list()->shownMessages())
            if (list()->messageEntry(key)->text == text)
                return key;
        ADD_FAILURE() << "no message " << text.toStdString();
        return {};
    }
    // Does nothing without an open popup. The queued events are run so that the popup is closed
    // before the next key is sent.
    void closePopup() {
        if (QWidget* popup = testsupport::openPopupMenu())
            popup->hide();
        testsupport::processQueuedEvents();
    }
};

TEST_F(FeedKeyboardTest, ArrowsHomeAndEndMoveTheFocusFromMessageToMessage) {
    botWrites({"one", "two", "three"});
    openChat(3);
    focusList();
    EXPECT_EQ(focusedText(), u"three"_qs) << "the focus starts on the newest message on screen";

    // Each step goes on from the one before. The second Up on "one" and the Down on "three" show
    // that the focus stops at the ends and does not wrap round.
    const struct {
        Qt::Key key;
        const char* focused;
    } steps[] = {
        {Qt::Key_Up, "two"},   {Qt::Key_Up, "one"},  {Qt::Key_Up, "one"}, // no message above the first
        {Qt::Key_Down, "two"}, {Qt::Key_End, "three"}, {Qt::Key_Down, "three"}, {Qt::Key_Home, "one"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        QTest::keyClick(list(), steps[i].key);
        EXPECT_EQ(focusedText(), QString::fromUtf8(steps[i].focused)) << "step " << i;
    }

    // A click puts the focus on the clicked message; the arrows go on from there.
    const auto box = list()->messageRect(keyOfText(u"three"_qs));
    ASSERT_TRUE(box);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box->center());
    // Home left the focus on "one", where Up would change nothing; landing on "two" proves that
    // the click had moved the focus to "three".
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(focusedText(), u"two"_qs);
}

TEST_F(FeedKeyboardTest, AfterScrollingAwayTheArrowsGoOnFromTheShownMessages) {
    // Enough messages to overflow the window, so that the focused one can be scrolled out of
    // sight.
    for (int i = 0; i < 40; ++i) {
        botSays(QByteArray::number(i).constData(), v1::Keyboard());
        clock->advance(1000);
    }
    openChat(40);
    focusList();
    QTest::keyClick(list(), Qt::Key_End);
    ASSERT_EQ(focusedText(), u"39"_qs);
    // The wheel takes the list to the top; the focus stays behind, off screen.
    list()->jumpToRow(0, -kFeedPadding);
    // messageRect() is empty for a message off screen. This makes sure that 39 was really left
    // behind; were it still shown, the next Down would go on from there.
    ASSERT_FALSE(list()->messageRect(*list()->focusedMessage()));
    QTest::keyClick(list(), Qt::Key_Down);
    // Down would have nowhere to go from 39, the last message. With the focus off screen the key
    // picks the first shown message instead, and the next Down moves on from that one as usual.
    EXPECT_EQ(focusedText(), u"0"_qs);
    EXPECT_TRUE(list()->messageRect(*list()->focusedMessage()));
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(focusedText(), u"1"_qs);
}

TEST_F(FeedKeyboardTest, TheMenuKeysOpenTheFocusedMessagesMenuAtItsCentre) {
    botWrites({"one", "two", "three"});
    openChat(3);
    // Messages are listed oldest first, so index 1 is "two".
    const qint64 two = *session->messagesOf(chat)[1].seq;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& k : keys) {
        // Runs on each pass because the popup of the previous one had the focus. End followed by
        // Up then reaches "two" wherever the last pass stopped.
        focusList();
        QTest::keyClick(list(), Qt::Key_End);
        QTest::keyClick(list(), Qt::Key_Up);
        ASSERT_EQ(focusedText(), u"two"_qs);
        // A new spy on each pass, so that the count of 1 belongs to this key alone.
        QSignalSpy menus(list(), &FeedView::messageMenuRequested);
        QTest::keyClick(list(), k.key, k.modifiers);
        ASSERT_EQ(menus.size(), 1) << k.key;
        EXPECT_EQ(menus[0][0].toLongLong(), two);
        const auto box = list()->messageRect(keyOfText(u"two"_qs));
        ASSERT_TRUE(box);
        // The second argument is an optional point; an empty one compares unequal to any position,
        // so this also checks that the keyboard request carries a place.
        EXPECT_EQ(menus[0][1].value<std::optional<QPoint>>(), list()->viewport()->mapToGlobal(box->center()));
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; })) << "a popup, not a sheet";
        closePopup();
    }
}

TEST_F(FeedKeyboardTest, EnterOnAHiddenSpoilerShowsItAndOnlyThenDoesAReaderHearIt) {
    const qint64 seq = botSays("the secret word", v1::Keyboard());
    service.editMessage(chat, seq, [](v1::Message& m) {
        auto* e = m.add_entities();
        e->set_type("spoiler");
        e->set_offset(0);
        // The length counts UTF-16 code units, so the UTF-8 text is converted before it is
        // measured. Here the spoiler covers all 15 characters.
        e->set_length(quint32(QString::fromStdString(m.text()).size()));
    });
    // The edit is not pushed: the history page brings it.
    signInAnn(chat, 1);
    testsupport::runTask(session->loadHistory(chat, seq + 1));
    // Confirms that the spoiler arrived, so the checks below are about hiding it and not about a
    // message without entities.
    ASSERT_FALSE(session->messagesOf(chat).front().entities.empty());
    openChat(1);
    focusList();
    // The same interface is read again after the reveal, so the row has to keep it and answer with
    // its current text, not with a stored name.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list())->child(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->text(QAccessible::Name).contains(u"secret"_qs));
    EXPECT_TRUE(row->text(QAccessible::Name).contains(L::a11yHiddenText()));

    QSignalSpy revealed(list(), &FeedView::spoilersRevealed);
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_EQ(revealed.size(), 1);
    // The signal carries the list of revealed messages, here just this one.
    EXPECT_EQ(revealed[0][0].value<std::vector<qint64>>(), std::vector<qint64>{seq});
    ASSERT_TRUE(waitUntil([&] { return row->text(QAccessible::Name).contains(u"the secret word"_qs); }));
}

TEST_F(FeedKeyboardTest, TabEntersTheBotsButtonsWhereArrowsMoveEnterPressesAndEscapeGoesToTheComposer) {
    // Buttons are numbered through the rows: A is 0, B is 1 and C, alone in the second row, is 2.
    // -1 means that the focus is on the message itself.
    const qint64 seq = botSays("Выберите", inlineKeyboard({{"A", "B"}, {"C"}}));
    openChat(1);
    focusList();
    ASSERT_EQ(list()->focusedButton(), -1);

    // Right runs on from B to C across the row break and stops there at 2. Shift+Tab arrives in Qt
    // as Key_Backtab; from button 0 it returns to the message (-1), and Tab then enters the
    // buttons at 0 again.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int button;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0},  {Qt::Key_Right, Qt::NoModifier, 1}, {Qt::Key_Right, Qt::NoModifier, 2},
        {Qt::Key_Right, Qt::NoModifier, 2}, {Qt::Key_Left, Qt::NoModifier, 1},  {Qt::Key_Backtab, Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, -1}, {Qt::Key_Tab, Qt::NoModifier, 0}, {Qt::Key_Tab, Qt::NoModifier, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        QTest::keyClick(list(), steps[i].key, steps[i].modifiers);
        EXPECT_EQ(list()->focusedButton(), steps[i].button) << "step " << i;
        // Moving between buttons stays inside the list: the list keeps the widget focus and only
        // its button index changes.
        EXPECT_TRUE(list()->hasFocus()) << "step " << i;
    }

    // The last step left the focus on button 1, so Enter has to send the data of "B".
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return count(B::kCallbackQuery) == 1; }));
    EXPECT_EQ(requests(B::kCallbackQuery).back().callback_query().seq(), seq);
    EXPECT_EQ(requests(B::kCallbackQuery).back().callback_query().callback_data(), "B");

    // Past the last button the focus leaves the feed.
    QTest::keyClick(list(), Qt::Key_Tab);
    // The first Tab went from B (1) to C (2). This one finds no further button, so the widget
    // focus moves on and the button index is reset.
    QTest::keyClick(list(), Qt::Key_Tab);
    EXPECT_FALSE(list()->hasFocus());
    EXPECT_EQ(list()->focusedButton(), -1);

    focusList();
    QTest::keyClick(list(), Qt::Key_Escape);
    auto* composer = screen->findChild<ComposerArea*>();
    ASSERT_TRUE(composer);
    // The focus sits on a widget inside the composer, hence the test for an ancestor and not for
    // the area itself.
    ASSERT_TRUE(waitUntil([&] { return composer->isAncestorOf(QApplication::focusWidget()); }));
}

TEST_F(FeedKeyboardTest, TheFocusMarkIsPaintedAroundTheFocusedMessageOnly) {
    botWrites({"one", "two", "three"});
    openChat(3);
    focusList();
    QTest::keyClick(list(), Qt::Key_Up); // the keyboard drives: marks are shown
    ASSERT_EQ(focusedText(), u"two"_qs);
    const auto box = list()->messageRect(keyOfText(u"two"_qs));
    ASSERT_TRUE(box);
    const QImage marked = list()->viewport()->grab().toImage();
    // Nothing but the focus changes between the two pictures, so each pixel that differs belongs
    // to the mark.
    list()->clearFocus();
    const QImage plain = list()->viewport()->grab().toImage();
    // The loop reads both pictures at the same coordinates, so their sizes must agree.
    ASSERT_EQ(marked.size(), plain.size());

    // Leaves six pixels on each side of the message for the ring; a changed pixel beyond that
    // counts as outside.
    const QRect around = box->adjusted(-6, -6, 6, 6);
    int changed = 0, outside = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y)) {
                ++changed;
                outside += around.contains(x, y) ? 0 : 1;
            }
    // For a message 200 pixels wide a single one-pixel line would change 200 pixels, which is not
    // enough; a ring changes more.
    EXPECT_GT(changed, box->width()) << "a ring around the message";
    EXPECT_EQ(outside, 0);
}

TEST_F(FeedKeyboardTest, AScreenReaderHearsTheShownMessagesAndFollowsTheFocus) {
    // Created before the list gets the focus, so that it records the events of the very first
    // focus too.
    testsupport::AccessibleFocusEvents events;
    botSays("one", inlineKeyboard({{"A", "B"}}));
    // A full minute apart, so the two messages differ in their time even where it is shown without
    // seconds.
    clock->advance(60'000);
    service.postMessage(chat, ann, QStringLiteral("hello"));
    openChat(2);
    const auto messages = session->messagesOf(chat);
    const auto timeOf = [](const ChatEntry& e) { return L::messageTime(e.createdAt.toLocalTime()); };

    QAccessibleInterface* feed = QAccessible::queryAccessibleInterface(list());
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->role(), QAccessible::List);
    ASSERT_EQ(feed->childCount(), 2);
    QAccessibleInterface* first = feed->child(0);
    QAccessibleInterface* second = feed->child(1);
    ASSERT_TRUE(first && second);
    // Asking again must give the same object, because a reader may hold on to the interface of a
    // row between calls.
    EXPECT_EQ(feed->child(0), first) << "a row keeps its interface";
    EXPECT_EQ(feed->indexOfChild(second), 1);
    EXPECT_EQ(first->parent(), feed);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    // The name is put together from sender, text and local time. The buttons go into the
    // description, so they are not read as part of the message.
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Quiz, one, ") + timeOf(messages[0]));
    EXPECT_EQ(first->text(QAccessible::Description), L::a11yButtons(QStringLiteral("A, B")));
    // Only the beginning is compared, which leaves room for something after the time in the name
    // of an own message.
    EXPECT_TRUE(second->text(QAccessible::Name).startsWith(QStringLiteral("You, hello, ") + timeOf(messages[1])))
        << second->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(first->rect().isEmpty());
    // rect() and childAt() both use screen coordinates, so the centre of a row has to lead back to
    // that row.
    EXPECT_EQ(feed->childAt(first->rect().center().x(), first->rect().center().y()), first);

    focusList();
    // last() needs a list that is not empty, hence the assertion before it.
    ASSERT_FALSE(events.names().isEmpty());
    // The event names the focused message, not the list, although the list is the widget that has
    // the focus.
    EXPECT_EQ(events.names().last(), second->text(QAccessible::Name));
    EXPECT_TRUE(second->state().focused);
    EXPECT_EQ(feed->focusChild(), second);
    QTest::keyClick(list(), Qt::Key_Up);
    // Read right after the key without waiting, so the focus event has to be sent while the key is
    // handled.
    EXPECT_EQ(events.names().last(), first->text(QAccessible::Name));
    EXPECT_TRUE(first->state().focused);
    EXPECT_FALSE(second->state().focused);

    // The reader's actions: show menu opens the message's menu, set focus moves the focus.
    QAccessibleActionInterface* actions = second->actionInterface();
    // The focus is on the first message while these actions belong to the second, so the menu must
    // follow the row asked and not the focus.
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy menus(list(), &FeedView::messageMenuRequested);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].toLongLong(), *messages[1].seq);
    closePopup();
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    // The focus stood on the first message, so this shows that the action moved it to the second.
    EXPECT_EQ(list()->focusedMessage(), list()->shownMessages().value(1));
}

// Pictures for a person to look at (ZUNO_RENDER_DIR): a focused message, a
// focused message inside a shared bubble and a focused bot button, light and dark.
TEST_F(FeedKeyboardTest, RendersTheFocusMarksForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    botWrites({"Доброе утро! Вот план на сегодня.", "Сначала завтрак, потом прогулка."});
    service.postMessage(chat, ann, QStringLiteral("Отлично, я согласна"));
    clock->advance(1000);
    botSays("Куда пойдём?", inlineKeyboard({{"В горы", "К озеру"}, {"Останемся дома"}}));
    openChat(4, {800, 600});
    FeedLook look = screen->feed()->look();
    // Grouping puts the bot's first two messages into one shared bubble, which the second picture
    // needs.
    look.groupMessages = true;
    screen->feed()->setLook(look);
    settle();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        // Lays the feed out again after the theme change, so that nothing laid out under the
        // previous theme gets into the pictures.
        screen->feed()->list()->relayoutAll();
        const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
        focusList();
        QTest::keyClick(list(), Qt::Key_End);
        // End stands on the last of the four messages and Up on the third, Ann's own. Two more Ups
        // reach the first, inside the shared bubble. For the third picture End returns to the
        // question, Tab enters button 0 and Right moves to button 1.
        QTest::keyClick(list(), Qt::Key_Up);
        testsupport::renderPng(window.get(), QStringLiteral("feed_focus_message_%1").arg(dark), 800, 600);
        QTest::keyClick(list(), Qt::Key_Up);
        QTest::keyClick(list(), Qt::Key_Up);
        testsupport::renderPng(window.get(), QStringLiteral("feed_focus_grouped_%1").arg(dark), 800, 600);
        QTest::keyClick(list(), Qt::Key_End);
        QTest::keyClick(list(), Qt::Key_Tab);
        QTest::keyClick(list(), Qt::Key_Right);
        testsupport::renderPng(window.get(), QStringLiteral("feed_focus_button_%1").arg(dark), 800, 600);
    }
}

} // namespace
} // namespace chatscreentest
