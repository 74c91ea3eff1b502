/*
 * Runs a chat's task-list bubbles: it reports the busy and loading marks used to lay them out and
 * turns taps into session calls. A tap enters through handle(), which starts a tick or opens a
 * menu, and menu entries lead to the same public coroutines. Changes pass through _sendTaskChange
 * or _sendListChange, which set a mark in _lists, await the session, clear the mark and emit
 * changed(). Snapshots stay in the session, so a coroutine copies what it needs from one before it
 * first suspends. After a wait it tests a QPointer to itself before touching members, because the
 * host may have gone meanwhile.
 */
#include "screens/conversation/task_list_actions.h"

#include "core/clock.h"
#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/icons.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "l10n/texts_media.h"
#include "l10n/texts_settings_pages.h"
#include "screens/conversation/task_dialog.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/bubbles/task_list_bubble_layout.h"
#include "ui/bubbles/task_list_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Returns a copy, since a dialog or history sheet outlives the moment the cache was read. A chat
// without cached members gives an empty vector.
std::vector<ChatMemberInfo> membersOf(const ZunoSession& session, qint64 chatId) {
    const auto* members = session.cachedMembers(chatId);
    return members ? *members : std::vector<ChatMemberInfo>{};
}

// One entry of the history sheet: a chevron, what happened, and when.
QWidget* historyRow(const QString& title, const QString& moment) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("taskHistoryRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(12);
    auto* icon = new kit::IconView(QStringLiteral("chevron_right"), 20, row);
    icon->setColorRole(int(kit::ColorRole::onSurfaceVariant));
    // Top alignment keeps the chevron beside the first line when a long title wraps.
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* head = kit::makeLabel(title, kit::TextStyle::bodyMedium, kit::ColorRole::onSurface, row);
    head->setWordWrap(true);
    texts->addWidget(head);
    texts->addWidget(kit::makeLabel(moment, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, row));
    line->addLayout(texts, 1);
    return row;
}

// Builds the whole sheet at once from a finished history, so `nameOf` is needed only during this
// call. The entries keep the order in which the history holds them.
QWidget* historySheet(const QString& taskText, const v1::TaskHistory& history,
                      const std::function<QString(qint64)>& nameOf) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("taskHistorySheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    auto* heading = kit::makeLabel(L::historyTaskText(taskText), kit::TextStyle::titleMedium, kit::ColorRole::onSurface,
                                   sheet);
    heading->setObjectName(QStringLiteral("taskHistoryHeading"));
    heading->setWordWrap(true);
    heading->setContentsMargins(16, 0, 16, 0);
    column->addWidget(heading);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const auto& entry : history.entries()) {
        // Only the whole seconds of the timestamp are read, as UTC; any fraction is dropped.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(entry.created_at().seconds(), Qt::UTC);
        rows->addWidget(historyRow(task_list::eventText(entry, nameOf), task_list::momentText(at)));
    }
    if (history.entries().empty()) {
        auto* none = kit::makeLabel(L::noEvents(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, list);
        none->setObjectName(QStringLiteral("taskHistoryEmpty"));
        none->setContentsMargins(16, 8, 16, 8);
        rows->addWidget(none);
    }
    // The list is stretched to the viewport by setWidgetResizable, so this takes up the spare
    // height and keeps a few short rows at the top.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("taskHistoryList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of `list`. Its layout has to be in place before this call,
    // or the list would not become visible.
    scroll->setWidget(list);
    scroll->setMaximumHeight(360);
    // Has to follow setWidget(), which turns the list's background fill on. With both fills off,
    // the sheet's own background shows through.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);
    return sheet;
}

} // namespace

// The host is also the QObject parent, so this object dies with it. The session's signal is tied
// to `this` and is disconnected at that point.
TaskListActions::TaskListActions(ZunoSession& session, qint64 chatId, QWidget* host)
    : QObject(host), _session(session), _chatId(chatId), _host(host) {
    connect(&_session, &ZunoSession::changed, this, &TaskListActions::_sessionChanged);
}

