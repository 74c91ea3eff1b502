// The task-list bubble in a conversation against the development server:
// ticking and moving tasks, adding, editing and deleting them through the
// dialogs, completing and reopening the list, the history, and a refused
// change that shows a snack bar and fetches the list again.
#include "chat_screen_fixture.h"

#include "kit/action_menu.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/bubbles/task_list_bubble_layout.h"

#include "support/open_popup.h"
#include "support/render_png.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

class TaskListFeedTest : public ChatScreenFixture {
protected:
    void start(const QStringList& tasks = {QStringLiteral("Палатка"), QStringLiteral("Котелок"),
                                           QStringLiteral("Фонарик")}) {
        group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
        signInAnn(group);
        seq = runTask(session->createTaskList(group, QStringLiteral("Что взять в поход"), tasks)).seq();
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& m : session->messagesOf(group))
                if (m.seq == seq)
                    return true;
            return false;
        }));
        open(group);
        settle();
        ASSERT_TRUE(waitUntil([&] { return bubble() && !bubble()->loading; }));
    }
    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    const v1::TaskListSnapshot& list() { return *session->taskListOf(group, seq); }
    int bubbleRow() {
        for (int r = 0; r < screen->feed()->model().rowCount(); ++r)
            if (const auto* b = dynamic_cast<const TaskListBubble*>(view()->blockLayout(r).special.get()))
                if (b->seq == seq)
                    return r;
        return -1;
    }
    std::shared_ptr<const TaskListBubble> bubble() {
        const int row = bubbleRow();
        if (row < 0)
            return nullptr;
        return std::dynamic_pointer_cast<const TaskListBubble>(view()->blockLayout(row).special);
    }
    // A point of the bubble (item coordinates) in the viewport.
    QPoint at(QPointF local) {
        view()->jumpToEnd();
        testsupport::processQueuedEvents();
        const auto top = view()->rowTop(bubbleRow());
        EXPECT_TRUE(top);
        return local.toPoint() + QPoint(0, top.value_or(0));
    }
    void click(QPointF local) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at(local)); }
    void rightClick(QPointF local) {
        const QPoint pos = at(local);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, view()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view()->viewport(), &menu);
    }
    QPointF rowCentre(int i) { return bubble()->rows.at(size_t(i)).rect.center(); }
    // The open popup's labels, after choosing `label` from it (none: close it).
    QStringList choose(const QString& label) {
        EXPECT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        QStringList labels;
        kit::MenuRow* wanted = nullptr;
        if (!testsupport::openPopupMenu())
            return labels;
        for (auto* row : testsupport::openPopupMenu()->findChildren<kit::MenuRow*>()) {
            labels << row->label();
            if (row->label() == label)
                wanted = row;
        }
        if (wanted)
            QTest::mouseClick(wanted, Qt::LeftButton);
        else
            QTest::keyClick(testsupport::openPopupMenu(), Qt::Key_Escape);
        window->activateWindow();
        testsupport::processQueuedEvents();
        return labels;
    }
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : window->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    QPushButton* button(const QString& dialog, const QString& name) {
        EXPECT_TRUE(waitUntil([&] { return overlay(dialog) != nullptr; }));
        return overlay(dialog) ? overlay(dialog)->findChild<QPushButton*>(name) : nullptr;
    }
    QString snackText() { return kit::SnackBarHost::of(window.get())->currentText().value_or(QString()); }

    qint64 group = 0;
    qint64 seq = 0;
};

