// Call pushes, one-to-one signalling, renegotiation messages and the state
// snapshot after a reconnect.
#include "calls/call_dialing.h"
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_reads.h"
#include "calls/call_sdp.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "protocol/api_error.h"
#include "store/diag_events.h"

namespace zuno {

namespace {

// Turns incoming call frames into steps of the engine: a ring, an answer, ICE candidates,
// renegotiation, media state and an end. handlePush sorts the frames, and handleSnapshot feeds
// what a reconnect brings through the same handlers, so a frame can come twice and the handlers
// have to bear it. Work on one pair goes through _pairOp, and each such step checks that the call
// and the pair still stand before it touches the peer. _lastSdp keeps an answer until it has been
// sent.
std::optional<QString> endReasonLabel(v1::CallEndReason reason) {
    switch (reason) {
    case v1::CALL_END_REASON_DECLINED: return L::callDeclined();
    case v1::CALL_END_REASON_BUSY: return L::theLineIsBusy();
    case v1::CALL_END_REASON_MISSED: return L::noAnswer();
    case v1::CALL_END_REASON_CANCELLED: return L::callCancelled();
    case v1::CALL_END_REASON_FAILED: return L::couldNotConnect();
    // Other reasons have no text of their own; _onEnded then leaves any _endText that is already
    // set.
    default: return std::nullopt;
    }
}

} // namespace

CallService::Private::Signaling::Signaling(Private& engine) : engine(engine) {}

CallService::Private::Signaling::~Signaling() = default;

// Leaves _remoteOffer absent, which is not the same as empty: a one-to-one ring without an offer
// stores an empty string. handleSnapshot fills in both.
void CallService::Private::Signaling::_clear() {
    _remoteOffer.reset();
    _callerId.reset();
}

// Sorts a push to its handler and does not wait for it. A QCoro task starts at once and runs on
// after its Task is dropped, so the handlers that wait take their message by value: the reference
// to push may be dead after their first wait.
void CallService::Private::Signaling::handlePush(const v1::Envelope& push) {
    // Stands before the headless check because both modes need it: an answer on another device has
    // to stop the ring here too.
    if (push.has_call_answered_on_device()) {
        const auto& a = push.call_answered_on_device();
        handleAnsweredOnDevice(a.call_id(), QString::fromStdString(a.installation_id()));
        return;
    }
    // A headless host follows only the ring and its end; frames about media, pairs and members are
    // dropped.
    if (engine._host->headless()) {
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
        engine.mesh->_onJoined(push.call_joined());
    else if (push.has_call_left())
        engine.mesh->_onLeft(push.call_left());
    else if (push.has_call_upgraded())
        engine.mesh->_onUpgraded(push.call_upgraded());
    else if (push.has_call_invited())
        engine.mesh->_onInvitedPush(push.call_invited());
}

// A one-to-one call hears only its counterpart; a group call only its members.
bool CallService::Private::Signaling::_acceptsSignalFrom(qint64 fromId) const {
    // Only states 0 to 2 pass. An unknown sender reads as -1 and is refused like a state of 3 or
    // more.
    if (engine._isGroup) {
        if (engine._memberStates.value(fromId, -1) < 0 || engine._memberStates.value(fromId) > 2) {
            qCInfo(lcCalls).noquote() << "сигнал от не участника звонка отброшен:" << fromId;
            return false;
        }
        return true;
    }
    // The caller finds the other side through the chat, the callee through the caller id that came
    // with the ring or the snapshot.
    const std::optional<qint64> counterpart = engine._isCaller
                                                  ? (engine._chatId ? engine._host->peerIdOf(*engine._chatId)
                                                                    : std::nullopt)
                                                  : _callerId;
    const CallPeer* peer = engine.pairs->_primaryPeer();
    // While the counterpart is unknown, a sender is let through if there is no pair yet or the
    // pair has no account (remoteId 0). Otherwise early signals would be lost before the ids are
    // known.
    const bool known = (counterpart && *counterpart == fromId) || (peer && peer->remoteId == fromId) ||
                       (!counterpart && (!peer || peer->remoteId == 0));
    if (!known)
        qCInfo(lcCalls).noquote() << "сигнал не от собеседника отброшен:" << fromId;
    return known;
}

void CallService::Private::Signaling::_onRinging(const v1::CallRinging& ringing) {
    // An ended call still on screen does not count as being in a call, so a new ring replaces it
    // instead of being told busy.
    if (engine.inCall()) {
        _busyIncoming(ringing.call().id());
        return;
    }
    // Comes before the fields are filled, so that clearing the old call cannot take the new call's
    // values with it.
    engine._reset(ringing.call().type() == v1::CALL_TYPE_VIDEO ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
    engine._isGroup = ringing.call().is_group();
    engine._callId = ringing.call().id();
    engine._chatId = ringing.call().chat_id();
    if (engine._isGroup) {
        // Nobody has answered yet, the caller included: who is in comes with the join.
        for (qint64 id : ringing.call().participants())
            engine._memberStates.insert(id, callmember::listed);
    } else {
        _remoteOffer = QString::fromStdString(ringing.sdp_offer());
    }
    _callerId = ringing.call().caller_id();
    engine._phase = CallPhase::incoming;
    engine._startRing(true);
    engine._host->showCallToast(engine.reads->peerName(), engine.reads->isVideo());
    engine.notifyListeners();
}

// A ring repeated for the current call is ignored. Answering it with busy would end the very call
// we are in.
void CallService::Private::Signaling::_busyIncoming(qint64 callId) {
    if (callId != engine._callId)
        engine.dialing->_sendEnd(callId, v1::CALL_END_REASON_BUSY);
}

// Applies the callee's answer to our offer and makes the call active. Only the caller of a
// one-to-one call that is still ringing gets past the first check, so an answer that comes after
// the call became active does nothing.
QCoro::Task<> CallService::Private::Signaling::_onAccepted(v1::CallAccepted accepted) {
    if (!engine._isCaller || engine._isGroup || engine._phase != CallPhase::outgoing ||
        accepted.call().id() != engine._callId)
        co_return;
    const int epoch = engine._epoch;
    CallPeer* peer = engine.pairs->_primaryPeer();
    const QString answer = QString::fromStdString(accepted.sdp_answer());
    if (!peer || answer.isEmpty())
        co_return;
    // Remembers the failure for the code after the handler, since hangUp must be awaited and a
    // catch block cannot hold a co_await.
    bool failed = false;
    try {
        // Held in a named local because a lambda coroutine reads its captures from the closure,
        // which has to outlive the waits inside it. The same goes for the other steps handed to
        // _pairOp.
        std::function<QCoro::Task<>()> step1 = [this, epoch, peer, answer]() -> QCoro::Task<> {
            if (!engine._owns(epoch, peer) || engine._phase != CallPhase::outgoing)
                co_return;
            // The same answer can come by push and by snapshot, and both may pass the phase check
            // before either is applied. The later one finds a remote description and does not set
            // it again.
            QString remote = peer->pc->remoteDescription();
            if (remote.isEmpty()) {
                co_await engine.pairs->_setRemote(peer, rtc::SdpType::Answer, answer);
                remote = answer;
            }
            if (!engine._owns(epoch, peer))
                co_return;
            // Candidates are applied only after the remote description is in place, as WebRTC
            // cannot take them before it.
            peer->ice.confirmLocalOffer();
            co_await engine.pairs->_applyPendingIce(peer, remote);
        };
        co_await engine.pairs->_pairOp(peer->remoteId, step1);
    } catch (const std::exception& e) {
        qCWarning(lcCalls).noquote() << "accept не применил ответ:" << e.what();
        DiagEvents::record(QStringLiteral("call.accept.apply_failed"), QStringLiteral("exception"),
                           QString::fromUtf8(e.what()));
        failed = true;
    }
    // The end text is set before hangUp, so that the ended screen can tell why the call stopped.
    if (failed) {
        // Ringing on to "No answer" would hide that the callee did answer.
        if (engine._owns(epoch, peer) && engine._phase == CallPhase::outgoing) {
            engine._endText = endReasonLabel(v1::CALL_END_REASON_FAILED);
            co_await engine.hangUp(v1::CALL_END_REASON_FAILED);
        }
        co_return;
    }
    // Checked again after the wait: of two answers that ran side by side, the first moves the
    // phase to active and the second stops here.
    if (engine._owns(epoch, peer) && engine._phase == CallPhase::outgoing) {
        engine._stopRing();
        engine._markActive();
        engine.notifyListeners();
    }
}

// Stops the ring here when the call was answered on another device of this account. The id is
// compared with our own because the device that answered may hear of it too, and must keep its
// call.
QCoro::Task<> CallService::Private::Signaling::handleAnsweredOnDevice(qint64 callId, QString installationId) {
    const int epoch = engine._epoch;
    if (!engine._live(epoch) || callId != engine._callId || engine._phase != CallPhase::incoming ||
        installationId.isEmpty())
        co_return;
    // A headless host finishes without comparing ids: it does not answer calls here, it only
    // rings.
    if (engine._host->headless()) {
        co_await engine._finish();
        co_return;
    }
    const QString own = co_await engine._host->installationId();
    // Everything is checked again, as the call may have been answered or replaced while the id was
    // being fetched.
    if (engine._live(epoch) && callId == engine._callId && engine._phase == CallPhase::incoming &&
        installationId != own)
        co_await engine._finish();
}

// Ends the call only if the frame names the current one, so a late end of an older call does no
// harm. The reason's number goes into the QoS mark: a reason of 2 gives "signal_end_2".
void CallService::Private::Signaling::_onEnded(const v1::CallEnded& ended) {
    if (ended.call().id() != engine._callId)
        return;
    engine._stopRing();
    if (const auto label = endReasonLabel(ended.reason()))
        engine._endText = label;
    engine._finish(QStringLiteral("signal_end_%1").arg(int(ended.reason())));
}

void CallService::Private::Signaling::_onRemoteMediaState(const v1::CallMediaState& state) {
    if (state.call_id() != engine._callId || !_acceptsSignalFrom(state.from_id()))
        return;
    if (CallPeer* peer = engine.pairs->_peerFor(state.from_id())) {
        peer->micOn = state.mic_on();
        peer->videoOn = state.video_on() || state.screen_on();
        peer->screenOn = state.screen_on();
        peer->mediaKnown = true;
        engine._applyRemotePolicy(*peer, state);
    } else {
        // No pair yet: the state is kept for the one to come. A newer state from the same sender
        // replaces the older, since only the last one counts.
        engine._pendingMedia[state.from_id()] = state;
    }
    // A muted member is not shown as speaking, even if the frame says so.
    if (engine._isGroup)
        engine._remoteSpeaking.insert(state.from_id(), state.speaking() && state.mic_on());
    if (!engine._isGroup) {
        engine._peerMediaKnown = true;
        // Without a pair there is no peer to hold these flags, so the engine's own are set for the
        // call screen.
        if (!engine.pairs->_peerFor(state.from_id())) {
            engine._peerVideoOn = state.video_on() || state.screen_on();
            engine._peerScreenOn = state.screen_on();
        }
    }
    engine.notifyListeners();
}

// Hands a candidate to the sender's pair, or keeps it until that pair exists. That covers the
// ringing phase, when candidates can come before the call is answered.
QCoro::Task<> CallService::Private::Signaling::_onIce(v1::CallIce ice, bool replay) {
    const QString text = QString::fromStdString(ice.candidate());
    if (ice.call_id() != engine._callId || text.isEmpty() || !_acceptsSignalFrom(ice.from_id()))
        co_return;
    const int epoch = engine._epoch;
    CallPeer* peer = engine.pairs->_peerFor(ice.from_id());
    if (!peer) {
        if (!engine.inCall())
            co_return;
        QStringList& pending = engine._pendingRemoteIce[ice.from_id()];
        // At most 64 different candidates are kept for a sender: a repeat is skipped, and the 65th
        // is dropped.
        if (pending.size() < 64 && !pending.contains(text))
            pending.append(text);
        co_return;
    }
    try {
        std::function<QCoro::Task<>()> step2 = [this, epoch, peer, text, replay]() -> QCoro::Task<> {
            // recordRemote decides whether the candidate is to be added; replay tells it that the
            // text comes from a snapshot and not from a live push.
            if (engine._owns(epoch, peer) && peer->ice.recordRemote(text, replay))
                engine.pairs->_addCandidate(*peer, text);
            co_return;
        };
        co_await engine.pairs->_pairOp(peer->remoteId, step2);
    } catch (const std::exception&) {
        // a bad candidate is dropped
    }
}

// Handles an offer or answer for a pair that may already be running. A message counts only if its
// seq is above the pair's remoteSeq: with remoteSeq at 4, a seq of 4 is dropped and 5 goes on.
// remoteSeq moves only after the message has been applied, so one that failed can be sent again.
QCoro::Task<> CallService::Private::Signaling::_onRemoteRenegotiate(v1::CallRenegotiate message) {
    const int epoch = engine._epoch;
    if (message.call_id() != engine._callId || !engine._live(epoch))
        co_return;
    if (!_acceptsSignalFrom(message.from_id()))
        co_return;
    if (engine._phase == CallPhase::incoming) {
        // A one-to-one call takes its first offer with the ring; a group call
        // keeps its members' offers until it has joined.
        if (engine._isGroup && !message.is_answer())
            engine.mesh->_bufferOffer(message);
        co_return;
    }
    CallPeer* found = engine.pairs->_peerFor(message.from_id());
    if (message.is_answer()) {
        if (!found || message.seq() <= found->remoteSeq)
            co_return;
        std::function<QCoro::Task<>()> step3 = [this, epoch, found, message]() -> QCoro::Task<> {
            // The seq is compared again inside the step, because an earlier step in the pair's
            // queue may have taken the same message.
            if (!engine._owns(epoch, found) || message.seq() <= found->remoteSeq)
                co_return;
            if (co_await _applyRemoteRenegotiate(message, found) && engine._owns(epoch, found)) {
                found->remoteSeq = message.seq();
                // A renegotiation of our own that had to wait starts only now, when the remote
                // answer has closed the previous exchange.
                if (found->renegotiateWanted)
                    co_await engine.pairs->_renegotiatePeer(found);
            }
        };
        co_await engine.pairs->_pairOp(found->remoteId, step3);
        co_return;
    }
    if (found && message.seq() <= found->remoteSeq)
        co_return;
    try {
        std::function<QCoro::Task<>()> step4 = [this, epoch, found, message]() -> QCoro::Task<> {
            if (!engine._live(epoch) || (found && !engine._owns(epoch, found)))
                co_return;
            CallPeer* peer = found;
            // The first offer from this sender makes the pair. In a group the local media is
            // attached before the offer is answered, so that the answer can include it.
            if (!peer) {
                peer = co_await engine.pairs->_createPeer(message.from_id());
                if (engine._isGroup && engine._owns(epoch, peer))
                    engine.media->_attachLocalMedia(*peer);
            }
            if (!engine._owns(epoch, peer) || message.seq() <= peer->remoteSeq)
                co_return;
            const QString sdp = QString::fromStdString(message.sdp());
            // Two offers crossed, and webrtcbin cannot roll its own back: the
            // designated offerer's stands, the other end starts afresh to answer it.
            const bool crossed = peer->pc->signalingState() == rtc::SignalingState::HaveLocalOffer &&
                                 !engine._backend->capabilities().rollback;
            if (crossed && engine.mesh->_offersOn(*peer)) {
                qCInfo(lcCalls).noquote() << "встречное предложение от" << peer->remoteId << "отброшено";
                co_return;
            }
            // A new connection on the other end: this end is rebuilt too.
            if (engine.watches->_isReplacementOffer(*peer, sdp) || crossed) {
                // The old peer is replaced, so the pointer must be taken anew; from here on only
                // the new one may be used.
                peer = co_await engine.watches->_rebuildPeer(peer);
                if (!engine._owns(epoch, peer))
                    co_return;
            }
            // A known offer under a new seq: it has been answered and no answer is waiting in
            // _lastSdp, so only remoteSeq moves on. If an answer is still waiting, the code goes
            // on and sends it again.
            if (peer->lastRemoteOffer == sdp && !_lastSdp.count(peer)) {
                peer->remoteSeq = message.seq();
                co_return;
            }
            if (co_await _applyRemoteRenegotiate(message, peer) && engine._owns(epoch, peer)) {
                peer->remoteSeq = message.seq();
                peer->lastRemoteOffer = sdp;
                if (peer->renegotiateWanted)
                    co_await engine.pairs->_renegotiatePeer(peer);
            }
        };
        // Both names lead to the sender's queue: the pair's own account once there is a pair, else
        // the account in the message.
        const qint64 account = found ? found->remoteId : message.from_id();
        co_await engine.pairs->_pairOp(account, step4);
    } catch (const std::exception& e) {
        if (engine._live(epoch)) {
            engine._mediaError = L::couldNotNegotiateVideoWithThe();
            engine.notifyListeners();
            DiagEvents::record(QStringLiteral("call.renegotiate.apply_failed"), QStringLiteral("exception"),
                               QString::fromUtf8(e.what()));
        }
    }
}

// Applies one offer or answer and returns true only when it is done to the end, which for an offer
// includes sending our answer. On false the caller leaves remoteSeq alone. Exceptions derived from
// std::exception are caught here and shown as a media error while the pair still stands.
QCoro::Task<bool> CallService::Private::Signaling::_applyRemoteRenegotiate(v1::CallRenegotiate message,
                                                                           CallPeer* peer) {
    const int epoch = engine._epoch;
    const QString sdp = QString::fromStdString(message.sdp());
    try {
        if (!message.is_answer()) {
            // The same offer again while its answer is still unsent: the stored answer goes out as
            // it is. Each entry holds our answer first and the offer it belongs to second.
            if (auto it = _lastSdp.find(peer); it != _lastSdp.end() && it->second.second == sdp) {
                co_await engine.pairs->_sendPeerSdp(peer, message.call_id(), it->second.first, true);
                _lastSdp.erase(peer);
                co_return true;
            }
        } else if (!peer->pendingOffer || !callsdp::matchesCallOffer(*peer->pendingOffer, sdp) ||
                   peer->pc->signalingState() != rtc::SignalingState::HaveLocalOffer) {
            // An answer is taken only for the offer we are waiting on. One that belongs to an
            // older offer is dropped without an error on screen.
            co_return false;
        }
        if (!message.is_answer())
            co_await engine.pairs->_rollbackIfHaveLocalOffer(peer);
        if (!engine._owns(epoch, peer))
            co_return false;
        // An earlier try may have set this offer and failed later on; then it is not set twice,
        // and the work goes on from the candidates.
        const bool same = !message.is_answer() && peer->pc->remoteDescription() == sdp;
        if (!same) {
            const rtc::SdpType type = message.is_answer() ? rtc::SdpType::Answer : rtc::SdpType::Offer;
            co_await engine.pairs->_setRemote(peer, type, sdp);
        }
        if (!engine._owns(epoch, peer))
            co_return false;
        if (message.is_answer()) {
            peer->pendingOffer.reset();
            peer->ice.confirmLocalOffer();
        }
        co_await engine.pairs->_applyPendingIce(peer, sdp);
        if (!message.is_answer()) {
            const QString described = co_await engine.pairs->_describeLocal(peer, false);
            // The answer carries the tag of the offer it replies to, so that it can be matched to
            // that offer.
            const QString answer = callsdp::tagCallSdp(described, callsdp::offerTag(sdp));
            if (!engine._owns(epoch, peer))
                co_return false;
            // Stored before the send and erased after it. If the send throws, the entry stays, and
            // a repeat of the offer gets the same answer without a new one being made.
            _lastSdp[peer] = {answer, sdp};
            co_await engine.pairs->_sendPeerSdp(peer, message.call_id(), answer, true);
            _lastSdp.erase(peer);
        }
        co_return true;
    } catch (const std::exception& e) {
        if (!engine._owns(epoch, peer))
            co_return false;
        engine._mediaError = L::couldNotNegotiateVideoWithThe();
        engine.notifyListeners();
        qCWarning(lcCalls).noquote() << "renegotiation не применилась:" << e.what();
        DiagEvents::record(QStringLiteral("call.renegotiate.apply_failed"), QStringLiteral("exception"),
                           QString::fromUtf8(e.what()));
        co_return false;
    }
}

void CallService::Private::Signaling::onSignalingRestored(ZunoConnection*) { signalingRestored(); }

// Works out the call and the connection now and leaves the rest to _restore, which runs on its
// own. Without a current call, or on a headless host, there is nothing to restore.
void CallService::Private::Signaling::signalingRestored() {
    const int epoch = engine._epoch;
    if (!engine._callId || !engine._live(epoch) || engine._host->headless())
        return;
    _restore(engine._host->connectionKey(), *engine._callId, epoch);
}

QCoro::Task<> CallService::Private::Signaling::_restore(quintptr connection, qint64 callId, int epoch) {
    // The connection may change again while we wait. This run then stops, and the restore started
    // for the newer connection does the work.
    const auto current = [this, connection, epoch] {
        return engine._live(epoch) && engine._host->connectionKey() == connection;
    };
    bool gone = false;
    try {
        const v1::CallStateSnapshot snapshot = co_await engine._host->callState(callId);
        if (!current())
            co_return;
        co_await handleSnapshot(snapshot);
    } catch (const ZunoApiError& e) {
        // These two codes mean that the server no longer has us in the call. Only a group call is
        // finished for it below; a one-to-one call goes on to re-send its candidates.
        gone = e.code() == v1::ERROR_CODE_FORBIDDEN || e.code() == v1::ERROR_CODE_NOT_FOUND;
    } catch (const std::exception&) {
        // heal and re-send without a snapshot
    }
    if (gone && engine._isGroup && current()) {
        co_await engine._finish();
        co_return;
    }
    if (!current())
        co_return;
    // Which candidates were lost with the old connection is not known, so all that were sent go
    // out again.
    for (const auto& p : engine._peers)
        for (const QString& text : p->ice.sentLocal())
            engine.pairs->_sendPeerIce(*p, callId, text);
    // Pairs that broke while the connection was away start over at once.
    const qint64 now = core::Clock::I().monotonicMs();
    // Collected first and restarted afterwards: a restart that changed _peers would break a loop
    // still running over it.
    std::vector<CallPeer*> broken;
    for (const auto& p : engine._peers)
        if (!p->healthy() && p->recovery.dueOutOfSchedule(now))
            broken.push_back(p.get());
    for (CallPeer* p : broken)
        engine.watches->_restartPeerIce(p);
}

// Brings the call up to date with the server's view of it. What is missing is filled in first,
// then the end or the answer is applied, then the kept signals are replayed through the push
// handlers.
QCoro::Task<> CallService::Private::Signaling::handleSnapshot(v1::CallStateSnapshot snapshot) {
    const int epoch = engine._epoch;
    if (!engine._live(epoch) || snapshot.call().id() != engine._callId)
        co_return;
    // Awaited before anything else, because an answer on another device can finish this call and
    // leave nothing to update.
    if (engine._phase == CallPhase::incoming && !snapshot.accepted_installation().empty()) {
        const QString installation = QString::fromStdString(snapshot.accepted_installation());
        co_await handleAnsweredOnDevice(*engine._callId, installation);
        if (!engine._live(epoch))
            co_return;
    }
    // An offer already held is kept; the snapshot fills in only one that is absent here or empty
    // in the check below.
    if (engine._phase == CallPhase::incoming && !engine._isGroup && !_remoteOffer && !snapshot.sdp_offer().empty())
        _remoteOffer = QString::fromStdString(snapshot.sdp_offer());
    if (engine._phase == CallPhase::incoming && !engine._isGroup && _remoteOffer && _remoteOffer->isEmpty() &&
        !snapshot.sdp_offer().empty())
        _remoteOffer = QString::fromStdString(snapshot.sdp_offer());
    // An id of 0 counts as no caller. For the callee this id decides whose signals are accepted,
    // so it is set before the replay.
    if (!snapshot.call().is_group() && !_callerId && snapshot.call().caller_id() != 0)
        _callerId = snapshot.call().caller_id();
    // Handled by building an end frame, so that the ringtone, the end text and the finish take the
    // same path as with a push.
    if (snapshot.state() == 3) {
        v1::CallEnded ended;
        *ended.mutable_call() = snapshot.call();
        ended.set_reason(snapshot.end_reason());
        _onEnded(ended);
        co_return;
    }
    // Set when the snapshot itself held the answer, so that the same answer in the signal list is
    // not applied a second time.
    bool answered = false;
    if (!snapshot.sdp_answer().empty() && engine._phase == CallPhase::outgoing && !engine._isGroup) {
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
    // Members are compared only once we are in the group call; while it still rings there is no
    // mesh to bring in line.
    if (engine._isGroup && snapshot.call().is_group() && engine._phase == CallPhase::active)
        engine.mesh->_reconcileMembers(snapshot.participants(), std::nullopt, std::nullopt, false);
    // Our own media state goes out again, in case an earlier one was lost with the connection.
    if (engine.inCall() && !engine._peers.empty())
        engine._publishMediaState();
    engine.notifyListeners();
}

} // namespace zuno
