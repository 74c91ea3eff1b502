/*
 * Sends poll and task list requests over the connection and hands the replies to a shared frame
 * together with the read model map they belong to. The changing calls follow one path: require the
 * connection, start the request, pass it to the frame's store with a chat id and an optional seq,
 * and await the result. The two loaders go through the frame's load instead, and the task history
 * goes straight from the connection to the caller. No state is kept here beyond what the frame
 * holds.
 */
#include "session/messages/poll_actions.h"

#include "protocol/connection.h"

namespace zuno {

namespace {

using Polls = SnapshotFrame::Map<v1::PollResults>;
using TaskLists = SnapshotFrame::Map<v1::TaskListSnapshot>;
// Pointers to members name the map without needing a ReadModel object; the frame gets one with
// each store or load.
constexpr Polls kPolls = &ReadModel::polls;
constexpr TaskLists kTaskLists = &ReadModel::taskLists;

} // namespace

// ---- polls ----

QCoro::Task<v1::PollResults> PollActions::pollVote(qint64 chatId, qint64 seq, qint32 optionIdx) {
    // Kept as a statement of its own: C++ leaves the evaluation order of call arguments open, so
    // inside the store call below it could run after take().
    auto& connection = _frame.require();
    auto reply = _frame.store(_frame.take(), connection.pollVote(chatId, seq, optionIdx), kPolls, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::PollResults> PollActions::pollAddOption(qint64 chatId, qint64 seq, QString text) {
    auto& connection = _frame.require();
    auto reply = _frame.store(_frame.take(), connection.pollAddOption(chatId, seq, text), kPolls, chatId, std::nullopt);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::PollResults> PollActions::createPoll(qint64 chatId, QString question, QList<QString> options,
                                                     CreatePollOptions settings) {
    // The reference is not used after the co_await, so nothing here relies on the connection
    // outliving the wait.
    auto& connection = _frame.require();
    // The settings are passed by position, so a new or reordered field has to be matched against
    // the connection's parameter list.
    auto request = connection.createPoll(chatId, question, options, settings.anonymous, settings.correctIdx,
                                         settings.durationSeconds, settings.multiple, settings.quiz,
                                         settings.suggestOptions);
    // The caller has no seq to give for a message that is only now being created, hence nullopt.
    auto reply = _frame.store(_frame.take(), std::move(request), kPolls, chatId, std::nullopt);
    co_return co_await std::move(reply);
}

// Not a coroutine: the model is read during the call itself, and the frame's task is returned as
// it is, with the cached entry, the request to use and the target map.
QCoro::Task<std::optional<v1::PollResults>> PollActions::loadPoll(qint64 chatId, qint64 seq) {
    return _frame.load(_frame.model().pollResultsOf(chatId, seq), &ZunoConnection::getPoll, kPolls, chatId, seq);
}

// ---- task lists ----

QCoro::Task<v1::TaskListSnapshot> PollActions::createTaskList(qint64 chatId, QString title, QList<QString> tasks) {
    // As with createPoll, there is no seq yet, so the snapshot is stored with nullopt.
    auto& connection = _frame.require();
    auto reply = _frame.store(_frame.take(), connection.createTaskList(chatId, title, tasks), kTaskLists, chatId,
                        std::nullopt);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::addTask(qint64 chatId, qint64 seq, QString text, qint64 assigneeId,
                                                       qint64 dueAtUnix, QString note, qint32 priority) {
    auto& connection = _frame.require();
    // The connection leaves out an assignee or due time of 0.
    auto request = connection.addTask(chatId, seq, text, assigneeId, dueAtUnix, note, priority);
    // Here the list already exists, so its seq goes along with the chat id, unlike in
    // createTaskList.
    auto reply = _frame.store(_frame.take(), std::move(request), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                          qint32 baseVersion, TaskChanges changes) {
    auto& connection = _frame.require();
    // Both text and changes.textNew are sent, along with baseVersion exactly as the caller gave
    // it; no version is compared on this side.
    auto request = connection.updateTask(chatId, seq, taskId, text, baseVersion, changes.assigneeId,
                                         changes.dueAtUnix, changes.textNew, changes.note, changes.priority);
    auto reply = _frame.store(_frame.take(), std::move(request), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                           qint32 baseVersion) {
    auto& connection = _frame.require();
    // The three ids are all qint64, so swapping two of them would still compile.
    auto request = connection.setTaskDone(chatId, seq, taskId, done, baseVersion);
    auto reply = _frame.store(_frame.take(), std::move(request), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId,
                                                             v1::TaskStatus status, qint32 baseVersion) {
    auto& connection = _frame.require();
    // A separate request from setTaskDone, but the reply is the same kind of snapshot and lands in
    // the same map.
    auto request = connection.setTaskStatus(chatId, seq, taskId, status, baseVersion);
    auto reply = _frame.store(_frame.take(), std::move(request), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::deleteTask(qint64 chatId, qint64 seq, qint64 taskId,
                                                          qint32 baseVersion) {
    auto& connection = _frame.require();
    // Deleting a task also answers with a snapshot of the list, so it is stored like an edit and
    // nothing is removed from the model by hand.
    auto request = connection.deleteTask(chatId, seq, taskId, baseVersion);
    auto reply = _frame.store(_frame.take(), std::move(request), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskListSnapshot> PollActions::closeTaskList(qint64 chatId, qint64 seq, bool closed) {
    auto& connection = _frame.require();
    // One request covers both directions: the flag is passed on, and the reply is stored the same
    // way for true and false.
    auto reply = _frame.store(_frame.take(), connection.closeTaskList(chatId, seq, closed), kTaskLists, chatId, seq);
    co_return co_await std::move(reply);
}

QCoro::Task<v1::TaskHistory> PollActions::getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId) {
    auto& connection = _frame.require();
    // The history bypasses the frame: it is not put into the model, so each call asks the
    // connection again.
    auto reply = connection.getTaskHistory(chatId, seq, taskId);
    co_return co_await std::move(reply);
}

QCoro::Task<std::optional<v1::TaskListSnapshot>> PollActions::loadTaskList(qint64 chatId, qint64 seq, bool force) {
    // With force the model is not consulted and load gets a null pointer, the same as passing no
    // cached list.
    const auto* cached = force ? nullptr : _frame.model().taskListOf(chatId, seq);
    return _frame.load(cached, &ZunoConnection::getTaskList, kTaskLists, chatId, seq);
}

} // namespace zuno
