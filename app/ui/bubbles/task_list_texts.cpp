/*
 * Derives the words and menu entries of task lists from the protobuf messages, without drawing or
 * keeping state. Due dates are held as UTC instants and turned into local time only when written
 * out, so comparisons don't depend on the time zone. The label line builds on the due-date helpers
 * and also picks the tone that the bubble turns into a colour.
 */
#include "ui/bubbles/task_list_texts.h"

#include "l10n/texts_content.h"

namespace zuno::task_list {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

QString shownName(const ChatMemberInfo& member) {
    return member.displayName.isEmpty() ? u'@' + member.username : member.displayName;
}

QString dayText(const QDateTime& moment) {
    const QDate d = moment.toLocalTime().date();
    return twoDigits(d.day()) + u'.' + twoDigits(d.month()) + u'.' + QString::number(d.year());
}

QString momentText(const QDateTime& moment) {
    const QTime t = moment.toLocalTime().time();
    return dayText(moment) + u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

std::optional<QDateTime> dueOf(const v1::TaskItem& task) {
    // Without this check an unset due date would read as zero and become a day in 1970.
    if (!task.has_due_at())
        return std::nullopt;
    // Parts below a millisecond are dropped: 5 seconds and 250,000,000 nanoseconds give 5250.
    const qint64 ms = task.due_at().seconds() * 1000 + task.due_at().nanos() / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool overdue(const v1::TaskItem& task, const QDateTime& now) {
    const auto due = dueOf(task);
    // A task due exactly at `now` is not overdue yet.
    return !task.done() && due && *due < now;
}

std::optional<LabelLine> labelLineOf(const v1::TaskItem& task, const QDateTime& now) {
    QStringList parts;
    if (const auto due = dueOf(task))
        parts << L::dueD(dayText(*due));
    if (task.status() == v1::TASK_STATUS_IN_PROGRESS)
        parts << L::inProgress();
    // Priority 2 is urgent, other positive values are important, and zero or less adds nothing.
    if (task.priority() == 2)
        parts << L::urgent();
    else if (task.priority() > 0)
        parts << L::important();
    if (parts.isEmpty())
        return std::nullopt;
    LabelLine line{parts.join(QStringLiteral(" · "))};
    // Overdue outranks urgent: a late task of priority 2 still says urgent in its text but takes
    // the error tone. A done task keeps its due date without ever taking that tone.
    if (overdue(task, now))
        line.tone = LabelLine::Tone::error;
    else if (task.priority() == 2)
        line.tone = LabelLine::Tone::urgent;
    return line;
}

int doneCount(const v1::TaskListSnapshot& list) {
    int done = 0;
    for (const auto& task : list.tasks())
        done += task.done() ? 1 : 0;
    return done;
}

QString eventText(const v1::TaskHistoryEntry& e, const std::function<QString(qint64)>& nameOf) {
    const QString actor = nameOf(e.actor_id());
    switch (e.kind()) {
    case v1::TASK_EVENT_CREATED: return L::nameofEActorIdToIntCreatedThe(actor);
    case v1::TASK_EVENT_TEXT_CHANGED: return L::nameofEActorIdToIntEditedThe(actor);
    case v1::TASK_EVENT_ASSIGNEE_CHANGED:
        // The meaning of `detail` depends on the kind: an account id here, seconds since the epoch
        // for a due date. Zero means the value was removed in both.
        return e.detail() ? L::nameofEActorIdToIntAssignedNameOf(actor, nameOf(e.detail()))
                          : L::nameofEActorIdToIntRemovedThe(actor);
    case v1::TASK_EVENT_DUE_CHANGED: {
        if (!e.detail())
            return L::nameofEActorIdToIntRemovedThe2(actor);
        // The local day can differ from the UTC day of the same instant.
        const QDate d = QDateTime::fromMSecsSinceEpoch(e.detail() * 1000, Qt::UTC).toLocalTime().date();
        return L::nameofEActorIdToIntChangedThe2(actor, d.day(), d.month(), d.year());
    }
    case v1::TASK_EVENT_DETAILS_CHANGED: return L::nameofEActorIdToIntChangedThe(actor);
    case v1::TASK_EVENT_DONE: return L::nameofEActorIdToIntCompletedThe(actor);
    case v1::TASK_EVENT_REOPENED: return L::nameofEActorIdToIntMovedIt(actor);
    case v1::TASK_EVENT_IN_PROGRESS: return L::nameofEActorIdToIntStartedIt(actor);
    case v1::TASK_EVENT_DELETED: return L::nameofEActorIdToIntDeletedThe(actor);
    // Kinds without a text of their own still give a line, with their number in it.
    default: return L::eventEKindValue(int(e.kind()));
    }
}

std::vector<TaskAction> taskMenuOf(const v1::TaskItem& task) {
    std::vector<TaskAction> out;
    // An unspecified status counts as new. Any status other than these and in progress gets no
    // status entry, only the three common ones.
    if (task.status() == v1::TASK_STATUS_NEW || task.status() == v1::TASK_STATUS_UNSPECIFIED)
        out.push_back(TaskAction::takeInProgress);
    else if (task.status() == v1::TASK_STATUS_IN_PROGRESS)
        out.push_back(TaskAction::backToNew);
    out.insert(out.end(), {TaskAction::history, TaskAction::edit, TaskAction::remove});
    return out;
}

std::vector<ListAction> listMenuOf(bool closed) {
    if (closed)
        return {ListAction::reopen};
    return {ListAction::add, ListAction::complete};
}

} // namespace zuno::task_list
