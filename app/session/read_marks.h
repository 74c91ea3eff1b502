#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "core/log_limit.h"
#include "domain/sync_rules.h"

#include <QCoro/QCoroTask>

#include <deque>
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
// 300 ms after the first one without waiting for each other's replies, and
// retried every 2 s while some stay pending.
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
    // While a catch-up runs, marks only gather: its messages name every chat, and
    // the pass after it sends each chat's highest mark once.
    void hold() { ++_holds; }
    void release();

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
    // Requests of one pass on the wire at once: enough that the round trip never
    // paces a long pass, few enough that none waits out its time-out in the queue.
    static constexpr size_t kMarksInFlight = 256;
    // Requests one event-loop turn builds and writes at most.
    static constexpr size_t kMarksPerTurn = 64;

private:
    struct InFlight {
        qint64 chatId = 0;
        bool readAnyway = false;
        sync::SentMark sent;
        QCoro::Task<v1::UpdateReadStateAck> reply;
    };

    // What the server acknowledged goes into the model; the mark leaves unless it must go again.
    void _settle(const InFlight& mark, const v1::UpdateReadStateAck& ack);
    qint64 _highestLoadedSeq(qint64 chatId) const;
    // Whether the server already holds my marks this far (its own read state of
    // me says so): sending would change nothing.
    bool _serverHas(qint64 chatId, qint64 deliveredSeq, qint64 readSeq) const;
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
    int _holds = 0;
    // One pass at a time: a second would send again what the first has in flight.
    bool _passRunning = false;
    core::LogLimit _failureLog;
};

} // namespace zuno
