/*
 * Adds the demo messages that need more than a text: some carry formatting or a link, and a task
 * list or a location also has a snapshot kept in the state's polls. For those two the message is
 * stored first, and the chat id and seq read back from it become the snapshot's key, so the order
 * cannot be turned round. addDemoSpecials decides which chats get something, sets the times and
 * counts the messages, while the helpers above it build one piece each.
 */
#include "devserver/loopback_demo_specials.h"

#include "domain/invites.h"

#include <QStringList>
#include <QTime>

namespace testsupport {

namespace v1 = zuno::v1;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

// Stores a message without entities and returns the stored one, from which callers read the chat
// id and seq. Those that keep the reference are done with it before the next message is stored.
const v1::Message& post(LoopbackState& state, ChatRecord& chat, qint64 sender, v1::MessageKind kind,
                        const QString& text, const QDateTime& at) {
    v1::Message message;
    message.set_sender_id(sender);
    message.set_kind(kind);
    message.set_text(text.toStdString());
    return state.store(chat, std::move(message), at);
}

// The message itself holds just the title; the tasks live in the snapshot and their past in
// taskEvents, both under the message's chat id and seq. doneBy is the member who finished one task
// and is working on another.
void addTaskList(LoopbackState& state, ChatRecord& chat, qint64 author, qint64 doneBy, const QDateTime& at) {
    const v1::Message& stored =
        post(state, chat, author, v1::MESSAGE_KIND_TASK_LIST, QStringLiteral("Что взять в поход"), at);
    v1::TaskListSnapshot list;
    list.set_chat_id(stored.chat_id());
    list.set_seq(stored.seq());
    list.set_list_id(state.polls.nextListId());
    list.set_title(stored.text());
    list.set_creator_id(author);
    list.set_anyone_can_add(true);
    list.set_anyone_can_check(true);
    setTimestamp(list.mutable_created_at(), at);
    // A list in full swing: one done, one taken by a member with a due date, a note, priorities.
    struct Seed {
        // Filled by position in the table below. An assignee of 0 means nobody, and then no
        // assignee event is written.
        QString text;
        v1::TaskStatus status;
        qint64 assignee;
        qint64 dueInDays; // 0: no due date
        qint32 priority;
        QString note;
    };
    const Seed seeds[] = {
        {QStringLiteral("Палатка"), v1::TASK_STATUS_DONE, 0, 0, 0, {}},
        {QStringLiteral("Котелок"), v1::TASK_STATUS_IN_PROGRESS, doneBy, 3, 2, {}},
        {QStringLiteral("Фонарик"), v1::TASK_STATUS_NEW, 0, 0, 0, QStringLiteral("И запасные батарейки")},
        {QStringLiteral("Аптечка"), v1::TASK_STATUS_NEW, 0, 5, 1, {}},
    };
    // The lambda below appends to this one list for all four tasks, and each entry names its task
    // by id.
    auto& events = state.polls.taskEvents[{stored.chat_id(), stored.seq()}];
    const auto event = [&](const v1::TaskItem& task, qint64 actor, v1::TaskEventKind kind, qint64 detail,
                           const QDateTime& when) {
        v1::TaskHistoryEntry entry;
        entry.set_event_id(state.polls.nextEventId());
        entry.set_task_id(task.task_id());
        entry.set_actor_id(actor);
        entry.set_kind(kind);
        entry.set_detail(detail);
        setTimestamp(entry.mutable_created_at(), when);
        events.push_back(std::move(entry));
    };
    for (const Seed& seed : seeds) {
        v1::TaskItem* task = list.add_tasks();
        task->set_task_id(state.polls.nextTaskId());
        task->set_text(seed.text.toStdString());
        task->set_author_id(author);
        task->set_version(1);
        task->set_status(seed.status);
        task->set_priority(seed.priority);
        task->set_note(seed.note.toStdString());
        task->set_assignee_id(seed.assignee);
        setTimestamp(task->mutable_created_at(), at);
        setTimestamp(task->mutable_updated_at(), at);
        // Due dates fall on local midnight, counted from the day of the message and not from its
        // hour: a list posted at 15:00 on the 10th with 3 days is due at 00:00 on the 13th.
        if (seed.dueInDays)
            task->mutable_due_at()->set_seconds(QDateTime(at.toLocalTime().date().addDays(seed.dueInDays), QTime(0, 0))
                                                    .toSecsSinceEpoch());
        event(*task, author, v1::TASK_EVENT_CREATED, 0, at);
        if (seed.status == v1::TASK_STATUS_DONE) {
            // A finished task says so twice, in its status and in the done flag with its member,
            // and the two have to agree. The event is dated ten minutes after the list.
            task->set_done(true);
            task->set_done_by(doneBy);
            event(*task, doneBy, v1::TASK_EVENT_DONE, 0, at.addSecs(600));
        } else if (seed.status == v1::TASK_STATUS_IN_PROGRESS) {
            event(*task, doneBy, v1::TASK_EVENT_IN_PROGRESS, 0, at.addSecs(900));
        }
        if (seed.assignee)
            event(*task, author, v1::TASK_EVENT_ASSIGNEE_CHANGED, seed.assignee, at.addSecs(60));
    }
    // Stores a copy, so this has to stay after the loop: tasks added to the local list later would
    // not reach the state.
    state.polls.taskLists[{stored.chat_id(), stored.seq()}] = list;
}

// The message has an empty text, and the point is kept only in the snapshot under the same chat id
// and seq.
void addLocation(LoopbackState& state, ChatRecord& chat, qint64 sender, const QDateTime& at) {
    const v1::Message& stored = post(state, chat, sender, v1::MESSAGE_KIND_LOCATION, QString(), at);
    v1::LocationSnapshot location;
    location.set_chat_id(stored.chat_id());
    location.set_seq(stored.seq());
    location.set_sender_id(sender);
    location.mutable_point()->set_latitude(55.7522);
    location.mutable_point()->set_longitude(37.6156);
    setTimestamp(location.mutable_updated_at(), at);
    state.polls.locations[{stored.chat_id(), stored.seq()}] = location;
}

// A published set of the owner's with a few of the default set's pictures; its install token.
QString hikingEmojiSet(LoopbackState& state, qint64 owner) {
    v1::EmojiSet& set = state.emojiSets.create(owner, QStringLiteral("Походные"));
    const v1::EmojiSet& base = state.emojiSets.defaultSet();
    // Takes at most six pictures, or fewer when the default set is smaller. The new items use the
    // file ids of the default set, so no picture is drawn or added here.
    for (int i = 0; i < base.items_size() && i < 6; ++i)
        state.emojiSets.addItem(set, QString::fromStdString(base.items(i).file_id()),
                                QString::fromStdString(base.items(i).name()));
    set.set_published(true);
    return QString::fromStdString(set.install_token());
}

// Offset and length are counted in UTF-16 units, as QString counts them, not in the bytes of the
// UTF-8 text the message stores. An empty value leaves the field unset.
v1::Entity entity(const char* type, qsizetype offset, qsizetype length, const QString& value = {}) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(quint32(offset));
    e.set_length(quint32(length));
    if (!value.isEmpty())
        e.set_value(value.toStdString());
    return e;
}

