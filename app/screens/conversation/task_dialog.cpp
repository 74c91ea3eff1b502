/*
 * Builds the form for a task's text, assignee, due day, priority and note, and runs it as a modal
 * dialog. askTask() opens the form and returns the edited values, or nothing when it is cancelled.
 * The body keeps the assignee and the due date in members, while text, priority and note are read
 * from their widgets when draft() is called. Each change of the two members goes through a setter
 * that ends in _refresh(), which keeps the labels in step. pickDay() is a second dialog that the
 * form opens for the due date.
 */
#include "screens/conversation/task_dialog.h"

#include "core/clock.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"
#include "ui/bubbles/task_list_texts.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zuno {

namespace {

constexpr int kFormWidth = 340;

} // namespace

TaskDialogBody::TaskDialogBody(TaskDialogSpec spec, QWidget* parent)
    : QWidget(parent), _members(std::move(spec.members)), _assignee(spec.initialAssigneeId), _due(spec.initialDue) {
    setObjectName(QStringLiteral("taskDialogBody"));
    setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _text = new kit::MultiLineField(1, 3, this);
    _text->setObjectName(QStringLiteral("taskDialogText"));
    _text->editor()->setObjectName(QStringLiteral("taskDialogTextEditor"));
    _text->setLabel(L::taskText());
    _text->setMaxLength(tasks::maxTextLength);
    _text->setText(spec.initial);
    // The filter lets eventFilter() see key presses before the editor does.
    _text->editor()->installEventFilter(this);
    column->addWidget(_text);

    // Without members there is nobody to choose, so the button is not made and _refresh() has to
    // test for it. An initial assignee is still carried through to draft().
    if (!_members.empty()) {
        auto* label = kit::makeLabel(L::assignee(), kit::TextStyle::labelMedium, kit::ColorRole::onSurfaceVariant, this);
        column->addWidget(label);
        _assigneeButton = new kit::Button(kit::ButtonVariant::outlined, QString(), this);
        _assigneeButton->setObjectName(QStringLiteral("taskDialogAssignee"));
        _assigneeButton->setIconName(QStringLiteral("person"));
        connect(_assigneeButton, &QPushButton::clicked, this, [this] { _pickAssignee(); });
        column->addWidget(_assigneeButton);
    }

    auto* dueRow = new QHBoxLayout;
    dueRow->setSpacing(4);
    _dueLabel = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurface, this);
    _dueLabel->setObjectName(QStringLiteral("taskDialogDueText"));
    dueRow->addWidget(_dueLabel, 1);
    auto* pick = new kit::Button(kit::ButtonVariant::text, L::dueDate(), this);
    pick->setObjectName(QStringLiteral("taskDialogPickDue"));
    pick->setIconName(QStringLiteral("calendar_today"));
    connect(pick, &QPushButton::clicked, this, [this] { _pickDue(); });
    dueRow->addWidget(pick);
    _clearDue = new kit::IconButton(QStringLiteral("close"), L::removeTheDueDate(), this);
    _clearDue->setObjectName(QStringLiteral("taskDialogClearDue"));
    // Clearing takes the same way as picking, so the text and this button's visibility change
    // together.
    connect(_clearDue, &QAbstractButton::clicked, this, [this] { setDueDay(std::nullopt); });
    dueRow->addWidget(_clearDue);
    column->addLayout(dueRow);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    _priority = new QButtonGroup(this);
    _priority->setExclusive(true);
    const std::pair<qint32, QString> priorities[] = {
        {tasks::priority::normal, L::normal()},
        {tasks::priority::important, L::important()},
        {tasks::priority::urgent, L::urgent()},
    };
    for (const auto& [value, label] : priorities) {
        auto* chip = new kit::Chip(label, this);
        chip->setObjectName(QStringLiteral("taskDialogPriority%1").arg(value));
        // The priority value doubles as the button's id in the group, so checkedId() gives it back
        // directly. An initial value that matches none of the three leaves every chip unchecked.
        chip->setChecked(value == spec.initialPriority);
        _priority->addButton(chip, value);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    _note = new kit::TextField(this);
    _note->setObjectName(QStringLiteral("taskDialogNote"));
    _note->editor()->setObjectName(QStringLiteral("taskDialogNoteEditor"));
    _note->setLabel(L::comment());
    _note->editor()->setMaxLength(tasks::maxTextLength);
    _note->setText(spec.initialNote);
    // Must follow setText(), which moves the cursor to the end.
    _note->editor()->setCursorPosition(0); // the note's start shows, not its end
    connect(_note, &kit::TextField::submitted, this, &TaskDialogBody::saveRequested);
    column->addWidget(_note);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel(), this);
    cancel->setObjectName(QStringLiteral("taskDialogCancel"));
    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save(), this);
    save->setObjectName(QStringLiteral("taskDialogSave"));
    for (auto* b : {cancel, save}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &TaskDialogBody::cancelRequested);
    connect(save, &QPushButton::clicked, this, &TaskDialogBody::saveRequested);
    // The due label and the assignee button were made with empty texts, which are filled in here.
    _refresh();
}

