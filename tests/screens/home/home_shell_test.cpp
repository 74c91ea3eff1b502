/*
 * Drives the home window through clicks, keys and direct calls, and checks what its four tabs, its
 * chat list and its connection banner show. Chats are first put into the service, then the session
 * signs in, and only then is the shell built on that session. Checks read the chat list's model,
 * the navigation buttons, the recorded routes or the requests the service received. Switching chat
 * tabs and losing the connection take effect after a while, so those tests wait for a condition
 * instead of checking at once.
 */
#include "screens/home/home_shell.h"

#include "kit/action_menu.h"
#include "kit/animations.h"
#include "kit/clamped_label.h"
#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "models/chat_list_model.h"
#include "screens/home/chat_list_screen.h"
#include "store/chat_tabs.h"
#include "ui/chat_list_delegate.h"
#include "ui/chat_tab_layout.h"
#include "ui/list_kit.h"

#include "support/recording_routes.h"
#include "support/tab_stand_ins.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

// Holds the window, the shell in it and the ids of the seeded chats. A test that wants chats calls
// seed() before signIn(), and show() comes last. The empty-state test leaves seed() out.
class HomeShellTest : public ChatListFixture {
protected:
    // Turned off for the whole process, so the destructor clears the source again.
    HomeShellTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~HomeShellTest() override {
        // Destroys the window, and the shell with it, while the session it refers to still exists.
        nav.reset();
        kit::AnimationPolicy::setSource({});
    }
    // A seeded list: saved messages, a group, a muted private chat with unread
    // messages, a peer whose name is markup, and an empty channel.
    void seed() {
        // The oldest post of all, yet this chat is expected in row 0, which shows that its place
        // does not depend on time.
        fav = chat(v1::CHAT_TYPE_FAVORITES, {bob});
        post(fav, bob, QStringLiteral("Shopping list"));
        // Moves time on between the posts, so the chats have distinct times and a definite order:
        // withAnna is newer than markup, and markup newer than team.
        tick();
        team = chat(v1::CHAT_TYPE_GROUP, {anna, bob, carl}, QStringLiteral("Design team"));
        post(team, anna, QStringLiteral("The new icons are in the shared folder"));
        tick();
        // Title and message both look like HTML, to prove that text from other people reaches the
        // row unchanged.
        markup = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("<b>x</b><img src=x>"));
        post(markup, anna, QStringLiteral("<i>not italic</i>"));
        tick();
        withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        post(withAnna, bob, QStringLiteral("See you at six?"));
        tick();
        post(withAnna, anna, QStringLiteral("Yes, and bring the slides please — the long version with all the charts"));
        // Two messages from anna after bob's own leave something unread for the badge to count.
        post(withAnna, anna, QStringLiteral("Thanks!"));
        tick();
        // Gets no post, so the list also has to cope with a chat that has no last message.
        news = chat(v1::CHAT_TYPE_CHANNEL, {bob}, QStringLiteral("Release notes"));
    }
    void show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        routes.attachTo(nav.get());
        shell = new HomeShell(*session, testsupport::standInTabs());
        nav->setRoot(shell);
        nav->resize(width, height);
        nav->show();
        processQueuedEvents();
    }
    // Switching chat tabs can put another page in place, so tests ask for the page each time
    // instead of keeping the pointer.
    ChatListPage* page() const { return shell->chatList()->page(); }
    ChatListView* list() const { return page()->view(); }

    // Declared before the window, so the language is set before any text is built and lasts until
    // the window is gone. Render tests lay a second locale over it for a while.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    testsupport::RecordingRoutes routes; // where the screens asked to go; outlives the window
    std::unique_ptr<kit::Navigator> nav;
    // Not owned here; valid only while the window of the latest show() lives.
    HomeShell* shell = nullptr;
    // The chats the screens opened, in order.
    std::vector<qint64> opened() const { return routes.chats(QStringLiteral("openChat")); }
    // Zero until seed() has run, so only tests that seed may compare against them.
    qint64 fav = 0, team = 0, markup = 0, withAnna = 0, news = 0;
};

