// What the call screen reads of the engine. Where the engine keeps no finer
// state yet, the plainest honest answer over what it has.

#include "calls/call_reads.h"
#include "calls/call_pairs_part.h"
#include "calls/call_signaling_part.h"
#include "calls/video_frame_slot.h"

#include "l10n/texts_home.h"

namespace zuno {

CallService::Private::Reads::Reads(Private& engine) : engine(engine) {}

CallService::Private::Reads::~Reads() = default;

QString CallService::Private::Reads::peerName() const {
    if (!engine._chatId)
        return QStringLiteral("…");
    if (engine._isGroup) {
        const QString title = engine._host->chatTitleOf(*engine._chatId);
        return title.isEmpty() ? L::callsGroupCall() : title;
    }
    return engine._host->peerNameOf(*engine._chatId);
}

std::optional<qint64> CallService::Private::Reads::peerId() const {
    return engine._peers.empty() ? std::nullopt : std::optional<qint64>(engine._peers.front()->remoteId);
}

std::optional<qint64> CallService::Private::Reads::callerId() const {
    return engine._isCaller ? std::nullopt : engine.signaling->callerId();
}

qint64 CallService::Private::Reads::talkTimeMs() const {
    if (!_talkStartMs)
        return _talkStoppedMs;
    return core::Clock::I().monotonicMs() - *_talkStartMs;
}

bool CallService::Private::Reads::noAnswer() const {
    return engine._phase == CallPhase::outgoing && _outgoingSince &&
           core::Clock::I().monotonicMs() - *_outgoingSince >= 15000;
}

bool CallService::Private::Reads::reconnecting() const {
    if (engine._peers.empty())
        return false;
    for (const auto& p : engine._peers)
        if (p->healthy())
            return false;
    return true;
}

QList<const CallPeer*> CallService::Private::Reads::peers() const {
    QList<const CallPeer*> out;
    for (const auto& p : engine._peers)
        out.append(p.get());
    return out;
}

std::optional<qint64> CallService::Private::Reads::myId() const {
    return engine._host ? engine._host->myId() : std::nullopt;
}

std::shared_ptr<rtc::VideoFrameSlot> CallService::Private::Reads::remoteVideoOf(qint64 accountId) const {
    const CallPeer* peer = nullptr;
    for (const auto& p : engine._peers)
        if (p->remoteId == accountId)
            peer = p.get();
    if (!peer || !peer->pc)
        return nullptr;
    // The newest video track is the one the peer sends now.
    for (auto it = peer->remoteVideoMids.crbegin(); it != peer->remoteVideoMids.crend(); ++it)
        if (auto slot = peer->pc->remoteVideo(*it))
            return slot;
    return nullptr;
}

std::shared_ptr<rtc::VideoFrameSlot> CallService::Private::Reads::remoteVideo() const {
    const CallPeer* peer = engine.pairs->_primaryPeer();
    return peer ? remoteVideoOf(peer->remoteId) : nullptr;
}

bool CallService::Private::Reads::remoteScreenOn() const {
    return engine._isGroup ? presenterId().has_value() : engine._peerScreenOn;
}

std::optional<qint64> CallService::Private::Reads::presenterId() const {
    std::optional<qint64> fallback;
    for (auto it = engine._memberStates.constBegin(); it != engine._memberStates.constEnd(); ++it) {
        if (it.value() != 2)
            continue;
        const qint64 account = it.key();
        const CallPeer* peer = nullptr;
        for (const auto& p : engine._peers)
            if (p->remoteId == account)
                peer = p.get();
        bool sharing = false;
        if (peer) {
            sharing = peer->screenVisible;
        } else if (auto pending = engine._pendingMedia.find(account); pending != engine._pendingMedia.end()) {
            sharing = pending->second.screen_on();
        }
        if (!sharing)
            continue;
        if (!fallback)
            fallback = account;
        if (peer && peer->videoArrived)
            return account;
    }
    return fallback;
}

void CallService::Private::Reads::_mirrorToNative() {
    const bool camera = engine._cameraOn || engine._screenRequestPending;
    const qint64 callId = engine._callId.value_or(0);
    const auto triple = std::make_tuple(engine._phase, camera, callId);
    if (_mirrored == triple)
        return;
    _mirrored = triple;
    NativeCallMirror call;
    call.callId = callId;
    call.chatId = engine._chatId.value_or(0);
    switch (engine._phase) {
    case CallPhase::outgoing: call.phase = QStringLiteral("outgoing"); break;
    case CallPhase::incoming: call.phase = QStringLiteral("incoming"); break;
    case CallPhase::active: call.phase = QStringLiteral("active"); break;
    default: call.phase = QStringLiteral("idle"); break;
    }
    call.isVideo = isVideo();
    call.cameraOn = camera;
    call.peer = peerName();
    engine._native->updateCall(call);
}

void CallService::Private::Reads::_keepAwake(bool on) {
    if (_awake == on)
        return;
    _awake = on;
    engine._native->keepAwake(on);
}

void CallService::Private::Reads::_startOutgoingClock() {
    _outgoingSince = core::Clock::I().monotonicMs();
    _outgoingClock = core::Clock::I().singleShot(15000, [this] {
        if (engine._phase == CallPhase::outgoing)
            engine.notifyListeners();
    });
}

void CallService::Private::Reads::_stopOutgoingClock() {
    _outgoingClock.reset();
    _outgoingSince.reset();
}

void CallService::Private::Reads::_stopTalkClock() {
    if (!_talkStartMs)
        return;
    _talkStoppedMs = core::Clock::I().monotonicMs() - *_talkStartMs;
    _talkStartMs.reset();
}

void CallService::Private::Reads::_clearTalkClock() {
    _talkStartMs.reset();
    _talkStoppedMs = 0;
}

} // namespace zuno
