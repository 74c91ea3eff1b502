/*
 * Checks new task lists and tasks, and reduces an edited task to the fields that differ from the
 * stored one. Text is trimmed before it is measured or compared, so outer spaces neither count
 * towards a limit nor make a change. The checks return the cleaned input together with the first
 * problem they find.
 */
#include "domain/task_rules.h"

namespace zuno::tasks {

CheckedList checkNewList(const QString& title, const QStringList& rows) {
    CheckedList out;
    out.list.title = title.trimmed();
    for (const QString& row : rows) {
        const QString text = row.trimmed();
        // Blank rows are dropped rather than reported, and a list left without tasks is still
        // accepted.
        if (!text.isEmpty())
            out.list.tasks << text;
    }
    if (out.list.title.isEmpty())
        out.problem = Problem::titleEmpty;
    else if (out.list.title.size() > maxTitleLength)
        out.problem = Problem::titleTooLong;
    else {
        for (const QString& task : out.list.tasks) {
            if (task.size() > maxTextLength) {
                out.problem = Problem::textTooLong;
                break;
            }
        }
    }
    return out;
}

CheckedTask checkNewTask(const QString& text, const QString& note) {
    CheckedTask out;
    out.task = {text.trimmed(), note.trimmed()};
    if (out.task.text.isEmpty())
        out.problem = Problem::textEmpty;
    else if (out.task.text.size() > maxTextLength)
        out.problem = Problem::textTooLong;
    else if (out.task.note.size() > maxTextLength)
        out.problem = Problem::noteTooLong;
    return out;
}

std::optional<Change> changeOf(const v1::TaskItem& task, const Edited& edited) {
    const QString text = edited.text.trimmed();
    // A task cannot lose its text, so an emptied text discards the whole edit, including changes
    // to other fields.
    if (text.isEmpty())
        return std::nullopt;
    // A field stays unset unless it differs, so an unset field means "leave as it is", not
    // "clear".
    Change change;
    if (text != QString::fromStdString(task.text()))
        change.textNew = text;
    if (edited.assigneeId != task.assignee_id())
        change.assigneeId = edited.assigneeId;
    // Whole seconds: a due time with milliseconds is the same minute the user picked.
    const qint64 currentDue = task.has_due_at() ? task.due_at().seconds() : 0;
    // 0 stands for no due time on both sides, so an edited 0 on a task that has one is a change
    // that carries 0.
    if (edited.dueAtUnix != currentDue)
        change.dueAtUnix = edited.dueAtUnix;
    if (edited.priority != task.priority())
        change.priority = edited.priority;
    const QString note = edited.note.trimmed();
    // Emptying an existing note sets this field to an empty text, which still counts as a change
    // below.
    if (note != QString::fromStdString(task.note()))
        change.note = note;
    if (!change.textNew && !change.assigneeId && !change.dueAtUnix && !change.priority && !change.note)
        return std::nullopt;
    return change;
}

bool isSettableStatus(qint32 status) {
    return status == v1::TASK_STATUS_NEW || status == v1::TASK_STATUS_IN_PROGRESS;
}

bool doneToSend(const v1::TaskItem& task) {
    // Sends the opposite of the current state, so the same action completes a task and reopens it.
    return !task.done();
}

QDate earliestDueDate(const QDate& today) {
    // The day before today is still accepted: on 10 March the range begins at 9 March.
    return today.addDays(-1);
}

QDate latestDueDate(const QDate& today) {
    return today.addDays(365);
}

} // namespace zuno::tasks