TEST_F(HomeShellTest, StartsOnChatsWithTheListAndTheUnreadBadge) {
    seed();
    signIn();
    show();
    // Chats is the starting tab although it stands third in the bar.
    EXPECT_EQ(shell->selectedTab(), HomeShell::chats);
    EXPECT_EQ(shell->tabLabels(), (QStringList{QStringLiteral("Contacts"), QStringLiteral("Calls"),
                                               QStringLiteral("Chats"), QStringLiteral("Settings")}));
    ASSERT_TRUE(page());
    EXPECT_FALSE(page()->showsEmptyState());
    EXPECT_EQ(page()->model()->chatIdAt(0), fav);
    const int unread = shell->totalUnread();
    // Without this check an unread count of zero could hide a badge that is not being filled.
    EXPECT_GT(unread, 0);
    EXPECT_EQ(shell->navButton(HomeShell::chats)->badge(), QString::number(unread));
    for (int tab : {HomeShell::contacts, HomeShell::calls, HomeShell::settings})
        EXPECT_TRUE(shell->navButton(tab)->badge().isEmpty()) << tab;
    // Peer text stays text.
    const auto row = page()->model()->rowOf(markup);
    // rowOf gives an empty optional for a chat that is not listed, so it is asserted before being
    // dereferenced.
    ASSERT_TRUE(row);
    EXPECT_EQ(page()->model()->viewAt(*row).title, QStringLiteral("<b>x</b><img src=x>"));
    EXPECT_EQ(page()->model()->viewAt(*row).preview, QStringLiteral("<i>not italic</i>"));
}

TEST_F(HomeShellTest, TheCallsTabMarksMissedCallsSeenAndReloadsOnlyWhenTappedAgain) {
    signIn();
    show();
    // Counts the call history requests that reached the service; each comparison adds 1 or 0.
    auto historyReads = [&] {
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == v1::Envelope::kListCalls;
        return n;
    };
    // A baseline, so requests made while signing in or building the window do not matter.
    const int before = historyReads();
    QTest::mouseClick(shell->navButton(HomeShell::calls), Qt::LeftButton);
    EXPECT_EQ(shell->selectedTab(), HomeShell::calls);
    EXPECT_TRUE(shell->tabScreen(HomeShell::calls)->isVisible());
    processQueuedEvents();
    // The first tap only switches to the tab and asks the service for no history.
    EXPECT_EQ(historyReads(), before);
    // The tab is already selected now, so this tap means reload and sends exactly one request. It
    // travels over the connection, hence the wait.
    QTest::mouseClick(shell->navButton(HomeShell::calls), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return historyReads() == before + 1; }));
}

TEST_F(HomeShellTest, BackLeavesOnlyFromChatsAndOtherwiseReturnsThere) {
    signIn();
    show();
    // True means the caller may leave. False means the shell has used the request itself to go
    // back to Chats.
    EXPECT_TRUE(shell->requestBack());
    // Each round starts from Chats, because the round before ended by returning there.
    for (int tab : {HomeShell::contacts, HomeShell::calls, HomeShell::settings}) {
        shell->selectTab(tab);
        EXPECT_FALSE(shell->requestBack()) << tab;
        EXPECT_EQ(shell->selectedTab(), HomeShell::chats) << tab;
    }
}

