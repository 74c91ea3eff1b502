/*
 * Builds the page on which a shared task list is filled in and created. Typing, adding or removing
 * a row, and starting or failing a create all end in _refresh, which derives the buttons and the
 * error block from the fields, _rows, _sending and _error. Texts and object names are set in
 * _applyTexts, so a language change and a renumbering of the rows take the same path. send reads
 * the checked form, awaits the session, then either pops the page or keeps it open with the
 * failure in _error.
 */
#include "screens/compose/task_list_create_screen.h"

#include "core/logging.h"
#include "domain/task_rules.h"
#include "kit/buttons.h"
#include "kit/multi_line_field.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_media.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kTitleLines = 2;
constexpr int kTaskMinLines = 1;
constexpr int kTaskMaxLines = 3;

// Gives one entry per field in row order, blank rows included; sorting those out is left to
// tasks::checkNewList.
QStringList rowTexts(const QList<kit::MultiLineField*>& fields) {
    QStringList out;
    for (const auto* field : fields)
        out << field->text();
    return out;
}

} // namespace

TaskListCreateScreen::TaskListCreateScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : kit::Page(QString(), parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("taskListCreateScreen"));

    auto* column = new kit::CenteredColumn(720, {16, 16, 16, bottomInset(this, 16)});
    column->setObjectName(QStringLiteral("taskListCreateBody"));
    column->column()->setSpacing(0);

    _title = new kit::MultiLineField(1, kTitleLines);
    _title->setMaxLength(tasks::maxTitleLength);
    _title->setObjectName(QStringLiteral("taskListTitle"));
    _title->editor()->setObjectName(QStringLiteral("taskListTitleEditor"));
    connect(_title, &kit::MultiLineField::textChanged, this, &TaskListCreateScreen::_edited);
    column->addWidget(_title);
    column->addSpacing(12);

    auto* rows = new QWidget;
    _rowsLayout = new QVBoxLayout(rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(4);
    column->addWidget(rows);
    // The rows start without label, number or tooltip; the _applyTexts call at the end of the
    // constructor fills them in.
    _appendRow();
    _appendRow();

    _add = new kit::Button(kit::ButtonVariant::text, QString());
    _add->setObjectName(QStringLiteral("taskListAddTask"));
    _add->setIconName(QStringLiteral("add"));
    connect(_add, &QPushButton::clicked, this, &TaskListCreateScreen::addTask);
    column->addWidget(_add, 0, Qt::AlignLeft);
    column->addSpacing(8);

    _note = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _note->setObjectName(QStringLiteral("taskListNote"));
    _note->setWordWrap(true);
    column->addWidget(_note);

    // Its own spacing, so that no gap is left while there is no error.
    _errorBlock = new QWidget;
    auto* errorColumn = new QVBoxLayout(_errorBlock);
    errorColumn->setContentsMargins(0, 8, 0, 0);
    _errorLabel = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::error);
    _errorLabel->setObjectName(QStringLiteral("taskListError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(_errorLabel);
    column->addWidget(_errorBlock);
    column->addSpacing(16);

    _create = new kit::Button(kit::ButtonVariant::filled, QString());
    _create->setObjectName(QStringLiteral("taskListCreate"));
    _create->setIconName(QStringLiteral("checklist"));
    connect(_create, &QPushButton::clicked, this, [this] {
        send(); // not awaited: the page closes itself or shows why not
    });
    column->addWidget(_create);
    setBody(column);
    // The scroll range changes once the layout has taken in a new row. That is the moment addTask
    // waits for: scrolling any sooner would work with the old height.
    connect(column->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TaskListCreateScreen::_scrollToNewRow);

    connect(&localeNotifier(), &LocaleNotifier::changed, this, &TaskListCreateScreen::_applyTexts);
    // Comes last because it writes to the app bar, the fields, the note and both buttons, so all
    // of them must exist by now.
    _applyTexts();
}

// The child widgets are deleted by the QWidget base destructor, after _rows and _scrollTo are gone
// but while connections to this object still stand. A signal sent at that point would run _edited
// or _scrollToNewRow on destroyed members, so the fields and the scroll bar are cut off first.
TaskListCreateScreen::~TaskListCreateScreen() {
    // The fields go after this page's own members: their last words reach no one.
    _title->disconnect(this);
    for (const TaskRow& r : _rows)
        r.field->disconnect(this);
    if (auto* area = qobject_cast<QScrollArea*>(body()))
        area->verticalScrollBar()->disconnect(this);
}

QList<kit::MultiLineField*> TaskListCreateScreen::taskFields() const {
    QList<kit::MultiLineField*> out;
    for (const TaskRow& r : _rows)
        out << r.field;
    return out;
}

// Uses the same check as send, so the state of the button and the list that is sent follow one set
// of rules.
bool TaskListCreateScreen::canSend() const {
    return !tasks::checkNewList(_title->text(), rowTexts(taskFields())).problem;
}

// Adds a bare row at the end. Callers must run _applyTexts afterwards, which numbers it and
// updates the remove buttons.
void TaskListCreateScreen::_appendRow() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* field = new kit::MultiLineField(kTaskMinLines, kTaskMaxLines);
    field->setMaxLength(tasks::maxTextLength);
    connect(field, &kit::MultiLineField::textChanged, this, &TaskListCreateScreen::_edited);
    line->addWidget(field, 1);
    auto* remove = new kit::IconButton(QStringLiteral("remove_circle_outline"), QString());
    // Level with the box's first line, however many lines it grows to.
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 8, 0, 0);
    side->addWidget(remove);
    side->addStretch(1);
    line->addLayout(side);
    // Finds the row by its widget, not by a captured index, since indexes shift: once the first of
    // three rows is removed, the third moves from index 2 to 1. The loop ends right after
    // removeTask because _rows has changed under it.
    connect(remove, &QToolButton::clicked, this, [this, row] {
        for (size_t i = 0; i < _rows.size(); ++i) {
            if (_rows[i].row == row) {
                removeTask(int(i));
                return;
            }
        }
    });
    _rowsLayout->addWidget(row);
    _rows.push_back({row, field, remove});
}

