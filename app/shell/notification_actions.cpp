/*
 * Turns what the user does on a notification into work on the session and the call engine, without
 * a screen. attach() puts lambdas into the bridge's hooks; from there a reply is checked for
 * repeats, queued and followed until it settles, while a call action is applied at once or held
 * until its call turns up. The ringing check waits for the session to be online, asks the server
 * for a snapshot and lets a static function judge it. The hooks capture a plain this, so detach()
 * has to run before the object goes.
 */
#include "shell/notification_actions.h"

#include "core/logging.h"
#include "l10n/texts_shell.h"
#include "protocol/connection.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "shell/background_bridge.h"
#include "shell/push_service.h"

#include <memory>

namespace zuno {

namespace {

// Snapshot states and participant states are two separate numberings: 3 is an ended call in the
// first and a participant who left in the second, so a constant may only be compared with its own
// kind.
constexpr int kSnapshotEnded = 3;
constexpr int kRinging = 1;
constexpr int kRunning = 2;
constexpr int kParticipantInvited = 1;
constexpr int kParticipantJoined = 2;
constexpr int kParticipantLeft = 3;
constexpr int kParticipantDeclined = 4;

// Tells which installation took an accepted call: with "a1" accepted, installation "a1" gives
// acceptedHere and "b2" gives stop. If either id is empty there is nothing to compare, so the
// result is none.
std::optional<QString> acceptanceTest(const v1::CallStateSnapshot& snapshot, const QString& installationId) {
    const QString accepted = QString::fromStdString(snapshot.accepted_installation());
    if (accepted.isEmpty() || installationId.isEmpty())
        return std::nullopt;
    return accepted == installationId ? QStringLiteral("acceptedHere") : QStringLiteral("stop");
}

} // namespace

// One quick reply being followed until it is sent, fails or 90 s pass.
struct ReplyTracking {
    core::Completer<bool> done;
    QMetaObject::Connection listener;
    core::TimerHandle deadline;

