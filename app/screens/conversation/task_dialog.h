#pragma once

#include "domain/task_rules.h"
#include "session/chat_entry.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;

namespace kit {
class Button;
class IconButton;
class MultiLineField;
class TextField;
} // namespace kit

namespace zuno {

// What the task dialog starts with.
struct TaskDialogSpec {
    QString title;
    QString initial;
    qint64 initialAssigneeId = 0;
    std::optional<QDateTime> initialDue;
    QString initialNote;
    qint32 initialPriority = tasks::priority::normal;
    std::vector<ChatMemberInfo> members; // the chat's cached members; none: no assignee choice
};

// The dialog's form: the text, the assignee (with members to choose from),
// the due date, the priority and the note. It sends nothing; the caller
// decides what a draft means.
class TaskDialogBody : public QWidget {
    Q_OBJECT
public:
    explicit TaskDialogBody(TaskDialogSpec spec, QWidget* parent = nullptr);

    // The text and note trimmed, the due date in whole seconds (0: none).
    tasks::Edited draft() const;
    // The shown due date, or none; a picked day counts from its local midnight.
    std::optional<QDateTime> due() const { return _due; }
    void setDueDay(std::optional<QDate> day);
    void setAssignee(qint64 accountId);
    qint64 assignee() const { return _assignee; }
    // What the assignee choice shows: the member's name, or "— nobody —".
    QString assigneeText() const;
    QString dueText() const;

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QCoro::Task<> _pickAssignee();
    QCoro::Task<> _pickDue();
    void _refresh();

    std::vector<ChatMemberInfo> _members;
    qint64 _assignee = 0;
    std::optional<QDateTime> _due;
    kit::MultiLineField* _text = nullptr;
    kit::Button* _assigneeButton = nullptr;
    QLabel* _dueLabel = nullptr;
    kit::IconButton* _clearDue = nullptr;
    QButtonGroup* _priority = nullptr;
    kit::TextField* _note = nullptr;
};

// The modal task dialog: the draft on "Save", none on "Cancel" or when dismissed.
QCoro::Task<std::optional<tasks::Edited>> askTask(QWidget* context, TaskDialogSpec spec);

// A day between `first` and `last`, opening on `initial`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate initial, QDate first, QDate last);

} // namespace zuno
