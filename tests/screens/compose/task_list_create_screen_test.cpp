// The task list creation page against the loopback service: what it sends,
// when it may, and what stays on the page when the create fails.
#include "task_list_create_fixture.h"

#include "kit/app_bar.h"
#include "l10n/l10n.h"

#include "support/scoped_locale.h"

#include <QLabel>
#include <QScrollArea>

#include <chrono>

namespace tasklisttest {
namespace {

using namespace std::chrono_literals;

// The task texts of a create request in the order they were sent, converted from UTF-8 so that a
// test can compare them with a QStringList in one step.
QStringList sentTasks(const v1::Envelope& request) {
    QStringList out;
    for (const auto& t : request.create_task_list().tasks())
        out << QString::fromStdString(t);
    return out;
}

class TaskListCreateScreenTest : public TaskListCreateFixture {};

TEST_F(TaskListCreateScreenTest, OpensEmptyWithTwoRowsAndWaitsForATitle) {
    testsupport::ScopedLocale english{QStringLiteral("en")};
    open(group);
    EXPECT_EQ(page->appBar()->title(), zuno::L::newTaskList());
    // The caret starts in the title: its label floats over the hint.
    EXPECT_TRUE(page->titleField()->editor()->hasFocus());
    EXPECT_EQ(page->titleField()->placeholderText(), zuno::L::forExampleReleasePreparation());
    // Moving the caret to a task takes it out of the empty title, whose placeholder then changes
    // from the hint to the field's own label.
    task(0)->editor()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(page->titleField()->placeholderText(), zuno::L::listTitle()) << "the label sits in the empty box";
    EXPECT_EQ(task(1)->placeholderText(), "Task 2");
    ASSERT_EQ(page->taskFields().size(), 2);
    EXPECT_EQ(task(0)->label(), "Task 1");
    EXPECT_EQ(task(1)->label(), "Task 2");
    // Object names count from one while task() counts from zero, so "-1" belongs to task(0).
    EXPECT_TRUE(nav->findChild<QWidget*>(QStringLiteral("taskListRemoveTask-1"))->isVisible());
    EXPECT_FALSE(page->errorLabel()->isVisible());
    EXPECT_FALSE(createEnabled());

    // Blanks are no title; a title alone, with both rows empty, is a list.
    type(page->titleField(), QStringLiteral("   "));
    EXPECT_FALSE(createEnabled());
    type(page->titleField(), QStringLiteral("Q"));
    EXPECT_TRUE(createEnabled());

    // The page is already built when the language changes, so the checks below show that labels
    // and tooltips are translated again in place. The Russian scope ends before the English one,
    // as locals are destroyed in reverse order.
    testsupport::ScopedLocale russian{QStringLiteral("ru")};
    EXPECT_EQ(task(1)->label(), "Задача 2");
    EXPECT_EQ(nav->findChild<QWidget*>(QStringLiteral("taskListRemoveTask-2"))->toolTip(), "Удалить строку");
}

TEST_F(TaskListCreateScreenTest, SendsTheTrimmedTitleAndFilledTasksInOrderThenCloses) {
    open(group);
    type(page->titleField(), QStringLiteral("  Релиз  "));
    type(task(0), QStringLiteral(" Сборка "));
    QTest::mouseClick(page->addTaskButton(), Qt::LeftButton);
    ASSERT_EQ(page->taskFields().size(), 3);
    EXPECT_TRUE(task(2)->editor()->hasFocus()) << "the new row takes the caret";
    task(2)->editor()->insertPlainText(QStringLiteral("Тесты"));
    create();

    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    // The local vector keeps alive the request that `sent` refers to below.
    const std::vector<v1::Envelope> sentAll = creates();
    ASSERT_EQ(sentAll.size(), 1u);
    const v1::Envelope& sent = sentAll[0];
    EXPECT_EQ(sent.create_task_list().chat_id(), group);
    EXPECT_EQ(sent.create_task_list().title(), "Релиз");
    // The rows hold "Сборка", nothing and "Тесты". Two tasks go out, trimmed and in row order.
    EXPECT_EQ(sentTasks(sent), (QStringList{QStringLiteral("Сборка"), QStringLiteral("Тесты")}))
        << "the empty middle row is left out";
    const v1::Message posted = service.messages(group).back();
    EXPECT_EQ(posted.kind(), v1::MESSAGE_KIND_TASK_LIST);
    // Looks the list up in the client's own session, which shows that the posted message came back
    // to it and not merely that the server stored it.
    const auto* stored = session->taskListOf(group, posted.seq());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->tasks_size(), 2);
}

TEST_F(TaskListCreateScreenTest, RowsAreRemovedDownToOneAndRenumbered) {
    open(group);
    page->addTask();
    type(task(0), QStringLiteral("a"));
    type(task(1), QStringLiteral("b"));
    type(task(2), QStringLiteral("c"));
    QTest::mouseClick(nav->findChild<QAbstractButton*>(QStringLiteral("taskListRemoveTask-2")), Qt::LeftButton);
    processQueuedEvents();
    ASSERT_EQ(page->taskFields().size(), 2);
    EXPECT_EQ(task(0)->text(), "a");
    EXPECT_EQ(task(1)->text(), "c");
    // Names follow the position, not the row: "c" began as the third row and answers to
    // "taskListTask-2" once "b" is gone.
    EXPECT_EQ(task(1)->objectName(), "taskListTask-2");
    EXPECT_TRUE(task(1)->label().endsWith(u'2'));

    // removeTask() takes an index from zero, so this drops "a", the first row.
    page->removeTask(0);
    processQueuedEvents();
    ASSERT_EQ(page->taskFields().size(), 1);
    EXPECT_EQ(task(0)->text(), "c");
    EXPECT_FALSE(nav->findChild<QWidget*>(QStringLiteral("taskListRemoveTask-1"))->isVisible())
        << "the last row stays";
    // The button of the last row is hidden, so the method is called directly to show that it
    // refuses by itself.
    page->removeTask(0);
    EXPECT_EQ(page->taskFields().size(), 1);

    // Rows have no upper limit; each new one is scrolled into view.
    for (int i = 0; i < 14; ++i)
        QTest::mouseClick(page->addTaskButton(), Qt::LeftButton);
    processQueuedEvents();
    // One row was left, and fourteen clicks make fifteen.
    ASSERT_EQ(page->taskFields().size(), 15);
    kit::MultiLineField* last = task(14);
    auto* area = qobject_cast<QScrollArea*>(page->body());
    ASSERT_TRUE(area);
    // The row's rectangle is moved into the viewport's coordinates. contains() asks for the whole
    // of it, so a row cut off at the bottom edge would fail.
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "the new row is in view";
    EXPECT_TRUE(last->editor()->hasFocus());
}

TEST_F(TaskListCreateScreenTest, FieldsKeepTheirLimitInCodeUnitsWithoutSplittingAPair) {
    open(group);
    // `kept` is the expected length in UTF-16 code units, the unit in which QString::size()
    // counts.
    struct Case {
        const char* name;
        kit::MultiLineField* field;
        QString paste;
        qsizetype kept;
    };
    const QString emoji = QString::fromUcs4(U"\U0001F680"); // two code units
    // The title holds 200 units and a task 500. With 199 letters and a pair the text is 201 long;
    // a cut at 200 would keep half of the pair, so the whole pair goes and 199 remain. 251 pairs
    // are 502 units, and 250 of them fill the 500 exactly.
    const Case cases[] = {
        {"title of 201", page->titleField(), QString(201, u'т'), 200},
        {"task of 501", task(0), QString(501, u'з'), 500},
        {"a pair over the title's end", page->titleField(), QString(199, u'т') + emoji, 199},
        {"pairs past a task's end", task(1), emoji.repeated(251), 500},
    };
    for (const Case& c : cases) {
        // The title field is used by two cases, so what the earlier one left is cleared first.
        c.field->setText(QString());
        c.field->editor()->setFocus(Qt::MouseFocusReason);
        c.field->editor()->insertPlainText(c.paste);
        EXPECT_EQ(c.field->text().size(), c.kept) << c.name;
        // A text that ends in a high surrogate has lost the second half of its last pair.
        EXPECT_FALSE(c.field->text().back().isHighSurrogate()) << c.name;
        // The counter shows the kept length over the limit, "199/200" for the title cut before a
        // pair.
        EXPECT_EQ(c.field->counterLabel()->text(), QStringLiteral("%1/%2").arg(c.kept).arg(c.field->maxLength()))
            << c.name;
    }
    // What is pasted in the middle is cut, not the text after the caret.
    task(0)->setText(QString(498, u'з') + QStringLiteral("!"));
    // textCursor() returns a copy, so the new position counts only after setTextCursor().
    QTextCursor caret = task(0)->editor()->textCursor();
    caret.setPosition(1);
    task(0)->editor()->setTextCursor(caret);
    task(0)->editor()->insertPlainText(QStringLiteral("abc"));
    // The row held 498 letters and "!", 499 units in all. One unit is free, so of "abc" only "a"
    // goes in after the first letter and the "!" at the end survives.
    EXPECT_EQ(task(0)->text().size(), 500);
    EXPECT_TRUE(task(0)->text().startsWith(QStringLiteral("зa"))) << task(0)->text().left(4).toStdString();
    EXPECT_TRUE(task(0)->text().endsWith(u'!'));

    // At the limits the form still goes.
    EXPECT_TRUE(createEnabled());
    create();
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    // The title is still what the third case left, 199 letters, so the order of the cases matters
    // here.
    EXPECT_EQ(QString::fromStdString(creates()[0].create_task_list().title()), QString(199, u'т'));
}

TEST_F(TaskListCreateScreenTest, AFailedCreateShowsWhyAndKeepsEveryEntry) {
    open(group);
    type(page->titleField(), QStringLiteral("Переезд"));
    // The text goes into the second row and the first stays empty, so the check after the failure
    // also shows that it kept its row.
    type(task(1), QStringLiteral("Коробки"));
    dropConnection();
    create();
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(page->errorText(), zuno::L::errServiceUnavailable());
    EXPECT_TRUE(page->errorLabel()->isVisible());
    EXPECT_FALSE(closed());
    EXPECT_EQ(page->titleField()->text(), "Переезд");
    EXPECT_EQ(task(1)->text(), "Коробки");
    EXPECT_TRUE(createEnabled()) << "ready for another try";

    // Back online, the next try clears the error and goes through.
    reconnect();
    create();
    // The create may already have closed the page, which clears `page`, so the pointer is tested
    // before the error is read.
    EXPECT_FALSE(page && page->errorText());
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(sentTasks(creates().back()), QStringList{QStringLiteral("Коробки")});
}

TEST_F(TaskListCreateScreenTest, TheServersRefusalStaysOnThePage) {
    // A group with bob as its listed member. The connection stays up here, so the error comes from
    // the server's answer and not from a lost link.
    const qint64 foreign = service.addChat(v1::CHAT_TYPE_GROUP, {bob}, QStringLiteral("Чужая"));
    open(foreign);
    type(page->titleField(), QStringLiteral("Список"));
    create();
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_FALSE(page->errorText()->isEmpty());
    EXPECT_FALSE(closed());
    // The refusal also ends the sending state; otherwise the page would stay busy after its answer
    // had come.
    EXPECT_FALSE(page->isSending());
}

TEST_F(TaskListCreateScreenTest, OneCreateAtATimeAndALateAnswerChangesNothing) {
    open(group);
    type(page->titleField(), QStringLiteral("Дела"));
    service.setReplyDelay(Body::kCreateTaskList, 500ms);
    create();
    // The request has reached the service while its answer is held for 500 ms of the test's clock,
    // so the checks below see a create that is still running.
    ASSERT_TRUE(waitUntil([&] { return creates().size() == 1; }));
    EXPECT_TRUE(page->isSending());
    EXPECT_TRUE(page->createButton()->isBusy());
    EXPECT_FALSE(createEnabled());
    create();
    // The second attempt is made by both ways in, the button above and send() directly, so
    // disabling the button alone would not be enough to pass.
    runTask(page->send());
    processQueuedEvents();
    EXPECT_EQ(creates().size(), 1u) << "the button and send() both wait for the running create";

    // Back out while it runs; its answer finds the page gone.
    nav->pop();
    processQueuedEvents();
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    // The answer is released only after the page is destroyed, so whatever still waits for it
    // resumes without a page.
    clock->advance(500);
    const qint64 seq = service.messages(group).back().seq();
    // The list reaches the session even though the page that asked for it is gone.
    ASSERT_TRUE(waitUntil([&] { return session->taskListOf(group, seq) != nullptr; }));
    roundTrip(); // the create's own answer has been read
    processQueuedEvents();
    // Depth 1 is the root alone: the late answer has neither closed another screen nor opened one.
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(TaskListCreateScreenTest, TheOpenerPushesThePageAndCompletesWhenItCloses) {
    signIn("ann");
    // The navigator is built by hand because here the opener itself has to push the page.
    nav = std::make_unique<kit::Navigator>();
    auto* root = new QWidget;
    nav->setRoot(root);
    nav->show();
    auto opening = zuno::openTaskListCreateScreen(root, *session, group);
    processQueuedEvents();
    ASSERT_EQ(nav->depth(), 2);
    page = qobject_cast<TaskListCreateScreen*>(nav->top());
    ASSERT_TRUE(page);
    nav->pop();
    // runTask() waits for the opener to finish, and the pop above is what lets it finish.
    runTask(std::move(opening));
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace tasklisttest