// Besides reading, this creates the list's marks on first use and records the snapshot as shown,
// which _sessionChanged() compares against later. It therefore has to be called for each layout of
// a list, or the same snapshot would keep counting as new.
TaskListState TaskListActions::stateOf(qint64 seq) {
    Marks& m = _lists[seq];
    const v1::TaskListSnapshot* snapshot = _session.taskListOf(_chatId, seq);
    m.shown = snapshot ? snapshot->SerializeAsString() : std::string();
    // fetchStarted stays set after the fetch ends, so repeated layouts of a list that is still
    // missing do not start one request after another.
    if (!snapshot && !m.fetchStarted) {
        m.fetchStarted = true;
        m.loading = true;
        // Not from inside the layout that asked.
        QMetaObject::invokeMethod(this, [this, seq] { _fetch(seq); }, Qt::QueuedConnection);
    }
    // A snapshot that arrives by another way ends the loading display at once, even while the
    // first fetch is still running.
    return {snapshot, m.loading && !snapshot, m.busyTask, m.listBusy, core::Clock::I().now()};
}

// For task taps `tap.index` carries the task's id, not its position. The returned coroutines are
// dropped on purpose of the call: a QCoro task starts at once and runs on without its holder. A
// special tap with an unknown value also gives false.
bool TaskListActions::handle(const FeedTap& tap, std::optional<QPoint> globalPos) {
    if (tap.kind != FeedTap::Kind::special)
        return false;
    if (tap.value == task_tap::toggle)
        toggle(tap.seq, tap.index);
    else if (tap.value == task_tap::taskMenu)
        showTaskMenu(tap.seq, tap.index, globalPos);
    else if (tap.value == task_tap::listMenu)
        showListMenu(tap.seq, globalPos);
    else
        return false;
    return true;
}

// The pointer leads into the session's snapshot, which a reply may replace. Use it before the next
// suspension and look the task up again afterwards. Null when the session holds no such list or
// the list has no such task.
const v1::TaskItem* TaskListActions::_task(qint64 seq, qint64 taskId) const {
    if (const auto* list = _session.taskListOf(_chatId, seq))
        for (const auto& task : list->tasks())
            if (task.task_id() == taskId)
                return &task;
    return nullptr;
}

QCoro::Task<> TaskListActions::_fetch(qint64 seq) {
    QPointer<TaskListActions> self(this);
    auto loading = _session.loadTaskList(_chatId, seq, false);
    co_await std::move(loading);
    if (!self)
        co_return;
    // Cleared whether or not a snapshot is now held, so the feed can leave its loading display.
    _lists[seq].loading = false;
    Q_EMIT changed();
}

// The functions passed in capture a raw `this`; the QPointer tested here is what keeps a menu that
// outlives this object from calling into it.
std::function<void()> TaskListActions::_later(std::function<void()> fn) {
    return [self = QPointer<TaskListActions>(this), fn = std::move(fn)] {
        if (self)
            fn();
    };
}

void TaskListActions::_refetch(qint64 seq) { _session.loadTaskList(_chatId, seq, true); }

void TaskListActions::_toast(const std::exception_ptr& error) {
    if (!_host)
        return;
    if (auto* snacks = kit::SnackBarHost::of(_host))
        snacks->post(friendlyError(error));
}

void TaskListActions::_setListBusy(qint64 seq, bool busy) {
    _lists[seq].listBusy = busy;
    Q_EMIT changed();
}

// The session's signal names no list, so every list laid out so far is compared in serialized form
// with what it last showed. One changed() is enough for several differences, as the feed lays out
// all lists in answer. A missing snapshot counts as an empty string here and in stateOf(); both
// must map it alike.
void TaskListActions::_sessionChanged() {
    for (const auto& [seq, marks] : _lists) {
        const auto* snapshot = _session.taskListOf(_chatId, seq);
        if ((snapshot ? snapshot->SerializeAsString() : std::string()) != marks.shown) {
            Q_EMIT changed();
            return;
        }
    }
}

