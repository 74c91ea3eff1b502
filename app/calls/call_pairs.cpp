// The pairs of a call: creating, finding and releasing them, the per-pair
// operation queue, candidates, and local and remote descriptions.
#include "calls/call_await.h"
#include "calls/call_pairs_part.h"
#include "calls/call_sdp.h"
#include "calls/call_signaling_part.h"
#include "calls/call_watches.h"
#include "core/errors.h"
#include "core/no_connection_error.h"
#include "core/preferences.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "protocol/api_error.h"
#include "store/diag_events.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace zuno {

namespace {

// Handed to CallbackAwait together with peer->awaits by each step that waits for the connection.
// Being an ordinary failed status, it takes the same path as a refusal by the connection itself.
rtc::Status pairClosed() { return rtc::Status::failure(QStringLiteral("пара закрыта")); }

// Thrown also when just the pair was lost and the call goes on, since the checks before it often
// ask _owns and not _live.
StateError callOver() { return StateError(L::callAlreadyFinished()); }

// Sorts a failure for the diagnostics record: a conflict code or the matching server text gives
// call_unavailable, other API errors give server, and anything raised locally gives exception. The
// text is tested as well, so an error with another code still lands in the first group.
QString renegotiateReason(const std::exception& e) {
    if (const auto* api = dynamic_cast<const ZunoApiError*>(&e)) {
        if (api->code() == v1::ERROR_CODE_CONFLICT || api->message().contains(QStringLiteral("не в состоянии звонка")))
            return QStringLiteral("call_unavailable");
        return QStringLiteral("server");
    }
    return QStringLiteral("exception");
}

} // namespace

CallService::Private::Pairs::Pairs(Private& engine) : engine(engine) {}

CallService::Private::Pairs::~Pairs() = default;

// Closes a pair that was destroyed without passing through _closePeer, such as one held by a
// queued step that never ran. After _closePeer this is a second close of the same connection, so
// close() must bear being called twice.
CallPeer::~CallPeer() {
    if (pc)
        pc->close();
}

QCoro::Task<CallPeer*> CallService::Private::Pairs::_createPeer(qint64 accountId) {
    // The id is compared again because _peerFor may return the sole pair of a one-to-one call for
    // a different account.
    if (CallPeer* existing = _peerFor(accountId); existing && existing->remoteId == accountId)
        co_return existing;
    co_return co_await _newPeer(accountId);
}

// The stored preference wins; the built-in address is used when no value is stored.
QString CallService::fallbackStunUrl() {
    return core::Preferences::I().getString(QStringLiteral("callFallbackStunUrl")).value_or(kDefaultFallbackStun);
}

QCoro::Task<QList<rtc::IceServer>> CallService::Private::Pairs::_iceServers() {
    auto asking = _requestIceServers();
    QList<rtc::IceServer> servers = co_await std::move(asking);
    // Covers a successful but empty answer. An exception from the request is not caught here and
    // reaches _newPeer.
    if (servers.isEmpty())
        servers.append(rtc::IceServer{{fallbackStunUrl()}, {}, {}});
    co_return servers;
}

// Lets pairs created at the same time share one server request. When a member list schedules
// offers to three members, their three queues each arrive here, but the first starts the fetch and
// the others wait for its result. A request made on another connection or in another epoch is not
// shared.
QCoro::Task<QList<rtc::IceServer>> CallService::Private::Pairs::_requestIceServers() {
    const quintptr connection = engine._host->connectionKey();
    if (_iceServersRequest && _iceServersRequest->connection == connection &&
        _iceServersRequest->epoch == engine._epoch) {
        // The completer is copied because _fetchIceServers may reset _iceServersRequest while this
        // coroutine is suspended.
        const auto shared = _iceServersRequest->done;
        co_return co_await shared->wait();
    }
    const auto done = std::make_shared<core::Completer<QList<rtc::IceServer>>>();
    // Stored before the fetch starts. If the fetch finished at once with nothing stored, its
    // cleanup would find nothing to reset, and a finished request would then stay here and be
    // reused.
    _iceServersRequest = IceServersRequest{connection, engine._epoch, done};
    // Not awaited: it completes `done` (perhaps at once), which every pair asking meanwhile waits for.
    _fetchIceServers(engine._epoch, connection, done);
    co_return co_await done->wait();
}