tasks::Edited TaskDialogBody::draft() const {
    tasks::Edited out;
    out.text = _text->text().trimmed();
    out.assigneeId = _assignee;
    // Zero stands for no due date.
    out.dueAtUnix = _due ? _due->toSecsSinceEpoch() : 0;
    // checkedId() is -1 while no chip is checked, and the task then counts as normal.
    out.priority = _priority->checkedId() >= 0 ? _priority->checkedId() : tasks::priority::normal;
    out.note = _note->text().trimmed();
    return out;
}

void TaskDialogBody::setDueDay(std::optional<QDate> day) {
    // A day is kept as its local midnight. In a zone two hours ahead of UTC, 5 March is stored as
    // 22:00 UTC on 4 March, so a reader must convert to local time before taking the date.
    if (day)
        _due = QDateTime(*day, QTime(0, 0), Qt::LocalTime);
    else
        _due.reset();
    _refresh();
}

void TaskDialogBody::setAssignee(qint64 accountId) {
    _assignee = accountId;
    _refresh();
}

QString TaskDialogBody::assigneeText() const {
    for (const ChatMemberInfo& m : _members)
        if (m.accountId == _assignee && _assignee != 0)
            return task_list::shownName(m);
    return L::nobody();
}

QString TaskDialogBody::dueText() const {
    if (!_due)
        return L::noDueDate();
    // The initial due time comes from the caller and may be in another time zone, so it is
    // converted before the day is taken.
    const QDate d = _due->toLocalTime().date();
    return L::dueDueDayToStringPadLeft2(d.day(), d.month(), d.year());
}

void TaskDialogBody::_refresh() {
    if (_assigneeButton)
        _assigneeButton->setLabel(assigneeText());
    _dueLabel->setText(dueText());
    // The clear button shows only while there is a date to remove.
    _clearDue->setVisible(_due.has_value());
}

