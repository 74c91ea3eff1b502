// Task lists: creating one posts its message; every change of a task names
// the version it was based on and is refused when the task moved on since.
// Each answer is the whole new list, which every member of the chat hears of.
#include "devserver/loopback_modules.h"
#include "devserver/loopback_snapshot_messages.h"

#include "core/clock.h"
#include "domain/task_rules.h"

#include <algorithm>
#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr int kMaxTasks = 100;

QDateTime now() { return core::Clock::I().now(); }
// Whitespace counts as nothing, so a text of three spaces is as blank as an empty one.
bool blank(const std::string& utf8) { return QString::fromStdString(utf8).trimmed().isEmpty(); }
// The length is in UTF-16 units, not bytes: a Cyrillic letter takes two bytes in UTF-8 but counts
// as one here, and an emoji outside the basic plane counts as two.
bool tooLong(const std::string& utf8, int limit) { return QString::fromStdString(utf8).size() > limit; }

// Answers the task-list requests against the shared state; it keeps nothing of its own but the
// reference. A list and its events live in _s.polls under the chat id and the seq of the message
// that shows the list. The code relies on refuse() not returning: what follows a refusal assumes
// that the check passed.
class TaskRequests {
public:
    explicit TaskRequests(LoopbackState& state) : _s(state) {}

