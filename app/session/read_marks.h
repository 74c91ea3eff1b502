#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zuno {

class ZunoSession;

// Delivered and read marks: gathered per chat (the highest seq wins), sent
// 300 ms after the first one, and retried every 2 s while some stay pending.
// A read seq goes out only for the chat open in the focused window. The open
// chat, the pending marks and the timers are the session's own fields, so a
// model reset clears them with the rest.
class ReadMarks {
public:
    explicit ReadMarks(ZunoSession& session) : _s(session) {}

    void markChatOpen(std::optional<qint64> chatId);
    void markOpenChatRead();
    void schedule(qint64 chatId, qint64 seq);
    QCoro::Task<> send();

    bool appOnScreen() const { return _appOnScreen; }
    void setAppOnScreen(bool focused) { _appOnScreen = focused; }

    static constexpr qint64 kCoalesceMs = 300;

private:
    qint64 _highestLoadedSeq(qint64 chatId) const;
    void _arm(qint64 ms);

    ZunoSession& _s;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
    bool _appOnScreen = false; // until the window reports focus, receiving never marks read
};

} // namespace zuno
