/*
 * Compares an edited task with the stored one and checks the limits for new lists, new tasks,
 * statuses and due dates. Each edit case starts from the same sample task and an identical edited
 * copy, changes the copy through a small function, and looks at the resulting change. That only
 * works while sampleTask() and unchanged() describe the same values, so the two have to be altered
 * together.
 */
#include "domain/task_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::tasks;

namespace {
v1::TaskItem sampleTask() {
    v1::TaskItem task;
    task.set_task_id(4);
    task.set_text("Купить молоко");
    task.set_assignee_id(7);
    task.mutable_due_at()->set_seconds(1767268800);
    // Half a second on top of the due time; the edited copy holds whole seconds, so an exact
    // comparison would report a change in the untouched case.
    task.mutable_due_at()->set_nanos(500000000); // compared in whole seconds
    task.set_priority(priority::normal);
    task.set_note("2 литра");
    task.set_version(3);
    return task;
}
Edited unchanged() {
    return {u"Купить молоко"_qs, 7, 1767268800, priority::normal, u"2 литра"_qs};
}
} // namespace

TEST(TaskRules, EditChange) {
    struct Row {
        // Applied to a fresh copy for each row, so edits do not add up between rows.
        std::function<void(Edited&)> edit;
        bool sends;
        // Null for the rows that send nothing; it is called only when a change exists.
        std::function<void(const Change&)> expect;
        int line;
    };
    const Row rows[] = {
        {[](Edited&) {}, false, nullptr, __LINE__},
        {[](Edited& e) { e.text = u"  Купить молоко "_qs; }, false, nullptr, __LINE__},
        {[](Edited& e) { e.text = u"  "_qs; e.priority = 2; }, false, nullptr, __LINE__},
        {[](Edited& e) { e.priority = priority::urgent; }, true,
         [](const Change& c) {
             EXPECT_EQ(c.priority, priority::urgent);
             EXPECT_FALSE(c.textNew);
             EXPECT_FALSE(c.assigneeId);
             EXPECT_FALSE(c.dueAtUnix);
             EXPECT_FALSE(c.note);
         },
         __LINE__},
        {[](Edited& e) { e.assigneeId = 0; e.dueAtUnix = 0; e.note.clear(); }, true,
         [](const Change& c) {
             // An optional holding 0 differs from an empty one: 0 or an empty note asks for the
             // field to be cleared, while an empty optional leaves the field untouched.
             EXPECT_EQ(c.assigneeId, 0);
             EXPECT_EQ(c.dueAtUnix, 0);
             EXPECT_EQ(c.note, QString());
             EXPECT_FALSE(c.priority);
         },
         __LINE__},
        {[](Edited& e) { e.text = u" Купить хлеб "_qs; }, true,
         [](const Change& c) { EXPECT_EQ(c.textNew, u"Купить хлеб"_qs); }, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Edited edited = unchanged();
        row.edit(edited);
        // Text is trimmed before the comparison, so added blanks alone send nothing. Blank text
        // blocks the whole change, even when the priority was edited too.
        const auto change = changeOf(sampleTask(), edited);
        // Must be an ASSERT: it ends the test on a mismatch, before an unexpected change could
        // reach a null expect function, which would throw.
        ASSERT_EQ(change.has_value(), row.sends);
        if (change)
            row.expect(*change);
    }
}

TEST(TaskRules, NewListAndTaskChecks) {
    struct Row {
        QString title;
        QStringList rows;
        std::optional<Problem> problem;
        QStringList tasks;
    };
    const Row rows[] = {
        {u" Дела "_qs, {u" a "_qs, u""_qs, u"b"_qs}, {}, {u"a"_qs, u"b"_qs}},
        {u"  "_qs, {}, Problem::titleEmpty, {}},
        {QString(201, u't'), {}, Problem::titleTooLong, {}},
        {QString(200, u't'), {QString(500, u'x')}, {}, {QString(500, u'x')}},
        {u"t"_qs, {QString(501, u'x')}, Problem::textTooLong, {QString(501, u'x')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.size());
        // Tasks are returned trimmed and without blank rows even when a problem is found, as the
        // 501-unit row shows. Lengths of 200 for the title and 500 for a task are still accepted.
        const CheckedList checked = checkNewList(row.title, row.rows);
        EXPECT_EQ(checked.problem, row.problem);
        EXPECT_EQ(checked.list.tasks, row.tasks);
    }
    EXPECT_EQ(checkNewTask(u" t "_qs, u" n "_qs).task.note, u"n"_qs);
    EXPECT_EQ(checkNewTask(u"  "_qs, QString()).problem, Problem::textEmpty);
    EXPECT_EQ(checkNewTask(u"t"_qs, QString(501, u'n')).problem, Problem::noteTooLong);
}

TEST(TaskRules, StatusDoneAndDueRange) {
    EXPECT_TRUE(isSettableStatus(v1::TASK_STATUS_NEW));
    EXPECT_TRUE(isSettableStatus(v1::TASK_STATUS_IN_PROGRESS));
    // Done is not set as a status; it goes through the separate done flag, where doneToSend()
    // gives the opposite of the current value.
    EXPECT_FALSE(isSettableStatus(v1::TASK_STATUS_DONE));
    EXPECT_FALSE(isSettableStatus(v1::TASK_STATUS_UNSPECIFIED));
    v1::TaskItem task;
    EXPECT_TRUE(doneToSend(task));
    task.set_done(true);
    EXPECT_FALSE(doneToSend(task));
    const QDate today(2026, 3, 1);
    // One day before today is still allowed, here crossing into February of a non-leap year; the
    // far end is the same date a year later.
    EXPECT_EQ(earliestDueDate(today), QDate(2026, 2, 28));
    EXPECT_EQ(latestDueDate(today), QDate(2027, 3, 1));
}