TEST_F(HomeShellTest, TheOtherTabsAreBuiltWhenFirstWantedAndKept) {
    signIn();
    // Indexed by tab position: contacts 0, calls 1, chats 2, settings 3. The chats slot stays 0,
    // since the shell makes that screen without a factory.
    std::array<int, 4> built{};
    HomeShell::Pages pages;
    pages.contacts = [&] { ++built[HomeShell::contacts]; return new QLabel(QStringLiteral("contacts")); };
    pages.calls = [&] { ++built[HomeShell::calls]; return new QLabel(QStringLiteral("calls")); };
    pages.settings = [&] { ++built[HomeShell::settings]; return new QLabel(QStringLiteral("settings")); };
    // Done by hand instead of through show(), because the test needs its own counting factories
    // and a connection to the shell before the window appears.
    nav = std::make_unique<kit::Navigator>();
    routes.attachTo(nav.get());
    shell = new HomeShell(*session, std::move(pages));
    std::vector<int> told;
    // Connected before the shell is set as root, so a screen built too early would be recorded
    // too.
    QObject::connect(shell, &HomeShell::tabScreenBuilt, [&](int index) { told.push_back(index); });
    nav->setRoot(shell);
    nav->resize(1280, 720);
    nav->show();
    processQueuedEvents();
    EXPECT_EQ(built, (std::array<int, 4>{}));
    EXPECT_TRUE(shell->chatList()->isVisible());
    // builtTabScreen only looks and gives null for a screen not built yet, while tabScreen builds
    // it on demand.
    EXPECT_EQ(shell->builtTabScreen(HomeShell::calls), nullptr);

    QTest::mouseClick(shell->navButton(HomeShell::calls), Qt::LeftButton);
    EXPECT_EQ(built[HomeShell::calls], 1);
    auto* calls = qobject_cast<QLabel*>(shell->tabScreen(HomeShell::calls));
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->isVisible());
    EXPECT_EQ(shell->builtTabScreen(HomeShell::calls), calls);

    // Asked for while another tab shows: built, not shown; the shown one stays.
    EXPECT_EQ(qobject_cast<QLabel*>(shell->tabScreen(HomeShell::settings))->text(), QStringLiteral("settings"));
    // Building the settings screen must not bring it to the front; Calls is still the selected
    // tab.
    EXPECT_TRUE(calls->isVisible());
    shell->selectTab(HomeShell::chats);
    shell->selectTab(HomeShell::calls);
    shell->selectTab(HomeShell::settings);
    EXPECT_EQ(shell->tabScreen(HomeShell::calls), calls);
    // Contacts was not asked for, so its factory has not run. Calls and Settings were selected
    // after they had been built, and still count one each.
    EXPECT_EQ(built, (std::array<int, 4>{0, 1, 0, 1}));
    // One signal for each build, in build order. Settings was announced when tabScreen asked for
    // it, before it was selected.
    EXPECT_EQ(told, (std::vector<int>{HomeShell::calls, HomeShell::settings}));
}

TEST_F(HomeShellTest, TabsSwitchByKeyboardAndKeepTheirScreens) {
    signIn();
    show();
    // Builds the screen before its tab is opened, and keeps the pointer to check at the end that
    // the same widget is still in use.
    QWidget* contactsScreen = shell->tabScreen(HomeShell::contacts);
    // The digits follow the bar from left to right, starting at 1: Ctrl+1 is Contacts and Ctrl+3
    // is Chats.
    QTest::keyClick(shell, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell->selectedTab(), HomeShell::contacts);
    EXPECT_TRUE(contactsScreen->isVisible());
    // Arrow keys act on the navigation button that has the focus. Selection and focus move
    // together, so the next arrow goes to the neighbouring button.
    shell->navButton(HomeShell::contacts)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shell->navButton(HomeShell::contacts), Qt::Key_Right);
    EXPECT_EQ(shell->selectedTab(), HomeShell::calls);
    EXPECT_TRUE(shell->navButton(HomeShell::calls)->hasFocus());
    QTest::keyClick(shell->navButton(HomeShell::calls), Qt::Key_Left);
    // Left from the first tab wraps round to the last one, Settings.
    QTest::keyClick(shell->navButton(HomeShell::contacts), Qt::Key_Left);
    EXPECT_EQ(shell->selectedTab(), HomeShell::settings);
    // Sent to whatever has the focus, to show that the shortcut also works away from the shell
    // widget itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(shell->selectedTab(), HomeShell::chats);
    EXPECT_EQ(shell->tabScreen(HomeShell::contacts), contactsScreen);
}

