// The tab editor against the loopback service: the name's limit and rule, the
// icon, the chats found by title or user name, and saving, refused for a tab
// deleted meanwhile and told when the store cannot take it.
#include "screens/home/chat_tab_editor.h"

#include "chat_tabs_fixture.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "session/friendly_error.h"

#include "support/code_points.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using namespace chattabstest;

// Each test signs Bob in, builds the window, pushes the editor with open() and drives it with
// synthetic keys and clicks, then checks the widgets, the store and sometimes the service. open()
// starts run(), which waits for the page to finish, stores its outcome in `result` and then raises
// `closed`; tests poll that flag before they read `result`. show() has to come before open(),
// because the root page and the navigator exist only from then on.
class ChatTabEditorTest : public ChatTabsFixture {
protected:
    // Pushes the editor; its result lands in `result` once it closes.
    ChatTabEditor* open(std::optional<ChatTabItem> tab = std::nullopt, std::optional<qint64> initial = std::nullopt) {
        // The outcome is cleared before run() is called. A QCoro task starts running at once, so
        // clearing afterwards could wipe a result that had already arrived.
        result.reset();
        closed = false;
        editing = run(editChatTab(root, *session, store(), std::move(tab), initial));
        processQueuedEvents();
        // Null when the page on top is not a ChatTabEditor, which is why some tests assert on the
        // pointer before using it.
        return top<ChatTabEditor>();
    }
    QCoro::Task<> run(QCoro::Task<std::optional<QString>> task) {
        // `result` is written before `closed`, so a test that has seen `closed` can read the final
        // value.
        result = co_await std::move(task);
        closed = true;
    }
    QLineEdit* nameEditor(ChatTabEditor* e) { return e->nameField()->editor(); }
    // The name must belong to a QLabel under the editor, since the found pointer is used at once.
    QString label(ChatTabEditor* e, const char* name) {
        return e->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    QCoro::Task<> editing;
    std::optional<QString> result;
    // Needed beside `result`: an empty `result` alone cannot tell a page that is still open from
    // one that ended without an id.
    bool closed = false;
};

// Follows one new tab from the typed name through the store to the service. The private chat is
// never clicked, so a saved list of just `team` shows that only ticked chats are kept.
TEST_F(ChatTabEditorTest, ANewTabKeepsEightCharactersAndReachesTheServerWithItsIconAndChats) {
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    signIn();
    show();
    ChatTabEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->appBar()->title(), pick(u"Создать таб", u"Create tab"));
    EXPECT_EQ(editor->iconKey(), "folder") << "a new tab starts with the folder";
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "an empty name cannot be saved";

    // Ten keys are sent and the field stops at eight, so "Colleagues" loses its "es" and the
    // counter reads 8/8.
    QTest::keyClicks(nameEditor(editor), QStringLiteral("Colleagues"));
    EXPECT_EQ(editor->nameField()->text(), "Colleagu");
    EXPECT_EQ(label(editor, "chatTabEditorCounter"), "8/8");
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    click(editor->findChild<QWidget*>(QStringLiteral("chatTabIcon-work")));
    EXPECT_EQ(editor->iconKey(), "work");
    EXPECT_TRUE(editor->findChild<QAbstractButton*>(QStringLiteral("chatTabIcon-work"))->isChecked());
    EXPECT_FALSE(editor->findChild<QAbstractButton*>(QStringLiteral("chatTabIcon-folder"))->isChecked());
    clickChat(editor->chatList(), team);
    EXPECT_EQ(label(editor, "chatTabEditorSelected"), L::tabsSelected(1));

    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    const std::optional<ChatTabItem> saved = store().find(*result);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, "Colleagu");
    EXPECT_EQ(saved->icon, "work");
    EXPECT_EQ(saved->chatIds, QList<qint64>{team});
    EXPECT_EQ(QUuid::fromString(*result).version(), QUuid::Random) << "a new tab's id is a random UUID";
    EXPECT_EQ(nav->top(), root);

    // The page closes once the store has the tab, and the upload may still be under way. The
    // service is read only when nothing is pending and no sync is running.
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    const v1::ChatTabsResult server = service.chatTabs(bob);
    ASSERT_EQ(server.tabs_size(), 1);
    EXPECT_EQ(server.tabs(0).name(), "Colleagu");
    EXPECT_EQ(server.tabs(0).chat_ids_size(), 1);
}

