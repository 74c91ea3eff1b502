// Pair recovery: a one-second watch ticks every pair's schedule. webrtcbin
// cannot restart ICE on a connection, nor notice a silent peer for many
// seconds, so a broken pair is rebuilt on both ends (the designated offerer
// makes a new connection and offers; the other end sees an offer of another
// session and rebuilds its side), and liveness comes from the media itself.
#include "calls/call_group_mesh.h"
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_sdp.h"
#include "calls/call_watches.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/no_connection_error.h"
#include "protocol/api_error.h"
#include "store/diag_events.h"

namespace zuno {

namespace {

constexpr qint64 kAudioSilenceMs = 2000; // no decoded audio for this long while the mic is on: lost
constexpr qint64 kRemoteRestartMs = 8000;

QString restartReason(const std::exception& e) {
    if (const auto* api = dynamic_cast<const ZunoApiError*>(&e)) {
        if (api->code() == v1::ERROR_CODE_CONFLICT)
            return QStringLiteral("call_unavailable");
        return QStringLiteral("server");
    }
    return QStringLiteral("exception");
}

} // namespace

void CallService::Private::Watches::_markPeerUnhealthy(CallPeer* peer, qint64 grace) {
    if (!engine._owns(engine._epoch, peer))
        return;
    const qint64 now = core::Clock::I().monotonicMs();
    if (!peer->recovery.unhealthySince()) {
        peer->recoveryAudioBase = peer->audioArrived ? std::optional<quint64>(peer->receivedAudio) : std::nullopt;
        peer->recoveryAudioSeen = false;
    }
    // Of two ends that both publish video policies the higher id waits longer,
    // so that they do not rebuild at the same moment.
    if (engine._host->myId().value_or(0) > peer->remoteId && peer->policyRevision >= 0)
        grace += 6000;
    peer->recovery.markUnhealthy(now, grace);
    _startRecoveryWatch();
    if (peer->recovery.dueOutOfSchedule(now))
        _restartPeerIce(peer);
}

void CallService::Private::Watches::_startRecoveryWatch() {
    if (_recoveryWatch && _recoveryWatch->isActive())
        return;
    _recoveryWatch = core::Clock::I().periodic(1000, [this] { _recoverPairs(); });
}

void CallService::Private::Watches::_stopRecoveryWatch() { _recoveryWatch.reset(); }

QCoro::Task<> CallService::Private::Watches::_recoverPairs() {
    if (!engine.inCall() || engine._peers.empty()) {
        _stopRecoveryWatch();
        co_return;
    }
    const int epoch = engine._epoch;
    if (_recoveringEpoch == epoch)
        co_return;
    _recoveringEpoch = epoch;
    const std::optional<qint64> callId = engine._callId;
    const qint64 now = core::Clock::I().monotonicMs();
    std::vector<CallPeer*> pairs;
    for (const auto& p : engine._peers)
        pairs.push_back(p.get());
    for (CallPeer* p : pairs) {
        if (!engine._owns(epoch, p))
            continue;
        // A pair is not back until audio flows again, unless its sender is muted.
        const bool healthy = !p->recovery.unhealthySince()
                                 ? p->healthy()
                                 : p->connectionState == QLatin1String("Connected") &&
                                       (!p->recoveryAudioBase || !p->micOn || p->recoveryAudioSeen);
        const PairRecoveryAction action = p->recovery.tick(now, engine._isGroup, healthy);
        if (action == PairRecoveryAction::restart) {
            co_await _restartPeerIce(p);
        } else if (action == PairRecoveryAction::hangUp) {
            if (!engine._isGroup && engine._callId == callId && engine._phase == CallPhase::active)
                engine.hangUp(v1::CALL_END_REASON_FAILED);
            break;
        }
        if (!engine._live(epoch))
            break;
    }
    if (_recoveringEpoch == epoch)
        _recoveringEpoch.reset();
    if (epoch == engine._epoch && engine._live(epoch))
        _checkLiveness();
}

// Reads every pair's statistics: how much audio arrived, and whether it stopped.
void CallService::Private::Watches::_checkLiveness() {
    const int epoch = engine._epoch;
    for (const auto& p : engine._peers) {
        if (!p->pc)
            continue;
        CallPeer* raw = p.get();
        raw->pc->getStats([this, epoch, raw](rtc::PeerStats stats) {
            if (!engine._owns(epoch, raw))
                return;
            for (const rtc::StreamStats& s : stats.streams) {
                if (!s.inbound || s.kind != rtc::MediaKind::Audio)
                    continue;
                raw->receivedAudio = s.decodedFrames;
                if (raw->recovery.unhealthySince()) {
                    if (raw->recoveryAudioBase && raw->receivedAudio > *raw->recoveryAudioBase)
                        raw->recoveryAudioSeen = true;
                } else if (raw->audioArrived && raw->micOn && raw->connectionState == QLatin1String("Connected") &&
                           s.msSinceLastMedia > kAudioSilenceMs) {
                    // Two reads in a row: a busy machine can starve one read's worth of audio.
                    if (++raw->silentReads < 2)
                        break;
                    qCInfo(lcCalls).noquote() << "звук от" << raw->remoteId << "не приходит" << s.msSinceLastMedia
                                              << "мс: пара считается потерянной";
                    raw->silentReads = 0;
                    _markPeerUnhealthy(raw, 0);
                } else {
                    raw->silentReads = 0;
                }
                break;
            }
        });
    }
}

bool CallService::Private::Watches::_isReplacementOffer(const CallPeer& peer, const QString& sdp) const {
    if (!peer.pc)
        return false;
    const QString current = peer.pc->remoteDescription();
    if (current.isEmpty())
        return false;
    const auto before = callsdp::sdpSessionId(current);
    const auto now = callsdp::sdpSessionId(sdp);
    return before && now && *before != *now;
}

QCoro::Task<CallPeer*> CallService::Private::Watches::_rebuildPeer(CallPeer* old) {
    const int epoch = engine._epoch;
    const qint64 id = old->remoteId;
    // What the engine knows of the other side outlives the connection.
    const PairRecovery recovery = old->recovery;
    const auto audioBase = old->recoveryAudioBase;
    const bool micOn = old->micOn, videoOn = old->videoOn, screenOn = old->screenOn, known = old->mediaKnown;
    const qint64 remoteSeq = old->remoteSeq, offerSeq = old->offerSeq;
    const int policyRevision = old->policyRevision, generation = old->generation;
    const auto remoteRestartAt = old->remoteRestartAt;
    CallPeer* fresh = co_await engine.pairs->_newPeer(id, old); // closes the old connection
    if (!engine._owns(epoch, fresh))
        co_return fresh;
    fresh->recovery = recovery;
    fresh->recoveryAudioBase = audioBase ? std::optional<quint64>(0) : std::nullopt;
    fresh->micOn = micOn;
    fresh->videoOn = videoOn;
    fresh->screenOn = screenOn;
    fresh->mediaKnown = known;
    fresh->remoteSeq = remoteSeq;
    fresh->offerSeq = offerSeq;
    fresh->policyRevision = policyRevision;
    fresh->remoteRestartAt = remoteRestartAt;
    fresh->generation = generation + 1;
    fresh->replaced = true;
    engine.media->_attachLocalMedia(*fresh);
    qCInfo(lcCalls).noquote() << "пара с" << id << "пересобрана, поколение" << fresh->generation;
    engine.notifyListeners();
    co_return fresh;
}

QCoro::Task<> CallService::Private::Watches::_restartPeerIce(CallPeer* peer) {
    const int epoch = engine._epoch;
    if (!engine._owns(epoch, peer))
        co_return;
    const std::optional<qint64> callId = engine._callId;
    const qint64 id = peer->remoteId;
    peer->recovery.setLastAttempt(core::Clock::I().monotonicMs());
    std::optional<QString> failure, reason;
    std::function<QCoro::Task<>()> step = [this, epoch, peer, callId, id, &failure, &reason]() -> QCoro::Task<> {
        if (!callId || !engine._owns(epoch, peer))
            co_return;
        CallPeer* target = peer;
        try {
            if (!engine._host->connectionKey())
                throw NoConnectionError();
            const qint64 now = core::Clock::I().monotonicMs();
            if (peer->remoteRestartAt && now - *peer->remoteRestartAt < kRemoteRestartMs)
                co_return; // the other end's own restart is under way
            if (!engine.mesh->_offersOn(*peer)) {
                // The other end rebuilds and offers; this end follows that offer.
                peer->recovery.noteAttempt(now);
                qCInfo(lcCalls).noquote() << "пара" << id << "ждёт пересборки с другой стороны (попытка"
                                          << peer->recovery.attempts() << ")";
                co_return;
            }
            const bool rebuild = !engine._backend->capabilities().iceRestart ||
                                 (peer->recovery.attempts() > 0 && peer->policyRevision >= 0 && !peer->replaced);
            if (rebuild) {
                target = co_await _rebuildPeer(peer);
                if (!engine._owns(epoch, target))
                    co_return;
            } else {
                co_await engine.pairs->_rollbackIfHaveLocalOffer(peer);
                if (!engine._owns(epoch, peer))
                    co_return;
            }
            const QString offer = co_await engine.pairs->_describeLocal(target, true, true);
            if (!engine._owns(epoch, target))
                co_return;
            co_await engine.pairs->_sendLocalOffer(target, *callId, offer);
            if (!engine._owns(epoch, target))
                co_return;
            for (const QString& text : target->ice.sentLocal())
                engine.pairs->_sendPeerIce(*target, *callId, text);
            target->recovery.noteAttempt(core::Clock::I().monotonicMs());
            qCInfo(lcCalls).noquote() << QStringLiteral("ICE-рестарт пары %1 ушёл (попытка %2)")
                                             .arg(id)
                                             .arg(target->recovery.attempts());
            DiagEvents::record(QStringLiteral("call.ice.restart_sent"), QStringLiteral("recovery"),
                               QStringLiteral("pair %1").arg(id));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            reason = restartReason(e);
        }
        if (failure && engine._owns(epoch, target))
            co_await engine.pairs->_rollbackIfHaveLocalOffer(target);
    };
    try {
        co_await engine.pairs->_pairOp(id, step);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        reason = restartReason(e);
    }
    if (failure) {
        qCWarning(lcCalls).noquote() << QStringLiteral("ICE-рестарт пары %1 не ушёл: %2").arg(id).arg(*failure);
        DiagEvents::record(QStringLiteral("call.ice.restart_failed"), reason.value_or(QStringLiteral("exception")),
                           *failure);
    }
}

} // namespace zuno