// Reports both success and failure through done, because nobody awaits this task. Each path must
// end in complete or fail, or the pairs waiting on it would hang.
QCoro::Task<>
CallService::Private::Pairs::_fetchIceServers(int epoch, quintptr connection,
                                              std::shared_ptr<core::Completer<QList<rtc::IceServer>>> done) {
    const auto stillValid = [this, epoch, connection] {
        return !engine._disposed && engine._live(epoch) && engine._host->connectionKey() == connection;
    };
    // Two slots keep the cases apart: limited asks for one more try, while failure is what the
    // waiters finally receive. If the retry succeeds, failure stays empty and the servers are
    // delivered.
    std::exception_ptr failure, limited;
    QList<rtc::IceServer> servers;
    try {
        servers = co_await engine._host->callIceServers();
    } catch (const ZunoApiError& e) {
        (e.code() == v1::ERROR_CODE_RATE_LIMITED ? limited : failure) = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Rate-limited: once more after 500 ms, while the call and the connection are the same.
    if (limited) {
        co_await core::Clock::I().sleep(500);
        if (!stillValid()) {
            // No retry for a call or connection that is gone; the waiters get the original
            // rate-limit error.
            failure = limited;
        } else {
            try {
                servers = co_await engine._host->callIceServers();
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    // Compared by completer, since a newer request may have taken the slot after a reconnect. It
    // is reset before the waiters are woken, so one that asks again at once starts a new fetch.
    // The result is thus not cached beyond the request.
    if (_iceServersRequest && _iceServersRequest->done == done)
        _iceServersRequest.reset();
    if (failure)
        done->fail(failure);
    else
        done->complete(servers);
}

// Builds a pair and registers it as the account's current one. When replacing is given, that pair
// must still be owned after the server request, otherwise the result is null; a call that ended
// throws instead. After that request nothing suspends, so the rest runs as one piece.
QCoro::Task<CallPeer*> CallService::Private::Pairs::_newPeer(qint64 accountId, const CallPeer* replacing) {
    const int epoch = engine._epoch;
    // A failed request fails the pair: no silent fallback to a STUN-only pair.
    auto asking = _iceServers();
    const QList<rtc::IceServer> servers = co_await std::move(asking);
    if (!engine._live(epoch))
        throw callOver();
    // The pair to replace left the call meanwhile: its member gets no new one.
    if (replacing && !engine._owns(epoch, replacing))
        co_return nullptr;
    auto peer = std::make_unique<CallPeer>(accountId);
    rtc::PeerConfig config;
    config.iceServers = servers;
    // With this environment variable set to 1, the pair uses no ICE servers and just the loopback
    // address, so it connects within one machine.
    if (qEnvironmentVariableIntValue("ZUNO_CALLS_LOOPBACK") == 1) {
        config.iceServers.clear();
        config.localAddresses = {QStringLiteral("127.0.0.1")};
    }
    CallPeer* raw = peer.get();
    // Set before createPeer receives the peer, so that events raised early find their handlers.
    // They hold the raw pointer, which stays valid when the unique_ptr is moved into
    // engine._peers, and _closePeer clears them before the object goes.
    peer->onCandidate = [this, raw](const rtc::IceCandidate& c) { _onLocalCandidate(raw, c); };
    peer->onState = [this, raw](rtc::PeerState s) { _onPeerState(raw, s); };
    peer->onMedia = [this, raw](rtc::MediaKind kind) {
        (kind == rtc::MediaKind::Audio ? raw->audioArrived : raw->videoArrived) = true;
        engine.notifyListeners();
    };
    peer->pc = engine._backend->createPeer(config, peer.get());
    // Media state that arrived before the pair existed was parked under the account id. It is
    // applied once and erased; the erase comes last because the policy call reads the parked
    // entry.
    if (auto it = engine._pendingMedia.find(accountId); it != engine._pendingMedia.end()) {
        peer->micOn = it->second.mic_on();
        peer->videoOn = it->second.video_on();
        peer->mediaKnown = true;
        engine._applyRemotePolicy(*peer, it->second);
        engine._pendingMedia.erase(it);
    }
    // Early candidates are recorded, not added to the connection: it has no remote description
    // yet. _applyPendingIce adds them once there is one.
    if (auto it = engine._pendingRemoteIce.find(accountId); it != engine._pendingRemoteIce.end()) {
        for (const QString& text : it->second)
            peer->ice.recordRemote(text);
        engine._pendingRemoteIce.erase(it);
    }
    // Registration makes the pair owned. Until then _onLocalCandidate and _onPeerState turn its
    // events away.
    _registerPeer(std::move(peer));
    co_return raw;
}

void CallService::Private::Pairs::_registerPeer(std::unique_ptr<CallPeer> peer) {
    // A second pair for the same account closes the displaced one: a leaked
    // connection would go on sending the microphone.
    for (auto it = engine._peers.begin(); it != engine._peers.end(); ++it) {
        if ((*it)->remoteId == peer->remoteId) {
            // The new pair takes the old one's place in the vector, so _primaryPeer keeps pointing
            // at the same position. The old pair is closed after the swap and at once, not through
            // the queue.
            auto old = std::move(*it);
            *it = std::move(peer);
            _closePeer(std::move(old));
            return;
        }
    }
    engine._peers.push_back(std::move(peer));
}

// An exact match wins. In a one-to-one call the sole pair answers for any id, which covers a pair
// still registered under 0 until _renamePeer sets the account. In a group there is no such
// fallback, or one member's signals would land on another member's connection.
CallPeer* CallService::Private::Pairs::_peerFor(qint64 accountId) const {
    for (const auto& p : engine._peers)
        if (p->remoteId == accountId)
            return p.get();
    if (!engine._isGroup && engine._peers.size() == 1)
        return engine._peers.front().get();
    return nullptr;
}

CallPeer* CallService::Private::Pairs::_primaryPeer() const {
    return engine._peers.empty() ? nullptr : engine._peers.front().get();
}

// Account id 0 stands for "not known yet". The first such pair gets the real id; without one
// nothing happens.
void CallService::Private::Pairs::_renamePeer(qint64 accountId) {
    for (auto& p : engine._peers)
        if (p->remoteId == 0) {
            p->remoteId = accountId;
            return;
        }
}

// Takes ownership, so the pair is destroyed when this returns. A null pair is accepted, which the
// queued close relies on when _closeLeavingPeers was faster.
void CallService::Private::Pairs::_closePeer(std::unique_ptr<CallPeer> peer) {
    if (!peer)
        return;
    peer->renegRetry.reset();
    // The handlers are cleared before close(), so state changes caused by closing do not mark the
    // pair unhealthy or notify listeners.
    peer->onCandidate = nullptr;
    peer->onState = nullptr;
    peer->onMedia = nullptr;
    // Done while the pointer is still valid, so that signaling does not keep a reference to a
    // destroyed pair.
    engine.signaling->_forgetPair(peer.get());
    if (peer->pc)
        peer->pc->close();
}

// A pair leaving the call is out of it at once: no longer the account's pair,
// so nothing of it is owned any more, and it sends nothing more. Its connection
// closes in turn on the account's queue, after an operation under way on it (a
// rebuild, a renegotiation) and before any that comes next, so that operation
// never works on a closed connection nor makes a new one for a member gone.
void CallService::Private::Pairs::_closePeerInTurn(std::unique_ptr<CallPeer> peer) {
    if (!peer)
        return;
    // Read before the pair is moved into the holder below.
    const qint64 account = peer->remoteId;
    if (peer->pc) {
        // The connection may stay open for as long as the operation ahead of it takes. Disabling
        // the tracks now stops the microphone and camera from being sent meanwhile.
        peer->pc->setTrackEnabled(rtc::MediaKind::Audio, false);
        peer->pc->setTrackEnabled(rtc::MediaKind::Video, false);
    }
    // Held by the step; should the step never run (the call ended first), its
    // destruction still closes the connection.
    auto held = std::make_shared<std::unique_ptr<CallPeer>>(std::move(peer));
    // The list holds weak references, so it does not keep a pair alive. Entries whose step has
    // finished are swept out on each new departure.
    std::erase_if(_leavingPeers, [](const auto& weak) { return weak.expired(); });
    _leavingPeers.push_back(held);
    // std::function requires a copyable target, hence the unique_ptr inside a shared_ptr. If
    // _closeLeavingPeers has emptied the holder already, the step passes null to _closePeer and
    // does nothing.
    std::function<QCoro::Task<>()> step = [this, held]() -> QCoro::Task<> {
        _closePeer(std::move(*held));
        co_return;
    };
    [](Pairs* self, qint64 id, std::function<QCoro::Task<>()> op) -> QCoro::Task<> {
        co_await self->_pairOp(id, std::move(op));
    }(this, account, std::move(step));
}

// The end of the call closes the pairs still waiting for their turn at once.
void CallService::Private::Pairs::_closeLeavingPeers() {
    // The pairs are moved out of their holders, so a step that still gets its turn finds nothing
    // left to close. References that have expired belong to pairs already destroyed.
    auto leaving = std::move(_leavingPeers);
    _leavingPeers.clear();
    for (const auto& weak : leaving)
        if (auto held = weak.lock())
            _closePeer(std::move(*held));
}

// Operations of one participant run one after another; an operation whose
// turn comes after its call ended does not run.
QCoro::Task<> CallService::Private::Pairs::_pairOp(qint64 accountId, std::function<QCoro::Task<>()> op) {
    // Taken when the operation is asked for, not when its turn comes. That is how an operation
    // queued in one call is told apart from the next call.
    const int epoch = engine._epoch;
    auto& slot = _pairOps[accountId];
    if (!slot)
        slot = std::make_shared<PairQueue>();
    // A counted reference of its own: the map entry may be erased while this coroutine is
    // suspended, and slot would then refer to nothing.
    std::shared_ptr<PairQueue> queue = slot;
    // An operation must not await _pairOp for its own account. It would wait behind itself, and
    // the queue would never move on.
    if (queue->busy) {
        struct Turn {
            PairQueue& q;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { q.waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        Turn turn{*queue};
        co_await turn;
    }
    // For a resumed waiter the flag is still set, because the turn is handed over without clearing
    // it. With A running and B and C waiting, the end of A resumes B directly, and a new D lines
    // up behind C instead of slipping in between.
    queue->busy = true;
    // Held back until the turn has been passed on. Throwing at once would leave the waiters
    // suspended for good.
    std::exception_ptr error;
    // An operation of an ended call is skipped without an error, but still passes the turn on, so
    // the rest of the queue drains.
    if (engine._live(epoch)) {
        try {
            co_await op();
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!queue->waiting.empty()) {
        auto next = queue->waiting.front();
        queue->waiting.pop_front();
        // The next operation runs inside this call up to its first suspension, and the caller of
        // the finished one gets its result after that.
        next.resume();
    } else {
        queue->busy = false;
        // Compared with the own queue, since the map may hold another queue for the account by
        // now.
        if (auto it = _pairOps.find(accountId); it != _pairOps.end() && it->second == queue)
            _pairOps.erase(it);
    }
    if (error)
        std::rethrow_exception(error);
}

// An empty candidate string is WebRTC's end-of-gathering mark and is not forwarded. recordLocal
// decides whether a candidate may go out now; those held back come out of finishLocalDescription
// in _setLocal.
void CallService::Private::Pairs::_onLocalCandidate(CallPeer* peer, const rtc::IceCandidate& c) {
    if (!engine._owns(engine._epoch, peer) || c.candidate.isEmpty())
        return;
    const QString text = candidateText(c.candidate, c.sdpMid, c.sdpMLineIndex);
    if (peer->ice.recordLocal(text) && engine._callId)
        _sendPeerIce(*peer, *engine._callId, text);
}

void CallService::Private::Pairs::_onPeerState(CallPeer* peer, rtc::PeerState state) {
    if (!engine._owns(engine._epoch, peer))
        return;
    peer->connectionState = rtc::peerStateName(state);
    // Holds the state of whichever pair changed last, so in a group it does not describe the call
    // as a whole.
    engine._pairState = peer->connectionState;
    // A failed WebRTC connection does not recover by itself, while a disconnected one often does.
    // Hence 0 for the first and 6000 for the second.
    if (state == rtc::PeerState::Failed)
        engine.watches->_markPeerUnhealthy(peer, 0);
    else if (state == rtc::PeerState::Disconnected)
        engine.watches->_markPeerUnhealthy(peer, 6000);
    engine.notifyListeners();
}

// Sending is not awaited and errors are swallowed, so a lost candidate does not disturb the pair.
// The values are copied into the coroutine, as the pair may be gone before the request ends.
// Offline, nothing is sent, but the candidate is already recorded in peer.ice.
void CallService::Private::Pairs::_sendPeerIce(const CallPeer& peer, qint64 callId, const QString& text) {
    if (!engine._host->online())
        return;
    [](CallHost* host, qint64 id, QString candidate, qint64 to) -> QCoro::Task<> {
        try {
            co_await host->callIce(id, candidate, to);
        } catch (const std::exception&) {
            // the next restore sends them again
        }
    }(engine._host.get(), callId, text, peer.remoteId);
}

// Reads the JSON form of a candidate, with the fields candidate, sdpMid and sdpMLineIndex. Text
// that is not a JSON object is ignored. A missing or wrongly typed mid or index leaves the default
// in place instead of being turned into an empty string or 0.
void CallService::Private::Pairs::_addCandidate(CallPeer& peer, const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || !peer.pc)
        return;
    const QJsonObject o = doc.object();
    rtc::IceCandidate c;
    c.candidate = o.value(QLatin1String("candidate")).toString();
    if (o.value(QLatin1String("sdpMid")).isString())
        c.sdpMid = o.value(QLatin1String("sdpMid")).toString();
    if (o.value(QLatin1String("sdpMLineIndex")).isDouble())
        c.sdpMLineIndex = int(o.value(QLatin1String("sdpMLineIndex")).toDouble());
    peer.pc->addRemoteCandidate(c);
}

// To be called after _setRemote has succeeded: WebRTC refuses candidates while there is no remote
// description. The description goes to peer->ice, which returns the recorded candidates that may
// now be added.
QCoro::Task<> CallService::Private::Pairs::_applyPendingIce(CallPeer* peer, QString remoteSdp) {
    const int epoch = engine._epoch;
    if (!engine._owns(epoch, peer))
        co_return;
    for (const QString& text : peer->ice.setRemoteDescription(remoteSdp)) {
        if (!engine._owns(epoch, peer))
            co_return;
        _addCandidate(*peer, text);
    }
}

// Wraps the change in peer->ice bookkeeping: begin before it, then finish on success or abort on
// failure. Throws if the pair is lost or the connection refuses. Candidates released by finish are
// sent here, so callers need not do it.
QCoro::Task<> CallService::Private::Pairs::_setLocal(CallPeer* peer, rtc::SdpType type, QString sdp, bool restart) {
    const int epoch = engine._epoch;
    if (!engine._owns(epoch, peer))
        throw callOver();
    // Must come before the connection is called, because setting a local description starts
    // gathering and candidates may arrive before the result does.
    peer->ice.beginLocalDescription();
    CallbackAwait<rtc::Status> set([pc = peer->pc.get(), type, sdp](std::function<void(rtc::Status)> done) {
        pc->setLocalDescription(type, sdp, std::move(done));
    }, peer->awaits, pairClosed());
    const rtc::Status status = co_await set;
    if (!status.ok) {
        // The pair may have been destroyed during the wait, so peer is touched only after _owns
        // confirms it.
        if (engine._owns(epoch, peer))
            peer->ice.abortLocalDescription();
        throw StateError(status.error);
    }
    if (!engine._owns(epoch, peer))
        throw callOver();
    const QStringList send = peer->ice.finishLocalDescription(sdp, type == rtc::SdpType::Offer, restart);
    if (engine._callId)
        for (const QString& text : send)
            _sendPeerIce(*peer, *engine._callId, text);
}

// Unlike _setLocal, this does not check ownership after the wait. The caller has to ask _owns
// before using peer again.
QCoro::Task<> CallService::Private::Pairs::_setRemote(CallPeer* peer, rtc::SdpType type, QString sdp) {
    CallbackAwait<rtc::Status> set([pc = peer->pc.get(), type, sdp](std::function<void(rtc::Status)> done) {
        pc->setRemoteDescription(type, sdp, std::move(done));
    }, peer->awaits, pairClosed());
    const rtc::Status status = co_await set;
    if (!status.ok)
        throw StateError(status.error);
}

// Creates an offer or answer, limits its video codecs, and applies it locally. The returned text
// is the one the connection accepted, so that text is what must be sent to the other side.
QCoro::Task<QString> CallService::Private::Pairs::_describeLocal(CallPeer* peer, bool offer, bool restart) {
    const int epoch = engine._epoch;
    using Result = std::pair<rtc::Status, QString>;
    CallbackAwait<Result> create([pc = peer->pc.get(), offer](std::function<void(Result)> done) {
        // The connection reports two arguments, while CallbackAwait waits for one value, so they
        // are joined into a pair.
        auto cb = [done](rtc::Status st, QString sdp) { done({std::move(st), std::move(sdp)}); };
        if (offer)
            pc->createOffer(cb);
        else
            pc->createAnswer(cb);
    }, peer->awaits, Result{pairClosed(), {}});
    const Result made = co_await create;
    // Asked before the status is looked at, so a lost pair is reported as such and not as a failed
    // description.
    if (!engine._owns(epoch, peer))
        throw callOver();
    if (!made.first.ok)
        throw StateError(made.first.error);
    const rtc::SdpType type = offer ? rtc::SdpType::Offer : rtc::SdpType::Answer;
    const QString pinned = callsdp::restrictVideoCodecs(made.second);
    // If the restriction changed nothing, the first attempt is skipped and the description is
    // applied once below.
    if (pinned != made.second) {
        try {
            co_await _setLocal(peer, type, pinned, restart);
            co_return pinned;
        } catch (const std::exception& e) {
            // The unrestricted text is tried just on a pair that is still owned. For a lost one
            // the exception goes on to the caller.
            if (!engine._owns(epoch, peer))
                throw;
            qCWarning(lcCalls).noquote() << QStringLiteral("описание с закреплёнными кодеками не принято (%1): %2")
                                                .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer"),
                                                     QString::fromUtf8(e.what()));
        }
    }
    // Reached with an unchanged description or after the restricted one was refused. A failure
    // here is final and is thrown.
    co_await _setLocal(peer, type, made.second, restart);
    co_return made.second;
}

QCoro::Task<> CallService::Private::Pairs::_renegotiatePeer(CallPeer* peer) {
    const int epoch = engine._epoch;
    if (!engine._callId || !engine._owns(epoch, peer))
        co_return;
    // One offer may be outstanding per pair. A further wish is noted in renegotiateWanted and a
    // retry is armed for the current offerSeq, in case the answer never comes.
    if (peer->pendingOffer) {
        peer->renegotiateWanted = true;
        _scheduleRenegRetry(peer, peer->offerSeq);
        co_return;
    }
    // Copied before the suspension, so the offer goes to the call it was made for.
    const qint64 callId = *engine._callId;
    const QString offer = co_await _describeLocal(peer, true);
    if (engine._owns(epoch, peer))
        co_await _sendLocalOffer(peer, callId, offer);
}

QCoro::Task<> CallService::Private::Pairs::_sendLocalOffer(CallPeer* peer, qint64 callId, QString sdp) {
    // The time part is milliseconds times 1000, followed by the pair's counter: at 1700000000123
    // ms the first offer gets 1700000000123000-1. Raising offerSeq also disarms a retry step
    // queued for an earlier offer, which compares the number.
    const QString tag = QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch() * 1000).arg(++peer->offerSeq);
    // Set before the send, so a renegotiation asked for while the request is out sees an offer
    // pending and does not make a second one.
    peer->pendingOffer = callsdp::tagCallSdp(sdp, tag);
    peer->renegotiateWanted = false;
    peer->renegRetry.reset();
    co_await _sendPeerSdp(peer, callId, *peer->pendingOffer, false);
}

// Sends a description to the pair's member and repeats it once if the server limits the rate.
// Other errors, and any error of the second attempt, reach the caller.
QCoro::Task<> CallService::Private::Pairs::_sendPeerSdp(CallPeer* peer, qint64 callId, QString sdp, bool isAnswer) {
    const int epoch = engine._epoch;
    const quintptr connection = engine._host->connectionKey();
    if (!connection)
        throw NoConnectionError();
    // Copied because the pair may be destroyed while the request is out.
    const qint64 to = peer->remoteId;
    std::exception_ptr limited;
    try {
        co_await engine._host->callRenegotiate(callId, sdp, isAnswer, to);
        co_return;
    } catch (const ZunoApiError& e) {
        if (e.code() != v1::ERROR_CODE_RATE_LIMITED)
            throw;
        limited = std::current_exception();
    }
    // Rate-limited: once more after 500 ms, while the pair and the connection are the same.
    co_await core::Clock::I().sleep(500);
    // After a reconnect or a loss of the pair the text may be out of date, so it is not sent again
    // and the caller gets the first error.
    if (!engine._owns(epoch, peer) || engine._host->connectionKey() != connection)
        std::rethrow_exception(limited);
    co_await engine._host->callRenegotiate(callId, sdp, isAnswer, to);
}

// Takes back an unanswered local offer so that the connection is stable again. Errors are logged
// and not thrown, so a caller learns of success from pendingOffer being empty. In any signaling
// state but HaveLocalOffer it does nothing and pendingOffer stays as it was.
QCoro::Task<> CallService::Private::Pairs::_rollbackIfHaveLocalOffer(CallPeer* peer) {
    const int epoch = engine._epoch;
    if (!engine._owns(epoch, peer) || peer->pc->signalingState() != rtc::SignalingState::HaveLocalOffer)
        co_return;
    try {
        peer->ice.beginLocalDescription();
        CallbackAwait<rtc::Status> set([pc = peer->pc.get()](std::function<void(rtc::Status)> done) {
            pc->setLocalDescription(rtc::SdpType::Rollback, {}, std::move(done));
        }, peer->awaits, pairClosed());
        const rtc::Status status = co_await set;
        if (!engine._owns(epoch, peer))
            co_return;
        if (!status.ok) {
            peer->ice.abortLocalDescription();
            throw StateError(status.error);
        }
        peer->ice.rollbackLocalOffer();
        // The withdrawn offer carried a change the other side never accepted, so the wish for a
        // renegotiation is kept. It must be noted before pendingOffer is reset, as that is what is
        // tested.
        if (peer->pendingOffer)
            peer->renegotiateWanted = true;
        peer->pendingOffer.reset();
    } catch (const std::exception& e) {
        qCWarning(lcCalls).noquote() << "rollback к stable не удался:" << e.what();
        DiagEvents::record(QStringLiteral("call.renegotiate.rollback_failed"), QStringLiteral("exception"),
                           QString::fromUtf8(e.what()));
    }
}

// Arms one retry per pair, 21 seconds ahead; an active timer is left as it is. When it fires, the
// pending offer is rolled back and a new one made, on the account's queue so that it cannot cut
// into another operation on the pair.
void CallService::Private::Pairs::_scheduleRenegRetry(CallPeer* peer, qint64 offerSeq) {
    if (peer->renegRetry && peer->renegRetry->isActive())
        return;
    const int epoch = engine._epoch;
    peer->renegRetry = core::Clock::I().singleShot(21000, [this, peer, epoch, offerSeq] {
        // The captured pointer may be stale when the timer fires. It is passed to _owns before
        // anything is read through it.
        if (!engine._owns(epoch, peer))
            return;
        const qint64 id = peer->remoteId;
        [](Pairs* self, CallPeer* p, int ep, qint64 seq, qint64 account) -> QCoro::Task<> {
            try {
                std::function<QCoro::Task<>()> step1 = [self, p, ep, seq]() -> QCoro::Task<> {
                    // Checked again at the step's turn. If the retry was armed for offer 3 and
                    // offer 4 has been sent since, the numbers differ and the newer offer is left
                    // alone.
                    if (!self->engine._owns(ep, p) || p->offerSeq != seq)
                        co_return;
                    if (p->pendingOffer)
                        co_await self->_rollbackIfHaveLocalOffer(p);
                    // If the rollback failed, pendingOffer is still set and no new offer is made
                    // on top of it.
                    if (self->engine._owns(ep, p) && !p->pendingOffer)
                        co_await self->_renegotiatePeer(p);
                };
                co_await self->_pairOp(account, step1);
                qCInfo(lcCalls).noquote() << "ретрай renegotiation с" << account << "ушёл";
            } catch (const std::exception& e) {
                qCWarning(lcCalls).noquote() << "ретрай renegotiation с" << account << "не прошёл:" << e.what();
                DiagEvents::record(QStringLiteral("call.renegotiate.retry_failed"), renegotiateReason(e),
                                   QString::fromUtf8(e.what()));
            }
        }(this, peer, epoch, offerSeq, id);
    });
}

} // namespace zuno