void TaskListCreateScreen::addTask() {
    _appendRow();
    _applyTexts();
    kit::MultiLineField* field = _rows.back().field;
    field->setFocus(Qt::OtherFocusReason);
    // Scrolled to once the column has grown to hold it.
    _scrollTo = field;
}

// Typing anywhere makes the page stay where the user is.
void TaskListCreateScreen::_edited() {
    // Without this, a later range change, such as a field growing by a line, would scroll back to
    // a row added earlier.
    _scrollTo = nullptr;
    _refresh();
}

// Runs on every range change but scrolls once per added row, since the target is cleared at the
// end. The target is a QPointer, so it reads as null if its field has been deleted in the
// meantime.
void TaskListCreateScreen::_scrollToNewRow() {
    auto* area = qobject_cast<QScrollArea*>(body());
    if (area && _scrollTo)
        area->ensureWidgetVisible(_scrollTo, 0, 16);
    _scrollTo = nullptr;
}

// An index out of range is ignored, and the last remaining row cannot be removed, so _rows never
// becomes empty here and the focus step below has a row to go to.
void TaskListCreateScreen::removeTask(int index) {
    if (index < 0 || index >= int(_rows.size()) || _rows.size() <= 1)
        return;
    const TaskRow gone = _rows[size_t(index)];
    // Asked before hide(), which takes the focus away from the row.
    const bool hadFocus = gone.row->isAncestorOf(QApplication::focusWidget());
    _rows.erase(_rows.begin() + index);
    _rowsLayout->removeWidget(gone.row);
    gone.row->hide();
    // Released once the click that got here has unwound.
    gone.row->deleteLater();
    // Focus goes to the row that moved into the gap, or to the new last one. With three rows,
    // removing index 0 gives min(0, 1) = 0, and removing index 2 gives min(2, 1) = 1.
    if (hadFocus)
        _rows[size_t(std::min(index, int(_rows.size()) - 1))].field->setFocus(Qt::OtherFocusReason);
    _applyTexts();
}

// Numbers follow the current place in _rows, counted from 1, so this must run after each change to
// the rows; otherwise labels and object names would have gaps or repeats.
void TaskListCreateScreen::_applyTexts() {
    appBar()->setTitle(L::newTaskList());
    _title->setLabel(L::listTitle());
    _title->setHint(L::forExampleReleasePreparation());
    for (size_t i = 0; i < _rows.size(); ++i) {
        const QString number = QString::number(i + 1);
        _rows[i].row->setObjectName(QStringLiteral("taskListRow-") + number);
        _rows[i].field->setObjectName(QStringLiteral("taskListTask-") + number);
        _rows[i].field->editor()->setObjectName(QStringLiteral("taskListTaskEditor-") + number);
        _rows[i].field->setLabel(L::task() + number);
        _rows[i].remove->setObjectName(QStringLiteral("taskListRemoveTask-") + number);
        _rows[i].remove->setToolTip(L::deleteTheRow());
        _rows[i].remove->setAccessibleName(_rows[i].remove->toolTip());
    }
    _add->setLabel(L::addATask());
    _note->setText(L::anyChatMemberCanAddTasks());
    _create->setLabel(L::createAList());
    _refresh();
}

// The remove buttons vanish when a single row is left, matching the guard in removeTask.
void TaskListCreateScreen::_refresh() {
    for (const TaskRow& r : _rows)
        r.remove->setVisible(_rows.size() > 1);
    _errorLabel->setText(_error.value_or(QString()));
    _errorBlock->setVisible(_error.has_value());
    _create->setBusy(_sending, 18);
    _create->setEnabled(canSend() && !_sending);
}

QCoro::Task<> TaskListCreateScreen::send() {
    if (_sending || !canSend())
        co_return;
    // Set before the first suspension, so a second click during the request returns at the check
    // above.
    _sending = true;
    _error.reset();
    _refresh();
    const tasks::NewList list = tasks::checkNewList(_title->text(), rowTexts(taskFields())).list;
    // The page may be closed and deleted during the await; after it, no member may be touched
    // until this pointer has been checked.
    QPointer<TaskListCreateScreen> self(this);
    std::optional<QString> failure;
    try {
        auto creating = _session.createTaskList(_chatId, list.title, list.tasks);
        co_await std::move(creating);
    } catch (...) {
        // Kept in a local, not in _error, because the page may already be gone when the handler
        // runs.
        failure = friendlyError(std::current_exception());
    }
    if (!self)
        co_return; // closed meanwhile: nothing to show
    if (failure) {
        qCInfo(lcScreens) << "task list: not created in chat" << _chatId;
        _sending = false;
        _error = failure;
        _refresh();
        co_return;
    }
    // _sending stays set on success, so no second list can be started from this page while it
    // closes.
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

// Without a navigator the task completes at once and no page is made. The page keeps a reference
// to the session, which must therefore outlive it.
QCoro::Task<> openTaskListCreateScreen(QWidget* context, ZunoSession& session, qint64 chatId) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "task list: no navigator to open the creation page on";
        co_return;
    }
    co_await nav->pushAny(new TaskListCreateScreen(session, chatId));
}

} // namespace zuno
