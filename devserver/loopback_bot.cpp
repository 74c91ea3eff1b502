/*
 * Drives scripted bots by replaying each bot's update log through its script. A button press
 * enters through fileQuery, which checks it and logs a query for the bot; run then walks the logs
 * from a cursor per bot and calls onText or onCallback. The script acts through
 * LoopbackBotActions, whose messages, edits and answers go into the shared state as updates and
 * pushes. The cursors, the answered queries and the kept timers belong to LoopbackBots, so they
 * last from one run to the next.
 */
#include "devserver/loopback_bot.h"

#include "devserver/loopback_state.h"

#include <QLoggingCategory>

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;

Q_LOGGING_CATEGORY(lcBots, "zuno.devserver.bots")

namespace {

// Only an inline keyboard counts: a reply keyboard's buttons can't be pressed through a query.
bool hasButton(const v1::Message& message, const std::string& callbackData) {
    if (!message.has_keyboard() || !message.keyboard().has_inline_())
        return false;
    for (const auto& row : message.keyboard().inline_().rows())
        for (const auto& button : row.buttons())
            if (button.callback_data() == callbackData)
                return true;
    return false;
}

} // namespace

// ---- what a bot does ----

const v1::Message& LoopbackBotActions::send(qint64 chatId, const QString& text, std::optional<v1::Keyboard> keyboard) {
    auto& chat = _state.chats.memberChat(chatId, _botId);
    v1::Message message;
    message.set_sender_id(_botId);
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    if (keyboard)
        *message.mutable_keyboard() = std::move(*keyboard);
    return _state.store(chat, std::move(message));
}

void LoopbackBotActions::editKeyboard(qint64 chatId, qint64 seq, const v1::Keyboard& keyboard) {
    auto& chat = _state.chats.memberChat(chatId, _botId);
    // Sequence numbers start at 1 and index the list at seq - 1: with three messages, seq 3 reads
    // index 2, while 0 and 4 are refused. The range tests must come first, since the sender test
    // already indexes the list.
    if (seq < 1 || seq > qint64(chat.messages.size()) || chat.messages[size_t(seq - 1)].sender_id() != _botId)
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("изменить можно только своё сообщение")};
    v1::Message& message = chat.messages.edit(size_t(seq - 1));
    *message.mutable_keyboard() = keyboard;
    // The bot's own log gets this update as well; run acts on new messages and queries only, so an
    // edit doesn't wake the script again.
    for (qint64 member : chat.memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MESSAGE_UPDATED);
        update.set_chat_id(chatId);
        *update.mutable_message() = message;
        _state.logAndPush(member, std::move(update));
    }
}

const v1::Message* LoopbackBotActions::message(qint64 chatId, qint64 seq) const {
    // Gives null for a chat that isn't there, where send throws; callers have to test the result.
    const auto* chat = _state.chats.find(chatId);
    return chat ? chat->message(seq) : nullptr;
}

void LoopbackBotActions::answer(const v1::CallbackQuery& query, const QString& alertText, qint64 afterMs) {
    // The bot is compared first, so another bot's query isn't marked as answered here. The mark is
    // set now even for a delayed answer: a second answer during the wait is dropped.
    if (query.bot_id() != _botId || !_bots.markAnswered(query.id()))
        return;
    Envelope push;
    auto& answered = *push.mutable_callback_answered();
    answered.set_chat_id(query.chat_id());
    answered.set_message_seq(query.message_seq());
    answered.set_callback_data(query.callback_data());
    answered.set_alert_text(alertText.toStdString());
    const qint64 presser = query.from_account_id();
    if (afterMs <= 0) {
        _state.pushUnlogged(presser, std::move(push));
        return;
    }
    // The timer may fire after this object and the query are gone, as run makes the actions anew
    // for each bot. So the callback holds the state's pointer and copies of the rest, and the
    // handle goes to LoopbackBots.
    LoopbackState* state = &_state;
    _bots.keep(core::Clock::I().singleShot(afterMs, [state, presser, push] {
        // Outside any request: nothing else flushes it.
        state->pushUnlogged(presser, push);
        state->flushPushes();
    }));
}

// ---- the bots ----

void LoopbackBots::script(qint64 botId, LoopbackBot bot) {
    _byId[botId] = std::move(bot);
    // try_emplace leaves an existing cursor alone, so a replaced script goes on where the old one
    // stopped. A first script on a log of 5 updates starts at 5 and hears the sixth.
    _cursor.try_emplace(botId, _state.chats.updates(botId).size());
}

