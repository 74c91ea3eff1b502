/*
 * Fills the state with up to three public communities whose messages are dated back from `now`,
 * after finding or creating the two accounts that run them. Each community is guarded by its
 * username, so a repeated call on the same state adds just what is absent. Chats, accounts and
 * messages all go through LoopbackState, and the members of a new community are sent its finished
 * settings. In the kitchen channel the order matters: the discussion group is linked before the
 * first post, and the thread seq read from that post is what the comments answer.
 */
#include "devserver/loopback_posts_demo.h"

#include <QUuid>

namespace testsupport {

namespace v1 = zuno::v1;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

bool usernameTaken(const LoopbackState& state, const char* username) {
    for (const auto* chat : state.chats.all())
        if (chat->chat.username() == username)
            return true;
    return false;
}

ChatRecord& publicCommunity(LoopbackState& state, v1::ChatType type, QList<qint64> members, const QString& title,
                            const char* username, const char* description, bool byRequest, const QDateTime& at) {
    // createChat receives just the type, members, title and time. The public settings are
    // therefore written to the record afterwards, and the loop below sends each member the chat as
    // it stands then.
    ChatRecord& record = state.createChat(type, members, title, at);
    record.chat.set_is_public(true);
    record.chat.set_username(username);
    record.chat.set_description(description);
    record.chat.set_join_requests_required(byRequest);
    for (qint64 member : record.memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
        update.set_chat_id(record.chat.id());
        *update.mutable_chat() = record.chat;
        state.logAndPush(member, std::move(update));
    }
    return record;
}

// A replyTo of 0 means the message answers nothing. The result refers to the stored message, from
// which callers read the seq and the thread meta.
const v1::Message& say(LoopbackState& state, ChatRecord& chat, qint64 sender, const QString& text, const QDateTime& at,
                       qint64 replyTo = 0) {
    v1::Message message;
    message.set_sender_id(sender);
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    message.set_reply_to_seq(replyTo);
    return state.store(chat, std::move(message), at);
}

// An account of the catalog's communities; nobody signs in as it, so its password is thrown away.
qint64 host(LoopbackState& state, const QString& username, const QString& displayName) {
    // Looking first lets the seed run again: an existing account is reused and its id returned.
    if (const auto* existing = state.accounts.findByUsername(username))
        return existing->account.id();
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    return state.accounts.create({username, username + QStringLiteral("@example.com"), password, displayName});
}

} // namespace

int seedCommunityCatalogDemo(LoopbackState& state, const QDateTime& now) {
    const qint64 owner = host(state, QStringLiteral("kitchen_host"), QStringLiteral("Марина Орлова"));
    const qint64 reader = host(state, QStringLiteral("reader_nik"), QStringLiteral("Никита Белов"));
    int made = 0;
    if (!usernameTaken(state, "weekend_kitchen")) {
        // Three days are 72 hours, so the chats are older than their oldest dated post, 30 hours
        // back.
        const QDateTime start = now.addDays(-3);
        ChatRecord& channel = publicCommunity(state, v1::CHAT_TYPE_CHANNEL, {owner, reader},
                                              QStringLiteral("Кухня выходного дня"), "weekend_kitchen",
                                              "Простые рецепты на субботу и воскресенье.", false, start);
        ChatRecord& talk = state.createChat(v1::CHAT_TYPE_GROUP, {owner, reader},
                                            QStringLiteral("Кухня выходного дня: обсуждение"), start);
        // Has to come before the first post: openThread gives no meta while the channel's
        // discussion chat id is 0.
        channel.chat.set_discussion_chat_id(talk.chat.id());
        const qint64 channelId = channel.chat.id();
        // Posts made from here on get their comment threads.
        const auto& soup = say(state, *state.chats.find(channelId), owner,
                               QStringLiteral("Тыквенный суп за 30 минут: тыква, морковь, имбирь и немного сливок."),
                               now.addSecs(-3600 * 30));
        // Copied out before the next message is stored, so the later steps need no reference to
        // this one. Without a thread the unset meta reads as 0.
        const qint64 soupThread = soup.post_meta().thread_seq();
        say(state, *state.chats.find(channelId), owner,
            QStringLiteral("В субботу — сырники. Какой творог берёте вы?"), now.addSecs(-3600 * 5));
        ChatRecord* discussion = state.chats.find(talk.chat.id());
        // With no thread the comments are skipped, but the channel still counts as made.
        if (discussion && soupThread > 0) {
            // Keeps the seq of the first comment. The host's answer below replies to that comment
            // and not to the root, so it belongs to the thread only through threadOf's climb,
            // while the third message answers the root directly.
            const qint64 first = say(state, *discussion, reader, QStringLiteral("Сделала вчера, очень вкусно!"),
                                     now.addSecs(-3600 * 29), soupThread).seq();
            say(state, *discussion, owner, QStringLiteral("Спасибо! Попробуйте добавить кокосовое молоко."),
                now.addSecs(-3600 * 28), first);
            say(state, *discussion, reader, QStringLiteral("А можно заменить сливки?"), now.addSecs(-3600 * 2),
                soupThread);
        }
        ++made;
    }
    // Here `byRequest` is true, and the owner is the sole first member.
    if (!usernameTaken(state, "city_notes")) {
        ChatRecord& channel = publicCommunity(state, v1::CHAT_TYPE_CHANNEL, {owner}, QStringLiteral("Городские заметки"),
                                              "city_notes", "Что меняется в городе за неделю.", true,
                                              now.addDays(-10));
        say(state, channel, owner, QStringLiteral("На набережной открыли новый велосипедный маршрут."),
            now.addSecs(-3600 * 50));
        ++made;
    }
    if (!usernameTaken(state, "board_games_club")) {
        ChatRecord& group = publicCommunity(state, v1::CHAT_TYPE_GROUP, {owner, reader}, QStringLiteral("Клуб настольных игр"),
                                            "board_games_club", "Играем по четвергам, новички — welcome.", false,
                                            now.addDays(-20));
        say(state, group, reader, QStringLiteral("В четверг приносим «Каркассон»."), now.addSecs(-3600 * 20));
        ++made;
    }
    // 3 on a state without these usernames, 0 once all of them are taken.
    return made;
}

} // namespace testsupport