TEST_F(TaskListFeedTest, TickingAndMovingATaskSendsItsVersionAndShowsTheServersList) {
    start();
    ASSERT_EQ(bubble()->rows.size(), 3u);
    EXPECT_EQ(bubble()->footer.text, QStringLiteral("0 of 3 done"));

    click(rowCentre(0));
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[0].mark == TaskListBubble::Mark::ticked; }));
    const auto ticks = requests(B::kSetTaskDone);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].set_task_done().task_id(), list().tasks(0).task_id());
    EXPECT_TRUE(ticks[0].set_task_done().done());
    EXPECT_EQ(ticks[0].set_task_done().base_version(), 1);
    EXPECT_EQ(bubble()->footer.text, QStringLiteral("1 of 3 done"));

    // The done task's menu has no status entries; a new one's takes it in progress.
    rightClick(rowCentre(0));
    EXPECT_EQ(choose(QString()), (QStringList{"Action history", "Edit text", "Delete the task"}));
    rightClick(rowCentre(1));
    EXPECT_EQ(choose(QStringLiteral("Take in progress")),
              (QStringList{"Take in progress", "Action history", "Edit text", "Delete the task"}));
    ASSERT_TRUE(waitUntil([&] { return list().tasks(1).status() == v1::TASK_STATUS_IN_PROGRESS; }));
    const auto moves = requests(B::kUpdateTask);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].update_task().status(), v1::TASK_STATUS_IN_PROGRESS);
    EXPECT_EQ(moves[0].update_task().base_version(), 1);
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[1].lines.size() == 2; }));
    EXPECT_EQ(bubble()->rows[1].lines[1].text, QStringLiteral("🔄 In progress"));

    rightClick(rowCentre(1));
    EXPECT_EQ(choose(QStringLiteral("Back to new")).front(), QStringLiteral("Back to new"));
    ASSERT_TRUE(waitUntil([&] { return list().tasks(1).status() == v1::TASK_STATUS_NEW; }));

    // The history names the members who acted, newest last.
    rightClick(rowCentre(1));
    choose(QStringLiteral("Action history"));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskHistory")) != nullptr; }));
    QStringList lines;
    for (auto* label : overlay(QStringLiteral("taskHistory"))->findChildren<QLabel*>())
        lines << label->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("History: Котелок"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Ann Lee created the task")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ann Lee started it")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ann Lee moved it back to “New”")));
}

TEST_F(TaskListFeedTest, AddingEditingAndDeletingGoThroughTheDialogsAndAnUntouchedEditSendsNothing) {
    start({QStringLiteral("Палатка")});
    click(bubble()->menuRect.center());
    EXPECT_EQ(choose(QStringLiteral("Add a task")), (QStringList{"Add a task", "Complete the list"}));
    auto* editor = [&] {
        EXPECT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) != nullptr; }));
        return overlay(QStringLiteral("taskDialog"))->findChild<QPlainTextEdit*>(QStringLiteral("taskDialogTextEditor"));
    }();
    ASSERT_NE(editor, nullptr);
    editor->insertPlainText(QStringLiteral("  Спички "));
    overlay(QStringLiteral("taskDialog"))->findChild<kit::Chip*>(QStringLiteral("taskDialogPriority2"))->click();
    QTest::mouseClick(button(QStringLiteral("taskDialog"), QStringLiteral("taskDialogSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list().tasks_size() == 2; }));
    const auto adds = requests(B::kAddTask);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].add_task().text(), "Спички");
    EXPECT_EQ(adds[0].add_task().priority(), 2);
    EXPECT_EQ(adds[0].add_task().assignee_id(), 0);
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows.size() == 2; }));

    // Only the note changes: the note goes, the text does not.
    rightClick(rowCentre(1));
    choose(QStringLiteral("Edit text"));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) != nullptr; }));
    auto* note = overlay(QStringLiteral("taskDialog"))->findChild<QLineEdit*>(QStringLiteral("taskDialogNoteEditor"));
    ASSERT_NE(note, nullptr);
    note->insert(QStringLiteral("в пакете"));
    QTest::mouseClick(button(QStringLiteral("taskDialog"), QStringLiteral("taskDialogSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list().tasks(1).note() == "в пакете"; }));
    auto edits = requests(B::kUpdateTask);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].update_task().has_note());
    EXPECT_FALSE(edits[0].update_task().has_text_new());
    EXPECT_FALSE(edits[0].update_task().has_priority());
    EXPECT_EQ(edits[0].update_task().text(), "Спички") << "the current text as the base";

    rightClick(rowCentre(1));
    choose(QStringLiteral("Edit text"));
    QTest::mouseClick(button(QStringLiteral("taskDialog"), QStringLiteral("taskDialogSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) == nullptr; }));
    settle();
    EXPECT_EQ(count(B::kUpdateTask), 1) << "nothing changed, nothing sent";

    rightClick(rowCentre(0));
    choose(QStringLiteral("Delete the task"));
    QTest::mouseClick(button(QStringLiteral("taskDeleteDialog"), QStringLiteral("confirmDialogConfirm")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list().tasks_size() == 1; }));
    EXPECT_EQ(list().tasks(0).text(), "Спички");
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows.size() == 1; }));
}