qint64 LoopbackBots::fileQuery(qint64 presserId, qint64 chatId, qint64 seq, const QString& callbackData) {
    const auto& chat = _state.chats.memberChat(chatId, presserId);
    const v1::Message* message = chat.message(seq);
    if (!message || message->deleted())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сообщение не найдено")};
    const std::string data = callbackData.toStdString();
    // The sender must be a bot, because the query is filed in the sender's log.
    if (!_isBot(message->sender_id()) || !hasButton(*message, data))
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("у сообщения нет такой кнопки")};
    v1::Update update;
    update.set_kind(v1::UPDATE_KIND_CALLBACK_QUERY);
    update.set_chat_id(chatId);
    auto& query = *update.mutable_callback_query();
    query.set_id(++_lastQueryId);
    query.set_bot_id(message->sender_id());
    query.set_from_account_id(presserId);
    query.set_chat_id(chatId);
    query.set_message_seq(seq);
    query.set_callback_data(data);
    query.set_answered(false);
    _state.logAndPush(message->sender_id(), std::move(update));
    return query.id();
}

void LoopbackBots::run() {
    // A bot's answer is a request of its own: no running into the run under way.
    if (_running)
        return;
    _running = true;
    std::vector<qint64> bots;
    for (const auto& [id, script] : _byId)
        bots.push_back(id);
    // Names are looked up on every run, so an account created later is picked up then. A bot
    // scripted both ways gets two turns, and the second reads only what came since the first.
    for (const auto& [username, script] : _byUsername)
        if (const auto* record = _state.accounts.findByUsername(username))
            bots.push_back(record->account.id());
    for (qint64 botId : bots) {
        const LoopbackBot* script = _scriptOf(botId);
        if (!script)
            continue;
        const auto& log = _state.chats.updates(botId);
        const auto it = _cursor.try_emplace(botId, log.size()).first;
        // A cursor of 40 on a log that now holds 12 updates becomes 12; otherwise the bot would
        // stay deaf until the log passed 40.
        if (it->second > log.size()) // the log was replaced (a restored state)
            it->second = log.size();
        LoopbackBotActions actions(_state, *this, botId);
        // The log grows while the bot answers: its own messages come in too.
        while (_cursor[botId] < _state.chats.updates(botId).size()) {
            // The update is copied because the log may grow under the script. The cursor moves on
            // before the script runs, so an update whose script throws isn't tried again.
            const v1::Update update = _state.chats.updates(botId)[_cursor[botId]++];
            try {
                if (update.kind() == v1::UPDATE_KIND_MESSAGE_NEW && update.has_message()) {
                    // A bot's own sends come back here as new messages; without the sender test a
                    // script that answers every text would keep this loop going for good.
                    const v1::Message& m = update.message();
                    // Bots hear people, never themselves or other bots.
                    if (script->onText && m.kind() == v1::MESSAGE_KIND_TEXT && !m.deleted() &&
                        !_isBot(m.sender_id()))
                        script->onText(actions, m);
                } else if (update.kind() == v1::UPDATE_KIND_CALLBACK_QUERY && update.has_callback_query()) {
                    if (script->onCallback)
                        script->onCallback(actions, update.callback_query());
                }
            } catch (const ServiceError& refusal) {
                // What the bot tried was refused (it left the chat meanwhile): it carries on.
                qCDebug(lcBots) << "a bot's reply was refused:" << refusal.message;
            } catch (const std::exception& e) {
                // Never the request's failure: it was answered already.
                qCWarning(lcBots) << "a bot failed on an update:" << e.what();
            }
        }
    }
    _running = false;
}

void LoopbackBots::keep(core::TimerHandle timer) {
    // Finished timers are dropped on each addition, which keeps the list from growing with every
    // delayed answer.
    std::erase_if(_timers, [](const core::TimerHandle& t) { return !t || !t->isActive(); });
    _timers.push_back(std::move(timer));
}

const LoopbackBot* LoopbackBots::_scriptOf(qint64 accountId) const {
    // A script given by id wins over one given by name. The name counts only for a bot account, so
    // a person with that user name isn't scripted.
    if (const auto it = _byId.find(accountId); it != _byId.end())
        return &it->second;
    const auto* record = _state.accounts.find(accountId);
    if (!record || record->account.type() != v1::ACCOUNT_TYPE_BOT)
        return nullptr;
    const auto it = _byUsername.find(QString::fromStdString(record->account.username()));
    return it == _byUsername.end() ? nullptr : &it->second;
}

// An unknown account is no bot: fileQuery refuses presses under its messages.
bool LoopbackBots::_isBot(qint64 accountId) const {
    const auto* record = _state.accounts.find(accountId);
    return record && record->account.type() == v1::ACCOUNT_TYPE_BOT;
}

} // namespace testsupport
