#pragma once

#include "media/media_ref.h"
#include "session/chat_entry.h"
#include "session/media/expired_media.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;

namespace kit {
class Button;
}

namespace zuno {

class ZunoSession;

// Stands in for a photo, video, audio file or document whose server copy has
// expired: what is still known of it and, while this device still holds the
// file in its media cache, opening that copy or sending it again.
class ExpiredAttachment : public QWidget {
    Q_OBJECT
public:
    ExpiredAttachment(const ChatEntry& entry, ZunoSession& session, std::optional<qint64> channelChatId = std::nullopt,
                      std::optional<qint64> postSeq = std::nullopt, QWidget* parent = nullptr);

    // The open (false) or resend (true) action; one at a time.
    QCoro::Task<> activate(bool resend);

    bool available() const { return _available; }
    bool busy() const { return _busy; }
    bool gone() const { return _gone; }
    bool queued() const { return _queued; }
    std::optional<QString> status() const { return _status; }

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> _askAvailable();
    QCoro::Task<> _open(MediaRef ref);
    void _refresh();

    ChatEntry _entry;
    ZunoSession& _session;
    std::optional<ExpiredMediaContext> _context;
    bool _available = false;
    bool _busy = false, _gone = false, _queued = false;
    std::optional<QString> _status;

    QWidget* _actions = nullptr;
    kit::Button* _openButton = nullptr;
    kit::Button* _resendButton = nullptr;
    QLabel* _statusLine = nullptr;
};

} // namespace zuno
