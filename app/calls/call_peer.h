#pragma once

// One pair: the peer connection to one remote participant and what the engine
// knows of that side. The service owns it; the connection's events reach the
// service through the handlers it sets.

#include "calls/call_await.h"
#include "calls/call_peer_ice.h"
#include "calls/rtc.h"
#include "core/clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

// Audio packet reception of one pair; each value unknown until measured.
// Times are since the call began, in milliseconds.
struct CallPeerQos {
    std::optional<qint64> received;
    std::optional<qint64> firstAt, remoteAt, gapStart, recoveredAt;
    qint64 gaps = 0;
    qint64 maxGap = 0;
    qint64 resets = 0;
    std::optional<qint64> lost;
    std::optional<double> jitterMs, rttMs;
    std::optional<QString> route; // "relay" or "direct"
};

class CallPeer final : public rtc::IPeerObserver {
public:
    explicit CallPeer(qint64 remoteId) : remoteId(remoteId) {}
    ~CallPeer() override;

    qint64 remoteId;
    std::unique_ptr<rtc::IPeerConnection> pc;
    AwaitGroup awaits; // the steps waiting on pc; they fail when the pair goes
    CallPeerIce ice;
    qint64 remoteSeq = 0;
    qint64 offerSeq = 0;
    std::optional<QString> lastRemoteOffer;
    std::optional<QString> pendingOffer; // tagged, awaiting its answer
    bool renegotiateWanted = false;
    core::TimerHandle renegRetry;
    QString connectionState;
    bool micOn = true;
    bool videoOn = false;
    bool screenOn = false;
    bool mediaKnown = false;
    bool audioArrived = false;
    bool videoArrived = false;

    // Read by the call sheets.
    CallPeerQos qos;
    bool limitFailed = false;
    bool policyDirty = false;
    qint64 policyRevision = -1; // until the participant publishes a video policy

    bool healthy() const {
        return connectionState != QLatin1String("Disconnected") && connectionState != QLatin1String("Failed");
    }

    std::function<void(const rtc::IceCandidate&)> onCandidate;
    std::function<void(rtc::PeerState)> onState;
    std::function<void(rtc::MediaKind)> onMedia;

    void onLocalCandidate(const rtc::IceCandidate& candidate) override {
        if (onCandidate)
            onCandidate(candidate);
    }
    void onStateChanged(rtc::PeerState state) override {
        if (onState)
            onState(state);
    }
    void onRemoteTrack(const QString&, rtc::MediaKind) override {}
    void onFirstMedia(rtc::MediaKind kind) override {
        if (onMedia)
            onMedia(kind);
    }
};

} // namespace zuno