// The callers test the marks and this sets busyTask before anything suspends, so a quick second
// tap already finds it. `send` is called before the suspension too, while the `this` it captured
// is still valid.
QCoro::Task<> TaskListActions::_sendTaskChange(qint64 seq, qint64 taskId, Send send) {
    QPointer<TaskListActions> self(this);
    _lists[seq].busyTask = taskId;
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        auto sending = send();
        co_await std::move(sending);
    } catch (...) {
        // Kept rather than handled here, because the refetch and the snack bar use members and
        // must wait for the `self` test below.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        _refetch(seq);
        _toast(error);
    }
    _lists[seq].busyTask.reset();
    Q_EMIT changed();
}

// `refetchOnError` is true for edit and delete, which send a task's version, and false for adding,
// completing and reopening, which send none. The busy mark is lifted after success and failure
// alike; otherwise the list would refuse further changes.
QCoro::Task<> TaskListActions::_sendListChange(qint64 seq, bool refetchOnError, Send send) {
    QPointer<TaskListActions> self(this);
    _setListBusy(seq, true);
    std::exception_ptr error;
    try {
        auto sending = send();
        co_await std::move(sending);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        if (refetchOnError)
            _refetch(seq);
        _toast(error);
    }
    _setListBusy(seq, false);
}

QCoro::Task<> TaskListActions::toggle(qint64 seq, qint64 taskId) {
    const Marks& m = _lists[seq];
    const v1::TaskItem* task = _task(seq, taskId);
    // busyTask holds one id per list, so while task 4 is being sent a tick on task 9 of the same
    // list is dropped, not queued.
    if (!task || m.busyTask || m.listBusy)
        co_return;
    // Both values are taken from the snapshot the user tapped on, before changed() or a reply can
    // bring another one.
    const bool done = tasks::doneToSend(*task);
    const qint32 version = task->version();
    auto sending = _sendTaskChange(seq, taskId, [this, seq, taskId, done, version] {
        return _session.setTaskDone(_chatId, seq, taskId, done, version);
    });
    co_await std::move(sending);
}

// Follows the same rules as toggle(), with the wanted status given by the caller instead of
// derived from the task.
QCoro::Task<> TaskListActions::setStatus(qint64 seq, qint64 taskId, v1::TaskStatus status) {
    const Marks& m = _lists[seq];
    const v1::TaskItem* task = _task(seq, taskId);
    if (!task || m.busyTask || m.listBusy)
        co_return;
    const qint32 version = task->version();
    auto sending = _sendTaskChange(seq, taskId, [this, seq, taskId, status, version] {
        return _session.setTaskStatus(_chatId, seq, taskId, status, version);
    });
    co_await std::move(sending);
}

// Unlike a tick, a list change looks only at listBusy, so it may start while a tick is still being
// sent.
QCoro::Task<> TaskListActions::addTask(qint64 seq) {
    if (_lists[seq].listBusy || !_host)
        co_return;
    QPointer<TaskListActions> self(this);
    TaskDialogSpec spec;
    spec.title = L::newTask();
    spec.members = membersOf(_session, _chatId);
    auto asking = askTask(_host, std::move(spec));
    const std::optional<tasks::Edited> draft = co_await std::move(asking);
    // The dialog may stay open for long, so the list mark is tested again: a change started
    // meanwhile makes this draft be dropped. An empty text adds nothing.
    if (!self || !draft || draft->text.isEmpty() || _lists[seq].listBusy)
        co_return;
    auto sending = _sendListChange(seq, false, [this, seq, d = *draft] {
        return _session.addTask(_chatId, seq, d.text, d.assigneeId, d.dueAtUnix, d.note, d.priority);
    });
    co_await std::move(sending);
}

