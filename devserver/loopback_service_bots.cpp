// Bots scripted by tests.
#include "devserver/loopback_service.h"

#include <QUuid>

#include <stdexcept>

namespace testsupport {

namespace v1 = zuno::v1;

// Creates an ordinary account record of type bot. The secret is random for each bot and is not
// handed back; a test works with the returned id alone.
qint64 LoopbackService::addBot(const QString& username, const QString& displayName) {
    const QString secret = QUuid::createUuid().toString(QUuid::Id128);
    const qint64 id = _state.accounts.create(
        {username, username + QStringLiteral("@bots.example.com"), secret, displayName, v1::ACCOUNT_TYPE_BOT});
    Q_EMIT stateTouched();
    return id;
}

void LoopbackService::scriptBot(qint64 botId, LoopbackBot script) {
    const auto* record = _state.accounts.find(botId);
    // The id must belong to an existing account of type bot, so a script cannot be attached to a
    // person's account.
    if (!record || record->account.type() != v1::ACCOUNT_TYPE_BOT)
        throw std::invalid_argument("scriptBot: no such bot");
    _state.bots->script(botId, std::move(script));
}

v1::Message LoopbackService::postBotMessage(qint64 chatId, qint64 botId, const QString& text,
                                            const v1::Keyboard& keyboard) {
    auto* chat = _state.chats.find(chatId);
    if (!chat || !chat->isMember(botId))
        throw std::invalid_argument("postBotMessage: no such chat, or the bot is no member");
    LoopbackBotActions bot(_state, *_state.bots, botId);
    // The message is kept as a value of its own before the pushes go out, so later changes to the
    // chat do not alter what the test gets.
    const v1::Message stored = bot.send(chatId, text, keyboard);
    _flushPushes();
    Q_EMIT stateTouched();
    return stored;
}

} // namespace testsupport
