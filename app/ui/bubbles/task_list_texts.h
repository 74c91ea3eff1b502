#pragma once

#include "session/chat_entry.h"

#include "zuno/v1/model.pb.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zuno::task_list {

// A member as task lists name them: the display name, else "@" and the user name.
QString shownName(const ChatMemberInfo& member);
// A day in local time as "dd.MM.yyyy", the year as it is.
QString dayText(const QDateTime& moment);
// A moment in local time as "dd.MM.yyyy HH:mm".
QString momentText(const QDateTime& moment);
// The task's due instant; none without a due date.
std::optional<QDateTime> dueOf(const v1::TaskItem& task);
// Not done and due before `now`.
bool overdue(const v1::TaskItem& task, const QDateTime& now);

// The small line under a task's text: due date, in progress, priority.
struct LabelLine {
    enum class Tone { primary, urgent, error };
    QString text;
    Tone tone = Tone::primary;
};
std::optional<LabelLine> labelLineOf(const v1::TaskItem& task, const QDateTime& now);

// How many of the list's tasks are done.
int doneCount(const v1::TaskListSnapshot& list);

// The one-line text of a history entry; `nameOf` names an account.
QString eventText(const v1::TaskHistoryEntry& entry, const std::function<QString(qint64)>& nameOf);

// The entries of a task's menu, in their order.
enum class TaskAction { takeInProgress, backToNew, history, edit, remove };
std::vector<TaskAction> taskMenuOf(const v1::TaskItem& task);
// The entries of the list's menu: adding only while it is open; completing or reopening.
enum class ListAction { add, complete, reopen };
std::vector<ListAction> listMenuOf(bool closed);

} // namespace zuno::task_list
