#pragma once

#include "calls/call_service_private.h"

namespace zuno {

// What a live call keeps watching: each pair's link quality and its recovery,
// who is speaking, and whether remote video still moves. Reads the call's
// pairs and media through the engine; owns only its timers and detectors.
struct CallService::Private::Watches final : CallWatches {
    explicit Watches(Private& engine);
    ~Watches();

    // Quality sampler (call_quality_watch.cpp). One statistics sample of a pair
    // at call time `atMs`: audio QoS, then the link verdict; a changed verdict
    // republishes and updates the pair's policy.
    void observePairStats(qint64 accountId, const rtc::PeerStats& stats, qint64 atMs) override;
    void _startQualityWatch();
    void _stopQualityWatch() { _qualityWatch.reset(); }
    void _recordPeerQos(const CallPeer& peer, const QString& endTag);
    CallQuality sendQuality() const override { return engine._sendQuality; }
    CallQuality receiveQuality() const override { return engine._receiveQuality; }
    bool qualityLimited() const override;
    QCoro::Task<> setQuality(std::optional<CallQuality> receive, std::optional<CallQuality> send) override;

    // Pair recovery (call_recovery_watch.cpp).
    void _markPeerUnhealthy(CallPeer* peer, qint64 grace);
    void _startRecoveryWatch();
    void _stopRecoveryWatch();
    QCoro::Task<> _recoverPairs();
    QCoro::Task<> _restartPeerIce(CallPeer* peer);
    QCoro::Task<CallPeer*> _rebuildPeer(CallPeer* old);
    void _checkLiveness();
    bool _isReplacementOffer(const CallPeer& peer, const QString& sdp) const;

    // Speaking detection (call_speaking_service.cpp).
    void _startSpeakingWatch();
    void _stopSpeakingWatch();
    QMap<qint64, bool> speaking() const override;
    bool selfSpeaking() const override;

    // Remote video frame watch (call_video_watch_service.cpp).
    void _startFrameWatch();
    void _stopFrameWatch();
    bool remoteVideoStale() const override;

private:
    Private& engine;
    core::TimerHandle _qualityWatch;
    core::TimerHandle _recoveryWatch;
    // The epoch whose tick is under way; a tick left behind by an ended call
    // must not hold back the next call's.
    std::optional<int> _recoveringEpoch;
    std::unique_ptr<SpeakingDetector> _speaking;
    std::unique_ptr<CallFrameWatch> _frames;
};

} // namespace zuno
