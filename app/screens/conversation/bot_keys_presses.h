#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include "zuno/v1/chat.pb.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>

namespace zuno {

class ZunoSession;

// The presses of bots' inline buttons made on one conversation page, each
// waiting for its bot's answer: from the press until the answer comes, a
// while after the server took the press, or its failure, whichever is first.
// A second press of a waiting button is ignored; the others stay pressable.
class BotKeyPresses : public QObject {
    Q_OBJECT
public:
    // How long a press the server took waits for the bot's answer.
    static constexpr qint64 answerWaitMs = 6000;

    explicit BotKeyPresses(ZunoSession& session, QObject* parent = nullptr);
    ~BotKeyPresses() override;

    // By bot_keys::callbackKey.
    bool isPending(const QString& key) const { return _pending.contains(key); }
    bool anyPending() const { return !_pending.empty(); }

    // Sends the press of the button with `callbackData` under message `seq`
    // (0 while it has none); completes when the server answered or failed.
    QCoro::Task<> press(qint64 chatId, qint64 seq, QString callbackData);
    // A bot's answer frees its press; true only when that press was made here.
    bool takeAnswer(const v1::CallbackAnswered& answer);

Q_SIGNALS:
    // A press started waiting or stopped.
    void changed();
    // A press failed: the text for the page's error line.
    void failed(const QString& text);

private:
    // Frees the key when press `id` is still the one waiting under it.
    void _release(const QString& key, quint64 id);

    ZunoSession& _session;
    std::map<QString, quint64> _pending; // key → the press waiting under it
    std::map<QString, core::TimerHandle> _expiry;
    quint64 _lastPress = 0;
    core::LifeToken _life;
};

} // namespace zuno