    // Completes with true whether the reply was sent, failed or ran out of time: waiters learn
    // only that it settled. Disconnecting lets go of the listener's reference, so the caller must
    // keep the object alive until this returns.
    void finish() {
        QObject::disconnect(listener);
        deadline.reset();
        done.complete(true);
    }
};

// ---- dedup -------------------------------------------------------------------------------

bool ReplyDedup::firstSeen(qint64 chatId, const QString& text) {
    // One text is kept per chat, and a repeat does not renew its time: "ok" at 0 ms is new, at
    // 1500 ms a repeat, at 2100 ms new again. "ok", "yes", "ok" in quick succession all pass.
    const qint64 now = core::Clock::I().monotonicMs();
    if (const auto it = _last.find(chatId);
        it != _last.end() && it->second.first == text && now - it->second.second < kWindowMs)
        return false;
    _last[chatId] = {text, now};
    // Pruning starts with the 65th chat. The entry just written has age 0 and stays; if no entry
    // is 2 s old yet, the map simply remains larger.
    if (_last.size() > kPruneAbove)
        std::erase_if(_last, [now](const auto& entry) { return now - entry.second.second >= kWindowMs; });
    return true;
}

// ---- the call engine ---------------------------------------------------------------------

CallServiceCalls::CallServiceCalls(CallService& calls) : _calls(calls) {
    connect(&calls, &CallService::changed, this, &NotificationCalls::changed);
}

void CallServiceCalls::accept() {
    _calls.restore();
    _calls.accept();
}

void CallServiceCalls::hangUp() { _calls.hangUp(); }

// A stop that names another call must not end the current one.
void CallServiceCalls::handleRemoteStop(qint64 callId) {
    if (_calls.reads().callId() == callId)
        _calls.hangUp();
}

// ---- actions -----------------------------------------------------------------------------

NotificationActions::NotificationActions(ZunoSession& session, NotificationCalls& calls, std::function<bool()> locked,
                                         QObject* parent)
    : QObject(parent), _session(session), _calls(calls), _locked(std::move(locked)) {}

// Followed replies listen with the session as context and could outlast this object; finishing
// them here also releases whoever waits in settleAll().
NotificationActions::~NotificationActions() {
    _forgetPendingAction();
    for (const auto& weak : _trackings)
        if (const auto tracking = weak.lock())
            tracking->finish();
}

void NotificationActions::attach() {
    BackgroundBridge::wire();
    auto& hooks = BackgroundBridge::hooks();
    hooks.onOpenChat = [this](qint64 chatId) {
        if (_openChat)
            _openChat(chatId);
    };
    hooks.onCallAction = [this](qint64 callId, const QString& action) { onCallAction(callId, action); };
    hooks.onReplyAction = [this](qint64 chatId, const QString& text) { onReplyAction(chatId, text); };
    // With incomingOnly, a call that is past the incoming phase goes on undisturbed.
    hooks.onPushCallStop = [this](qint64 callId, bool incomingOnly) {
        if (incomingOnly && _calls.phase() != CallPhase::incoming)
            return;
        _calls.handleRemoteStop(callId);
    };
    hooks.onVerifyRinging = [this](qint64 callId) { return verifyRinging(callId); };
    hooks.onCallAcceptedHere = [this](qint64 callId) {
        if (headlessMode() && _calls.phase() == CallPhase::incoming)
            _calls.handleRemoteStop(callId);
    };
}

void NotificationActions::detach() {
    _forgetPendingAction();
    auto& hooks = BackgroundBridge::hooks();
    hooks.onOpenChat = nullptr;
    hooks.onCallAction = nullptr;
    hooks.onReplyAction = nullptr;
    hooks.onPushCallStop = nullptr;
    hooks.onVerifyRinging = nullptr;
    hooks.onCallAcceptedHere = nullptr;
}

QCoro::Task<> NotificationActions::settleAll() {
    // The copy keeps the loop valid when a reply arrives during a wait and _tracked grows.
    const auto tracked = _tracked; // the replies tracked at this moment
    for (auto completion : tracked)
        co_await completion.wait();
}

// The lock is tested before the repeat check, so a reply refused while locked is not recorded and
// can go out right after unlocking. A reply whose queueing throws, however, already counts as seen
// for 2 s.
void NotificationActions::onReplyAction(qint64 chatId, const QString& text) {
    if (_locked && _locked()) {
        qCInfo(lcShell) << "reply from a notification ignored while locked";
        return;
    }
    if (!_dedup.firstSeen(chatId, text))
        return;
    QString clientMsgId;
    try {
        clientMsgId = _session.enqueueMessage(chatId, text);
    } catch (const std::exception&) {
        return; // dropped without a message, like the native side's own failures
    }
    _trackAck(chatId, clientMsgId);
}

void NotificationActions::_trackAck(qint64 chatId, const QString& clientMsgId) {
    auto tracking = std::make_shared<ReplyTracking>();
    _tracked.push_back(tracking->done);
    std::erase_if(_trackings, [](const auto& weak) { return weak.expired(); });
    _trackings.push_back(tracking);
    QPointer<ZunoSession> session(&_session);
    auto toast = _failureToast;
    // Held by the listener and the deadline only: both go once it finishes.
    std::weak_ptr<ReplyTracking> weak = tracking;
    tracking->listener = connect(&_session, &ZunoSession::changed, &_session, [session, tracking, chatId, clientMsgId, toast] {
        if (!session || tracking->done.isCompleted())
            return;
        // No status yet, or still sending, means waiting for the next change or the deadline.
        const auto status = session->statusOf(clientMsgId);
        if (status == SendStatus::failed) {
            const QString title = session->chatTitle(chatId).value_or(QStringLiteral("Zuno"));
            BackgroundBridge::notifyMessage(chatId, title, L::theReplyWasNotSentNo());
            if (toast)
                toast(chatId, title, L::theReplyWasNotSentNo());
            tracking->finish();
        } else if (status && *status != SendStatus::sending) {
            BackgroundBridge::notifyReplyDone(chatId);
            tracking->finish();
        }
    });
    // The tracking owns this timer, so the callback holds it weakly: a strong pointer would make
    // the two keep each other alive.
    tracking->deadline = core::Clock::I().singleShot(kTrackMs, [weak] {
        if (const auto t = weak.lock())
            t->finish();
    });
}

// Applies the action if the engine already has this call. With no call at all, the tap came before
// the ring and is held. While call 7 is running, an action for call 8 is dropped.
void NotificationActions::onCallAction(qint64 callId, const QString& action) {
    if (_calls.callId() == callId) {
        _apply(action);
        return;
    }
    const CallPhase phase = _calls.phase();
    if (!_calls.callId() && (phase == CallPhase::idle || phase == CallPhase::ended))
        _deferUntilRinging(callId, action);
}

void NotificationActions::_apply(const QString& action) {
    // Accept counts only in the incoming phase, so a second tap after answering does nothing.
    if (action == u"accept") {
        if (_calls.phase() == CallPhase::incoming)
            _calls.accept();
    } else if (action == u"decline" || action == u"hangup") {
        _calls.hangUp();
    }
}

// Holds one action at most: a newer one replaces the older with its listener and timer. After 20 s
// it is forgotten, so an old tap cannot answer a late call.
void NotificationActions::_deferUntilRinging(qint64 callId, const QString& action) {
    _forgetPendingAction();
    _deferred = std::pair(action, callId);
    _callListener = connect(&_calls, &NotificationCalls::changed, this, [this] {
        if (!_deferred) {
            _forgetPendingAction();
            return;
        }
        const CallPhase phase = _calls.phase();
        if (_calls.callId() == _deferred->second && phase != CallPhase::idle && phase != CallPhase::ended) {
            // Copied out because forgetting clears _deferred. Forgetting comes before applying,
            // since the engine may emit changed() while it acts and this listener would then apply
            // the action again.
            const QString deferred = _deferred->first;
            _forgetPendingAction();
            _apply(deferred);
        }
    });
    _deferTimer = core::Clock::I().singleShot(kDeferMs, [this] { _forgetPendingAction(); });
}

// Also fine with nothing deferred: disconnecting an empty connection has no effect.
void NotificationActions::_forgetPendingAction() {
    _deferTimer.reset();
    disconnect(_callListener);
    _deferred.reset();
}

// Gives none whenever the state cannot be established: no account, not online within 8 s, a
// long-poll connection or a failed request. Other code runs during each wait, so session and
// connection are held weakly and looked at again afterwards.
QCoro::Task<std::optional<QString>> NotificationActions::verifyRinging(qint64 callId) {
    const auto alive = _life.watch();
    const auto account = _session.myAccountId();
    if (!account)
        co_return std::nullopt;
    core::Clock& clock = core::Clock::I();
    const qint64 started = clock.monotonicMs();
    QPointer<ZunoSession> session(&_session);
    while (session && session->state() != SessionState::online) {
        if (clock.monotonicMs() - started >= kOnlineWaitMs)
            co_return std::nullopt;
        co_await clock.sleep(kOnlinePollMs);
    }
    // From here on only locals and a static function are used, no members of this object.
    if (!session || !alive)
        co_return std::nullopt;
    QPointer<ZunoConnection> connection(session->connection());
    if (!connection || connection->longPoll())
        co_return std::nullopt;
    try {
        auto asking = connection->callState(callId);
        const v1::CallStateSnapshot snapshot = co_await std::move(asking);
        QString installation;
        if (!snapshot.accepted_installation().empty())
            installation = co_await PushService::registeredInstallationId(*account);
        // The snapshot answers for the account and connection that asked; if either changed during
        // the waits, it is discarded.
        if (!session || session->myAccountId() != account || session->connection() != connection.data())
            co_return std::nullopt;
        co_return ringDisposition(snapshot, callId, *account, installation);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// None means the snapshot does not settle the question, for instance when it is about another call
// or this account has no part in it.
std::optional<QString> NotificationActions::ringDisposition(const v1::CallStateSnapshot& snapshot, qint64 callId,
                                                            qint64 accountId, const QString& installationId) {
    const v1::Call& call = snapshot.call();
    if (callId <= 0 || accountId <= 0 || call.id() != callId)
        return std::nullopt;
    if (call.is_group()) {
        const v1::CallParticipant* me = nullptr;
        for (const auto& participant : snapshot.participants())
            if (participant.account_id() == accountId) {
                me = &participant;
                break;
            }
        if (!me)
            return std::nullopt;
        // The ended call is tested before the invitation: an invited member of an ended group call
        // gets stop, but keep while the call runs, even if others have joined.
        if (snapshot.state() == kSnapshotEnded || me->state() == kParticipantLeft
            || me->state() == kParticipantDeclined)
            return QStringLiteral("stop");
        if (me->state() == kParticipantInvited)
            return QStringLiteral("keep");
        if (me->state() == kParticipantJoined)
            return acceptanceTest(snapshot, installationId);
        return std::nullopt;
    }
    // In a one-to-one call only the callee has a ring to check.
    if (call.callee_id() != accountId)
        return std::nullopt;
    if (snapshot.state() == kRinging)
        return QStringLiteral("keep");
    if (snapshot.state() == kSnapshotEnded)
        return QStringLiteral("stop");
    if (snapshot.state() == kRunning)
        return acceptanceTest(snapshot, installationId);
    return std::nullopt;
}

} // namespace zuno
