#pragma once

#include "zuno/v1/model.pb.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuno::tasks {

namespace priority {
inline constexpr qint32 normal = 0;
inline constexpr qint32 important = 1;
inline constexpr qint32 urgent = 2;
} // namespace priority

inline constexpr int maxTitleLength = 200;
inline constexpr int maxTextLength = 500; // a task's text, a note, a row of a new list

enum class Problem { titleEmpty, titleTooLong, textEmpty, textTooLong, noteTooLong };

// A new task list: the trimmed title and the trimmed, non-empty rows.
struct NewList {
    QString title;
    QStringList tasks;
};
struct CheckedList {
    std::optional<Problem> problem;
    NewList list;
};
CheckedList checkNewList(const QString& title, const QStringList& rows);

// A task added to a list: trimmed text (not empty) and note.
struct NewTask {
    QString text;
    QString note;
};
struct CheckedTask {
    std::optional<Problem> problem;
    NewTask task;
};
CheckedTask checkNewTask(const QString& text, const QString& note);

// The task dialog's values after editing; ids and times as sent (0 is none).
struct Edited {
    QString text;
    qint64 assigneeId = 0;
    qint64 dueAtUnix = 0;
    qint32 priority = priority::normal;
    QString note;
};
// The fields of an update that the user changed; a cleared field is its empty value.
struct Change {
    std::optional<QString> textNew;
    std::optional<qint64> assigneeId;
    std::optional<qint64> dueAtUnix;
    std::optional<qint32> priority;
    std::optional<QString> note;
};
// nullopt when nothing changed or the new text is empty: nothing is sent.
std::optional<Change> changeOf(const v1::TaskItem& task, const Edited& edited);

// The statuses the client sets through an update; done goes through SetTaskDone.
bool isSettableStatus(qint32 status);
// Ticking sends the opposite of the task's current state.
bool doneToSend(const v1::TaskItem& task);

// The due-date picker: from the day before today to 365 days after.
QDate earliestDueDate(const QDate& today);
QDate latestDueDate(const QDate& today);

} // namespace zuno::tasks