TEST_F(HomeShellTest, RowsOpenByClickAndEnterAndTheMenuKeyOpensTheRowMenu) {
    seed();
    signIn();
    show();
    ChatListView* view = list();
    // A click opens.
    const QModelIndex second = view->model()->index(1, 0);
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], page()->model()->chatIdAt(1));

    // Arrows move and Enter opens.
    view->setFocus(Qt::TabFocusReason);
    // The click above moved the current row, so the start is set explicitly: from row 0, two
    // presses of Down lead to row 2.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[1], page()->model()->chatIdAt(2));

    // Shift+F10 opens the menu of the current row: the private chat offers mute.
    view->setCurrentIndex(view->model()->index(*page()->model()->rowOf(withAnna), 0));
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QWidget* popup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The menu is a top-level widget of its own, so it is looked for among all of them and
        // recognised by the menu rows inside it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<kit::MenuRow*>())
                popup = w;
        return popup != nullptr;
    }));
    QStringList labels;
    for (auto* row : popup->findChildren<kit::MenuRow*>())
        labels << row->label();
    // The full list in order, so an extra or missing entry fails as well. Mute is offered because
    // this chat is not muted.
    EXPECT_EQ(labels, (QStringList{L::chatsMute(), QStringLiteral("Choose tabs"), L::chatsDeleteForMe()}));
    // Closed by hand, so no open popup is left to take the input or focus of a later test.
    popup->hide();
    processQueuedEvents();
}

TEST_F(HomeShellTest, ConnectionBannerFollowsTheSessionState) {
    signIn();
    show();
    ChatListScreen* screen = shell->chatList();
    EXPECT_FALSE(screen->bannerShown());
    // Closed with the normal closure code, 1000; the banner appears for an orderly end of the
    // connection too.
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    EXPECT_TRUE(waitUntil([&] { return screen->bannerShown(); })); // told on the next turn
    EXPECT_EQ(screen->bannerText(), L::chatsOffline());
    EXPECT_EQ(screen->bannerIcon(), QStringLiteral("cloud_off"));
}

TEST_F(HomeShellTest, ATabShowsOnlyItsChatsOrItsOwnEmptyState) {
    seed();
    signIn();
    ChatTabs& tabs = session->chatTabs();
    // The tabs have to be loaded before one is saved, so this runs to its end first.
    runTask(tabs.ready());
    // The ids are given with team first, but the page below shows withAnna first: a tab chooses
    // which chats appear, while their order still follows the latest message.
    runTask(tabs.saveTab({.id = QStringLiteral("work"), .name = QStringLiteral("Work"), .icon = QStringLiteral("work"),
                          .chatIds = {team, withAnna}},
                         std::nullopt));
    // No chat has this id, so the tab names a chat and still has nothing to list. That case gets
    // the tab's own empty text, not the general one.
    runTask(tabs.saveTab({.id = QStringLiteral("gone"), .name = QStringLiteral("Old"), .icon = QStringLiteral("star"),
                          .chatIds = {987654}},
                         std::nullopt));
    show();
    // The button's object name ends in the tab's id. It exists at once because both tabs were
    // saved before the window was built.
    auto* work = shell->findChild<QAbstractButton*>(QStringLiteral("chat-tab-work"));
    ASSERT_TRUE(work);
    QTest::mouseClick(work, Qt::LeftButton);
    // The page can be absent while it is being exchanged, so it is tested before use. A filter
    // being set tells a chosen tab from the list of all chats.
    ASSERT_TRUE(waitUntil([&] { return page() && page()->model()->filter().has_value(); }));
    EXPECT_EQ(page()->model()->rowCount(), 2);
    EXPECT_EQ(page()->model()->chatIdAt(0), withAnna);
    EXPECT_EQ(page()->model()->chatIdAt(1), team);

    QTest::mouseClick(shell->findChild<QAbstractButton*>(QStringLiteral("chat-tab-gone")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page() && page()->showsEmptyState(); }));
    auto* empty = qobject_cast<EmptyState*>(page()->emptyState());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), L::tabsEmpty());
    processQueuedEvents();
    testsupport::renderPng(nav.get(), QStringLiteral("home_tab_empty_light_en"));
}

