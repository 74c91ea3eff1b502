/*
 * Sends typing signals without waiting for them, and lists who is typing while a single timer has
 * the list read again later.
 */
#include "session/messages/typing.h"

#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"

#include <QPointer>

namespace zuno {

namespace {

constexpr qint64 kLapseCheckMs = 6000;

} // namespace

void Typing::notifyTyping(qint64 chatId) {
    if (!_throttle.shouldSend(chatId) || !_connection.online())
        return;
    // A signal: not awaited, and a lost one does not matter.
    [](QPointer<ZunoConnection> connection, qint64 chat) -> QCoro::Task<> {
        // The chat and connection are parameters, not captures: captures would die with the
        // temporary lambda while the coroutine is still suspended.
        try {
            auto request = connection->sendTyping(chat);
            co_await std::move(request);
        } catch (...) {
        }
    }(QPointer<ZunoConnection>(_connection.current()), chatId);
}

QStringList Typing::typingNames(qint64 chatId) {
    if (!_model.typing.contains(chatId))
        return {};
    QStringList names = _model.typingNames(chatId, _scope.myAccountId(), core::Clock::I().now());
    // A check already pending is left alone, so frequent calls neither postpone it nor stack up
    // timers.
    if (!_lapseTimer || !_lapseTimer->isActive()) {
        _lapseTimer = core::Clock::I().singleShot(kLapseCheckMs, [this] {
            _lapseTimer.reset();
            _notifier.notify();
        });
    }
    return names;
}

} // namespace zuno
