// Choosing the tabs of one chat against the loopback service: the ticks start
// from the tabs that hold it, Save changes only the tabs whose tick changed, a
// tab made from the chooser already holds the chat, and a failure keeps the page.
#include "screens/home/chat_tabs_chooser.h"

#include "chat_tabs_fixture.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/home/chat_tab_editor.h"
#include "ui/chat_tab_layout.h"
#include "session/friendly_error.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using namespace chattabstest;
using Body = v1::Envelope;

// The tests seed tabs, open the chooser for one chat, click rows and Save, and compare the ticks
// with what the store and the service hold afterwards. open() starts the page's coroutine through
// run(), which raises `closed` when the page is done. Tabs are seeded before the page opens,
// because its ticks start from the store's state at that moment, and show() must have made the
// root page first.
class ChatTabsChooserTest : public ChatTabsFixture {
protected:
    ChatTabsChooser* open(qint64 chatId) {
        closed = false;
        choosing = run(chooseChatTabs(root, *session, chatId));
        // The page may not be up when the call returns, so this waits for it. If the time runs
        // out, the return below gives null.
        waitUntil([&] { return top<ChatTabsChooser>() != nullptr; });
        return top<ChatTabsChooser>();
    }
    QCoro::Task<> run(QCoro::Task<> task) {
        co_await std::move(task);
        closed = true;
    }
    // The tab must exist, since the found value is read without a check.
    QList<qint64> chatsOf(const char* id) { return store().find(QString::fromLatin1(id))->chatIds; }

    QCoro::Task<> choosing;
    bool closed = false;
};

TEST_F(ChatTabsChooserTest, TicksStartFromTheTabsHoldingTheChatAndSaveChangesOnlyTheTicked) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    const qint64 other = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    signIn();
    // Three different starting points: "a" holds both chats, "b" holds none, and "c" holds only
    // the other chat and has an icon key that is not known.
    seed({tabItem("a", QStringLiteral("Work"), "work", {team, other}), tabItem("b", QStringLiteral("Home"), "home"),
          tabItem("c", QStringLiteral("Odd"), "no-such-icon", {other})});
    show();
    ChatTabsChooser* chooser = open(team);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->appBar()->title(), L::tabsChoose());
    EXPECT_EQ(chooser->saveButton()->label(), L::save());
    EXPECT_TRUE(chooser->row(QStringLiteral("a"))->isChecked());
    EXPECT_FALSE(chooser->row(QStringLiteral("b"))->isChecked());
    EXPECT_FALSE(chooser->row(QStringLiteral("c"))->isChecked());
    // The icon is looked up from the row's parent, because it sits beside the checkable row and
    // not inside it.
    auto* odd = chooser->row(QStringLiteral("c"))->parentWidget()->findChild<kit::IconView*>(
        QStringLiteral("chatTabsChooserIcon"));
    EXPECT_EQ(odd->name(), chatTabIcon(QStringLiteral("folder"))) << "an unknown icon key shows the folder";

    // One tick is taken away and one is added, while "c" is left alone. Saving must remove only
    // `team` from "a", keep `other` there, and add `team` to "b".
    click(chooser->row(QStringLiteral("a")));
    click(chooser->row(QStringLiteral("b")));
    click(chooser->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(nav->top(), root);
    EXPECT_EQ(chatsOf("a"), QList<qint64>{other});
    EXPECT_EQ(chatsOf("b"), QList<qint64>{team});
    EXPECT_EQ(chatsOf("c"), QList<qint64>{other}) << "an untouched tab is not changed";
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    const auto server = service.chatTabs(bob);
    ASSERT_EQ(server.tabs_size(), 3);
    // Index 1 is "b", as the server keeps the order in which the tabs were seeded.
    EXPECT_EQ(server.tabs(1).chat_ids_size(), 1);
    EXPECT_EQ(server.tabs(1).chat_ids(0), team);
}

TEST_F(ChatTabsChooserTest, ATabMadeHereIsTickedAndSavingChangesNothingMoreForIt) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    seed({tabItem("a", QStringLiteral("Work"))});
    show();
    ChatTabsChooser* chooser = open(team);
    EXPECT_FALSE(chooser->row(QStringLiteral("a"))->isChecked()) << "a chat in no tab shows every tab unticked";

    click(chooser->findChild<QWidget*>(QStringLiteral("chatTabsChooserCreate")));
    auto* editor = top<ChatTabEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedChats(), QList<qint64>{team}) << "the new tab starts with the chat";
    QTest::keyClicks(editor->nameField()->editor(), QStringLiteral("Design"));
    click(editor->saveButton());
    // Saving pops the editor, and the chooser must be on top again before its rows are read.
    ASSERT_TRUE(waitUntil([&] { return nav->top() == chooser; }));
    ASSERT_EQ(store().tabs().size(), 2);
    // A new tab goes to the end of the store's list, so the last one is the tab just made.
    const QString made = store().tabs().last().id;
    ASSERT_NE(chooser->row(made), nullptr);
    EXPECT_TRUE(chooser->row(made)->isChecked());
    // The new tab counts as ticked from the start, so Save finds no difference between the start
    // and now and writes nothing for it.
    EXPECT_TRUE(chooser->initial().contains(made));
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));

    click(chooser->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // Read right after the page closes, with no wait for a sync, so a needless write would still
    // have a chance to show here.
    EXPECT_FALSE(store().pending()) << "nothing was left to change";
    EXPECT_EQ(store().find(made)->chatIds, QList<qint64>{team});
}

TEST_F(ChatTabsChooserTest, AFailedSaveKeepsThePageWithTheChoice) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    seed({tabItem("a", QStringLiteral("Work"))});
    show();
    ChatTabsChooser* chooser = open(team);
    click(chooser->row(QStringLiteral("a")));
    core::Preferences refusing{QString()};
    // Only the save itself runs against the refusing preferences. The fixture's own are back
    // before the first assertion, which could otherwise leave the test with a pointer to a dead
    // local.
    core::Preferences::setInstance(&refusing);
    click(chooser->saveButton());
    core::Preferences::setInstance(&prefs.prefs());
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(snack(), friendlyError(StateError(QStringLiteral("Chat tab cache write failed"))));
    EXPECT_EQ(nav->top(), chooser);
    EXPECT_FALSE(chooser->saving());
    EXPECT_TRUE(chooser->saveButton()->isEnabled());
    EXPECT_TRUE(chooser->row(QStringLiteral("a"))->isChecked()) << "the choice stays";
}

TEST_F(ChatTabsChooserTest, Renders) {
    if (qEnvironmentVariable("ZUNO_RENDER_DIR").isEmpty())
        GTEST_SKIP() << "renders only for looking at";
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    seed({tabItem("a", QStringLiteral("Work"), "work", {team}), tabItem("b", QStringLiteral("Family"), "home"),
          tabItem("c", QStringLiteral("Музыка"), "music")});
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // No fade: the grab comes at once.
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        // Two themes, two languages and two sizes give eight images, each with its own file name.
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                // Builds a new navigator and drops the old one with the chooser on it, so each
                // image starts from a fresh page made in the current language and theme.
                show(size.width(), size.height());
                open(team);
                testsupport::renderPng(nav.get(),
                                       QStringLiteral("chat_tabs_chooser_%1_%2_%3x%4")
                                           .arg(brightness == kit::Brightness::light ? "light" : "dark", language)
                                           .arg(size.width())
                                           .arg(size.height()),
                                       size.width(), size.height());
            }
        }
    }
    // The theme is not tied to this test's window, so the light one is set again for the tests
    // that follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
