#pragma once

#include "session/messages/poll_options.h"
#include "session/sync/snapshot_frame.h"

#include "zuno/v1/envelope.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zuno {

// Polls and task lists: every reply is the whole new snapshot, stored at once
// under its chat and seq (the update that follows stores the same again).
class PollActions {
public:
    PollActions(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state)
        : _frame(connection, scope, notifier, state) {}

    QCoro::Task<v1::PollResults> pollVote(qint64 chatId, qint64 seq, qint32 optionIdx);
    QCoro::Task<v1::PollResults> pollAddOption(qint64 chatId, qint64 seq, QString text);
    QCoro::Task<v1::PollResults> createPoll(qint64 chatId, QString question, QList<QString> options,
                                            CreatePollOptions settings);

    QCoro::Task<v1::TaskListSnapshot> createTaskList(qint64 chatId, QString title, QList<QString> tasks);
    QCoro::Task<v1::TaskListSnapshot> addTask(qint64 chatId, qint64 seq, QString text, qint64 assigneeId,
                                              qint64 dueAtUnix, QString note, qint32 priority);
    QCoro::Task<v1::TaskListSnapshot> updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                 qint32 baseVersion, TaskChanges changes);
    QCoro::Task<v1::TaskListSnapshot> setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                  qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId, v1::TaskStatus status,
                                                    qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> deleteTask(qint64 chatId, qint64 seq, qint64 taskId, qint32 baseVersion);
    QCoro::Task<v1::TaskListSnapshot> closeTaskList(qint64 chatId, qint64 seq, bool closed);
    QCoro::Task<v1::TaskHistory> getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId);

    // The cached snapshot, else the server's; none offline or when the request fails.
    QCoro::Task<std::optional<v1::PollResults>> loadPoll(qint64 chatId, qint64 seq);
    // With `force` the server is asked even when a snapshot is cached.
    QCoro::Task<std::optional<v1::TaskListSnapshot>> loadTaskList(qint64 chatId, qint64 seq, bool force);

private:
    SnapshotFrame _frame;
};

} // namespace zuno
