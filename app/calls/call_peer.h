#pragma once

// One pair: the peer connection to one remote participant and what the engine
// knows of that side. The service owns it; the connection's events reach the
// service through the handlers it sets.

#include "calls/call_await.h"
#include "calls/call_peer_ice.h"
#include "calls/call_qos.h"
#include "calls/call_quality.h"
#include "calls/call_recovery.h"
#include "calls/call_video_watch.h"
#include "domain/call_rules.h"
#include "calls/rtc.h"
#include "core/clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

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

    // Video publishing, the participant's policy and the link quality.
    bool videoSender = false; // the connection has its video track (added once, then fed or paused)
    QString sentVideo;        // the local source feeding it; empty while paused
    bool videoLimited = false;
    int limitFps = 0; // the frame cap in force while limited
    bool limitFailed = false;
    std::optional<QString> videoDirection;
    bool policyDirty = false;
    qint64 policyRevision = -1; // the participant's announced policy; -1 none yet
    CallQuality remoteReceive = CallQuality::auto_;
    CallQuality remoteSend = CallQuality::auto_;
    calls::VideoSource videoSource = calls::VideoSource::off; // the participant's
    bool videoVisible = false;
    bool screenVisible = false;
    PairQuality quality;
    CallPeerQos qos;
    // Read by the call screen.
    QStringList remoteVideoMids; // in arrival order

    // Pair recovery. A rebuilt pair takes over its predecessor's record; its
    // generation tells the signals of the new connection from the old one's.
    PairRecovery recovery;
    std::optional<quint64> recoveryAudioBase;
    bool recoveryAudioSeen = false;
    bool replaced = false;
    std::optional<qint64> remoteRestartAt;
    int generation = 0;
    quint64 receivedAudio = 0; // decoded remote audio buffers, from the last statistics read
    int silentReads = 0;       // statistics reads in a row without decoded audio for 2 s

    // Remote video frame watch: a new remote video track starts afresh.
    FrameFreshness freshness;
    bool remoteVideoTrack = false;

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
    void onRemoteTrack(const QString& mid, rtc::MediaKind kind) override {
        if (kind != rtc::MediaKind::Video)
            return;
        if (!remoteVideoMids.contains(mid))
            remoteVideoMids.append(mid);
        remoteVideoTrack = true;
        freshness.reset();
    }
    void onFirstMedia(rtc::MediaKind kind) override {
        if (onMedia)
            onMedia(kind);
    }
};

} // namespace zuno
