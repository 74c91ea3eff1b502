// Placing, answering and entering a call.

#include "calls/call_dialing.h"
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_reads.h"
#include "calls/call_ringtone.h"
#include "calls/call_signaling_part.h"
#include "calls/conference_errors.h"

#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_session.h"
#include "protocol/api_error.h"
#include "session/friendly_error.h"

namespace zuno {

CallService::Private::Dialing::Dialing(Private& engine) : engine(engine) {}

CallService::Private::Dialing::~Dialing() = default;

// Dropping the completer does not complete it: _runAccept() holds its own reference and still
// releases whoever waits.
void CallService::Private::Dialing::_clear() {
    _accepting.reset();
    _admissionPending = false;
}

// Shows the outgoing call before the first await, then starts it on the server along the group or
// the one-to-one path. After a suspension the epoch tells whether this is still the same call; if
// not, the coroutine ends quietly. A failure resets the engine and reaches the caller as the
// original exception.
QCoro::Task<> CallService::Private::Dialing::startCall(qint64 chatId, std::optional<QList<qint64>> participants) {
    if (engine.inCall())
        throw StateError(L::alreadyInACall());
    if (!engine._host->online())
        throw StateError(L::theServiceIsTemporarilyUnavailablePlease());
    const bool group = engine._host->isGroupChat(chatId);
    engine._reset(v1::CALL_TYPE_AUDIO);
    // Read after _reset(), so it identifies the call being set up here and not the one before.
    const int epoch = engine._epoch;
    engine._isGroup = group;
    engine._chatId = chatId;
    engine._isCaller = true;
    engine._phase = CallPhase::outgoing;
    engine.reads->_startOutgoingClock();
    engine.notifyListeners();
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // teardown runs after the block.
    std::exception_ptr failure;
    try {
        if (!engine._backend)
            throw StateError(L::errPlatformUnsupported());
        engine.media->_captureMedia();
        if (group) {
            // Members offer to each other as they join; the start carries no offer.
            const QString installation = co_await engine._host->installationId();
            if (!engine._live(epoch))
                co_return;
            const v1::Call call = co_await engine._host->callStartGroup(chatId, installation, participants);
            // The user may have given up before the reply brought the id. _callId was still empty
            // then, so _endOnServer() had nothing to send, and the call has to be ended here with
            // the id from the reply.
            if (!engine._live(epoch) || engine._phase != CallPhase::outgoing) {
                _sendEnd(call.id(), std::nullopt);
                co_return;
            }
            engine._callId = call.id();
            engine._memberStates.clear();
            for (qint64 id : call.participants())
                engine._memberStates.insert(id, callmember::listed);
            engine._startRing(false);
            engine.notifyListeners();
            co_return;
        }
        // 0 stands for a peer the host does not know yet; the pair gets its real account from
        // callee_id once the server has replied.
        const qint64 peerAccount = engine._host->peerIdOf(chatId).value_or(0);
        CallPeer* peer = co_await engine.pairs->_createPeer(peerAccount);
        if (!engine._owns(epoch, peer))
            co_return;
        // Attached before the offer is made, so that the offer describes the local tracks.
        engine.media->_attachLocalMedia(*peer);
        const QString offer = co_await engine.pairs->_describeLocal(peer, true);
        if (!engine._live(epoch) || engine._phase != CallPhase::outgoing)
            co_return;
        const QString installation = co_await engine._host->installationId();
        if (!engine._live(epoch))
            co_return;
        const v1::Call call = co_await engine._host->callStart(chatId, offer, installation);
        if (!engine._live(epoch) || engine._phase != CallPhase::outgoing) {
            _sendEnd(call.id(), std::nullopt); // given up while the start was on its way
            co_return;
        }
        engine._callId = call.id();
        if (peerAccount == 0)
            engine.pairs->_renamePeer(call.callee_id());
        // Candidates can be gathered while the offer is still on its way, but sending one needs
        // the call id. Those recorded so far go out now.
        if (CallPeer* p = engine.pairs->_primaryPeer())
            for (const QString& text : p->ice.sentLocal())
                engine.pairs->_sendPeerIce(*p, *engine._callId, text);
        if (engine._live(epoch) && engine._phase == CallPhase::outgoing)
            engine._startRing(false);
        engine.notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    {
        // Checked again after the teardown, which suspends: a newer call must not be reset by the
        // failure of this one. In that case the caller sees a normal return, not the exception.
        if (!engine._live(epoch))
            co_return;
        const auto error = failure;
        co_await engine._teardownMedia();
        if (!engine._live(epoch))
            co_return;
        engine._reset(v1::CALL_TYPE_AUDIO);
        engine._endText = friendlyError(error);
        engine.notifyListeners();
        std::rethrow_exception(error);
    }
}

QCoro::Task<> CallService::Private::Dialing::accept() {
    // A notification action and the Accept button must not answer twice: the
    // second waits for the answer the first started.
    std::shared_ptr<core::Completer<bool>> accepting = _accepting;
    if (!accepting) {
        accepting = std::make_shared<core::Completer<bool>>();
        // Stored before _runAccept() starts, because that may finish without suspending and clear
        // the field. Stored afterwards, a finished completer would stay behind and later accepts
        // would do nothing.
        _accepting = accepting;
        // Not awaited here: it completes `accepting`, which every caller waits for.
        _runAccept(accepting);
    }
    co_await accepting->wait();
}

QCoro::Task<> CallService::Private::Dialing::_runAccept(std::shared_ptr<core::Completer<bool>> accepting) {
    try {
        co_await _acceptIncoming();
        accepting->complete(true);
    } catch (...) {
        accepting->fail(std::current_exception());
    }
    // After _dropAnswer() a new accept may have stored its own completer, so only the one that
    // belongs to this run is cleared.
    if (_accepting == accepting)
        _accepting.reset();
}

// Answers the ringing call: joins the mesh for a group, or turns the caller's offer into an answer
// for a single peer. When the conditions below do not hold it returns without an error, and
// accept() then completes normally.
QCoro::Task<> CallService::Private::Dialing::_acceptIncoming() {
    if (engine._host->headless() || _admissionPending || !engine._host->online() || !engine._callId ||
        engine._phase != CallPhase::incoming)
        co_return;
    const int epoch = engine._epoch;
    // Stricter than _live(): the call must also still be incoming. If it is hung up or ended
    // during an await, the steps that follow must not revive it.
    const auto ringing = [this, epoch] { return engine._live(epoch) && engine._phase == CallPhase::incoming; };
    engine._stopRing();
    engine._ringtone->cancelDeadline();
    if (engine._isGroup) {
        std::optional<QString> joinFailure;
        try {
            co_await engine.mesh->_joinGroup(epoch);
        } catch (const std::exception& e) {
            joinFailure = friendlyError(e);
        }
        // Only a failed join of a call that still rings is hung up with the error text. Otherwise,
        // if the call is still the current one, the listeners are just told of its new state.
        if (joinFailure && ringing()) {
            engine._endText = joinFailure;
            co_await engine.hangUp(v1::CALL_END_REASON_FAILED);
        } else if (engine._live(epoch)) {
            engine.notifyListeners();
        }
        co_return;
    }
    QString failure;
    try {
        // The call can ring here without its offer. The server's snapshot is then asked for and
        // handed to the signaling part, and the offer is looked up once more below.
        if (!engine.signaling->remoteOffer() || engine.signaling->remoteOffer()->isEmpty()) {
            try {
                const v1::CallStateSnapshot snapshot = co_await engine._host->callState(*engine._callId);
                if (!ringing())
                    co_return;
                // The snapshot may describe another call, whose offer must not be answered here.
                if (snapshot.call().id() != *engine._callId)
                    co_return;
                co_await engine.signaling->handleSnapshot(snapshot);
            } catch (const std::exception&) {
                // counts as having no offer
            }
        }
        if (!ringing())
            co_return;
        if (!engine.signaling->remoteOffer() || engine.signaling->remoteOffer()->isEmpty()) {
            engine._endText = L::callAlreadyEnded();
            co_await engine._finish();
            co_return;
        }
        if (!engine._backend)
            throw StateError(L::errPlatformUnsupported());
        const QString offer = *engine.signaling->remoteOffer();
        engine.media->_captureMedia();
        CallPeer* peer = co_await engine.pairs->_createPeer(engine.signaling->callerId().value_or(0));
        if (!ringing() || !engine._owns(epoch, peer))
            co_return;
        engine.media->_attachLocalMedia(*peer);
        // WebRTC needs the remote description before it takes remote candidates or creates an
        // answer, so the offer comes first, then the candidates that waited, then the answer.
        co_await engine.pairs->_setRemote(peer, rtc::SdpType::Offer, offer);
        if (!ringing() || !engine._owns(epoch, peer))
            co_return;
        co_await engine.pairs->_applyPendingIce(peer, offer);
        if (!ringing() || !engine._owns(epoch, peer))
            co_return;
        const QString answer = co_await engine.pairs->_describeLocal(peer, false);
        if (!ringing())
            co_return;
        const QString installation = co_await engine._host->installationId();
        if (!ringing())
            co_return;
        // Only noted in the handler, since _finish() has to be awaited outside it. Other error
        // codes go on to the outer handler and end the call as failed.
        bool conflict = false;
        try {
            co_await engine._host->callAccept(*engine._callId, answer, installation);
        } catch (const ZunoApiError& e) {
            if (e.code() != v1::ERROR_CODE_CONFLICT)
                throw;
            conflict = true; // another installation answered, or the call is gone
        }
        if (conflict) {
            if (ringing())
                co_await engine._finish();
            co_return;
        }
        if (!ringing())
            co_return;
        // Active only once the server has taken the answer; until then the phase stays incoming,
        // which ringing() relies on.
        engine._markActive();
        engine.notifyListeners();
        co_return;
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    if (!ringing())
        co_return;
    engine._endText = failure;
    co_await engine.hangUp(v1::CALL_END_REASON_FAILED);
}

// Takes the call's data from the preview, asks the server for admission and then joins the mesh.
// Opening the conference the user is already in only brings it back; being in any other call is an
// error. A refusal closes the call locally and is thrown to the caller.
QCoro::Task<> CallService::Private::Dialing::enterConference(v1::ConferencePreview preview, QString token) {
    if (engine.inCall() && engine._callId == preview.call().id()) {
        engine.restore();
        co_return;
    }
    if (engine._host->headless() || !engine._host->online() || !engine._host->conferenceAdmission())
        throw StateError(L::conferenceUnavailable());
    if (engine.inCall())
        throw StateError(L::alreadyInACall());
    const v1::Call& call = preview.call();
    engine._reset(call.type() == v1::CALL_TYPE_VIDEO ? v1::CALL_TYPE_VIDEO : v1::CALL_TYPE_AUDIO);
    const int epoch = engine._epoch;
    const qint64 callId = call.id();
    engine._isGroup = true;
    engine._callId = callId;
    engine._chatId = call.chat_id();
    const std::optional<qint64> me = engine._host->myId();
    // True also when the user comes back to a conference they placed themselves; an unknown own id
    // counts as not the caller.
    engine._isCaller = me && *me == call.caller_id();
    engine._phase = CallPhase::incoming;
    // Set before the first await, so that giving up early sends no end for a call the server has
    // not let us into.
    _admissionPending = true;
    const bool byLink = !token.isEmpty();
    std::exception_ptr failure;
    try {
        const QString installation = co_await engine._host->installationId();
        if (!engine._live(epoch))
            co_return;
        if (installation.isEmpty())
            throw StateError(L::conferenceUnavailable());
        if (!engine._backend)
            throw StateError(L::errPlatformUnsupported());
        engine.media->_captureMedia();
        if (!engine._live(epoch))
            co_return;
        const std::optional<QString> link = byLink ? std::optional<QString>(token) : std::nullopt;
        const v1::CallJoined joined = co_await engine._host->admitConference(callId, installation, link);
        // _endOnServer() stayed silent while the admission was pending, so the end is sent from
        // here. The local callId is used because engine._callId may belong to a newer call by now.
        if (!engine._live(epoch)) {
            // Given up while the admission was on its way: the server has us in the call.
            _sendEnd(callId, std::nullopt);
            co_return;
        }
        // Cleared before the mesh is completed: from here on, ending the call must reach the
        // server.
        _admissionPending = false;
        qCInfo(lcCalls).noquote() << "вход в конференцию" << callId << "участников:" << joined.participants_size();
        engine.mesh->_completeGroupJoin(joined);
        engine.notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (engine._live(epoch))
        co_await engine._finish(); // the admission was refused: nothing to end on the server
    // Thrown again only to read it as std::exception. A known refusal becomes a StateError with a
    // text that depends on whether a link was used; anything else leaves unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (const std::optional<QString> text = conferenceRefusalText(e, byLink))
            throw StateError(*text);
        throw;
    }
}

void CallService::Private::Dialing::_endOnServer(std::optional<v1::CallEndReason> reason) {
    if (engine._callId && !_admissionPending)
        _sendEnd(*engine._callId, reason);
}

// Sends the end without making the caller wait. Offline nothing is sent, and a missing reason goes
// out as UNSPECIFIED.
void CallService::Private::Dialing::_sendEnd(qint64 callId, std::optional<v1::CallEndReason> reason) {
    if (!engine._host->online())
        return;
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // while captures would die with the temporary lambda at the end of this statement.
    [](CallHost* host, qint64 id, v1::CallEndReason why) -> QCoro::Task<> {
        try {
            co_await host->callEnd(id, why);
        } catch (const std::exception&) {
            // only informs the server
        }
    }(engine._host.get(), callId, reason.value_or(v1::CALL_END_REASON_UNSPECIFIED));
}

} // namespace zuno