TEST_F(HomeShellTest, EachTabReturnsToItsOwnScrollPosition) {
    QList<qint64> many;
    // Forty groups for the full list and thirty for the tab, so both are long enough to scroll in
    // a window 600 high.
    for (int i = 0; i < 40; ++i) {
        many << chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Group %1").arg(i));
        post(many.last(), anna, QStringLiteral("hello"));
        tick();
    }
    signIn();
    ChatTabs& tabs = session->chatTabs();
    runTask(tabs.ready());
    runTask(tabs.saveTab({.id = QStringLiteral("some"), .name = QStringLiteral("Some"), .icon = QStringLiteral("work"),
                          .chatIds = many.mid(0, 30)},
                         std::nullopt));
    show(800, 600);
    auto scrollOf = [&] { return list()->verticalScrollBar()->value(); };
    // A scroll bar cuts a value down to its maximum, so with too short a list the 300 set below
    // would quietly become something smaller.
    ASSERT_GT(list()->verticalScrollBar()->maximum(), 300);
    list()->verticalScrollBar()->setValue(300);
    QTest::mouseClick(shell->findChild<QAbstractButton*>(QStringLiteral("chat-tab-some")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page() && page()->model()->filter().has_value(); }));
    processQueuedEvents();
    // A tab opened for the first time starts at the top and does not take over the 300 of the list
    // it replaced.
    EXPECT_EQ(scrollOf(), 0);
    list()->verticalScrollBar()->setValue(120);
    QTest::mouseClick(shell->findChild<QAbstractButton*>(QStringLiteral("chat-tab-all")), Qt::LeftButton);
    // The position is part of the condition because it may be restored a little later than the
    // page appears.
    ASSERT_TRUE(waitUntil([&] { return page() && !page()->model()->filter().has_value() && scrollOf() == 300; }));
    QTest::mouseClick(shell->findChild<QAbstractButton*>(QStringLiteral("chat-tab-some")), Qt::LeftButton);
    // 120 and not 300: each tab remembers its own value, whichever was shown in between.
    EXPECT_TRUE(waitUntil([&] { return page() && page()->model()->filter().has_value() && scrollOf() == 120; }));
}

TEST_F(HomeShellTest, RowsAreCompactFromSevenHundredTwentyWide) {
    seed();
    signIn();
    show(1280, 720);
    // 719 and 720 pin down the exact limit. The last case goes back below it, to show that the
    // layout also returns from wide to narrow.
    const struct {
        int width;
        bool wide;
    } cases[] = {{719, false}, {720, true}, {1280, true}, {500, false}};
    for (const auto& c : cases) {
        // The page is resized and not the window, since the rows go by the width of the list
        // itself.
        page()->resize(c.width, 600);
        processQueuedEvents();
        EXPECT_EQ(page()->delegate()->wide(), c.wide) << c.width;
        EXPECT_EQ(page()->delegate()->avatarRadius(), c.wide ? 22 : 26) << c.width;
        EXPECT_EQ(page()->delegate()->dividerIndent(), c.wide ? 72 : 80) << c.width;
    }
}

// The shell as a user sees it, for looking at: both themes, both languages, both sizes.
TEST_F(HomeShellTest, RendersPopulatedAndEmpty) {
    seed();
    signIn();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* language : {"en", "ru"}) {
            // Covers the fixture's English for this round only, and is set before show() so the
            // window's texts are built in this language.
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            show();
            const QString name = QStringLiteral("home_chats_%1_%2")
                                     .arg(brightness == kit::Brightness::light ? "light" : "dark", language);
            testsupport::renderPngSizes(nav.get(), name);
        }
    }
    // The theme is shared by the whole process, so the default light one is put back.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

// Adds nothing to the fixture; it only gives the test without seeded chats a suite name of its
// own.
class HomeShellEmptyTest : public HomeShellTest {};

TEST_F(HomeShellEmptyTest, WithoutChatsTheListShowsTheGeneralEmptyState) {
    signIn();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            show();
            ASSERT_TRUE(page()->showsEmptyState());
            auto* empty = qobject_cast<EmptyState*>(page()->emptyState());
            // pick chooses between the Russian and the English text by the current language, so
            // one line serves both rounds.
            EXPECT_EQ(empty->titleLabel()->text(), pick(u"Чатов пока нет", u"No chats yet"));
            // With nothing unread the badge is empty instead of showing a zero.
            EXPECT_TRUE(shell->navButton(HomeShell::chats)->badge().isEmpty());
            testsupport::renderPngSizes(nav.get(), QStringLiteral("home_empty_%1_%2")
                                                       .arg(brightness == kit::Brightness::light ? "light" : "dark",
                                                            language));
        }
    }
    // Undoes the dark theme that the last round leaves behind.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