    // Every check of the content comes before the post, so a list refused for its title or tasks
    // leaves no message in the chat.
    v1::TaskListSnapshot create(const Client& client, const v1::CreateTaskListRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        // The client's own rules: trimmed title and rows, empty rows dropped.
        QStringList rows;
        for (const auto& task : request.tasks())
            rows << QString::fromStdString(task);
        const auto checked = zuno::tasks::checkNewList(QString::fromStdString(request.title()), rows);
        if (checked.problem == zuno::tasks::Problem::titleEmpty || checked.problem == zuno::tasks::Problem::titleTooLong)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("название списка пусто или слишком длинное"));
        if (checked.problem)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("задача слишком длинная"));
        // Counts the rows left after checkNewList, not those sent. Exactly 100 pass.
        if (checked.list.tasks.size() > kMaxTasks)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("слишком много задач"));
        const std::string title = checked.list.title.toStdString();
        const auto posted = postSnapshotMessage(_s, chat, client.accountId, v1::MESSAGE_KIND_TASK_LIST, title,
                                                request.client_msg_id());
        const LoopbackPolls::Key key{chat.chat.id(), posted.message->seq()};
        // The client message id was used before, so this is a repeat: the stored list is returned
        // as it stands now, with no second list, no new tasks and no update to members. When the
        // earlier message has no task list there is nothing to return, hence the conflict.
        if (posted.earlier) {
            if (!_s.polls.taskLists.contains(key))
                refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован"));
            return _s.polls.taskLists.at(key);
        }
        v1::TaskListSnapshot list;
        list.set_chat_id(key.first);
        list.set_seq(key.second);
        list.set_list_id(_s.polls.nextListId());
        list.set_title(title);
        list.set_creator_id(client.accountId);
        list.set_anyone_can_add(true);
        list.set_anyone_can_check(true);
        setTimestamp(list.mutable_created_at(), now());
        // The list has to be stored before the loop, because newTask looks it up with at(key),
        // which throws for a missing key. The tasks go into the stored list; the local `list`
        // stays without them.
        _s.polls.taskLists[key] = list;
        for (const QString& task : checked.list.tasks)
            newTask(key, client.accountId, task.toStdString());
        // One update after the loop carries all the tasks, so members never see the list half
        // filled.
        return changed(chat, key);
    }

    // Takes no base version: a new task overwrites nobody's change, so two members can add at the
    // same time and both succeed.
    v1::TaskListSnapshot add(const Client& client, const v1::AddTaskRequest& request) {
        auto [chat, key] = openList(client, request.chat_id(), request.seq());
        checkText(request.text());
        checkNote(request.note());
        // Uses >= because one more is about to go in: with 99 tasks the hundredth is taken, with
        // 100 the request is refused.
        if (_s.polls.taskLists.at(key).tasks_size() >= kMaxTasks)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("слишком много задач"));
        checkAssignee(*chat, request.assignee_id());
        // The fields set below belong to the creation: they write no events of their own, and the
        // task stays at version 1.
        auto& task = newTask(key, client.accountId, request.text());
        task.set_assignee_id(request.assignee_id());
        // Zero or a negative time means no due date, and the field then stays unset.
        if (request.due_at_unix() > 0)
            task.mutable_due_at()->set_seconds(request.due_at_unix());
        task.set_priority(request.priority());
        task.set_note(request.note());
        return changed(*chat, key);
    }

    // Changes just the fields the request carries. Each kind of change writes its own event, but
    // the version moves once: new text and a new assignee on version 4 leave two events and
    // version 5.
    v1::TaskListSnapshot update(const Client& client, const v1::UpdateTaskRequest& request) {
        auto [chat, key] = openList(client, request.chat_id(), request.seq());
        auto& task = baseTask(key, request.task_id(), request.base_version());
        // Everything is checked before anything changes: a refused edit changes nothing.
        const auto status = v1::TaskStatus(request.status());
        // The raw number is tested because the cast above accepts numbers the enum does not name.
        // UNSPECIFIED is a named value, so IsValid lets it through and it is ruled out separately.
        if (request.has_status() && (!v1::TaskStatus_IsValid(request.status()) || status == v1::TASK_STATUS_UNSPECIFIED))
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неизвестный статус задачи"));
        if (request.has_text_new())
            checkText(request.text_new());
        if (request.has_note())
            checkNote(request.note());
        if (request.has_assignee_id())
            checkAssignee(*chat, request.assignee_id());
        if (request.has_status())
            setStatus(key, task, client.accountId, status);
        if (request.has_text_new()) {
            task.set_text(request.text_new());
            event(key, task, client.accountId, v1::TASK_EVENT_TEXT_CHANGED, 0);
        }
        if (request.has_assignee_id()) {
            task.set_assignee_id(request.assignee_id());
            event(key, task, client.accountId, v1::TASK_EVENT_ASSIGNEE_CHANGED, request.assignee_id());
        }
        // A field that is present but zero or negative removes the due date; an absent field
        // leaves it alone. The event keeps the number as it was sent.
        if (request.has_due_at_unix()) {
            if (request.due_at_unix() > 0)
                task.mutable_due_at()->set_seconds(request.due_at_unix());
            else
                task.clear_due_at();
            event(key, task, client.accountId, v1::TASK_EVENT_DUE_CHANGED, request.due_at_unix());
        }
        // Priority and note share one event, so changing both leaves a single entry in the
        // history.
        if (request.has_priority() || request.has_note()) {
            if (request.has_priority())
                task.set_priority(request.priority());
            if (request.has_note())
                task.set_note(request.note());
            event(key, task, client.accountId, v1::TASK_EVENT_DETAILS_CHANGED, 0);
        }
        // Runs even when the request carried no field, so the version still goes up and others
        // must fetch the list before their next change.
        touch(task);
        return changed(*chat, key);
    }

    // Undoing "done" always gives NEW, even if the task was in progress before it was done; the
    // earlier status is not kept.
    v1::TaskListSnapshot setDone(const Client& client, const v1::SetTaskDoneRequest& request) {
        auto [chat, key] = openList(client, request.chat_id(), request.seq());
        auto& task = baseTask(key, request.task_id(), request.base_version());
        setStatus(key, task, client.accountId, request.done() ? v1::TASK_STATUS_DONE : v1::TASK_STATUS_NEW);
        touch(task);
        return changed(*chat, key);
    }

    v1::TaskListSnapshot remove(const Client& client, const v1::DeleteTaskRequest& request) {
        auto [chat, key] = openList(client, request.chat_id(), request.seq());
        auto& task = baseTask(key, request.task_id(), request.base_version());
        // Recorded while the task still exists, since the event takes its id from it. The list's
        // events are not erased with the task, so history still answers for its id.
        event(key, task, client.accountId, v1::TASK_EVENT_DELETED, 0);
        auto* tasks = _s.polls.taskLists.at(key).mutable_tasks();
        // Copied out because remove_if moves items within the list, and `task` refers to one of
        // them: its id could change in the middle of the search.
        const qint64 taskId = task.task_id();
        tasks->erase(std::remove_if(tasks->begin(), tasks->end(),
                                    [taskId](const v1::TaskItem& item) { return item.task_id() == taskId; }),
                     tasks->end());
        return changed(*chat, key);
    }

    // Goes through existing rather than openList, which refuses closed lists: the same request
    // with closed = false opens the list again. It writes no event and changes no task's version.
    v1::TaskListSnapshot close(const Client& client, const v1::CloseTaskListRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), request.seq()};
        auto& list = existing(key);
        if (list.creator_id() != client.accountId)
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("закрыть список может только его автор"));
        list.set_closed(request.closed());
        return changed(chat, key);
    }

    v1::TaskHistory history(const Client& client, const v1::GetTaskHistoryRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), request.seq()};
        // Called for its refusal alone, so that asking about an unknown list is an error. An
        // unknown task id in a known list is not: it gives a history without entries.
        existing(key);
        v1::TaskHistory history;
        history.set_chat_id(key.first);
        history.set_seq(key.second);
        history.set_task_id(request.task_id());
        for (const auto& entry : _s.polls.taskEvents[key])
            if (entry.task_id() == request.task_id())
                *history.add_entries() = entry;
        return history;
    }

    // Reading needs membership only, so a closed list can still be fetched. No update goes out.
    v1::TaskListSnapshot get(const Client& client, const v1::GetTaskListRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        return existing({chat.chat.id(), request.seq()});
    }

