#include "calls/call_pairs_part.h"
#include "calls/call_service_private.h"
#include "calls/video_frame_slot.h"

#include "core/logging.h"

// What the call screen reads of the engine. Where the engine keeps no finer
// state yet, the plainest honest answer over what it has.

namespace zuno {

std::optional<qint64> CallService::Private::myId() const { return _host ? _host->myId() : std::nullopt; }

std::shared_ptr<rtc::VideoFrameSlot> CallService::Private::remoteVideoOf(qint64 accountId) const {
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

std::shared_ptr<rtc::VideoFrameSlot> CallService::Private::remoteVideo() const {
    const CallPeer* peer = pairs->_primaryPeer();
    return peer ? remoteVideoOf(peer->remoteId) : nullptr;
}

} // namespace zuno