// A formatted message: every kind of entity the feed draws, with two of the
// author's own custom emoji (the default set's when they have none).
void addRichText(LoopbackState& state, ChatRecord& chat, qint64 author, const QDateTime& at) {
    // The author's own sets come first and the default set fills what is left of the two places.
    // If both are short the list is too, and the text simply gets fewer emoji.
    QStringList emoji;
    for (const auto* set : state.emojiSets.ownedBy(author))
        for (int i = 0; i < set->items_size() && emoji.size() < 2; ++i)
            emoji << QString::fromStdString(set->items(i).file_id());
    const v1::EmojiSet& base = state.emojiSets.defaultSet();
    for (int i = 0; i < base.items_size() && emoji.size() < 2; ++i)
        emoji << QString::fromStdString(base.items(i).file_id());

    QString text;
    std::vector<v1::Entity> entities;
    // Appends a piece and, when a type is given, marks it. The entity must be made before the text
    // grows, because its offset is the length so far: the title takes 0 to 12, the plain piece
    // after it has 10 characters, so the italic word starts at 22 with length 9.
    const auto add = [&](const QString& piece, const char* type = nullptr, const QString& value = {}) {
        if (type)
            entities.push_back(entity(type, text.size(), piece.size(), value));
        text += piece;
    };
    add(QStringLiteral("Итоги сборов"), "bold");
    add(QStringLiteral(": палатки "));
    add(QStringLiteral("проверены"), "italic");
    add(QStringLiteral(", код от сейфа "));
    add(QStringLiteral("4815"), "code");
    add(QStringLiteral(", сюрприз — "));
    add(QStringLiteral("торт на привале"), "spoiler");
    // The link and the mention are added without an entity, as ordinary text.
    add(QStringLiteral(". Маршрут: https://example.com/route/42, вопросы к @bob "));
    for (const QString& id : emoji) {
        // A custom emoji needs a character to cover: the object replacement character, one unit
        // long, stands in the text and the entity's value names the picture's file.
        add(QString(QChar(0xFFFC)), "custom_emoji", id);
        add(QStringLiteral(" "));
    }
    add(QStringLiteral("\nСписок:\n"));
    add(QStringLiteral("- спальник\n- горелка"), "pre");

    v1::Message message;
    message.set_sender_id(author);
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    for (auto& e : entities)
        *message.add_entities() = std::move(e);
    state.store(chat, std::move(message), at);
}

} // namespace