TEST_F(TaskListFeedTest, AListWithoutSnapshotIsFetchedOnceAndThenShowsItsText) {
    group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    auto bobClient = peerClient("bob");
    seq = runTask(bobClient->createTaskList(group, QStringLiteral("Дрова"), {QStringLiteral("Топор")})).seq();
    // A task-list message the server keeps no list for.
    const auto orphan = service.postMessage(group, cat, QStringLiteral("Список без задач"));
    service.editMessage(group, orphan.seq(), [](v1::Message& m) { m.set_kind(v1::MESSAGE_KIND_TASK_LIST); });
    signInAnn(group, 2);
    runTask(session->loadHistory(group, 100));
    ASSERT_EQ(session->taskListOf(group, orphan.seq()), nullptr);
    open(group);
    settle();
    ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->rows.size() == 1; }));
    EXPECT_EQ(bubble()->title.text, QStringLiteral("Дрова"));
    const auto fetchesOfOrphan = [&] {
        int n = 0;
        for (const auto& r : requests(B::kGetTaskList))
            n += r.get_task_list().seq() == orphan.seq() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return fetchesOfOrphan() == 1; }));
    for (int i = 0; i < 3; ++i) {
        view()->relayoutAll();
        view()->viewport()->repaint();
        settle();
    }
    EXPECT_EQ(fetchesOfOrphan(), 1) << "once, however often it is laid out; no retry";
    const int last = screen->feed()->model().rowCount() - 1;
    EXPECT_FALSE(dynamic_cast<const TaskListBubble*>(view()->blockLayout(last).special.get()))
        << "no snapshot: the stand-in card with the message's text";
}

TEST_F(TaskListFeedTest, ACompletedListTakesNoTicksNorTaskMenusUntilReopened) {
    start();
    click(bubble()->menuRect.center());
    choose(QStringLiteral("Complete the list"));
    ASSERT_TRUE(waitUntil([&] { return bubble()->closed; }));
    EXPECT_TRUE(bubble()->finished);
    EXPECT_EQ(bubble()->finished->text, QStringLiteral("Finished"));
    click(rowCentre(0));
    settle();
    EXPECT_EQ(count(B::kSetTaskDone), 0);
    click(bubble()->menuRect.center());
    EXPECT_EQ(choose(QStringLiteral("Reopen the list")), QStringList{"Reopen the list"});
    ASSERT_TRUE(waitUntil([&] { return !bubble()->closed; }));
    const auto closes = requests(B::kCloseTaskList);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_TRUE(closes[0].close_task_list().closed());
    EXPECT_FALSE(closes[1].close_task_list().closed());
}

TEST_F(TaskListFeedTest, ARefusedTickKeepsTheOthersWaitingThenShowsTheSnackAndFetchesAgain) {
    start();
    service.endpoint().setHandler(B::kSetTaskDone, [](const testsupport::LoopbackServer::Request&) {
        auto reply = testsupport::Reply::error(v1::ERROR_CODE_CONFLICT,
                                               QStringLiteral("задача уже изменена (версия 2), обновите список"));
        reply.delay = std::chrono::milliseconds(400);
        return reply;
    });
    const int fetchesBefore = count(B::kGetTaskList);
    click(rowCentre(0));
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[0].mark == TaskListBubble::Mark::busy; }));
    EXPECT_FALSE(bubble()->rows[1].togglable);
    click(rowCentre(1));
    ASSERT_TRUE(waitUntil([&] { return count(B::kSetTaskDone) == 1; }));
    clock->advance(400); // the server's answer comes
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(count(B::kSetTaskDone), 1) << "one tick at a time";
    ASSERT_TRUE(waitUntil([&] { return count(B::kGetTaskList) == fetchesBefore + 1; }));
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[0].mark == TaskListBubble::Mark::box; }));
    EXPECT_TRUE(bubble()->rows[1].togglable);
    EXPECT_FALSE(list().tasks(0).done());
    EXPECT_EQ(snackText(), QStringLiteral("задача уже изменена (версия 2), обновите список"));
}

TEST_F(TaskListFeedTest, OfflineAChangeFailsWithTheGeneralTextAndTheListStays) {
    start();
    dropConnection();
    click(rowCentre(0));
    ASSERT_TRUE(waitUntil([&] { return snackText() == L::errServiceUnavailable(); }));
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[0].mark == TaskListBubble::Mark::box; }));
    EXPECT_EQ(bubble()->rows.size(), 3u);
}

