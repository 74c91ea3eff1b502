#pragma once

// Bots the loopback service runs itself. A bot is an account of type
// ACCOUNT_TYPE_BOT; the service reads its update log as a bot program would
// and hands what it finds to the bot's script: text messages of people in
// its chats, and the presses of its inline buttons (CALLBACK_QUERY updates,
// filed by the callbackQuery request). The script answers as that account:
// messages with keyboards, changed keyboards, and the answer to a press,
// which reaches the presser as a callbackAnswered push. A bot without a
// script hears everything and says nothing.
//
//   LoopbackBot script;
//   script.onText = [](LoopbackBotActions& bot, const v1::Message& m) { bot.send(m.chat_id(), "Привет"); };
//   script.onCallback = [](LoopbackBotActions& bot, const v1::CallbackQuery& q) { bot.answer(q, "Готово"); };
//   service.scriptBot(botId, std::move(script));

#include "core/clock.h"
#include "devserver/loopback_chats.h"

#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

class LoopbackBots;
class LoopbackState;

// What a bot's script may do, always as the bot's own account.
class LoopbackBotActions {
public:
    LoopbackBotActions(LoopbackState& state, LoopbackBots& bots, qint64 botId)
        : _state(state), _bots(bots), _botId(botId) {}

    qint64 botId() const { return _botId; }
    // A message in one of the bot's chats, stored, logged and pushed like any other.
    const zuno::v1::Message& send(qint64 chatId, const QString& text,
                                  std::optional<zuno::v1::Keyboard> keyboard = std::nullopt);
    // The bot's own message gets another keyboard; members hear MESSAGE_UPDATED.
    void editKeyboard(qint64 chatId, qint64 seq, const zuno::v1::Keyboard& keyboard);
    const zuno::v1::Message* message(qint64 chatId, qint64 seq) const;
    // The answer to a press, with an alert for the presser or none (empty). Once per press;
    // `afterMs` of clock time later when given (a slow bot).
    void answer(const zuno::v1::CallbackQuery& query, const QString& alertText, qint64 afterMs = 0);

private:
    LoopbackState& _state;
    LoopbackBots& _bots;
    qint64 _botId;
};

struct LoopbackBot {
    std::function<void(LoopbackBotActions&, const zuno::v1::Message&)> onText;
    std::function<void(LoopbackBotActions&, const zuno::v1::CallbackQuery&)> onCallback;
};

class LoopbackBots {
public:
    explicit LoopbackBots(LoopbackState& state) : _state(state) {}

    // The script of one bot account, from what comes to its log now on; a later one replaces it.
    void script(qint64 botId, LoopbackBot bot);
    // The script of the bot with this user name, whenever that account exists (the demo's bot).
    void scriptByUsername(const QString& username, LoopbackBot bot) { _byUsername[username] = std::move(bot); }

    // Files a press of an inline button under the bot's message in its update log; the
    // query's id. ServiceError when there is no such message or button there.
    qint64 fileQuery(qint64 presserId, qint64 chatId, qint64 seq, const QString& callbackData);
    // Lets every scripted bot read what came to its log since it last looked. Nothing
    // from before a bot first looked: a restarted server does not answer twice.
    void run();

    // ---- for LoopbackBotActions ----
    // False when the press was answered before.
    bool markAnswered(qint64 queryId) { return _answered.insert(queryId).second; }
    void keep(core::TimerHandle timer);

private:
    const LoopbackBot* _scriptOf(qint64 accountId) const;
    bool _isBot(qint64 accountId) const;

    LoopbackState& _state;
    std::map<qint64, LoopbackBot> _byId;
    std::map<QString, LoopbackBot> _byUsername;
    std::map<qint64, size_t> _cursor; // by bot: how much of its log it read
    std::set<qint64> _answered;
    qint64 _lastQueryId = 0;
    std::vector<core::TimerHandle> _timers;
    bool _running = false;
};

} // namespace testsupport
