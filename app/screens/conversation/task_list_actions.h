#pragma once

#include "ui/feed_tap.h"
#include "ui/bubbles/task_list_state.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zuno {

class ZunoSession;

// The task-list bubbles of one chat's feed: what each shows besides its
// snapshot (the first fetch, the busy marks) and what their taps do. Every
// change is one session action whose reply is the new snapshot; nothing
// changes in advance. A refused tick, status change, edit or delete fetches
// the list again; every failure shows a snack bar. Per list at most one tick
// or status change and one list change (add, edit, delete, complete, reopen)
// run at a time, and a tick waits for neither.
class TaskListActions : public QObject {
    Q_OBJECT
public:
    // Menus, dialogs and snack bars open over `host`.
    TaskListActions(ZunoSession& session, qint64 chatId, QWidget* host);

    // What the feed lays the list of `seq` out from. The first ask for a list
    // the session does not hold starts its one fetch.
    TaskListState stateOf(qint64 seq);
    // Runs a task-list bubble's tap; false for any other tap.
    bool handle(const FeedTap& tap, std::optional<QPoint> globalPos);

    QCoro::Task<> toggle(qint64 seq, qint64 taskId);
    QCoro::Task<> setStatus(qint64 seq, qint64 taskId, v1::TaskStatus status);
    QCoro::Task<> addTask(qint64 seq);
    QCoro::Task<> editTask(qint64 seq, qint64 taskId);
    QCoro::Task<> deleteTask(qint64 seq, qint64 taskId);
    QCoro::Task<> toggleClosed(qint64 seq, bool closed);
    QCoro::Task<> showHistory(qint64 seq, qint64 taskId);
    QCoro::Task<> showTaskMenu(qint64 seq, qint64 taskId, std::optional<QPoint> globalPos);
    QCoro::Task<> showListMenu(qint64 seq, std::optional<QPoint> globalPos);

Q_SIGNALS:
    // A list's snapshot or marks changed: the feed lays the lists out again.
    void changed();

private:
    struct Marks {
        bool fetchStarted = false;
        bool loading = false;
        std::optional<qint64> busyTask;
        bool listBusy = false;
        std::string shown; // the snapshot last laid out, to notice a new one
    };

    const v1::TaskItem* _task(qint64 seq, qint64 taskId) const;
    QCoro::Task<> _fetch(qint64 seq);
    // After a refusal: the server's list again, not awaited.
    void _refetch(qint64 seq);
    // A menu entry's function, run only while this still exists.
    std::function<void()> _later(std::function<void()> fn);
    void _toast(const std::exception_ptr& error);
    void _setListBusy(qint64 seq, bool busy);
    using Send = std::function<QCoro::Task<v1::TaskListSnapshot>()>;
    // Runs one tick or status change of `taskId` under its busy mark; a
    // refusal fetches the list again. Failures show a snack bar.
    QCoro::Task<> _sendTaskChange(qint64 seq, qint64 taskId, Send send);
    // Runs one change of the whole list under the list's busy mark.
    QCoro::Task<> _sendListChange(qint64 seq, bool refetchOnError, Send send);
    void _sessionChanged();

    ZunoSession& _session;
    qint64 _chatId;
    QPointer<QWidget> _host;
    std::map<qint64, Marks> _lists;
};

} // namespace zuno
