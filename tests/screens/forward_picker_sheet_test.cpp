// The forward picker against the loopback service: which chats it offers and
// in what order, the search, the selection across searches, and what it
// closes with.
#include "screens/forward_picker_sheet.h"

#include "home/chat_tabs_fixture.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using namespace chattabstest;

class ForwardPickerTest : public ChatTabsFixture {
protected:
    // Bob's chats: a channel he only reads, one he runs, a group, two private
    // chats (the newer one made first) and his saved messages, made last.
    void world() {
        read = chat(v1::CHAT_TYPE_CHANNEL, {anna, bob}, QStringLiteral("Anna's news"));
        tick();
        owned = chat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Bob's channel"));
        tick();
        group = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Design team"));
        tick();
        withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        tick();
        withCarl = chat(v1::CHAT_TYPE_PRIVATE, {bob, carl});
        tick();
        saved = chat(v1::CHAT_TYPE_FAVORITES, {bob});
        post(withAnna, anna, QStringLiteral("newest"));
        signIn();
    }
    ForwardPickerSheet* open() {
        closed = false;
        result.reset();
        picking = run(ForwardPickerSheet::open(root, *session));
        waitUntil([&] { return nav->findChild<ForwardPickerSheet*>() != nullptr; });
        auto* sheet = nav->findChild<ForwardPickerSheet*>();
        // Loaded, and the sheet grown to its rows (a click on a row still under
        // the barrier would dismiss the sheet).
        if (sheet)
            waitUntil([&] {
                return sheet->loaded() && !sheet->shownChats().isEmpty() &&
                       sheet->list()->viewport()->visibleRegion().contains(sheet->rowRect(sheet->shownChats().last()).center());
            });
        return sheet;
    }
    QCoro::Task<> run(QCoro::Task<std::optional<QList<qint64>>> task) {
        result = co_await std::move(task);
        closed = true;
    }
    void search(ForwardPickerSheet* sheet, const QString& text) {
        QLineEdit* editor = sheet->searchField()->editor();
        editor->clear();
        QTest::keyClicks(editor, text);
    }

    qint64 read = 0, owned = 0, group = 0, withAnna = 0, withCarl = 0, saved = 0;
    QCoro::Task<> picking;
    std::optional<QList<qint64>> result;
    bool closed = false;
};

TEST_F(ForwardPickerTest, OffersTheChatsTheUserMayPostInSavedMessagesFirstThenByChatId) {
    world();
    const std::vector<ChatListRow> targets = forwardTargets(*session, session->chatsList(), {});
    QList<qint64> ids;
    for (const auto& t : targets)
        ids << t.chatId;
    EXPECT_FALSE(ids.contains(read)) << "a plain subscriber cannot post in the channel";
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.first(), saved) << "saved messages come first whatever their id";
    QList<qint64> rest = ids.mid(1);
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end())) << "then by chat id, not by the latest message";
    for (qint64 id : {group, withAnna, withCarl})
        EXPECT_TRUE(ids.contains(id)) << id;
}

