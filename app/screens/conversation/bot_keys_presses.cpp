/*
 * Tracks presses of bot buttons until an answer arrives, sending fails or the wait runs out. press
 * and takeAnswer meet on a key made from the chat, seq and callback data, and entries leave
 * _pending through _release, which announces the change.
 */
#include "screens/conversation/bot_keys_presses.h"

#include "core/logging.h"
#include "domain/bot_keys.h"
#include "l10n/texts_conversation.h"
#include "session/friendly_error.h"
#include "session/session.h"

namespace zuno {

BotKeyPresses::BotKeyPresses(ZunoSession& session, QObject* parent) : QObject(parent), _session(session) {}

BotKeyPresses::~BotKeyPresses() = default;

QCoro::Task<> BotKeyPresses::press(qint64 chatId, qint64 seq, QString callbackData) {
    const QString key = bot_keys::callbackKey(chatId, seq, callbackData);
    if (_pending.contains(key))
        co_return;
    // The id tells repeated presses of one button apart. If press 1 is answered and the button is
    // pressed again as 2, a late failure of press 1 finds 2 under the key and leaves it pending.
    const quint64 id = ++_lastPress;
    _pending[key] = id;
    Q_EMIT changed();

    // This object may be destroyed during the await, so members are used only after the check.
    const auto alive = _life.watch();
    std::exception_ptr failure;
    try {
        auto sending = _session.sendCallbackQuery(chatId, seq, callbackData);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        qCDebug(lcScreens) << "a bot button press was not sent";
        _release(key, id);
        Q_EMIT failed(L::couldNotSendFriendlyErrorErr(friendlyError(failure)));
        co_return;
    }
    // The answer usually comes sooner and frees the button itself.
    if (_pending.contains(key) && _pending.at(key) == id)
        _expiry[key] = core::Clock::I().singleShot(answerWaitMs, [this, key, id] { _release(key, id); });
}

// False means that no press is waiting for this answer.
bool BotKeyPresses::takeAnswer(const v1::CallbackAnswered& answer) {
    const QString key = bot_keys::callbackKey(answer);
    const auto it = _pending.find(key);
    if (it == _pending.end())
        return false;
    _release(key, it->second);
    return true;
}

void BotKeyPresses::_release(const QString& key, quint64 id) {
    const auto it = _pending.find(key);
    if (it == _pending.end() || it->second != id)
        return;
    _pending.erase(it);
    _expiry.erase(key);
    Q_EMIT changed();
}

} // namespace zuno