QCoro::Task<> TaskListActions::editTask(qint64 seq, qint64 taskId) {
    const v1::TaskItem* task = _task(seq, taskId);
    if (!task || _lists[seq].listBusy || !_host)
        co_return;
    // A full copy, because the snapshot behind `task` can be replaced while the dialog is open.
    // The draft is compared with this copy, and its version is the one sent, so the change refers
    // to what the user actually saw.
    const v1::TaskItem before = *task;
    QPointer<TaskListActions> self(this);
    TaskDialogSpec spec;
    spec.title = L::editTheTask();
    spec.initial = QString::fromStdString(before.text());
    spec.initialAssigneeId = before.assignee_id();
    spec.initialNote = QString::fromStdString(before.note());
    spec.initialPriority = before.priority();
    spec.members = membersOf(_session, _chatId);
    // In local time the date is the user's own calendar day: 22:30 UTC on 4 May is 00:30 on 5 May
    // at UTC+2.
    if (const auto due = task_list::dueOf(before))
        spec.initialDue = due->toLocalTime();
    auto asking = askTask(_host, std::move(spec));
    const std::optional<tasks::Edited> draft = co_await std::move(asking);
    if (!self || !draft || _lists[seq].listBusy)
        co_return;
    const std::optional<tasks::Change> change = tasks::changeOf(before, *draft);
    // No difference from the copy means no request and no busy mark.
    if (!change)
        co_return;
    auto sending = _sendListChange(seq, true, [this, seq, taskId, before, c = *change] {
        return _session.updateTask(_chatId, seq, taskId, QString::fromStdString(before.text()), before.version(), c);
    });
    co_await std::move(sending);
}

QCoro::Task<> TaskListActions::deleteTask(qint64 seq, qint64 taskId) {
    const v1::TaskItem* task = _task(seq, taskId);
    if (!task || _lists[seq].listBusy || !_host)
        co_return;
    // Read before the question is asked, so the deletion names the version whose text the user
    // confirmed, not a newer one.
    const qint32 version = task->version();
    QPointer<TaskListActions> self(this);
    ConfirmDialogOptions options;
    options.content = QString::fromStdString(task->text());
    options.destructive = true;
    options.objectName = QStringLiteral("taskDeleteDialog");
    auto asking = showConfirmDialog(_host, L::emojiDelete(), L::deleteTheTask2(), options);
    const bool yes = co_await std::move(asking);
    if (!self || !yes || _lists[seq].listBusy)
        co_return;
    auto sending = _sendListChange(seq, true, [this, seq, taskId, version] {
        return _session.deleteTask(_chatId, seq, taskId, version);
    });
    co_await std::move(sending);
}

// `closed` is the state the list had when the menu opened, and the opposite is sent: false
// completes the list, true reopens it.
QCoro::Task<> TaskListActions::toggleClosed(qint64 seq, bool closed) {
    if (_lists[seq].listBusy)
        co_return;
    auto sending = _sendListChange(seq, false, [this, seq, closed] { return _session.closeTaskList(_chatId, seq, !closed); });
    co_await std::move(sending);
}

// Reads only, so it neither tests nor sets a busy mark. The task's text is copied first, as the
// task may be gone when the history arrives.
QCoro::Task<> TaskListActions::showHistory(qint64 seq, qint64 taskId) {
    const v1::TaskItem* task = _task(seq, taskId);
    if (!task)
        co_return;
    const QString text = QString::fromStdString(task->text());
    QPointer<TaskListActions> self(this);
    v1::TaskHistory history;
    std::exception_ptr error;
    try {
        auto loading = _session.getTaskHistory(_chatId, seq, taskId);
        history = co_await std::move(loading);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !_host)
        co_return;
    if (error) {
        _toast(error);
        co_return;
    }
    // Taken after the wait to use the names cached now. An account that is not among them gets the
    // general member label.
    const std::vector<ChatMemberInfo> members = membersOf(_session, _chatId);
    const auto nameOf = [members](qint64 accountId) {
        for (const ChatMemberInfo& m : members)
            if (m.accountId == accountId)
                return task_list::shownName(m);
        return L::member2();
    };
    auto showing = kit::openBottomSheet(_host, historySheet(text, history, nameOf),
                                        {.objectName = QStringLiteral("taskHistory")});
    co_await std::move(showing);
}

