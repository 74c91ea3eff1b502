// The chat list and the search results as a screen reader finds them: one
// list item per row with what the row shows, its states, the focus events of
// the arrows, and the actions that open a chat or its menu.
#include "screens/home/chat_list_accessible.h"

#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "models/chat_list_model.h"
#include "models/search_results_model.h"
#include "screens/home/chat_list_screen.h"

#include "support/accessible_focus_events.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace chatlisttest {
namespace {

using namespace zuno;
namespace v1 = zuno::v1;

// Fixture that shows a chat list page and asks Qt for its accessible interface, as a screen reader
// would. Tests first fill the service with chats and posts, then sign in, then call showPage();
// list() and rowOf() need the page to exist. The checks compare what the interface reports with
// the page's model, its view and the signals it sends.
class ChatListAccessibleTest : public ChatListFixture {
protected:
    // Replaces any earlier page, so interfaces taken from that one must not be used again. The
    // window has to be active, because a widget in an inactive window does not have the keyboard
    // focus that the state and event tests look at.
    void showPage() {
        page = std::make_unique<ChatListPage>(*session, std::nullopt);
        page->resize(420, 600);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        testsupport::processQueuedEvents();
    }
    // Qt keeps the interface in its own cache and owns it, so callers must not delete it.
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(page->view()); }
    // A chat that is not in the list gives -1, which cannot be mistaken for a real row.
    int rowOf(qint64 chatId) const { return page->model()->rowOf(chatId).value_or(-1); }

    // Pinned for the whole test because names hold translated words, such as the You before one's
    // own message. It is declared before the page and so outlives it.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    std::unique_ptr<ChatListPage> page;
};

TEST_F(ChatListAccessibleTest, EveryRowIsAListItemNamedWithTitlePreviewAndUnreadCount) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Design team"));
    post(team, bob, QStringLiteral("Icons are in"));
    // Separates the two chats in time. The rows are still looked up by chat id, so this test does
    // not depend on their order.
    tick();
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    post(withAnna, anna, QStringLiteral("Ready?"));
    post(withAnna, anna, QStringLiteral("Call me"));
    signIn();
    showPage();

    QAccessibleInterface* iface = list();
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), page->model()->rowCount());
    // From here on anna is the row's interface and hides the fixture's user id of the same name,
    // which the posts above needed.
    QAccessibleInterface* anna = iface->child(rowOf(withAnna));
    QAccessibleInterface* group = iface->child(rowOf(team));
    ASSERT_TRUE(anna && group);
    EXPECT_EQ(anna->role(), QAccessible::ListItem);
    // Both messages from anna are unread, so the count is 2, while the preview is only the later
    // one. The group's last message is the user's own, so its name has the You prefix and ends
    // without a count.
    EXPECT_EQ(anna->text(QAccessible::Name),
              QStringLiteral("Anna Petrova, Call me, ") + L::chatsUnreadCount(2));
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Design team, You: Icons are in"));
    EXPECT_EQ(anna->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(anna), rowOf(withAnna));
    const QRect box = anna->rect();
    const QRect shown = page->view()->visualRect(page->model()->index(rowOf(withAnna)));
    // Accessible rectangles are in screen coordinates, and a row is cut to the part inside the
    // viewport: one that is half scrolled out reports only its visible half.
    EXPECT_EQ(box, QRect(page->view()->viewport()->mapToGlobal(shown.topLeft()), shown.size())
                       .intersected(QRect(page->view()->viewport()->mapToGlobal(QPoint()),
                                          page->view()->viewport()->size())));
    // The way back from a screen point to the row, which is how a reader finds what lies under the
    // pointer.
    EXPECT_EQ(iface->childAt(box.center().x(), box.center().y()), anna);
}

