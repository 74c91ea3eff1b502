#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// The pairs of a call, one WebRTC peer connection per remote participant: how
// one is made and closed, the queue that keeps each pair's steps in turn, the
// ICE servers and candidates, and the SDP steps. The list of pairs is the call's.
struct CallService::Private::Pairs {
    explicit Pairs(Private& engine);
    ~Pairs();

    QCoro::Task<CallPeer*> _createPeer(qint64 accountId);
    // Replaces a pair of the same account; with `replacing`, nothing (nullptr)
    // when that pair left the call while the new one was being prepared.
    QCoro::Task<CallPeer*> _newPeer(qint64 accountId, const CallPeer* replacing = nullptr);
    // The servers a new pair is given: the server's, else the fallback STUN.
    QCoro::Task<QList<rtc::IceServer>> _iceServers();
    // One request per connection and call epoch, however many pairs ask.
    QCoro::Task<QList<rtc::IceServer>> _requestIceServers();
    QCoro::Task<> _fetchIceServers(int epoch, quintptr connection,
                                   std::shared_ptr<core::Completer<QList<rtc::IceServer>>> done);
    CallPeer* _peerFor(qint64 accountId) const;
    CallPeer* _primaryPeer() const;
    void _renamePeer(qint64 accountId);
    void _registerPeer(std::unique_ptr<CallPeer> peer);
    void _closePeer(std::unique_ptr<CallPeer> peer);
    void _closePeerInTurn(std::unique_ptr<CallPeer> peer); // pair close ordered on the pair's queue
    void _closeLeavingPeers();
    QCoro::Task<> _pairOp(qint64 accountId, std::function<QCoro::Task<>()> op);
    void _onLocalCandidate(CallPeer* peer, const rtc::IceCandidate& candidate);
    void _onPeerState(CallPeer* peer, rtc::PeerState state);
    void _sendPeerIce(const CallPeer& peer, qint64 callId, const QString& text);
    QCoro::Task<> _applyPendingIce(CallPeer* peer, QString remoteSdp);
    void _addCandidate(CallPeer& peer, const QString& text);
    // Creates the offer or answer, pins its video codecs and applies it; the SDP in force.
    QCoro::Task<QString> _describeLocal(CallPeer* peer, bool offer, bool restart = false);
    QCoro::Task<> _setLocal(CallPeer* peer, rtc::SdpType type, QString sdp, bool restart);
    QCoro::Task<> _setRemote(CallPeer* peer, rtc::SdpType type, QString sdp);
    QCoro::Task<> _renegotiatePeer(CallPeer* peer);
    QCoro::Task<> _sendLocalOffer(CallPeer* peer, qint64 callId, QString sdp);
    QCoro::Task<> _sendPeerSdp(CallPeer* peer, qint64 callId, QString sdp, bool isAnswer);
    QCoro::Task<> _rollbackIfHaveLocalOffer(CallPeer* peer);
    void _scheduleRenegRetry(CallPeer* peer, qint64 offerSeq);
    // Forgets the pair queues of a call that ended.
    void _clearOps() { _pairOps.clear(); }

private:
    Private& engine;
    std::map<qint64, std::shared_ptr<PairQueue>> _pairOps;
    struct IceServersRequest {
        quintptr connection = 0;
        int epoch = 0;
        std::shared_ptr<core::Completer<QList<rtc::IceServer>>> done;
    };
    std::optional<IceServersRequest> _iceServersRequest;
    // Pair close ordering: pairs out of the call whose close waits its turn.
    std::vector<std::weak_ptr<std::unique_ptr<CallPeer>>> _leavingPeers;
};

} // namespace zuno
