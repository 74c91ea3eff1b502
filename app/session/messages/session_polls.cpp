// ZunoSession's polls, task lists and locations: forwarded to their parts.
#include "session/session_private.h"

namespace zuno {

QCoro::Task<v1::PollResults> ZunoSession::pollVote(qint64 chatId, qint64 seq, qint32 optionIdx) {
    // Returned without co_await, so this is a plain function and not a second coroutine: the
    // caller awaits the very task PollActions made.
    return d->polls.pollVote(chatId, seq, optionIdx);
}

QCoro::Task<v1::PollResults> ZunoSession::pollAddOption(qint64 chatId, qint64 seq, QString text) {
    // PollActions takes the text by value, as it must: this function's own parameters are gone on
    // return, while the task may still wait for its reply.
    return d->polls.pollAddOption(chatId, seq, std::move(text));
}

QCoro::Task<v1::PollResults> ZunoSession::createPoll(qint64 chatId, QString question, QList<QString> options,
                                                     CreatePollOptions settings) {
    // The options must go on in the order given, since `correctIdx` in the settings names quiz
    // answers by their index in that list.
    return d->polls.createPoll(chatId, std::move(question), std::move(options), std::move(settings));
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::createTaskList(qint64 chatId, QString title, QList<QString> tasks) {
    return d->polls.createTaskList(chatId, std::move(title), std::move(tasks));
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::addTask(qint64 chatId, qint64 seq, QString text, qint64 assigneeId,
                                                       qint64 dueAtUnix, QString note, qint32 priority) {
    // `assigneeId` and `dueAtUnix` are both qint64 and stand side by side, so the compiler would
    // accept them swapped.
    return d->polls.addTask(chatId, seq, std::move(text), assigneeId, dueAtUnix, std::move(note), priority);
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::updateTask(qint64 chatId, qint64 seq, qint64 taskId, QString text,
                                                          qint32 baseVersion, TaskChanges changes) {
    // In `changes` a field left unset is not sent at all, so an edit must set each field it means
    // to alter.
    return d->polls.updateTask(chatId, seq, taskId, std::move(text), baseVersion, std::move(changes));
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::setTaskDone(qint64 chatId, qint64 seq, qint64 taskId, bool done,
                                                           qint32 baseVersion) {
    // A bool and a qint32 convert into each other implicitly, so the order of the last two
    // arguments is not checked by their types.
    return d->polls.setTaskDone(chatId, seq, taskId, done, baseVersion);
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::setTaskStatus(qint64 chatId, qint64 seq, qint64 taskId,
                                                             v1::TaskStatus status, qint32 baseVersion) {
    // Here a swap of the last two would not compile, since a qint32 does not convert to the enum.
    return d->polls.setTaskStatus(chatId, seq, taskId, status, baseVersion);
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::deleteTask(qint64 chatId, qint64 seq, qint64 taskId,
                                                          qint32 baseVersion) {
    return d->polls.deleteTask(chatId, seq, taskId, baseVersion);
}

QCoro::Task<v1::TaskListSnapshot> ZunoSession::closeTaskList(qint64 chatId, qint64 seq, bool closed) {
    return d->polls.closeTaskList(chatId, seq, closed);
}

QCoro::Task<v1::TaskHistory> ZunoSession::getTaskHistory(qint64 chatId, qint64 seq, qint64 taskId) {
    return d->polls.getTaskHistory(chatId, seq, taskId);
}

QCoro::Task<v1::LocationSnapshot> ZunoSession::sendLocation(qint64 chatId, v1::GeoPoint point) {
    return d->locations.sendLocation(chatId, std::move(point));
}

QCoro::Task<v1::LocationSnapshot> ZunoSession::startLiveLocation(qint64 chatId, v1::GeoPoint point,
                                                                 qint32 durationSeconds) {
    return d->locations.startLiveLocation(chatId, std::move(point), durationSeconds);
}

QCoro::Task<v1::LocationSnapshot> ZunoSession::updateLiveLocation(qint64 chatId, qint64 seq, v1::GeoPoint point) {
    return d->locations.updateLiveLocation(chatId, seq, std::move(point));
}

QCoro::Task<v1::LocationSnapshot> ZunoSession::stopLiveLocation(qint64 chatId, qint64 seq) {
    return d->locations.stopLiveLocation(chatId, seq);
}

QCoro::Task<std::optional<v1::PollResults>> ZunoSession::loadPoll(qint64 chatId, qint64 seq) {
    // An empty result means offline or a failed request; the caller cannot tell which.
    return d->polls.loadPoll(chatId, seq);
}

QCoro::Task<std::optional<v1::TaskListSnapshot>> ZunoSession::loadTaskList(qint64 chatId, qint64 seq, bool force) {
    // `force` matters only when a snapshot is cached; without one the server is asked either way.
    return d->polls.loadTaskList(chatId, seq, force);
}

QCoro::Task<std::optional<v1::LocationSnapshot>> ZunoSession::loadLocation(qint64 chatId, qint64 seq) {
    return d->locations.loadLocation(chatId, seq);
}

bool ZunoSession::sendsLiveLocation(qint64 chatId, qint64 seq) const {
    // The pointer may be null, so it is tested before `stopped()` is called; no pilot and a
    // stopped one both give false.
    const auto* pilot = d->locations.livePilot(chatId, seq);
    return pilot && !pilot->stopped();
}

} // namespace zuno
