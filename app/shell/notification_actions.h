#pragma once

#include "calls/call_service.h"
#include "core/clock.h"
#include "core/completer.h"
#include "core/life_token.h"
#include "shell/entry_point.h"

#include "zuno/v1/calls.pb.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

class ZunoSession;
struct ReplyTracking;

// Keeps one quick reply from going out twice when the same action arrives
// more than once: the same text for the same chat within the window is a repeat.
class ReplyDedup {
public:
    static constexpr qint64 kWindowMs = 2000;
    static constexpr size_t kPruneAbove = 64;

    // True when the reply is new and is now recorded.
    bool firstSeen(qint64 chatId, const QString& text);
    size_t size() const { return _last.size(); }

private:
    std::map<qint64, std::pair<QString, qint64>> _last; // chat → (text, monotonic ms)
};

// What the notification actions ask of the call engine.
class NotificationCalls : public QObject {
    Q_OBJECT
public:
    virtual CallPhase phase() const = 0;
    virtual std::optional<qint64> callId() const = 0;
    virtual void accept() = 0;
    virtual void hangUp() = 0;
    virtual void handleRemoteStop(qint64 callId) = 0;

Q_SIGNALS:
    void changed();
};

// The call engine behind the notification actions.
class CallServiceCalls final : public NotificationCalls {
public:
    explicit CallServiceCalls(CallService& calls);
    CallPhase phase() const override { return _calls.reads().phase(); }
    std::optional<qint64> callId() const override { return _calls.reads().callId(); }
    void accept() override;
    void hangUp() override;
    void handleRemoteStop(qint64 callId) override;

private:
    CallService& _calls;
};

// What the user does from a notification without opening a screen: a quick
// reply, accepting, declining or hanging up a call, and the native side's
// question whether a ringing call still rings. Requests go through the session.
class NotificationActions final : public QObject, public HeadlessActions {
    Q_OBJECT
public:
    static constexpr qint64 kTrackMs = 90'000;
    static constexpr qint64 kDeferMs = 20'000;
    static constexpr qint64 kOnlinePollMs = 150;
    static constexpr qint64 kOnlineWaitMs = 8'000;
    static constexpr qint64 kCallStateLimitMs = 5'000;

    // `locked` tells whether the app's PIN lock is closed: replies are ignored then.
    NotificationActions(ZunoSession& session, NotificationCalls& calls, std::function<bool()> locked = {},
                        QObject* parent = nullptr);
    ~NotificationActions() override;

    void setOpenChat(std::function<void(qint64)> open) { _openChat = std::move(open); }
    // Where a failed reply is told besides the native side (the desktop's own toast).
    void setFailureToast(std::function<void(qint64 chatId, QString title, QString body)> toast) {
        _failureToast = std::move(toast);
    }

    // Fills the six hooks of the background bridge; again refills them.
    void attach() override;
    // Empties them and drops a deferred call action; tracked replies go on.
    void detach() override;
    // Completes once every reply tracked so far has settled.
    QCoro::Task<> settleAll() override;

    void onReplyAction(qint64 chatId, const QString& text);
    void onCallAction(qint64 callId, const QString& action);
    QCoro::Task<std::optional<QString>> verifyRinging(qint64 callId);

    // "keep", "stop", "acceptedHere" or none, from the server's snapshot.
    static std::optional<QString> ringDisposition(const v1::CallStateSnapshot& snapshot, qint64 callId,
                                                  qint64 accountId, const QString& installationId);

    bool hasDeferredAction() const { return _deferred.has_value(); }
    size_t trackedCount() const { return _tracked.size(); }

private:
    void _trackAck(qint64 chatId, const QString& clientMsgId);
    void _apply(const QString& action);
    void _deferUntilRinging(qint64 callId, const QString& action);
    void _forgetPendingAction();

    ZunoSession& _session;
    NotificationCalls& _calls;
    std::function<bool()> _locked;
    ReplyDedup _dedup;
    std::vector<core::Completer<bool>> _tracked;
    std::vector<std::weak_ptr<ReplyTracking>> _trackings; // settled when this object goes
    std::function<void(qint64)> _openChat;
    std::function<void(qint64, QString, QString)> _failureToast;
    std::optional<std::pair<QString, qint64>> _deferred; // (action, call id)
    core::TimerHandle _deferTimer;
    QMetaObject::Connection _callListener;
    core::LifeToken _life;
};

} // namespace zuno