TEST_F(ForwardPickerTest, TheSearchIsTrimmedIgnoresCaseAndKeepsTheSelection) {
    world();
    const struct {
        const char* query;
        QList<qint64> shown;
    } cases[] = {
        {"  DESIGN ", {group}},
        {"anna petrova", {withAnna}},
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        QList<qint64> ids;
        for (const auto& t : forwardTargets(*session, session->chatsList(), QString::fromUtf8(c.query)))
            ids << t.chatId;
        EXPECT_EQ(ids, c.shown) << c.query;
    }
    // The saved messages are found by the name they are shown with.
    const auto found = forwardTargets(*session, session->chatsList(), pick(u"ИЗБРАННОЕ", u"SAVED MESSAGES"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().chatId, saved);
}

TEST_F(ForwardPickerTest, TheSheetClosesWithTheChosenChatsInTheOrderChosen) {
    world();
    show();
    ForwardPickerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("forwardPickerTitle"))->text(), L::forwardTo());
    EXPECT_EQ(sheet->shownChats().first(), saved);
    ASSERT_TRUE(waitUntil([&] { return sheet->searchField()->editor()->hasFocus(); })) << "the caret starts in the search";
    EXPECT_EQ(sheet->sendButton()->label(), L::notifyCatPickChat());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());

    clickChat(sheet->list(), withCarl);
    search(sheet, QStringLiteral("design"));
    EXPECT_EQ(sheet->shownChats(), QList<qint64>{group});
    clickChat(sheet->list(), group);
    EXPECT_EQ(sheet->sendButton()->label(), L::forwardSelectedLength(2)) << "the hidden choice still counts";

    search(sheet, QStringLiteral("nobody"));
    EXPECT_TRUE(sheet->shownChats().isEmpty());
    QLabel* empty = sheet->findChild<QLabel*>(QStringLiteral("forwardPickerEmpty"));
    EXPECT_TRUE(empty->isVisibleTo(sheet));
    EXPECT_EQ(empty->text(), L::noChatsFound());
    search(sheet, QString());
    EXPECT_FALSE(empty->isVisibleTo(sheet));
    EXPECT_EQ(sheet->selection(), (QList<qint64>{withCarl, group})) << "clearing the search keeps the choice";

    clickChat(sheet->list(), saved);
    clickChat(sheet->list(), withCarl); // chosen again: off
    EXPECT_EQ(sheet->selection(), (QList<qint64>{group, saved}));
    click(sheet->sendButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(result, (QList<qint64>{group, saved}));
}

TEST_F(ForwardPickerTest, CloseAndDismissalGiveNothingEvenWithChatsChosen) {
    world();
    show();
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "close button" : "barrier");
        ForwardPickerSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        clickChat(sheet->list(), group);
        if (byButton)
            click(sheet->findChild<QWidget*>(QStringLiteral("forwardPickerClose")));
        else
            overlay(QStringLiteral("forwardPicker"))->dismiss();
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        EXPECT_FALSE(result.has_value());
        processQueuedEvents();
    }
}

TEST_F(ForwardPickerTest, TheKeyboardMovesThroughTheRowsTicksThemAndEscapeClosesWithNothing) {
    world();
    show();
    ForwardPickerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ChatPickList* list = sheet->list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    const QList<qint64> shown = sheet->shownChats();
    EXPECT_EQ(sheet->selection(), (QList<qint64>{shown[0], shown[1]}));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(sheet->selection(), QList<qint64>{shown[0]}) << "Space again unticks";
    EXPECT_EQ(sheet->sendButton()->label(), L::forwardSelectedLength(1));
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
}

TEST_F(ForwardPickerTest, TheListIsReadOnceWhenTheSheetOpens) {
    world();
    show();
    ForwardPickerSheet* sheet = open();
    const auto before = sheet->shownChats();
    const qint64 later = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Later"));
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(later) != nullptr; }));
    search(sheet, QString());
    EXPECT_EQ(sheet->shownChats(), before);
}

TEST_F(ForwardPickerTest, Renders) {
    if (qEnvironmentVariable("ZUNO_RENDER_DIR").isEmpty())
        GTEST_SKIP() << "renders only for looking at";
    world();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // No fade: the grab comes at once.
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                show(size.width(), size.height());
                ForwardPickerSheet* sheet = open();
                clickChat(sheet->list(), group);
                clickChat(sheet->list(), saved);
                const QString suffix = QStringLiteral("%1_%2_%3x%4")
                                           .arg(brightness == kit::Brightness::light ? "light" : "dark", language)
                                           .arg(size.width())
                                           .arg(size.height());
                testsupport::renderPng(nav.get(), QStringLiteral("forward_picker_") + suffix, size.width(),
                                       size.height());
                search(sheet, QStringLiteral("nobody"));
                testsupport::renderPng(nav.get(), QStringLiteral("forward_picker_empty_") + suffix, size.width(),
                                       size.height());
                overlay(QStringLiteral("forwardPicker"))->dismiss();
                processQueuedEvents();
            }
        }
    }
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
