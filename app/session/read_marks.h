#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <set>
#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class Notifier;
class ReadModel;

// Delivered and read marks: gathered per chat (the highest seq wins), sent
// 300 ms after the first one, and retried every 2 s while some stay pending.
// A read seq goes out only for the chat open in the focused window.
class ReadMarks {
public:
    // What the server acknowledged goes back into the model through `merge`;
    // opening a chat shows it again through `unhide`.
    using Merge = std::function<void(qint64 chatId, qint64 accountId, qint64 deliveredSeq, qint64 readSeq)>;
    using Unhide = std::function<void(qint64 chatId)>;

    ReadMarks(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, const ReadModel& model,
              Merge merge, Unhide unhide);

    void markChatOpen(std::optional<qint64> chatId);
    void markOpenChatRead();
    // Everything loaded of the chat read, as if it were open on screen.
    void markChatRead(qint64 chatId);
    void schedule(qint64 chatId, qint64 seq);
    QCoro::Task<> send();

    std::optional<qint64> openChatId() const { return _openChatId; }
    const std::map<qint64, qint64>& pending() const { return _pending; }
    bool timerActive() const { return _markTimer && _markTimer->isActive(); }
    bool appOnScreen() const { return _appOnScreen; }
    void setAppOnScreen(bool focused) { _appOnScreen = focused; }

    // A model reset: the open chat and the pending marks go.
    void clear();
    void stopTimers();
    // The open-chat notification only: a sign-out keeps pending marks until the reset.
    void stopOpenChatTimer() { _openChatTimer.reset(); }

    static constexpr qint64 kCoalesceMs = 300;

private:
    qint64 _highestLoadedSeq(qint64 chatId) const;
    void _arm(qint64 ms);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    const ReadModel& _model;
    Merge _merge;
    Unhide _unhide;
    core::LifeToken _life;
    std::set<qint64> _readAnyway; // marked read from outside the chat
    std::optional<qint64> _openChatId;
    std::map<qint64, qint64> _pending;
    core::TimerHandle _markTimer, _openChatTimer;
    bool _appOnScreen = false; // until the window reports focus, receiving never marks read
};

} // namespace zuno
