#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// The call frames that come in: the session's pushes, a one-to-one call's
// answer, candidates and media states, renegotiation offers and answers, and
// the state snapshot after a reconnect. Owns what those frames leave for
// later: the caller's offer and the answer in flight per pair.
struct CallService::Private::Signaling {
    explicit Signaling(Private& engine);
    ~Signaling();

    void handlePush(const v1::Envelope& push);
    QCoro::Task<> handleSnapshot(v1::CallStateSnapshot snapshot);
    void onSignalingRestored(ZunoConnection* connection);
    void signalingRestored();
    QCoro::Task<> handleAnsweredOnDevice(qint64 callId, QString installationId);
    QCoro::Task<> _onRemoteRenegotiate(v1::CallRenegotiate message);

    // The ringing call's offer; empty when the ring carried none.
    const std::optional<QString>& remoteOffer() const { return _remoteOffer; }
    std::optional<qint64> callerId() const { return _callerId; }
    // A pair that closes takes its answer in flight with it.
    void _forgetPair(CallPeer* peer) { _lastSdp.erase(peer); }
    // Forgets what the frames of a call that ended left.
    void _clear();

private:
    void _onRinging(const v1::CallRinging& ringing);
    void _busyIncoming(qint64 callId);
    QCoro::Task<> _onAccepted(v1::CallAccepted accepted);
    void _onEnded(const v1::CallEnded& ended);
    void _onRemoteMediaState(const v1::CallMediaState& state);
    QCoro::Task<> _onIce(v1::CallIce ice, bool replay = false);
    QCoro::Task<bool> _applyRemoteRenegotiate(v1::CallRenegotiate message, CallPeer* peer);
    QCoro::Task<> _restore(quintptr connection, qint64 callId, int epoch);
    bool _acceptsSignalFrom(qint64 fromId) const;

    Private& engine;
    std::map<CallPeer*, std::pair<QString, QString>> _lastSdp; // answer, the offer it answers
    std::optional<QString> _remoteOffer;
    std::optional<qint64> _callerId;
};

} // namespace zuno