QCoro::Task<> TaskListActions::showTaskMenu(qint64 seq, qint64 taskId, std::optional<QPoint> globalPos) {
    const v1::TaskItem* task = _task(seq, taskId);
    const auto* list = _session.taskListOf(_chatId, seq);
    // A closed list offers no task menu, and neither does one with a list change under way.
    if (!task || !list || list->closed() || _lists[seq].listBusy || !_host)
        co_return;
    std::vector<kit::MenuAction> entries;
    // The entries and their order come from taskMenuOf(). Each one passes ids, not the task
    // itself, so the chosen action looks the task up afresh and tests the marks again after the
    // menu's wait.
    for (const task_list::TaskAction action : task_list::taskMenuOf(*task)) {
        switch (action) {
        case task_list::TaskAction::takeInProgress:
            entries.push_back({QStringLiteral("play_arrow"), L::takeInProgress(), false,
                               _later([this, seq, taskId] { setStatus(seq, taskId, v1::TASK_STATUS_IN_PROGRESS); })});
            break;
        case task_list::TaskAction::backToNew:
            entries.push_back({QStringLiteral("replay"), L::backToNew(), false,
                               _later([this, seq, taskId] { setStatus(seq, taskId, v1::TASK_STATUS_NEW); })});
            break;
        case task_list::TaskAction::history:
            entries.push_back({QStringLiteral("history"), L::actionHistory(), false,
                               _later([this, seq, taskId] { showHistory(seq, taskId); })});
            break;
        case task_list::TaskAction::edit:
            entries.push_back(
                {QStringLiteral("edit"), L::editText(), false, _later([this, seq, taskId] { editTask(seq, taskId); })});
            break;
        case task_list::TaskAction::remove:
            entries.push_back({QStringLiteral("delete"), L::deleteTheTask(), true,
                               _later([this, seq, taskId] { deleteTask(seq, taskId); })});
            break;
        }
    }
    auto showing = kit::showActionMenu(_host, std::move(entries), globalPos);
    co_await std::move(showing);
}

// Opens for closed lists too, since reopening is offered here, and during a list change, as the
// entries test listBusy themselves.
QCoro::Task<> TaskListActions::showListMenu(qint64 seq, std::optional<QPoint> globalPos) {
    const auto* list = _session.taskListOf(_chatId, seq);
    if (!list || !_host)
        co_return;
    // Fixed for the menu's lifetime, so an entry does what its label says: if the list is
    // completed elsewhere while "complete" is on offer, choosing it still sends true and does not
    // reopen the list.
    const bool closed = list->closed();
    std::vector<kit::MenuAction> entries;
    for (const task_list::ListAction action : task_list::listMenuOf(closed)) {
        switch (action) {
        case task_list::ListAction::add:
            entries.push_back({QStringLiteral("add"), L::addATask(), false, _later([this, seq] { addTask(seq); })});
            break;
        case task_list::ListAction::complete:
            entries.push_back({QStringLiteral("done_all"), L::completeTheList(), false,
                               _later([this, seq, closed] { toggleClosed(seq, closed); })});
            break;
        case task_list::ListAction::reopen:
            entries.push_back({QStringLiteral("replay"), L::reopenTheList(), false,
                               _later([this, seq, closed] { toggleClosed(seq, closed); })});
            break;
        }
    }
    auto showing = kit::showActionMenu(_host, std::move(entries), globalPos);
    co_await std::move(showing);
}

} // namespace zuno
