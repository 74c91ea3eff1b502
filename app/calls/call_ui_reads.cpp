#include "calls/call_service.h"
#include "calls/video_frame_slot.h"

#include "core/logging.h"

// What the call screen reads of the engine. Where the engine keeps no finer
// state yet, the plainest honest answer over what it has.

namespace zuno {

std::optional<qint64> CallService::myId() const { return _host ? _host->myId() : std::nullopt; }

bool CallService::mediaBusy() const { return false; }

bool CallService::videoOn() const { return _cameraOn; }

bool CallService::screenPaused() const { return false; }

bool CallService::peerScreenOn() const {
    const CallPeer* peer = _primaryPeer();
    return !_isGroup && peer && peer->mediaKnown && peer->screenOn;
}

bool CallService::remoteScreenOn() const { return peerScreenOn(); }

std::optional<qint64> CallService::presenterId() const {
    if (!_isGroup)
        return std::nullopt;
    for (const auto& p : _peers)
        if (p->mediaKnown && p->screenOn)
            return p->remoteId;
    return std::nullopt;
}

bool CallService::remoteVideoStale() const { return false; }

bool CallService::localPreviewOn() const { return (_cameraOn || _screenSharing) && localVideo() != nullptr; }

double CallService::localAspect() const {
    const auto slot = localVideo();
    if (!slot)
        return 0.0;
    const QImage frame = slot->latest();
    return frame.isNull() || frame.height() == 0 ? 0.0 : double(frame.width()) / frame.height();
}

bool CallService::qualityLimited() const { return false; }

QMap<qint64, bool> CallService::speaking() const { return {}; }

QMap<qint64, CallParticipantInfo> CallService::participantInfo() const { return {}; }

std::shared_ptr<rtc::VideoFrameSlot> CallService::remoteVideoOf(qint64 accountId) const {
    const CallPeer* peer = nullptr;
    for (const auto& p : _peers)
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

std::shared_ptr<rtc::VideoFrameSlot> CallService::remoteVideo() const {
    const CallPeer* peer = _primaryPeer();
    return peer ? remoteVideoOf(peer->remoteId) : nullptr;
}

std::shared_ptr<rtc::VideoFrameSlot> CallService::localVideo() const {
    if (!_backend || _videoSource.isEmpty())
        return nullptr;
    return _backend->localVideo(_videoSource);
}

QCoro::Task<> CallService::setVideoSource(VideoSource source) {
    if (source == VideoSource::screen) {
        // Screen capture is not built into the engine yet.
        qCInfo(lcCalls).noquote() << "демонстрация экрана недоступна";
        co_return;
    }
    setCameraEnabled(source == VideoSource::camera);
    co_return;
}

} // namespace zuno
