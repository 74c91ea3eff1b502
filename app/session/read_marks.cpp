#include "session/read_marks.h"

#include "core/logging.h"
#include "core/next_turn.h"
#include "domain/sync_rules.h"
#include "protocol/connection.h"
#include "session/read_model.h"
#include "session/session_context.h"

#include <QPointer>
#include <QScopeGuard>

namespace zuno {

ReadMarks::ReadMarks(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, const ReadModel& model,
                     Merge merge, Unhide unhide)
    : _connection(connection), _scope(scope), _notifier(notifier), _model(model), _merge(std::move(merge)),
      _unhide(std::move(unhide)) {}

qint64 ReadMarks::_highestLoadedSeq(qint64 chatId) const {
    const auto it = _model.messages.find(chatId);
    if (it == _model.messages.end() || it->second.empty())
        return 0;
    return it->second.rbegin()->first;
}

bool ReadMarks::_serverHas(qint64 chatId, qint64 deliveredSeq, qint64 readSeq) const {
    const auto me = _scope.myAccountId();
    const auto chat = _model.readStates.find(chatId);
    if (!me || chat == _model.readStates.end())
        return false;
    const auto mine = chat->second.find(*me);
    return mine != chat->second.end() && mine->second.delivered_seq() >= deliveredSeq &&
           mine->second.read_seq() >= readSeq;
}

void ReadMarks::clear() {
    _pending.clear();
    _readAnyway.clear();
    _openChatId.reset();
}

void ReadMarks::stopTimers() {
    _openChatTimer.reset();
    _markTimer.reset();
}

void ReadMarks::markChatOpen(std::optional<qint64> chatId) {
    if (_scope.disposed())
        return;
    if (chatId)
        _unhide(*chatId);
    if (chatId != _openChatId) {
        _openChatId = chatId;
        // Screens learn of it on the next turn, not in the middle of their own change.
        const qint64 generation = _scope.generation();
        _openChatTimer = core::Clock::I().singleShot(0, [this, generation, chatId] {
            _openChatTimer.reset();
            if (!_scope.disposed() && _scope.generation() == generation && _openChatId == chatId)
                _notifier.notify();
        });
    }
    if (chatId)
        schedule(*chatId, _highestLoadedSeq(*chatId));
}

void ReadMarks::markOpenChatRead() {
    if (!_openChatId)
        return;
    const qint64 seq = _highestLoadedSeq(*_openChatId);
    if (seq > 0)
        schedule(*_openChatId, seq);
}

void ReadMarks::markChatRead(qint64 chatId) {
    const qint64 seq = _highestLoadedSeq(chatId);
    if (seq <= 0)
        return;
    // Read, not only delivered, though the chat is not open on screen.
    _readAnyway.insert(chatId);
    schedule(chatId, seq);
}

void ReadMarks::schedule(qint64 chatId, qint64 seq) {
    // Called for every message a page brings: one look-up.
    if (seq > 0) {
        auto [it, added] = _pending.try_emplace(chatId, seq);
        if (!added && seq > it->second)
            it->second = seq;
    }
    if (!timerActive())
        _arm(kCoalesceMs);
}

void ReadMarks::release() {
    if (--_holds == 0 && !_pending.empty() && !timerActive())
        _arm(kCoalesceMs);
}

void ReadMarks::_arm(qint64 ms) {
    _markTimer = core::Clock::I().singleShot(ms, [this] {
        _markTimer.reset();
        send(); // not awaited: it never fails and re-arms itself
    });
}

QCoro::Task<> ReadMarks::send() {
    const auto alive = _life.watch();
    if (_pending.empty() || !_connection.online() || _holds > 0 || _passRunning)
        co_return; // a running pass re-arms for what it leaves pending
    _passRunning = true;
    const auto passEnds = qScopeGuard([this, alive] {
        if (alive)
            _passRunning = false;
    });
    const QPointer<ZunoConnection> connection(_connection.current());
    const auto marks = _pending;
    // A catch-up leaves a mark in every chat: waited for one by one, ten thousand
    // chats took as many round trips. The requests go out together, a bounded
    // number on the wire at once, and each reply is taken in the order sent.
    std::deque<InFlight> inFlight;
    auto next = marks.begin();
    bool sending = true;
    size_t sentThisTurn = 0;
    while (true) {
        while (sending && next != marks.end() && inFlight.size() < kMarksInFlight && sentThisTurn < kMarksPerTurn) {
            const auto [chatId, seq] = *next++;
            const bool readAnyway = _readAnyway.contains(chatId);
            const bool openInFocus = (_openChatId == chatId && _appOnScreen) || readAnyway;
            const sync::SentMark sent{seq, sync::readSeqToSend(seq, openInFocus)};
            if (_serverHas(chatId, sent.deliveredSeq, sent.readSeq)) {
                // Nothing to tell: the server's answer would be what the model holds.
                if (const auto now = _pending.find(chatId); now != _pending.end() && now->second <= seq) {
                    _pending.erase(now);
                    _readAnyway.erase(chatId);
                }
                continue;
            }
            auto reply = connection->updateReadState(chatId, sent.deliveredSeq, sent.readSeq);
            inFlight.push_back(InFlight{chatId, readAnyway, sent, std::move(reply)});
            ++sentThisTurn;
        }
        // A turn builds and writes a bounded number: 256 requests at once (or one
        // per reply of a burst of replies) held the window for a frame. The
        // replies that come meanwhile wait, completed.
        if (sentThisTurn >= kMarksPerTurn && sending && next != marks.end() && inFlight.size() < kMarksInFlight) {
            auto turning = core::nextTurn();
            co_await std::move(turning);
            if (!alive || !_connection.isCurrent(connection.data()))
                co_return;
            sentThisTurn = 0;
            continue;
        }
        if (inFlight.empty())
            break;
        InFlight mark = std::move(inFlight.front());
        inFlight.pop_front();
        try {
            const v1::UpdateReadStateAck ack = co_await std::move(mark.reply);
            if (!alive)
                co_return;
            // A new connection's loop sends them again.
            if (!_connection.isCurrent(connection.data()))
                co_return;
            _settle(mark, ack);
        } catch (const std::exception& e) {
            if (!alive)
                co_return;
            // The mark stays and goes again with the next pass. Offline with many
            // chats pending this repeats per chat and pass: a few lines say enough.
            if (const auto held = _failureLog.pass())
                qCDebug(lcSession).noquote() << "read mark not sent:" << e.what()
                                             << (*held > 0 ? QStringLiteral("(%1 more not logged)").arg(*held) : QString());
            if (!_connection.isCurrent(connection.data()))
                co_return;
            // The connection is gone: every other chat would fail the same way;
            // those on the wire end with it.
            if (!_connection.online() || connection->isClosed())
                sending = false;
        }
    }
    if (!_pending.empty() && !timerActive())
        _arm(sync::pendingRetryMs);
}

void ReadMarks::_settle(const InFlight& mark, const v1::UpdateReadStateAck& ack) {
    if (const auto me = _scope.myAccountId())
        _merge(mark.chatId, *me, ack.delivered_seq(), ack.read_seq());
    const auto now = _pending.find(mark.chatId);
    if (now == _pending.end())
        return;
    const sync::MarkContext context = mark.readAnyway ? sync::MarkContext{true, true}
                                                      : sync::MarkContext{_openChatId == mark.chatId, _appOnScreen};
    if (!sync::markStaysPending(now->second, mark.sent, ack, context)) {
        _pending.erase(now);
        _readAnyway.erase(mark.chatId);
    }
}

} // namespace zuno