bool TaskDialogBody::eventFilter(QObject* watched, QEvent* e) {
    // The text takes several lines; Ctrl+Enter saves from it.
    if (watched == _text->editor() && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            Q_EMIT saveRequested();
            // Returning true keeps the key from the editor, which would otherwise handle it after
            // the save was requested.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QCoro::Task<> TaskDialogBody::_pickAssignee() {
    QPointer<TaskDialogBody> self(this);
    std::vector<kit::PopupMenuEntry> entries;
    const auto entry = [&](qint64 id, const QString& name) {
        auto* label = kit::makeLabel(name, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface);
        label->setContentsMargins(16, 10, 16, 10);
        // The id passes through the menu as text: 7 goes in as "7" and is turned back by
        // toLongLong() once chosen, with "0" for nobody.
        entries.push_back({QString::number(id), label, true, name, QStringLiteral("taskDialogAssigneeEntry")});
    };
    entry(0, L::nobody());
    for (const ChatMemberInfo& m : _members)
        entry(m.accountId, task_list::shownName(m));
    auto choosing = kit::showPopupMenu(_assigneeButton, std::move(entries));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // Closing the menu without a choice keeps the present assignee.
    if (!self || !chosen)
        co_return;
    setAssignee(chosen->toLongLong());
}

QCoro::Task<> TaskDialogBody::_pickDue() {
    QPointer<TaskDialogBody> self(this);
    const QDate today = core::Clock::I().now().toLocalTime().date();
    // Without a due date the calendar starts at tomorrow; pickDay() brings the day into the
    // allowed range if it lies outside.
    const QDate initial = _due ? _due->toLocalTime().date() : today.addDays(1);
    auto picking = pickDay(this, initial, tasks::earliestDueDate(today), tasks::latestDueDate(today));
    const std::optional<QDate> day = co_await std::move(picking);
    // A cancelled picker leaves the due date as it was; removing it is the clear button's work.
    if (self && day)
        setDueDay(day);
}

QCoro::Task<std::optional<tasks::Edited>> askTask(QWidget* context, TaskDialogSpec spec) {
    // Copied first, because the spec is moved into the body on the next line.
    const QString title = spec.title;
    auto* body = new TaskDialogBody(std::move(spec));
    QObject::connect(body, &TaskDialogBody::cancelRequested, body, [body] { kit::closeModal(body); });
    // The draft is taken while the form still exists and travels as the dialog's result, so
    // nothing has to be read from the widgets after closing.
    QObject::connect(body, &TaskDialogBody::saveRequested, body, [body] { kit::closeModal(body, body->draft()); });
    // Guarded because the queued call below runs later, and the field may be gone by then.
    QPointer<kit::MultiLineField> field(body->findChild<kit::MultiLineField*>(QStringLiteral("taskDialogText")));
    // Once the dialog is on screen: the focus, and the text wrapped at its real width.
    QMetaObject::invokeMethod(
        body,
        [field] {
            if (!field)
                return;
            field->setText(field->text());
            field->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    kit::DialogSpec dialog{.title = title, .body = body, .objectName = QStringLiteral("taskDialog")};
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    // Cancelling closes the dialog without a value, which comes out here as an empty optional.
    co_return kit::resultAs<tasks::Edited>(answer);
}

// There are three ways out: activating a day closes the dialog with that date, the choose button
// returns a string and the day is read from the shared value, and anything else gives nothing.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate initial, QDate first, QDate last) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dayPickerBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("dayPickerCalendar"));
    calendar->setDateRange(first, last);
    // Shared with the selection handler and held by this coroutine, so the day can still be read
    // after the dialog and its calendar are gone. The start is clamped: for a range of 10 to 20
    // March, 5 March becomes 10 March. std::clamp requires that first is not after last.
    auto chosen = std::make_shared<QDate>(std::clamp(initial, first, last));
    calendar->setSelectedDate(*chosen);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setFirstDayOfWeek(Qt::Monday);
    column->addWidget(calendar);
    QObject::connect(calendar, &QCalendarWidget::activated, body,
                     [body](QDate day) { kit::closeModal(body, day); });
    kit::DialogSpec dialog{.title = L::dueDate(),
                           .body = body,
                           .actions = {{.label = L::cancel(), .objectName = QStringLiteral("dayPickerCancel")},
                                       {.label = L::choose(),
                                        .objectName = QStringLiteral("dayPickerChoose"),
                                        .variant = kit::ButtonVariant::filled,
                                        .value = QStringLiteral("choose")}},
                           .objectName = QStringLiteral("dayPicker")};
    // Follows the selection, so the choose button returns the day last marked, or the clamped
    // start when nothing was touched.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, body,
                     [calendar, chosen] { *chosen = calendar->selectedDate(); });
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    if (const auto day = kit::resultAs<QDate>(answer))
        co_return day;
    // Only the choose button carries a string value, so its presence is enough and the text itself
    // is not compared.
    if (kit::resultAs<QString>(answer))
        co_return *chosen;
    co_return std::nullopt;
}

} // namespace zuno
