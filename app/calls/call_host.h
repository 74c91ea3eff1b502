#pragma once

// What the call engine needs of the session: who is signed in, what a chat is,
// and the call requests on the session's current connection. The app's host is
// the session (SessionCallHost); tests script their own.

#include "calls/rtc.h"

#include "zuno/v1/calls.pb.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

class ZunoSession;

class CallHost {
public:
    virtual ~CallHost() = default;
    virtual std::optional<qint64> myId() const = 0;
    // Online with a connection: requests can go out.
    virtual bool online() const = 0;
    // Changes whenever the session adopts another connection; 0 while offline.
    virtual quintptr connectionKey() const = 0;
    virtual std::optional<qint64> peerIdOf(qint64 chatId) const = 0;
    virtual QString peerNameOf(qint64 chatId) const = 0;
    virtual QString chatTitleOf(qint64 chatId) const = 0;
    virtual bool isGroupChat(qint64 chatId) const = 0;
    virtual QCoro::Task<QString> installationId() = 0;
    // Where installationId comes from: the per-account id of the push service.
    virtual void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)>) {}
    // A headless start of the app: only rings and ends are handled.
    virtual bool headless() const { return false; }

    // Requests; each fails (throws) when there is no connection or the server refuses.
    virtual QCoro::Task<v1::Call> callStart(qint64 chatId, QString sdpOffer, QString installationId) = 0;
    virtual QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString installationId) = 0;
    virtual QCoro::Task<> callEnd(qint64 callId, v1::CallEndReason reason) = 0;
    virtual QCoro::Task<> callIce(qint64 callId, QString candidate, qint64 toId) = 0;
    virtual QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 toId) = 0;
    virtual QCoro::Task<v1::CallStateSnapshot> callState(qint64 callId) = 0;
    virtual QCoro::Task<QList<rtc::IceServer>> callIceServers() = 0;
    virtual QCoro::Task<> callMediaState(v1::CallMediaStateRequest request) = 0;
    // A diagnostic event straight to the server (not through the queue); errors ignored.
    virtual QCoro::Task<> diagEvent(QString event, QString reason, QString detail) {
        (void)event, (void)reason, (void)detail;
        co_return;
    }
    // Group calls; hosts without them refuse.
    virtual QCoro::Task<v1::CallJoined> callJoin(qint64 callId, QString installationId);
    virtual QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64> accounts);
    // Placing a group call that rings only `participants` (everyone when none);
    // hosts without the choice ring everyone.
    virtual QCoro::Task<v1::Call> callStartGroup(qint64 chatId, QString installationId,
                                                 std::optional<QList<qint64>> participants);
    // Conferences: whether the server admits to running group calls one was not
    // rung for, and the admission (with a link's token when one is given).
    virtual bool conferenceAdmission() const { return false; }
    virtual QCoro::Task<v1::CallJoined> admitConference(qint64 callId, QString installationId,
                                                        std::optional<QString> token);

    // The call toast and the window's native mirror; none by default.
    virtual void showCallToast(const QString&, bool) {}
    virtual void closeCallToast() {}
};

// The session's host. `installationId` gives the per-account installation id.
std::unique_ptr<CallHost> makeSessionCallHost(ZunoSession& session,
                                              std::function<QCoro::Task<QString>(qint64)> installationId);

} // namespace zuno