// A null chat is skipped, which keeps a second seeding from adding these messages again. Within
// the group the ages fall from 262 to 230 minutes beyond two days, so messages are stored in the
// order of their times; a new one has to fit into that order.
int addDemoSpecials(LoopbackState& state, const DemoSpecialChats& chats, const QDateTime& now) {
    int added = 0;
    const auto minutesAgo = [&](qint64 minutes) { return now.addSecs(-60 * minutes); };
    if (chats.group) {
        // The system line is posted with sender 0 instead of a member's account id.
        post(state, *chats.group, 0, v1::MESSAGE_KIND_SYSTEM,
             QStringLiteral("Карина Лебедева закрепила сообщение"), minutesAgo(2 * 24 * 60 + 262));
        addTaskList(state, *chats.group, chats.carol, chats.bob, minutesAgo(2 * 24 * 60 + 250));
        addLocation(state, *chats.group, chats.bob, minutesAgo(2 * 24 * 60 + 240));
        addRichText(state, *chats.group, chats.alice, minutesAgo(2 * 24 * 60 + 235));
        // Counts the system line, the task list, the location and the formatted text. It is a
        // plain number, so it must change when a message is added to or taken from this group.
        added += 4;
        // The invite needs both chats to be new: it is made for the channel but posted in the
        // group. It has to exist before the text, which contains its token.
        if (chats.routes) {
            const auto& invite = state.community.createInvite(chats.routes->chat.id(), 0, 0, now);
            post(state, *chats.group, chats.carol, v1::MESSAGE_KIND_TEXT,
                 QStringLiteral("Мой канал с маршрутами, вступайте: ") +
                     zuno::invites::joinLink(QString::fromStdString(invite.token())),
                 minutesAgo(2 * 24 * 60 + 230));
            ++added;
        }

    }
    // After the chat's last line and its calls' summaries: the history stays in order.
    if (chats.aliceBob) {
        // The emoji set is created while the text is being put together, so it is already
        // published when the message with its link is stored.
        post(state, *chats.aliceBob, chats.bob, v1::MESSAGE_KIND_TEXT,
             QStringLiteral("Собрал набор эмодзи для похода: zuno://set/") + hikingEmojiSet(state, chats.bob),
             minutesAgo(30));
        ++added;
    }
    return added;
}

} // namespace testsupport