// Pictures for looking at (ZUNO_RENDER_DIR): an open list with every kind of
// row, a closed one and a busy tick; the task menu, the list menu, the dialog
// and the history; both themes and languages, both window sizes.
TEST_F(TaskListFeedTest, RendersTheBubblesMenusDialogAndHistoryForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    signInAnn(group);
    runTask(session->loadMembers(group, true));
    const auto closedList =
        runTask(session->createTaskList(group, QStringLiteral("Закупки"), {QStringLiteral("Хлеб"), QStringLiteral("Сыр")}));
    runTask(session->setTaskDone(group, closedList.seq(), closedList.tasks(0).task_id(), true, 1));
    runTask(session->closeTaskList(group, closedList.seq(), true));
    seq = runTask(session->createTaskList(group, QStringLiteral("Что взять в поход"),
                                          {QStringLiteral("Палатка"), QStringLiteral("Котелок и горелка с запасным баллоном газа"),
                                           QStringLiteral("Фонарик"), QStringLiteral("Аптечка"), QStringLiteral("Карта")}))
              .seq();
    const auto edit = [&](int i, TaskChanges change) {
        const auto& t = list().tasks(i);
        runTask(session->updateTask(group, seq, t.task_id(), QString::fromStdString(t.text()), t.version(), change));
    };
    const qint64 today = QDateTime(clock->now().toLocalTime().date(), QTime(0, 0)).toSecsSinceEpoch();
    runTask(session->setTaskDone(group, seq, list().tasks(0).task_id(), true, 1));
    runTask(session->setTaskStatus(group, seq, list().tasks(1).task_id(), v1::TASK_STATUS_IN_PROGRESS, 1));
    edit(1, {.assigneeId = bob, .dueAtUnix = today + 3 * 86400, .priority = 2});
    edit(2, {.note = QStringLiteral("И запасные батарейки, лучше литиевые — на морозе они держат дольше обычных")});
    edit(3, {.dueAtUnix = today - 86400, .priority = 1});
    edit(4, {.assigneeId = cat});
    open(group, {1280, 720});
    settle();
    ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->rows.size() == 5; }));
    QCursor::setPos(QPoint(4000, 4000));
    service.endpoint().setHandler(B::kSetTaskDone,
                                  [](const testsupport::LoopbackServer::Request&) { return testsupport::Reply::silence(); });
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            testsupport::ScopedLocale locale(lang);
            testsupport::processQueuedEvents();
            settle();
            view()->jumpToEnd();
            testsupport::processQueuedEvents();
            const QString tag = dark + u'_' + lang;
            testsupport::renderPngSizes(window.get(), QStringLiteral("tasklist_feed_") + tag);
            window->resize(1280, 720);
            testsupport::processQueuedEvents();

            rightClick(rowCentre(2));
            ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
            QWidget* popup = testsupport::openPopupMenu();
            testsupport::renderPng(popup, QStringLiteral("tasklist_task_menu_") + tag, popup->width(), popup->height());
            choose(L::editText());
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(window.get(), QStringLiteral("tasklist_dialog_") + tag);
            window->resize(1280, 720);
            QTest::mouseClick(button(QStringLiteral("taskDialog"), QStringLiteral("taskDialogCancel")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) == nullptr; }));

            click(bubble()->menuRect.center());
            ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
            popup = testsupport::openPopupMenu();
            testsupport::renderPng(popup, QStringLiteral("tasklist_list_menu_") + tag, popup->width(), popup->height());
            choose(QString());

            rightClick(rowCentre(1));
            choose(L::actionHistory());
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskHistory")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(window.get(), QStringLiteral("tasklist_history_") + tag);
            window->resize(1280, 720);
            QTest::keyClick(overlay(QStringLiteral("taskHistory")), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskHistory")) == nullptr; }));
        }
    }
    // A tick the server holds: the row spins and the others wait.
    click(rowCentre(4));
    ASSERT_TRUE(waitUntil([&] { return bubble()->rows[4].mark == TaskListBubble::Mark::busy; }));
    testsupport::renderPngSizes(window.get(), QStringLiteral("tasklist_busy_dark_en"));
}

} // namespace
} // namespace chatscreentest
