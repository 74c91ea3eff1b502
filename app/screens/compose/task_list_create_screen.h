#pragma once

#include "kit/app_bar.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kit {
class Button;
class IconButton;
class MultiLineField;
} // namespace kit

namespace zuno {

class ZunoSession;

// A new shared task list for one chat: a title and any number of task rows.
// The page creates the list itself and closes once the server has it; a
// failure stays on the page, above the button, with every entry kept.
class TaskListCreateScreen : public kit::Page {
    Q_OBJECT
public:
    TaskListCreateScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~TaskListCreateScreen() override;

    // A title of 1 to 200 code units and no task over 500, both trimmed;
    // empty rows are allowed and left out.
    bool canSend() const;
    bool isSending() const { return _sending; }
    std::optional<QString> errorText() const { return _error; }

    // Creates the list when the form allows it and no create is running.
    QCoro::Task<> send();
    void addTask();
    void removeTask(int index);

    kit::MultiLineField* titleField() const { return _title; }
    QList<kit::MultiLineField*> taskFields() const;
    kit::Button* addTaskButton() const { return _add; }
    kit::Button* createButton() const { return _create; }
    QLabel* errorLabel() const { return _errorLabel; }

private:
    struct TaskRow {
        QWidget* row;
        kit::MultiLineField* field;
        kit::IconButton* remove;
    };
    void _appendRow();
    void _applyTexts();
    void _refresh();
    void _edited();
    void _scrollToNewRow();

    ZunoSession& _session;
    const qint64 _chatId;
    bool _sending = false;
    std::optional<QString> _error;

    kit::MultiLineField* _title;
    QVBoxLayout* _rowsLayout;
    std::vector<TaskRow> _rows;
    kit::Button* _add;
    QLabel* _note;
    QWidget* _errorBlock;
    QLabel* _errorLabel;
    kit::Button* _create;
    QPointer<QWidget> _scrollTo; // a row just added, until the page has scrolled to it
};

// Pushes the task list creation page for the chat on the navigator of `context`;
// completes when the page is closed, whether a task list was created or not.
QCoro::Task<> openTaskListCreateScreen(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