TEST_F(ChatTabEditorTest, EightEmojiOfSeveralCodePointsEachMakeAName) {
    signIn();
    show();
    ChatTabEditor* editor = open();
    // One family is five code points, or eight UTF-16 units, yet counts as one character. Nine
    // copies are 72 units and are cut to eight copies, 64 units; a limit counted in QChars would
    // stop after the first family.
    const QString family = testsupport::cp({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    nameEditor(editor)->insert(family.repeated(9));
    EXPECT_EQ(editor->nameField()->text(), family.repeated(8));
    EXPECT_EQ(label(editor, "chatTabEditorCounter"), "8/8");
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(store().find(*result)->name, family.repeated(8));
}

TEST_F(ChatTabEditorTest, BlankNamesAndNamesWithControlsCannotBeSaved) {
    signIn();
    show();
    ChatTabEditor* editor = open();
    const struct {
        QString name;
        bool savable;
    } cases[] = {
        {QStringLiteral("   "), false},
        {QStringLiteral("Wo\nrk"), false},
        {QStringLiteral("Wo") + QChar(0x2028) + QStringLiteral("rk"), false},
        {QStringLiteral("Wo\trk"), false},
        {QStringLiteral(" Work "), true},
        {QStringLiteral("★"), true},
    };
    // Counts the names that the line edit took unaltered. Without the check after the loop, the
    // `continue` could skip cases silently and the test would still pass.
    int checked = 0;
    for (const auto& c : cases) {
        // As a paste would bring it.
        nameEditor(editor)->clear();
        nameEditor(editor)->insert(c.name);
        if (nameEditor(editor)->text() != c.name)
            continue; // the field itself refuses what it cannot show
        ++checked;
        EXPECT_EQ(editor->saveButton()->isEnabled(), c.savable) << c.name.toStdString();
    }
    EXPECT_EQ(checked, 6) << "every name reached the rule";
    nameEditor(editor)->clear();
    nameEditor(editor)->insert(QStringLiteral("   "));
    // With only spaces in the field the click must have no effect: the editor stays open and the
    // store gains no tab.
    click(editor->saveButton());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(store().tabs().isEmpty());
}

TEST_F(ChatTabEditorTest, AnOlderLongerNameCanBeKeptButNotShortenedToNine) {
    signIn();
    show();
    v1::ChatTab older;
    older.set_id("old");
    // Ten characters, over the usual eight. The name comes in through another connection, so the
    // editor's own limit never applied to it.
    older.set_name("Colleagues");
    older.set_icon_id("work");
    otherDeviceWrites({older});
    const std::optional<ChatTabItem> tab = store().find(QStringLiteral("old"));
    ASSERT_TRUE(tab.has_value());

    ChatTabEditor* editor = open(tab);
    EXPECT_EQ(editor->appBar()->title(), L::tabsEdit());
    EXPECT_EQ(editor->nameField()->text(), "Colleagues");
    EXPECT_EQ(label(editor, "chatTabEditorCounter"), "10/10");
    EXPECT_TRUE(editor->saveButton()->isEnabled()) << "the unchanged name passes";
    // Moves the cursor to the end and drops any selection, so the next keys would be appended and
    // not replace the name.
    nameEditor(editor)->end(false);
    QTest::keyClicks(nameEditor(editor), QStringLiteral("XY"));
    EXPECT_EQ(editor->nameField()->text(), "Colleagues") << "the field takes at most the old length";
    // Ten characters become nine, which is over eight and no longer the original name, so Save
    // goes off. Typing the "s" again restores the original, and Save comes back.
    QTest::keyClick(nameEditor(editor), Qt::Key_Backspace);
    EXPECT_EQ(editor->nameField()->text(), "Colleague");
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "nine characters are a new name, and too long";
    QTest::keyClicks(nameEditor(editor), QStringLiteral("s"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    click(editor->findChild<QWidget*>(QStringLiteral("chatTabIcon-star")));
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // The id handed back is the one the tab came with, so the edit replaced the tab and did not
    // add another.
    EXPECT_EQ(result, QStringLiteral("old"));
    EXPECT_EQ(store().find(QStringLiteral("old"))->name, "Colleagues");
    EXPECT_EQ(store().find(QStringLiteral("old"))->icon, "star");
    ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    EXPECT_EQ(service.chatTabs(bob).tabs(0).icon_id(), "star");
    EXPECT_EQ(service.chatTabs(bob).tabs(0).name(), "Colleagues");
}

TEST_F(ChatTabEditorTest, SavingATabDeletedMeanwhileIsRefusedAndTheEditorStays) {
    signIn();
    seed({tabItem("w", QStringLiteral("Work"))});
    show();
    ChatTabEditor* editor = open(store().find(QStringLiteral("w")));
    // The removal happens after the editor got its tab and before Save, so the editor holds a tab
    // that the store no longer knows.
    runTask(store().remove(QStringLiteral("w")));
    click(editor->saveButton());
    EXPECT_EQ(snack(), L::tabsDeleted());
    EXPECT_EQ(nav->top(), editor);
    EXPECT_FALSE(editor->saving());
    EXPECT_TRUE(store().tabs().isEmpty()) << "nothing was saved";
}

TEST_F(ChatTabEditorTest, AStoreThatCannotKeepTheTabTellsWhyAndTheEditorStaysWithTheInput) {
    signIn();
    show();
    store(); // made while the preferences still take writes
    ChatTabEditor* editor = open();
    QTest::keyClicks(nameEditor(editor), QStringLiteral("Home"));
    core::Preferences refusing{QString()};
    // The shared preferences are swapped only for the duration of the click, so just this save
    // meets the refusing ones.
    core::Preferences::setInstance(&refusing);
    click(editor->saveButton());
    // Put back before the next assertion. A failed ASSERT leaves the test at once, and the shared
    // pointer would then outlive the local `refusing`.
    core::Preferences::setInstance(&prefs.prefs());
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(snack(), friendlyError(StateError(QStringLiteral("Chat tab cache write failed"))));
    EXPECT_EQ(nav->top(), editor);
    EXPECT_FALSE(closed);
    EXPECT_EQ(editor->nameField()->text(), "Home");
    EXPECT_TRUE(editor->saveButton()->isEnabled()) << "saving is over";
}

TEST_F(ChatTabEditorTest, TheSearchFindsAChatByItsPeersUserNameAndCountsHiddenChoices) {
    const qint64 withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    tick();
    const qint64 withCarl = chat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
    tick();
    const qint64 team = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    show();
    ChatTabEditor* editor = open(std::nullopt, withCarl);
    EXPECT_EQ(editor->selectedChats(), QList<qint64>{withCarl}) << "the chat it was opened for is chosen";
    EXPECT_EQ(editor->shownChats().size(), 3);
    QLineEdit* search = editor->findChild<QLineEdit*>(QStringLiteral("chatTabEditorSearchEditor"));

    // The spaces and the "@" are dropped and case is ignored, leaving "anna". The group has Anna
    // as a member too but is not found, because a group does not match by its members' user names.
    QTest::keyClicks(search, QStringLiteral("  @ANNA"));
    EXPECT_EQ(editor->shownChats(), QList<qint64>{withAnna});
    clickChat(editor->chatList(), withAnna);
    // Carl's chat is filtered out of the list but still chosen, so one hidden and one clicked chat
    // make two.
    EXPECT_EQ(label(editor, "chatTabEditorSelected"), L::tabsSelected(2)) << "the hidden choice counts too";

    search->clear();
    QTest::keyClicks(search, QStringLiteral("design"));
    EXPECT_EQ(editor->shownChats(), QList<qint64>{team});
    search->clear();
    QTest::keyClicks(search, QStringLiteral("nobody"));
    EXPECT_TRUE(editor->shownChats().isEmpty());
    QLabel* empty = editor->findChild<QLabel*>(QStringLiteral("chatTabEditorEmpty"));
    EXPECT_TRUE(empty->isVisibleTo(editor));
    EXPECT_EQ(empty->text(), L::tabsNoMatches());
    search->clear();
    EXPECT_EQ(editor->shownChats().size(), 3);
    EXPECT_FALSE(empty->isVisibleTo(editor));
    // Filtering drops no choice, and the ids stand in the order they were ticked: Carl's from the
    // start, then Anna's.
    EXPECT_EQ(editor->selectedChats(), (QList<qint64>{withCarl, withAnna}));
}

TEST_F(ChatTabEditorTest, SpaceAndEnterTickTheCurrentChatWhichStaysCurrentAcrossTicks) {
    chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    tick();
    chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
    signIn();
    show();
    ChatTabEditor* editor = open();
    ASSERT_NE(editor, nullptr);
    const QList<qint64> shown = editor->shownChats();
    ASSERT_EQ(shown.size(), 2);
    ChatPickList* list = editor->chatList();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    // Down moves from row 0 to row 1 and Space ticks it. Up and Enter then tick row 0, which is
    // appended second although it is listed first.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(editor->selectedChats(), QList<qint64>{shown[1]});
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(editor->selectedChats(), (QList<qint64>{shown[1], shown[0]}));
    EXPECT_EQ(list->currentIndex().row(), 0);
    // The current row is still 0, so this Space unticks that same chat and leaves only shown[1].
    // If a tick rebuilt the list and lost the current row, this key would miss it.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(editor->selectedChats(), QList<qint64>{shown[1]});
    EXPECT_EQ(label(editor, "chatTabEditorSelected"), L::tabsSelected(1));
}

TEST_F(ChatTabEditorTest, WithoutChatsItSaysThereAreNone) {
    signIn();
    show();
    ChatTabEditor* editor = open();
    QLabel* empty = editor->findChild<QLabel*>(QStringLiteral("chatTabEditorEmpty"));
    EXPECT_TRUE(empty->isVisibleTo(editor));
    // Having no chats at all has its own text, different from the one for a search without
    // matches.
    EXPECT_EQ(empty->text(), L::chatsEmptyTitle());
}

} // namespace
