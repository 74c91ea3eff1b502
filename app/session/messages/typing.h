#pragma once

#include "core/clock.h"
#include "domain/presence_rules.h"

#include <QStringList>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class Notifier;
class ReadModel;

// My typing signals out, at most one per chat in 3 s, and the names of those
// typing in a chat, which lapse on their own.
class Typing {
public:
    Typing(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model)
        : _connection(connection), _scope(scope), _notifier(notifier), _model(model) {}

    void notifyTyping(qint64 chatId);
    // Names of members typing now; re-notifies once 6 s later so lapsed names go.
    QStringList typingNames(qint64 chatId);
    void stop() { _lapseTimer.reset(); }

private:
    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ReadModel& _model;
    TypingThrottle _throttle;
    core::TimerHandle _lapseTimer;
};

} // namespace zuno
