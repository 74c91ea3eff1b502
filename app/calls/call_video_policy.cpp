// Which local video goes to which pair, which remote video is shown, and the
// media state and video policy published to the other participants.
#include "calls/call_local_media.h"
#include "calls/call_pairs_part.h"
#include "calls/call_watches.h"
#include "core/logging.h"

namespace zuno {

namespace {

using calls::VideoSource;

// The choice lowered to voice-and-screen on a limited link.
CallQuality effective(CallQuality choice, bool limited) {
    // Only the automatic choice gives way to the link; an explicit one is returned as it stands.
    // Auto on a limited link therefore drops the camera but still lets a screen through.
    return choice == CallQuality::auto_ && limited ? CallQuality::voiceScreen : choice;
}

bool allows(CallQuality choice, VideoSource source) {
    return source != VideoSource::off
           && (choice == CallQuality::auto_ || (choice == CallQuality::voiceScreen && source == VideoSource::screen));
}

// The cast relies on both enums giving the same number to the same choice, so reordering either
// one changes what is published.
calls::Mode modeOf(CallQuality q) { return static_cast<calls::Mode>(int(q)); }

// Any other value on the wire is read as the automatic choice.
CallQuality qualityOf(calls::Mode mode) {
    switch (mode) {
    case v1::CallVideoPolicy::VOICE_SCREEN: return CallQuality::voiceScreen;
    case v1::CallVideoPolicy::AUDIO_ONLY: return CallQuality::audioOnly;
    default: return CallQuality::auto_;
    }
}

} // namespace

// Both ends must agree: our send choice, lowered by this pair's outgoing loss, and what the peer
// accepts. With auto and a lossy link a camera is refused here, while a screen passes unless the
// peer takes audio only.
bool CallService::Private::_allowedToSend(const CallPeer& peer) const {
    const VideoSource source = media->videoSource();
    if (!allows(effective(_sendQuality, peer.quality.outgoingLoss.limited()), source))
        return false;
    return allows(peer.remoteReceive, source);
}

bool CallService::Private::_wantsVideo(const CallPeer& peer) const {
    if (_receiveQuality == CallQuality::audioOnly)
        return false;
    if (_receiveQuality == CallQuality::auto_ && !peer.quality.incomingLoss.limited())
        return true;
    // Reached with voice-and-screen, or with auto on a lossy incoming link. A non-negative policy
    // revision or an announced screen then still counts as wanting video.
    return peer.policyRevision >= 0 || peer.videoSource == VideoSource::screen;
}

void CallService::Private::_refreshRemoteVisibility(CallPeer& peer) {
    const VideoSource source = peer.videoSource;
    // The mirror image of _allowedToSend: our receive choice, lowered by incoming loss, and the
    // peer's own send choice must both let the source through.
    const bool shown = allows(effective(_receiveQuality, peer.quality.incomingLoss.limited()), source)
                       && allows(peer.remoteSend, source);
    peer.videoVisible = shown;
    peer.screenVisible = shown && source == VideoSource::screen;
    // In a one-to-one call the engine-wide flags follow the single pair; a group leaves them
    // alone, as no one pair could speak for it.
    if (!_isGroup) {
        _peerVideoOn = peer.videoVisible;
        _peerScreenOn = peer.screenVisible;
    }
}

void CallService::Private::_applyRemotePolicy(CallPeer& peer, const v1::CallMediaState& state) {
    peer.videoSource = state.screen_on() ? VideoSource::screen
                       : state.video_on() ? VideoSource::camera
                                          : VideoSource::off;
    // An older revision is ignored, but an equal one is applied again: with 5 stored, 4 is dropped
    // and 5 accepted. The source above is taken in either case, and the cast keeps the comparison
    // signed.
    if (state.has_video_policy() && qint64(state.video_policy().revision()) >= peer.policyRevision) {
        const v1::CallVideoPolicy& policy = state.video_policy();
        // Compared before the fields are overwritten. The state is republished every 10 s, and
        // without this check each repeat would queue another publishing step.
        const bool changed = qualityOf(policy.receive()) != peer.remoteReceive
                             || qualityOf(policy.send()) != peer.remoteSend;
        peer.remoteReceive = qualityOf(policy.receive());
        peer.remoteSend = qualityOf(policy.send());
        peer.policyRevision = policy.revision();
        _refreshRemoteVisibility(peer);
        if (changed)
            _updatePolicy(&peer); // runs in the pair's queue; nothing waits for it
        return;
    }
    _refreshRemoteVisibility(peer);
}

// Brings one pair in line with the wanted source and returns true when a new offer is needed, as
// after the first addTrack. Swapping or pausing the source on an existing sender needs none.
bool CallService::Private::_publishPair(CallPeer& peer, QString sourceId) {
    if (!peer.pc)
        return false;
    if (!_allowedToSend(peer))
        sourceId.clear();
    bool changed = false;
    if (sourceId != peer.sentVideo) {
        if (peer.videoSender) {
            peer.pc->replaceTrack(rtc::MediaKind::Video, sourceId);
        } else if (!sourceId.isEmpty()) {
            // The pair's one video track: added once, then only fed or paused,
            // so the SDP does not grow with every camera or screen change.
            peer.pc->addTrack(rtc::MediaKind::Video, sourceId);
            peer.videoSender = true;
            changed = true;
        }
        peer.sentVideo = sourceId;
    }
    const bool directionChanged = _applyVideoLimits(peer, !sourceId.isEmpty());
    return changed || directionChanged;
}

bool CallService::Private::_applyVideoLimits(CallPeer& peer, bool sending) {
    // Bandwidth limits either source under auto. Loss is looked at only for a screen, because
    // _allowedToSend already stops an auto camera on a lossy link.
    const bool limited =
        sending && ((_sendQuality == CallQuality::auto_ && peer.quality.bandwidth.limited())
                    || (_screenSharing && ((_sendQuality == CallQuality::auto_ && peer.quality.outgoingLoss.limited())
                                           || _sendQuality == CallQuality::voiceScreen
                                           || peer.remoteReceive == CallQuality::voiceScreen)));
    // webrtcbin cannot change a negotiated direction: the connection stays
    // sendrecv, sending is gated before the encoder and receiving by what is
    // shown. The wanted direction is kept for the connection-detail sheet.
    const bool wanted = _wantsVideo(peer);
    peer.videoDirection = sending ? (wanted ? QStringLiteral("sendrecv") : QStringLiteral("sendonly"))
                                  : (wanted ? QStringLiteral("recvonly") : QStringLiteral("inactive"));
    if (!limited)
        peer.limitFailed = false;
    // A pair still marked videoLimited goes on even when no limit applies any more, so that the
    // full bitrate and frame rate are restored once. A paused pair keeps its mark until it sends
    // again.
    if (!sending || !(limited || peer.videoLimited))
        return false;
    if (!peer.videoSender || !peer.pc) {
        peer.limitFailed = limited;
        return false;
    }
    const int fps = _screenSharing ? limitedScreenFps : limitedCameraFps;
    // The frame rate is compared too: going from camera to screen while limited needs the new rate
    // applied.
    if (limited && peer.videoLimited && peer.limitFps == fps) {
        peer.limitFailed = false;
        return false;
    }
    const bool applied = limited ? peer.pc->setVideoLimits(limitedVideoBitrate, fps)
                                 : peer.pc->setVideoLimits(fullVideoBitrate, fullVideoFps);
    // On failure videoLimited and limitFps keep their old values, so the next call tries the same
    // change again.
    if (!applied) {
        peer.limitFailed = limited;
    } else {
        peer.limitFailed = false;
        peer.videoLimited = limited;
        peer.limitFps = limited ? fps : 0;
    }
    return false;
}

QCoro::Task<> CallService::Private::_publishTrackToAll(QString sourceId) {
    const int epoch = _epoch;
    // QCoro tasks start when created, so every pair's operation is handed over before the first
    // await, and a slow pair does not delay the start of the others.
    std::vector<std::pair<qint64, QCoro::Task<>>> steps;
    for (const auto& p : _peers) {
        CallPeer* peer = p.get();
        std::function<QCoro::Task<>()> step = [this, epoch, peer, sourceId]() -> QCoro::Task<> {
            // The pair may have closed or the call ended before its turn comes, so the pointer is
            // checked before it is used.
            if (_owns(epoch, peer) && _publishPair(*peer, sourceId))
                co_await pairs->_renegotiatePeer(peer);
        };
        steps.emplace_back(peer->remoteId, pairs->_pairOp(peer->remoteId, step));
    }
    for (auto& [account, step] : steps) {
        // Caught per pair, so one failed offer does not keep the remaining ones from being
        // awaited.
        try {
            co_await std::move(step);
        } catch (const std::exception& e) {
            qCWarning(lcCalls).noquote() << QStringLiteral("renegotiation с ") + QString::number(account) +
                                                QStringLiteral(" не ушла: ") + QString::fromUtf8(e.what());
        }
    }
}

QCoro::Task<> CallService::Private::_updatePolicy(CallPeer* peer) {
    const int epoch = _epoch;
    if (!_owns(epoch, peer))
        co_return;
    _refreshRemoteVisibility(*peer);
    std::function<QCoro::Task<>()> step = [this, epoch, peer]() -> QCoro::Task<> {
        if (!_owns(epoch, peer))
            co_return;
        const qint64 account = peer->remoteId; // the pair may be gone when the offer fails
        bool offered = false;
        try {
            const bool changed = _publishPair(*peer, media->_publishedSource());
            // policyDirty marks an offer that failed earlier. It is repeated here unless the
            // pair's retry timer is already armed, which would make a second offer.
            const bool retryArmed = peer->renegRetry && peer->renegRetry->isActive();
            if (changed || (peer->policyDirty && !retryArmed)) {
                offered = true;
                co_await pairs->_renegotiatePeer(peer);
            }
        } catch (const std::exception& e) {
            if (_owns(epoch, peer))
                peer->policyDirty = true;
            qCWarning(lcCalls).noquote() << QStringLiteral("renegotiation с ") + QString::number(account) +
                                                QStringLiteral(" не ушла: ") + QString::fromUtf8(e.what());
            // Keeps the check below from clearing the policyDirty mark just set.
            offered = false;
        }
        // Ownership is checked again because the pair can disappear during the await.
        if (offered && _owns(epoch, peer))
            peer->policyDirty = false;
        if (_owns(epoch, peer))
            notifyListeners();
    };
    try {
        co_await pairs->_pairOp(peer->remoteId, step);
    } catch (const std::exception&) {
        // the step keeps its own failures
    }
}

v1::CallMediaStateRequest CallService::Private::_mediaStateRequest() const {
    v1::CallMediaStateRequest r;
    r.set_call_id(_callId.value_or(0));
    const VideoSource shown = _screenSharing ? VideoSource::screen : VideoSource::camera;
    // Judged by the source being shown: under voice-and-screen a camera gives false, a screen can
    // give true. Receivers test screen_on first.
    r.set_video_on(_videoOn && !_screenPaused && allows(_sendQuality, shown));
    r.set_screen_on(_screenSharing && !_screenPaused && _sendQuality != CallQuality::audioOnly);
    r.set_mic_on(!_muted);
    // The speaking flag can outlast the sound by its hold time, so mute overrides it.
    r.set_speaking(!_muted && watches->selfSpeaking());
    calls::OwnVideo own;
    own.send = modeOf(_sendQuality);
    own.receive = modeOf(_receiveQuality);
    own.revision = _policyRevision;
    own.source = media->videoSource();
    std::vector<calls::PeerLink> links;
    for (const auto& p : _peers)
        links.push_back({p->remoteId, p->quality.outgoingLoss.limited(), p->quality.incomingLoss.limited(),
                         modeOf(p->remoteReceive)});
    *r.mutable_video_policy() = calls::videoPolicyFor(own, links);
    return r;
}

void CallService::Private::_publishMediaState() {
    // The host and request below are passed as parameters, which live in the coroutine frame;
    // captures would die with the temporary lambda while the request is still pending.
    if (!_callId || !_host->online())
        return;
    // Not awaited: it only informs the others, and the 10 s republication repairs a loss.
    [](CallHost* host, v1::CallMediaStateRequest request) -> QCoro::Task<> {
        try {
            co_await host->callMediaState(std::move(request));
        } catch (const std::exception&) {
        }
    }(_host.get(), _mediaStateRequest());
}

void CallService::Private::_startMediaStateSync() {
    if (_mediaStateTimer)
        return;
    // The timer may outlive a call, so each tick checks for one before publishing.
    _mediaStateTimer = core::Clock::I().periodic(10000, [this] {
        if (inCall())
            _publishMediaState();
    });
}

void CallService::Private::_stopMediaStateSync() { _mediaStateTimer.reset(); }

} // namespace zuno