TEST_F(ChatListAccessibleTest, ArrowsSendFocusEventsForTheRowAndItsStatesFollow) {
    const qint64 first = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("First"));
    post(first, anna, QStringLiteral("a"));
    tick();
    const qint64 second = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Second"));
    post(second, anna, QStringLiteral("b"));
    signIn();
    // Set up before the page is shown, so it may also record events from showing the page and from
    // choosing the first row. For that reason only the last name is compared after the key press.
    testsupport::AccessibleFocusEvents events;
    showPage();
    ChatListView* view = page->view();
    view->setFocus();
    // Fixes the starting point, so that one press of Down must end on the second row.
    view->setCurrentIndex(page->model()->index(0));
    QAccessibleInterface* top = list()->child(0);
    QAccessibleInterface* next = list()->child(1);
    EXPECT_TRUE(top->state().focused);
    EXPECT_FALSE(next->state().focused);

    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_FALSE(events.names().isEmpty());
    EXPECT_EQ(events.names().last(), next->text(QAccessible::Name));
    EXPECT_TRUE(next->state().focused);
    EXPECT_TRUE(next->state().selected);
    EXPECT_FALSE(top->state().focused);
    // The list has to name the same row as its focused child that the event and the row's own
    // state point to; a reader may ask for any of the three.
    EXPECT_EQ(list()->focusChild(), next);
}

TEST_F(ChatListAccessibleTest, PressOpensTheChatAndShowMenuOpensItsMenuAtTheRowsCentre) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Design team"));
    post(team, anna, QStringLiteral("hi"));
    signIn();
    showPage();
    QSignalSpy opened(page.get(), &ChatListPage::openRequested);
    QSignalSpy menus(page.get(), &ChatListPage::menuRequested);
    QAccessibleInterface* row = list()->child(rowOf(team));
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_TRUE(actions);
    // The order is compared as well, with press, the main action, in first place.
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction(),
                           QAccessibleActionInterface::setFocusAction()}));

    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toLongLong(), team);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].toLongLong(), team);
    // The row's rectangle is already in screen coordinates, so the point can place a menu without
    // further mapping.
    EXPECT_EQ(menus[0][1].toPoint(), row->rect().center());
}

// Uses a bare view with the search model instead of a page, so the rows can be made by hand: a
// heading at row 0 and a message at row 1.
TEST_F(ChatListAccessibleTest, SearchResultsHeadingsAreReadButCannotBePressed) {
    signIn();
    // Declared before the view, so it is still there when the view is destroyed.
    SearchResultsModel model;
    SearchRow heading;
    heading.kind = SearchRow::Kind::section;
    heading.title = QStringLiteral("CHATS");
    SearchRow hit;
    hit.kind = SearchRow::Kind::message;
    hit.title = QStringLiteral("Anna Petrova");
    hit.subtitle = QStringLiteral("the slides");
    hit.chatId = 7;
    model.setRows({heading, hit});
    ChatListView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    QSignalSpy opened(&view, &ChatListView::openRequested);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(iface->childCount(), 2);
    QAccessibleInterface* head = iface->child(0);
    QAccessibleInterface* result = iface->child(1);
    EXPECT_EQ(head->text(QAccessible::Name), u"CHATS"_qs);
    EXPECT_TRUE(head->state().disabled);
    // A heading can still take the focus, so a reader can stop on it and read it, but it does not
    // offer to be pressed.
    EXPECT_EQ(head->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::setFocusAction()});
    // Asks for the press although it is not offered: leaving it out of the names is not enough,
    // the call itself must do nothing.
    head->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.size(), 0);

    EXPECT_EQ(result->text(QAccessible::Name), u"Anna Petrova, the slides"_qs);
    EXPECT_FALSE(result->state().disabled);
    result->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1);
    // The view's signal carries the row and not the chat: 1, counted with the heading, and not the
    // 7 given as chatId. The page's signal of the same name carries the chat id.
    EXPECT_EQ(opened[0][0].toInt(), 1);
}

// Pictures for a person to look at (ZUNO_RENDER_DIR): the list with its second
// row focused from the keyboard, light and dark.
TEST_F(ChatListAccessibleTest, RendersTheFocusedRowForLooking) {
    // There is nothing to assert here, so without a folder for the pictures the test is skipped
    // and not counted as passed.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    for (const char* title : {"Design team", "Weekend trip", "Book club"}) {
        const qint64 id = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QString::fromUtf8(title));
        post(id, anna, QStringLiteral("See you there"));
        tick();
    }
    signIn();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // Set before showPage(), which builds a new page for each theme.
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        showPage();
        page->view()->setFocus();
        page->view()->setCurrentIndex(page->model()->index(0));
        // A real key press moves from the first row to the second, so the picture shows the focus
        // as the keyboard leaves it and not as set from code.
        QTest::keyClick(page->view(), Qt::Key_Down);
        const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
        testsupport::renderPng(page.get(), QStringLiteral("chat_list_focus_%1").arg(dark), 420, 400);
    }
}

} // namespace
} // namespace chatlisttest
