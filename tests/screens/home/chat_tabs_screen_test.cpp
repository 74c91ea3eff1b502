// The chat tabs screen against the loopback service: the placement chips, the
// tabs in the store's order moved from their menus and by their handles,
// deletion after a question, the synchronisation row and the way to a new tab.
#include "screens/home/chat_tabs_screen.h"

#include "chat_tabs_fixture.h"

#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/home/chat_tab_editor.h"
#include "session/friendly_error.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using namespace chattabstest;
using Body = v1::Envelope;

// The tests change the tab list through the screen, directly in the store or from a second device,
// and check that rows, store and service end up the same. open() pushes the screen on the
// fixture's root page, so show() has to run first. Menu tests open a popup with menuLabels() and
// must then finish it with choose() or closePopup(), which also make the window active again.
// Local changes show in the store before the service has them, so tests wait for syncing to end
// before they read the server's list.
class ChatTabsScreenTest : public ChatTabsFixture {
protected:
    ChatTabsScreen* open() {
        screen = run(openChatTabs(root, *session));
        processQueuedEvents();
        return top<ChatTabsScreen>();
    }
    QCoro::Task<> run(QCoro::Task<> task) { co_await std::move(task); }
    // Rows that are hidden are left out, so the result is the order a user sees and not merely
    // what rows() holds.
    QStringList rowIds(ChatTabsScreen* s) {
        QStringList ids;
        for (ChatTabRow* row : s->rows())
            if (row->isVisibleTo(s))
                ids << row->tabId();
        return ids;
    }
    // Leaves the popup open on purpose, so that a test can go on to choose() an entry. The list is
    // empty if no popup appears in time.
    QStringList menuLabels(ChatTabsScreen* s, const QString& tabId) {
        click(s->row(tabId)->menuButton());
        QStringList labels;
        if (waitUntil([] { return testsupport::openPopupMenu() != nullptr; }))
            for (auto* row : testsupport::openPopupMenu()->findChildren<kit::MenuRow*>())
                labels << row->label();
        return labels;
    }
    void choose(const QString& label) {
        QWidget* popup = testsupport::openPopupMenu();
        ASSERT_NE(popup, nullptr);
        for (auto* row : popup->findChildren<kit::MenuRow*>())
            if (row->label() == label) {
                // The click closes the popup and may take its rows with it, so the function
                // returns at once and does not go on with the loop.
                QTest::mouseClick(row, Qt::LeftButton);
                reactivate();
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    void closePopup() {
        if (QWidget* p = testsupport::openPopupMenu())
            p->hide();
        reactivate();
    }
    QWidget* syncRow(ChatTabsScreen* s) { return s->findChild<QWidget*>(QStringLiteral("chatTabsSync")); }
    // Reads the first clamped label in the sync row, so the row must exist even while it is
    // hidden.
    QString syncText(ChatTabsScreen* s) { return syncRow(s)->findChild<kit::ClampedLabel*>()->text(); }
    QWidget* retry(ChatTabsScreen* s) { return s->findChild<QWidget*>(QStringLiteral("chatTabsRetry")); }
    // Drags the row's handle to the global vertical position `y` and lets go.
    void drag(ChatTabRow* row, int y) {
        // The handle keeps receiving events after the press, so the move and the release go to it
        // although the target lies over another row.
        QWidget* handle = row->handle();
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Only the vertical position changes. The global `y` is turned into the handle's own
        // coordinates, where it may be negative or beyond the handle's height.
        const QPoint local = handle->mapFromGlobal(QPoint(handle->mapToGlobal(start).x(), y));
        // Built by hand to look like a move with the button held: no button caused the event, but
        // the left one is listed as down.
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(handle->mapToGlobal(local)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
        processQueuedEvents();
    }

    QCoro::Task<> screen;
};

TEST_F(ChatTabsScreenTest, ShowsTheTabsInTheStoresOrderAndFollowsEveryChange) {
    signIn();
    seed({tabItem("a", QStringLiteral("Work"), "work"), tabItem("b", QStringLiteral("Home"), "home")});
    show();
    ChatTabsScreen* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->appBar()->title(), pick(u"Табы чатов", u"Chat tabs"));
    EXPECT_EQ(rowIds(s), (QStringList{"a", "b"}));
    EXPECT_EQ(s->row(QStringLiteral("a"))->name(), "Work");
    EXPECT_EQ(s->row(QStringLiteral("a"))->handle()->toolTip(), L::tabsMove());
    // The sync row is there but hidden, as seed() returns only after the server has everything.
    EXPECT_FALSE(syncRow(s)->isVisibleTo(s)) << "everything is synchronised";
    EXPECT_FALSE(s->findChild<QWidget*>(QStringLiteral("chatTabsNotice"))->isVisibleTo(s));

    // Another device renames one and adds one; the screen shows the store as it is now.
    v1::ChatTab work;
    work.set_id("a");
    work.set_name("Office");
    work.set_icon_id("work");
    v1::ChatTab music;
    music.set_id("c");
    music.set_name("Music");
    music.set_icon_id("music");
    // The write replaces the whole list: "a" gets a new name, "b" is missing and so disappears,
    // and "c" is added. The rows must therefore change, go and come in one update.
    otherDeviceWrites({work, music});
    EXPECT_EQ(rowIds(s), (QStringList{"a", "c"}));
    EXPECT_EQ(s->row(QStringLiteral("a"))->name(), "Office");
}

// A change from another device keeps the keyboard on its row while it is on the
// screen, and never pulls it back once it has gone elsewhere (a dialog over it).
TEST_F(ChatTabsScreenTest, AChangeFromAnotherDeviceLeavesTheKeyboardWhereItIs) {
    signIn();
    seed({tabItem("a", QStringLiteral("Work"), "work"), tabItem("b", QStringLiteral("Home"), "home")});
    show();
    ChatTabsScreen* s = open();
    ASSERT_NE(s, nullptr);
    // Stands for a field in a dialog: a child of the window, not of the screen, so a rebuild of
    // the rows does not touch it.
    auto* elsewhere = new QLineEdit(s->window());
    elsewhere->setObjectName(QStringLiteral("fieldOverTheScreen"));
    elsewhere->show();
    QWidget* menu = s->row(QStringLiteral("b"))->menuButton();
    // The keyboard is first on the row of "b" and only then goes elsewhere. A screen that
    // remembered the row and gave it the focus back after an update would fail here.
    menu->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(menu->hasFocus());
    elsewhere->setFocus(Qt::TabFocusReason);

    v1::ChatTab work;
    work.set_id("a");
    work.set_name("Office");
    work.set_icon_id("work");
    v1::ChatTab home;
    home.set_id("b");
    home.set_name("Home");
    home.set_icon_id("home");
    // The tabs come back in the reverse order, which makes the screen rearrange its rows while the
    // focus is elsewhere.
    otherDeviceWrites({home, work});
    ASSERT_EQ(rowIds(s), (QStringList{"b", "a"}));
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
}

TEST_F(ChatTabsScreenTest, TheChipsMoveTheStrip) {
    signIn();
    show();
    ChatTabsScreen* s = open();
    auto* top = s->findChild<kit::Chip*>(QStringLiteral("chatTabsPlacement-top"));
    auto* left = s->findChild<kit::Chip*>(QStringLiteral("chatTabsPlacement-left"));
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(top->isChecked());
    EXPECT_EQ(left->text(), L::tabsLeft());
    click(left);
    // The store is waited for first, since the chips have to show the placement it holds.
    ASSERT_TRUE(waitUntil([&] { return store().placement() == ChatTabPlacement::left; }));
    EXPECT_TRUE(left->isChecked());
    EXPECT_FALSE(top->isChecked());
    // Moving the strip must send no tab list to the server at all.
    EXPECT_TRUE(requests(Body::kSetChatTabs).empty()) << "the placement is this device's own";
}

TEST_F(ChatTabsScreenTest, TheMenusOfferOnlyTheMovesThereIsRoomForAndMoveTheTab) {
    signIn();
    seed({tabItem("a", QStringLiteral("A")), tabItem("b", QStringLiteral("B")), tabItem("c", QStringLiteral("C"))});
    show();
    ChatTabsScreen* s = open();
    const QString del = pick(u"Удалить", u"Delete");
    EXPECT_EQ(menuLabels(s, QStringLiteral("a")), (QStringList{L::tabsMoveDown(), del}));
    closePopup();
    EXPECT_EQ(menuLabels(s, QStringLiteral("c")), (QStringList{L::tabsMoveUp(), del}));
    closePopup();
    // The only tab with neighbours on both sides, so both moves are offered. The popup stays open
    // for the choice that follows.
    EXPECT_EQ(menuLabels(s, QStringLiteral("b")), (QStringList{L::tabsMoveUp(), L::tabsMoveDown(), del}));
    choose(L::tabsMoveDown());
    // From a, b, c the second tab goes down one place and has nothing after it any more, which
    // gives a, c, b.
    ASSERT_TRUE(waitUntil([&] { return tabIds() == QStringList{"a", "c", "b"}; }))
        << "the second-to-last tab moved down is the last";
    EXPECT_EQ(rowIds(s), (QStringList{"a", "c", "b"}));
    // "c" is now in the middle, so its menu offers a move up, and that puts it before "a": c, a,
    // b.
    menuLabels(s, QStringLiteral("c"));
    choose(L::tabsMoveUp());
    ASSERT_TRUE(waitUntil([&] { return tabIds() == QStringList{"c", "a", "b"}; }));

    // A choice for a tab that has gone meanwhile does nothing.
    runTask(store().remove(QStringLiteral("a")));
    // The handler is called directly, because the row of the removed tab is gone and its menu can
    // no longer be opened. It must neither fail nor change the order of the two tabs left.
    runTask(s->onMenuChoice(QStringLiteral("a"), QStringLiteral("down")));
    EXPECT_EQ(tabIds(), (QStringList{"c", "b"}));
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    const auto server = service.chatTabs(bob);
    ASSERT_EQ(server.tabs_size(), 2);
    // Several moves and a removal went to the server, and what counts is that it ends with the
    // store's final order.
    EXPECT_EQ(server.tabs(0).id(), "c");
}

TEST_F(ChatTabsScreenTest, DraggingAHandleReordersTheTabs) {
    signIn();
    seed({tabItem("a", QStringLiteral("A")), tabItem("b", QStringLiteral("B")), tabItem("c", QStringLiteral("C"))});
    show();
    ChatTabsScreen* s = open();
    ChatTabRow* a = s->row(QStringLiteral("a"));
    ChatTabRow* c = s->row(QStringLiteral("c"));
    // Above the middle of the first row: to the top.
    drag(c, a->mapToGlobal(QPoint(0, a->height() / 4)).y());
    // The drop was a quarter of the way down the first row, above its middle, so "c" lands before
    // "a".
    ASSERT_TRUE(waitUntil([&] { return tabIds() == QStringList{"c", "a", "b"}; }));
    EXPECT_FALSE(s->findChild<QWidget*>(QStringLiteral("chatTabsDropMark"))->isVisible());
    // Below the last row: to the end.
    ChatTabRow* b = s->row(QStringLiteral("b"));
    // The rows are looked up again after the first move, and the drop is 20 pixels below the last
    // one. With no row under the pointer, "c" goes to the end and the first order is back.
    drag(s->row(QStringLiteral("c")), b->mapToGlobal(QPoint(0, b->height() + 20)).y());
    ASSERT_TRUE(waitUntil([&] { return tabIds() == QStringList{"a", "b", "c"}; }));
    // Escape during a drag leaves the order alone.
    ChatTabRow* first = s->row(QStringLiteral("a"));
    // The press and the release are sent separately, so that Escape arrives while the button is
    // still down. The release that follows must not count as a drop.
    QTest::mousePress(first->handle(), Qt::LeftButton);
    QTest::keyClick(first->handle(), Qt::Key_Escape);
    QTest::mouseRelease(first->handle(), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(tabIds(), (QStringList{"a", "b", "c"}));
}

TEST_F(ChatTabsScreenTest, DeletingATabAsksFirstAndKeepsItsChats) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    seed({tabItem("w", QStringLiteral("Work"), "work", {team})});
    show();
    ChatTabsScreen* s = open();
    menuLabels(s, QStringLiteral("w"));
    choose(pick(u"Удалить", u"Delete"));
    // overlay() skips dialogs that are already closed, so each of the three rounds finds its own
    // new dialog and not an earlier one with the same name.
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("chatTabDeleteDialog")) != nullptr; }));
    kit::ModalOverlay* dialog = overlay(QStringLiteral("chatTabDeleteDialog"));
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
    click(dialog->findChild<QWidget*>(QStringLiteral("confirmDialogCancel")));
    EXPECT_EQ(tabIds(), QStringList{"w"}) << "cancel keeps the tab";

    menuLabels(s, QStringLiteral("w"));
    choose(pick(u"Удалить", u"Delete"));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("chatTabDeleteDialog")) != nullptr; }));
    // Closes the dialog without either of its buttons, and this must count as a refusal just like
    // Cancel.
    overlay(QStringLiteral("chatTabDeleteDialog"))->dismiss();
    processQueuedEvents();
    EXPECT_EQ(tabIds(), QStringList{"w"}) << "a dismissal keeps the tab";

    menuLabels(s, QStringLiteral("w"));
    choose(pick(u"Удалить", u"Delete"));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("chatTabDeleteDialog")) != nullptr; }));
    // Only the confirm button deletes. The tab leaves the store first and the server later, hence
    // the two waits below.
    click(overlay(QStringLiteral("chatTabDeleteDialog"))->findChild<QWidget*>(QStringLiteral("confirmDialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return tabIds().isEmpty(); }));
    EXPECT_TRUE(rowIds(s).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    EXPECT_EQ(service.chatTabs(bob).tabs_size(), 0);
    // A tab only refers to its chats, so the session must still know the group after the tab is
    // gone.
    EXPECT_TRUE(session->chatOf(team) != nullptr) << "the chat stays";
}

TEST_F(ChatTabsScreenTest, TheSyncRowTellsOfFailuresWithARetryAndOfWaitingChangesWithout) {
    signIn();
    show();
    ChatTabsScreen* s = open();
    // The server refuses: the row says so and offers a retry.
    service.setFault(Body::kSetChatTabs, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom"))});
    // The save works on this device even though the server will refuse the upload, so the tab is
    // kept and the failure shows up only in the store's error.
    runTask(store().saveTab(tabItem("w", QStringLiteral("Work")), std::nullopt));
    // Waits for the end of the sync as well as for the error, so that the row is read in its
    // settled state.
    ASSERT_TRUE(waitUntil([&] { return bool(store().error()) && !store().syncing(); }));
    ASSERT_TRUE(syncRow(s)->isVisibleTo(s));
    EXPECT_EQ(syncText(s), L::tabsSyncError());
    ASSERT_TRUE(retry(s)->isVisibleTo(s));
    EXPECT_EQ(qobject_cast<kit::Button*>(retry(s))->label(), L::retry());

    // The fault goes first, otherwise the retry would run into the same refusal.
    service.clearFaults();
    click(retry(s));
    // An error that is gone is not enough: the change must also have left the queue, which the
    // count of one tab on the server confirms.
    ASSERT_TRUE(waitUntil([&] { return !store().error() && !store().pending() && !store().syncing(); }));
    EXPECT_FALSE(syncRow(s)->isVisibleTo(s));
    EXPECT_EQ(service.chatTabs(bob).tabs_size(), 1);

    // The server is slow: the change waits, without an error and without a button.
    service.setReplyDelay(Body::kSetChatTabs, std::chrono::seconds(3));
    // The reply takes three seconds, so this change is still unanswered while the row is checked.
    runTask(store().saveTab(tabItem("h", QStringLiteral("Home")), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return syncRow(s)->isVisibleTo(s); }));
    EXPECT_EQ(syncText(s), L::tabsPending());
    // Without an error there is nothing to repeat, so the row shows the waiting text alone.
    EXPECT_FALSE(retry(s)->isVisibleTo(s));
}

TEST_F(ChatTabsScreenTest, TheNoticeOfRemovedChatsStaysUntilDismissed) {
    // Made by Anna and Carl only, so Bob's tab will name a chat he is not a member of.
    const qint64 foreign = chat(v1::CHAT_TYPE_GROUP, {anna, carl}, QStringLiteral("Not Bob's"));
    signIn();
    show();
    ChatTabsScreen* s = open();
    QWidget* notice = s->findChild<QWidget*>(QStringLiteral("chatTabsNotice"));
    EXPECT_FALSE(notice->isVisibleTo(s));
    // A chat Bob is not in: the server refuses it, and the store takes it out again.
    runTask(store().saveTab(tabItem("x", QStringLiteral("Mixed"), "folder", {foreign}), std::nullopt));
    // The notice comes from the server's answer, not from the local save, so it has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return store().membershipNotice() && !store().syncing(); }));
    ASSERT_TRUE(notice->isVisibleTo(s));
    EXPECT_EQ(notice->findChild<kit::ClampedLabel*>()->text(), L::tabsUnavailable());
    auto* close = s->findChild<QWidget*>(QStringLiteral("chatTabsNoticeClose"));
    EXPECT_EQ(close->toolTip(), L::done());
    click(close);
    // The notice is kept by the store, so closing it has to clear it there. A screen that merely
    // hid its row would not get past this wait.
    ASSERT_TRUE(waitUntil([&] { return !store().membershipNotice(); }));
    EXPECT_FALSE(notice->isVisibleTo(s));
}

TEST_F(ChatTabsScreenTest, CreateTabOpensTheEditorAndTheNewTabIsListed) {
    signIn();
    show();
    ChatTabsScreen* s = open();
    click(s->findChild<QWidget*>(QStringLiteral("chatTabsCreate")));
    auto* editor = top<ChatTabEditor>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->nameField()->editor(), QStringLiteral("Books"));
    click(editor->saveButton());
    // The editor removes itself after saving, and the screen below must already list the new tab
    // without being opened again.
    ASSERT_TRUE(waitUntil([&] { return nav->top() == s; }));
    ASSERT_EQ(s->rows().size(), 1u);
    EXPECT_EQ(s->rows().front()->name(), "Books");

    // A tap on the row edits the tab.
    click(s->rows().front());
    auto* again = top<ChatTabEditor>();
    // The click on the row must push an editor for the existing tab, recognised by its title for
    // editing and by the name already filled in.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->appBar()->title(), L::tabsEdit());
    EXPECT_EQ(again->nameField()->text(), "Books");
}

// The screen as a user sees it: both themes, both languages, both sizes.
TEST_F(ChatTabsScreenTest, Renders) {
    // Without the variable the test is skipped, so an ordinary run writes no images.
    if (qEnvironmentVariable("ZUNO_RENDER_DIR").isEmpty())
        GTEST_SKIP() << "renders only for looking at";
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    chat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
    signIn();
    seed({tabItem("a", QStringLiteral("Work"), "work", {team}), tabItem("b", QStringLiteral("Family"), "home"),
          tabItem("c", QStringLiteral("Музыка"), "music")});
    // A change that waits for the server all along: the sync row shows.
    service.setReplyDelay(Body::kSetChatTabs, std::chrono::hours(1));
    // Puts "c" before "a". Its reply is held back for an hour, so the change is still waiting in
    // all the images and the sync row stays visible.
    runTask(store().move(QStringLiteral("c"), QStringLiteral("a")));
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // No fade: the grab comes at once.
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        // Eight combinations of theme, language and size with two images each, one of the screen
        // and one of the editor, make sixteen files.
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                // Replaces the previous window with its pages, so the editor left open by the last
                // round does not end up in the next image.
                show(size.width(), size.height());
                const QString suffix = QStringLiteral("%1_%2_%3x%4")
                                           .arg(brightness == kit::Brightness::light ? "light" : "dark", language)
                                           .arg(size.width())
                                           .arg(size.height());
                ChatTabsScreen* s = open();
                testsupport::renderPng(nav.get(), QStringLiteral("chat_tabs_") + suffix, size.width(), size.height());
                // The editor is reached through the screen's own button. The seven letters of
                // "Friends" fit the limit of eight, so the name is shown whole.
                click(s->findChild<QWidget*>(QStringLiteral("chatTabsCreate")));
                auto* editor = top<ChatTabEditor>();
                QTest::keyClicks(editor->nameField()->editor(), QStringLiteral("Friends"));
                testsupport::renderPng(nav.get(), QStringLiteral("chat_tab_editor_") + suffix, size.width(),
                                       size.height());
            }
        }
    }
    // Sets the light theme again, so that the dark one from the last round does not carry over to
    // other tests.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