private:
    static void checkText(const std::string& text) {
        if (blank(text) || tooLong(text, zuno::tasks::maxTextLength))
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("задача пуста или слишком длинная"));
    }
    // Unlike a task's text, a note may be empty, which is how an update removes it.
    static void checkNote(const std::string& note) {
        if (tooLong(note, zuno::tasks::maxTextLength))
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("заметка слишком длинная"));
    }

    // Gives a reference into the stored map, so what callers change through it changes the state
    // itself.
    v1::TaskListSnapshot& existing(const LoopbackPolls::Key& key) {
        const auto found = _s.polls.taskLists.find(key);
        if (found == _s.polls.taskLists.end())
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("список задач не найден"));
        return found->second;
    }

    // A list a member may change: it exists and is not closed.
    std::pair<LoopbackChats::ChatRecord*, LoopbackPolls::Key> openList(const Client& client, qint64 chatId,
                                                                       qint64 seq) {
        auto& chat = _s.chats.memberChat(chatId, client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), seq};
        if (existing(key).closed())
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("список задач закрыт"));
        return {&chat, key};
    }

    // The task as the change saw it; a change based on an older version is refused.
    v1::TaskItem& baseTask(const LoopbackPolls::Key& key, qint64 taskId, qint32 baseVersion) {
        // at(key) counts on openList having found the list first. The reference returned is to the
        // stored task, not a copy.
        for (auto& task : *_s.polls.taskLists.at(key).mutable_tasks()) {
            if (task.task_id() != taskId)
                continue;
            // Two members both see version 3: the first change makes it 4, and the second, still
            // based on 3, is refused instead of overwriting the first.
            if (task.version() != baseVersion)
                refuse(v1::ERROR_CODE_CONFLICT,
                       QStringLiteral("задача уже изменена (версия %1), обновите список").arg(task.version()));
            return task;
        }
        refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("задача не найдена"));
    }

    // Zero stands for nobody and needs no membership, so an update can clear the assignee with it.
    void checkAssignee(const LoopbackChats::ChatRecord& chat, qint64 assigneeId) const {
        if (assigneeId != 0 && !chat.isMember(assigneeId))
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("исполнитель не состоит в чате"));
    }

    // Appends to a list that must already be stored, and returns the stored task so that add can
    // fill in the rest. The id is set before event() is called, which copies it.
    v1::TaskItem& newTask(const LoopbackPolls::Key& key, qint64 author, const std::string& text) {
        auto& task = *_s.polls.taskLists.at(key).add_tasks();
        task.set_task_id(_s.polls.nextTaskId());
        task.set_text(text);
        task.set_author_id(author);
        task.set_version(1);
        task.set_status(v1::TASK_STATUS_NEW);
        setTimestamp(task.mutable_created_at(), now());
        *task.mutable_updated_at() = task.created_at();
        event(key, task, author, v1::TASK_EVENT_CREATED, 0);
        return task;
    }

    // Keeps status, the done flag and done_by in step, so a status should be changed only through
    // here. The version is left to the caller, who calls touch() afterwards. Any status but DONE
    // and IN_PROGRESS is recorded as REOPENED.
    void setStatus(const LoopbackPolls::Key& key, v1::TaskItem& task, qint64 actor, v1::TaskStatus status) {
        const bool done = status == v1::TASK_STATUS_DONE;
        const v1::TaskEventKind kind = done ? v1::TASK_EVENT_DONE
                                       : status == v1::TASK_STATUS_IN_PROGRESS ? v1::TASK_EVENT_IN_PROGRESS
                                                                               : v1::TASK_EVENT_REOPENED;
        task.set_status(status);
        task.set_done(done);
        task.set_done_by(done ? actor : 0);
        event(key, task, actor, kind, 0);
    }

    // Called once per request, after all its changes; the new version is what makes other members'
    // older base versions stale.
    void touch(v1::TaskItem& task) {
        task.set_version(task.version() + 1);
        setTimestamp(task.mutable_updated_at(), now());
    }

    // Appends to the list's log, so entries stay in the order they happened. `detail` holds the
    // new assignee's id or the due time for those two kinds, and zero for the others.
    void event(const LoopbackPolls::Key& key, const v1::TaskItem& task, qint64 actor, v1::TaskEventKind kind,
               qint64 detail) {
        v1::TaskHistoryEntry entry;
        entry.set_event_id(_s.polls.nextEventId());
        entry.set_task_id(task.task_id());
        entry.set_actor_id(actor);
        entry.set_kind(kind);
        entry.set_detail(detail);
        setTimestamp(entry.mutable_created_at(), now());
        _s.polls.taskEvents[key].push_back(std::move(entry));
    }

    // The last step of each method that changes a list: members get the whole list, the same for
    // each account, and the caller gets a copy for the reply. It must run after the last change,
    // or members would hold an older state than the reply.
    v1::TaskListSnapshot changed(const LoopbackChats::ChatRecord& chat, const LoopbackPolls::Key& key) {
        const v1::TaskListSnapshot& list = _s.polls.taskLists.at(key);
        tellMembers(_s, chat, [&](qint64) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_TASK_LIST);
            *update.mutable_task_list() = list;
            return update;
        });
        return list;
    }

    LoopbackState& _s;
};

} // namespace

// The handlers share one TaskRequests through the shared_ptr, which keeps it alive as long as any
// of them is in the table. The state is held by reference only and must outlive them.
void addTaskListRequests(RequestTable& table, LoopbackState& state) {
    auto requests = std::make_shared<TaskRequests>(state);
    table.add(Envelope::kCreateTaskList, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->create(client, request.create_task_list());
    });
    table.add(Envelope::kGetTaskList, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->get(client, request.get_task_list());
    });
    table.add(Envelope::kAddTask, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->add(client, request.add_task());
    });
    table.add(Envelope::kUpdateTask, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->update(client, request.update_task());
    });
    table.add(Envelope::kSetTaskDone, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->setDone(client, request.set_task_done());
    });
    table.add(Envelope::kDeleteTask, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->remove(client, request.delete_task());
    });
    table.add(Envelope::kCloseTaskList, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_list_event() = requests->close(client, request.close_task_list());
    });
    // The one answer that is not a list snapshot, so it fills a different field of the reply.
    table.add(Envelope::kGetTaskHistory, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_task_history() = requests->history(client, request.get_task_history());
    });
}

} // namespace testsupport
