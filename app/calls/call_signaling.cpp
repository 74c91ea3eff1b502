// Call pushes, one-to-one signalling, renegotiation messages and the state
// snapshot after a reconnect.
#include "calls/call_group_mesh.h"
#include "calls/call_pairs_part.h"
#include "calls/call_sdp.h"
#include "calls/call_watches.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "protocol/api_error.h"
#include "store/diag_events.h"

namespace zuno {

namespace {

std::optional<QString> endReasonLabel(v1::CallEndReason reason) {
    switch (reason) {
    case v1::CALL_END_REASON_DECLINED: return L::callDeclined();
    case v1::CALL_END_REASON_BUSY: return L::theLineIsBusy();
    case v1::CALL_END_REASON_MISSED: return L::noAnswer();
    case v1::CALL_END_REASON_CANCELLED: return L::callCancelled();
    case v1::CALL_END_REASON_FAILED: return L::couldNotConnect();
    default: return std::nullopt;
    }
}

} // namespace

void CallService::Private::handlePush(const v1::Envelope& push) {
    if (push.has_call_answered_on_device()) {
        const auto& a = push.call_answered_on_device();
        handleAnsweredOnDevice(a.call_id(), QString::fromStdString(a.installation_id()));
        return;
    }
    if (_host->headless()) {
        if (push.has_call_ringing())
            _onRinging(push.call_ringing());
        else if (push.has_call_ended())
            _onEnded(push.call_ended());
        return;
    }
    if (push.has_call_ringing())
        _onRinging(push.call_ringing());
    else if (push.has_call_accepted())
        _onAccepted(push.call_accepted());
    else if (push.has_call_ice_event())
        _onIce(push.call_ice_event());
    else if (push.has_call_renegotiate_event())
        _onRemoteRenegotiate(push.call_renegotiate_event());
    else if (push.has_call_media_state_event())
        _onRemoteMediaState(push.call_media_state_event());
    else if (push.has_call_ended())
        _onEnded(push.call_ended());
    else if (push.has_call_joined())
        mesh->_onJoined(push.call_joined());
    else if (push.has_call_left())
        mesh->_onLeft(push.call_left());
    else if (push.has_call_upgraded())
        mesh->_onUpgraded(push.call_upgraded());
    else if (push.has_call_invited())
        mesh->_onInvitedPush(push.call_invited());
}

// A one-to-one call hears only its counterpart; a group call only its members.
bool CallService::Private::_acceptsSignalFrom(qint64 fromId) const {
    if (_isGroup) {
        if (_memberStates.value(fromId, -1) < 0 || _memberStates.value(fromId) > 2) {
            qCInfo(lcCalls).noquote() << "сигнал от не участника звонка отброшен:" << fromId;
            return false;
        }
        return true;
    }
    const std::optional<qint64> counterpart =
        _isCaller ? (_chatId ? _host->peerIdOf(*_chatId) : std::nullopt) : _callerId;
    const CallPeer* peer = pairs->_primaryPeer();
    const bool known = (counterpart && *counterpart == fromId) || (peer && peer->remoteId == fromId) ||
                       (!counterpart && (!peer || peer->remoteId == 0));
    if (!known)
        qCInfo(lcCalls).noquote() << "сигнал не от собеседника отброшен:" << fromId;
    return known;
}

void CallService::Private::_onRinging(const v1::CallRinging& ringing) {
    if (inCall()) {
        _busyIncoming(ringing.call().id());
        return;
    }
    _reset(ringing.call().type() == v1::CALL_TYPE_VIDEO ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
    _isGroup = ringing.call().is_group();
    _callId = ringing.call().id();
    _chatId = ringing.call().chat_id();
    if (_isGroup) {
        // Nobody has answered yet, the caller included: who is in comes with the join.
        for (qint64 id : ringing.call().participants())
            _memberStates.insert(id, callmember::listed);
    } else {
        _remoteOffer = QString::fromStdString(ringing.sdp_offer());
        _callerId = ringing.call().caller_id();
    }
    _phase = CallPhase::incoming;
    _startRing(true);
    _host->showCallToast(peerName(), isVideo());
    notifyListeners();
}

void CallService::Private::_busyIncoming(qint64 callId) {
    if (callId != _callId)
        _sendEnd(callId, v1::CALL_END_REASON_BUSY);
}

QCoro::Task<> CallService::Private::_onAccepted(v1::CallAccepted accepted) {
    if (!_isCaller || _isGroup || _phase != CallPhase::outgoing || accepted.call().id() != _callId)
        co_return;
    const int epoch = _epoch;
    CallPeer* peer = pairs->_primaryPeer();
    const QString answer = QString::fromStdString(accepted.sdp_answer());
    if (!peer || answer.isEmpty())
        co_return;
    bool failed = false;
    try {
        std::function<QCoro::Task<>()> step1 = [this, epoch, peer, answer]() -> QCoro::Task<> {
            if (!_owns(epoch, peer) || _phase != CallPhase::outgoing)
                co_return;
            QString remote = peer->pc->remoteDescription();
            if (remote.isEmpty()) {
                co_await pairs->_setRemote(peer, rtc::SdpType::Answer, answer);
                remote = answer;
            }
            if (!_owns(epoch, peer))
                co_return;
            peer->ice.confirmLocalOffer();
            co_await pairs->_applyPendingIce(peer, remote);
        };
        co_await pairs->_pairOp(peer->remoteId, step1);
    } catch (const std::exception& e) {
        qCWarning(lcCalls).noquote() << "accept не применил ответ:" << e.what();
        DiagEvents::record(QStringLiteral("call.accept.apply_failed"), QStringLiteral("exception"),
                           QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed) {
        // Ringing on to "No answer" would hide that the callee did answer.
        if (_owns(epoch, peer) && _phase == CallPhase::outgoing) {
            _endText = endReasonLabel(v1::CALL_END_REASON_FAILED);
            co_await hangUp(v1::CALL_END_REASON_FAILED);
        }
        co_return;
    }
    if (_owns(epoch, peer) && _phase == CallPhase::outgoing) {
        _stopRing();
        _markActive();
        notifyListeners();
    }
}

QCoro::Task<> CallService::Private::handleAnsweredOnDevice(qint64 callId, QString installationId) {
    const int epoch = _epoch;
    if (!_live(epoch) || callId != _callId || _phase != CallPhase::incoming || installationId.isEmpty())
        co_return;
    if (_host->headless()) {
        co_await _finish();
        co_return;
    }
    const QString own = co_await _host->installationId();
    if (_live(epoch) && callId == _callId && _phase == CallPhase::incoming && installationId != own)
        co_await _finish();
}

void CallService::Private::_onEnded(const v1::CallEnded& ended) {
    if (ended.call().id() != _callId)
        return;
    _stopRing();
    if (const auto label = endReasonLabel(ended.reason()))
        _endText = label;
    _finish(QStringLiteral("signal_end_%1").arg(int(ended.reason())));
}

void CallService::Private::_onRemoteMediaState(const v1::CallMediaState& state) {
    if (state.call_id() != _callId || !_acceptsSignalFrom(state.from_id()))
        return;
    if (CallPeer* peer = pairs->_peerFor(state.from_id())) {
        peer->micOn = state.mic_on();
        peer->videoOn = state.video_on() || state.screen_on();
        peer->screenOn = state.screen_on();
        peer->mediaKnown = true;
        _applyRemotePolicy(*peer, state);
    } else {
        _pendingMedia[state.from_id()] = state;
    }
    if (_isGroup)
        _remoteSpeaking.insert(state.from_id(), state.speaking() && state.mic_on());
    if (!_isGroup) {
        _peerMediaKnown = true;
        if (!pairs->_peerFor(state.from_id())) {
            _peerVideoOn = state.video_on() || state.screen_on();
            _peerScreenOn = state.screen_on();
        }
    }
    notifyListeners();
}

QCoro::Task<> CallService::Private::_onIce(v1::CallIce ice, bool replay) {
    const QString text = QString::fromStdString(ice.candidate());
    if (ice.call_id() != _callId || text.isEmpty() || !_acceptsSignalFrom(ice.from_id()))
        co_return;
    const int epoch = _epoch;
    CallPeer* peer = pairs->_peerFor(ice.from_id());
    if (!peer) {
        if (!inCall())
            co_return;
        QStringList& pending = _pendingRemoteIce[ice.from_id()];
        if (pending.size() < 64 && !pending.contains(text))
            pending.append(text);
        co_return;
    }
    try {
        std::function<QCoro::Task<>()> step2 = [this, epoch, peer, text, replay]() -> QCoro::Task<> {
            if (_owns(epoch, peer) && peer->ice.recordRemote(text, replay))
                pairs->_addCandidate(*peer, text);
            co_return;
        };
        co_await pairs->_pairOp(peer->remoteId, step2);
    } catch (const std::exception&) {
        // a bad candidate is dropped
    }
}

QCoro::Task<> CallService::Private::_onRemoteRenegotiate(v1::CallRenegotiate message) {
    const int epoch = _epoch;
    if (message.call_id() != _callId || !_live(epoch))
        co_return;
    if (!_acceptsSignalFrom(message.from_id()))
        co_return;
    if (_phase == CallPhase::incoming) {
        // A one-to-one call takes its first offer with the ring; a group call
        // keeps its members' offers until it has joined.
        if (_isGroup && !message.is_answer())
            mesh->_bufferOffer(message);
        co_return;
    }
    CallPeer* found = pairs->_peerFor(message.from_id());
    if (message.is_answer()) {
        if (!found || message.seq() <= found->remoteSeq)
            co_return;
        std::function<QCoro::Task<>()> step3 = [this, epoch, found, message]() -> QCoro::Task<> {
            if (!_owns(epoch, found) || message.seq() <= found->remoteSeq)
                co_return;
            if (co_await _applyRemoteRenegotiate(message, found) && _owns(epoch, found)) {
                found->remoteSeq = message.seq();
                if (found->renegotiateWanted)
                    co_await pairs->_renegotiatePeer(found);
            }
        };
        co_await pairs->_pairOp(found->remoteId, step3);
        co_return;
    }
    if (found && message.seq() <= found->remoteSeq)
        co_return;
    try {
        std::function<QCoro::Task<>()> step4 = [this, epoch, found, message]() -> QCoro::Task<> {
            if (!_live(epoch) || (found && !_owns(epoch, found)))
                co_return;
            CallPeer* peer = found;
            if (!peer) {
                peer = co_await pairs->_createPeer(message.from_id());
                if (_isGroup && _owns(epoch, peer))
                    _attachLocalMedia(*peer);
            }
            if (!_owns(epoch, peer) || message.seq() <= peer->remoteSeq)
                co_return;
            const QString sdp = QString::fromStdString(message.sdp());
            // Two offers crossed, and webrtcbin cannot roll its own back: the
            // designated offerer's stands, the other end starts afresh to answer it.
            const bool crossed = peer->pc->signalingState() == rtc::SignalingState::HaveLocalOffer &&
                                 !_backend->capabilities().rollback;
            if (crossed && mesh->_offersOn(*peer)) {
                qCInfo(lcCalls).noquote() << "встречное предложение от" << peer->remoteId << "отброшено";
                co_return;
            }
            // A new connection on the other end: this end is rebuilt too.
            if (watches->_isReplacementOffer(*peer, sdp) || crossed) {
                peer = co_await watches->_rebuildPeer(peer);
                if (!_owns(epoch, peer))
                    co_return;
            }
            if (peer->lastRemoteOffer == sdp && !_lastSdp.count(peer)) {
                peer->remoteSeq = message.seq();
                co_return;
            }
            if (co_await _applyRemoteRenegotiate(message, peer) && _owns(epoch, peer)) {
                peer->remoteSeq = message.seq();
                peer->lastRemoteOffer = sdp;
                if (peer->renegotiateWanted)
                    co_await pairs->_renegotiatePeer(peer);
            }
        };
        const qint64 account = found ? found->remoteId : message.from_id();
        co_await pairs->_pairOp(account, step4);
    } catch (const std::exception& e) {
        if (_live(epoch)) {
            _mediaError = L::couldNotNegotiateVideoWithThe();
            notifyListeners();
            DiagEvents::record(QStringLiteral("call.renegotiate.apply_failed"), QStringLiteral("exception"),
                               QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<bool> CallService::Private::_applyRemoteRenegotiate(v1::CallRenegotiate message, CallPeer* peer) {
    const int epoch = _epoch;
    const QString sdp = QString::fromStdString(message.sdp());
    try {
        if (!message.is_answer()) {
            if (auto it = _lastSdp.find(peer); it != _lastSdp.end() && it->second.second == sdp) {
                co_await pairs->_sendPeerSdp(peer, message.call_id(), it->second.first, true);
                _lastSdp.erase(peer);
                co_return true;
            }
        } else if (!peer->pendingOffer || !callsdp::matchesCallOffer(*peer->pendingOffer, sdp) ||
                   peer->pc->signalingState() != rtc::SignalingState::HaveLocalOffer) {
            co_return false;
        }
        if (!message.is_answer())
            co_await pairs->_rollbackIfHaveLocalOffer(peer);
        if (!_owns(epoch, peer))
            co_return false;
        const bool same = !message.is_answer() && peer->pc->remoteDescription() == sdp;
        if (!same) {
            const rtc::SdpType type = message.is_answer() ? rtc::SdpType::Answer : rtc::SdpType::Offer;
            co_await pairs->_setRemote(peer, type, sdp);
        }
        if (!_owns(epoch, peer))
            co_return false;
        if (message.is_answer()) {
            peer->pendingOffer.reset();
            peer->ice.confirmLocalOffer();
        }
        co_await pairs->_applyPendingIce(peer, sdp);
        if (!message.is_answer()) {
            const QString described = co_await pairs->_describeLocal(peer, false);
            const QString answer = callsdp::tagCallSdp(described, callsdp::offerTag(sdp));
            if (!_owns(epoch, peer))
                co_return false;
            _lastSdp[peer] = {answer, sdp};
            co_await pairs->_sendPeerSdp(peer, message.call_id(), answer, true);
            _lastSdp.erase(peer);
        }
        co_return true;
    } catch (const std::exception& e) {
        if (!_owns(epoch, peer))
            co_return false;
        _mediaError = L::couldNotNegotiateVideoWithThe();
        notifyListeners();
        qCWarning(lcCalls).noquote() << "renegotiation не применилась:" << e.what();
        DiagEvents::record(QStringLiteral("call.renegotiate.apply_failed"), QStringLiteral("exception"),
                           QString::fromUtf8(e.what()));
        co_return false;
    }
}

void CallService::Private::onSignalingRestored(ZunoConnection*) { signalingRestored(); }

void CallService::Private::signalingRestored() {
    const int epoch = _epoch;
    if (!_callId || !_live(epoch) || _host->headless())
        return;
    _restore(_host->connectionKey(), *_callId, epoch);
}

QCoro::Task<> CallService::Private::_restore(quintptr connection, qint64 callId, int epoch) {
    const auto current = [this, connection, epoch] { return _live(epoch) && _host->connectionKey() == connection; };
    bool gone = false;
    try {
        const v1::CallStateSnapshot snapshot = co_await _host->callState(callId);
        if (!current())
            co_return;
        co_await handleSnapshot(snapshot);
    } catch (const ZunoApiError& e) {
        gone = e.code() == v1::ERROR_CODE_FORBIDDEN || e.code() == v1::ERROR_CODE_NOT_FOUND;
    } catch (const std::exception&) {
        // heal and re-send without a snapshot
    }
    if (gone && _isGroup && current()) {
        co_await _finish();
        co_return;
    }
    if (!current())
        co_return;
    for (const auto& p : _peers)
        for (const QString& text : p->ice.sentLocal())
            pairs->_sendPeerIce(*p, callId, text);
    // Pairs that broke while the connection was away start over at once.
    const qint64 now = core::Clock::I().monotonicMs();
    std::vector<CallPeer*> broken;
    for (const auto& p : _peers)
        if (!p->healthy() && p->recovery.dueOutOfSchedule(now))
            broken.push_back(p.get());
    for (CallPeer* p : broken)
        watches->_restartPeerIce(p);
}

QCoro::Task<> CallService::Private::handleSnapshot(v1::CallStateSnapshot snapshot) {
    const int epoch = _epoch;
    if (!_live(epoch) || snapshot.call().id() != _callId)
        co_return;
    if (_phase == CallPhase::incoming && !snapshot.accepted_installation().empty()) {
        const QString installation = QString::fromStdString(snapshot.accepted_installation());
        co_await handleAnsweredOnDevice(*_callId, installation);
        if (!_live(epoch))
            co_return;
    }
    if (_phase == CallPhase::incoming && !_isGroup && !_remoteOffer && !snapshot.sdp_offer().empty())
        _remoteOffer = QString::fromStdString(snapshot.sdp_offer());
    if (_phase == CallPhase::incoming && !_isGroup && _remoteOffer && _remoteOffer->isEmpty() &&
        !snapshot.sdp_offer().empty())
        _remoteOffer = QString::fromStdString(snapshot.sdp_offer());
    if (!snapshot.call().is_group() && !_callerId && snapshot.call().caller_id() != 0)
        _callerId = snapshot.call().caller_id();
    if (snapshot.state() == 3) {
        v1::CallEnded ended;
        *ended.mutable_call() = snapshot.call();
        ended.set_reason(snapshot.end_reason());
        _onEnded(ended);
        co_return;
    }
    bool answered = false;
    if (!snapshot.sdp_answer().empty() && _phase == CallPhase::outgoing && !_isGroup) {
        v1::CallAccepted accepted;
        *accepted.mutable_call() = snapshot.call();
        accepted.set_sdp_answer(snapshot.sdp_answer());
        _onAccepted(accepted);
        answered = true;
    }
    for (const v1::CallSignal& signal : snapshot.signals()) {
        if (signal.has_accepted() && !answered)
            _onAccepted(signal.accepted());
        else if (signal.has_ice())
            _onIce(signal.ice(), true);
        else if (signal.has_ended())
            _onEnded(signal.ended());
        else if (signal.has_renegotiate())
            _onRemoteRenegotiate(signal.renegotiate());
    }
    if (_isGroup && snapshot.call().is_group() && _phase == CallPhase::active)
        mesh->_reconcileMembers(snapshot.participants(), std::nullopt, std::nullopt, false);
    if (inCall() && !_peers.empty())
        _publishMediaState();
    notifyListeners();
}

} // namespace zuno
