#include "session/read_marks.h"

#include "protocol/connection.h"
#include "domain/sync_rules.h"
#include "session/session_parts.h"
#include "core/logging.h"
#include "session/update_applier.h"

#include <QPointer>

namespace zuno {

qint64 ReadMarks::_highestLoadedSeq(qint64 chatId) const {
    const auto it = _s._model.messages.find(chatId);
    if (it == _s._model.messages.end() || it->second.empty())
        return 0;
    return it->second.rbegin()->first;
}

void ReadMarks::markChatOpen(std::optional<qint64> chatId) {
    // 1.
    if (_s._disposed)
        return;
    // 2. Desktop notifications of the chat are closed here once they exist.
    if (chatId)
        _s.unhideChatLocally(*chatId);
    // 3.
    if (chatId != _s._openChatId) {
        _s._openChatId = chatId;
        // The composer draft of the chat opens here once drafts are bound.
        const qint64 generation = _s._generation;
        _s._openChatTimer.reset();
        _s._openChatTimer = core::Clock::I().singleShot(0, [this, generation, chatId] {
            _s._openChatTimer.reset();
            if (!_s._disposed && _s._generation == generation && _s._openChatId == chatId)
                _s._notify();
        });
    }
    // 4. The background message notification of a newly opened chat is cancelled here once it exists.
    // 5.
    if (chatId)
        schedule(*chatId, _highestLoadedSeq(*chatId));
}

void ReadMarks::markOpenChatRead() {
    // 1. The lock-screen flag of the background bridge joins this check once it exists.
    if (!_s._openChatId)
        return;
    // 2.
    const qint64 seq = _highestLoadedSeq(*_s._openChatId);
    if (seq > 0)
        schedule(*_s._openChatId, seq);
}

void ReadMarks::schedule(qint64 chatId, qint64 seq) {
    // 1.
    auto& pending = _s._pendingMarks;
    const auto it = pending.find(chatId);
    if (seq > (it == pending.end() ? 0 : it->second))
        pending[chatId] = seq;
    // 2.
    if (!_s._markTimer || !_s._markTimer->isActive())
        _arm(kCoalesceMs);
}

void ReadMarks::_arm(qint64 ms) {
    _s._markTimer = core::Clock::I().singleShot(ms, [this] {
        _s._markTimer.reset();
        send(); // not awaited: it never fails and re-arms itself
    });
}

QCoro::Task<> ReadMarks::send() {
    const std::weak_ptr<void> life = _life;
    // 1.
    if (_s._pendingMarks.empty() || !_s._connection || _s._state != SessionState::online)
        co_return;
    const QPointer<ZunoConnection> connection(_s._connection.get());
    // 2.
    const auto marks = _s._pendingMarks;
    for (const auto& [chatId, seq] : marks) {
        try {
            const bool openInFocus = _s._openChatId == chatId && _appOnScreen;
            const sync::SentMark sent{seq, sync::readSeqToSend(seq, openInFocus)};
            auto request = connection->updateReadState(chatId, sent.deliveredSeq, sent.readSeq);
            const v1::UpdateReadStateAck ack = co_await std::move(request);
            if (life.expired())
                co_return;
            // 2.3 The new connection's loop sends again.
            if (!connection || _s._connection.get() != connection.data())
                co_return;
            // 2.4
            if (const auto me = _s.myAccountId())
                _s._parts().applier.mergeReadState(chatId, *me, ack.delivered_seq(), ack.read_seq());
            // 2.5, 2.6
            const auto now = _s._pendingMarks.find(chatId);
            if (now == _s._pendingMarks.end())
                continue;
            const sync::MarkContext context{_s._openChatId == chatId, _appOnScreen};
            if (!sync::markStaysPending(now->second, sent, ack, context))
                _s._pendingMarks.erase(now);
        } catch (const std::exception& e) {
            if (life.expired())
                co_return;
            // 2.7 The mark stays and goes again with the next pass.
            qCDebug(lcSession) << "read mark not sent:" << e.what();
            if (!connection || _s._connection.get() != connection.data())
                co_return;
        }
    }
    // 3.
    if (!_s._pendingMarks.empty() && (!_s._markTimer || !_s._markTimer->isActive()))
        _arm(sync::pendingRetryMs);
}

} // namespace zuno
