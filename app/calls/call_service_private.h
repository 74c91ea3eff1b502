#pragma once

// The state and steps behind CallService; for the call engine's own files.

#include "calls/call_service.h"

namespace zuno {

struct CallService::Private {
    Private(CallService& q, std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend);
    ~Private();

    CallService& q;

    // What the public face does besides the parts; call_service.h says what each means.
    void setNativeSide(std::unique_ptr<CallNativeSide> side);
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source);
    bool inCall() const { return _phase != CallPhase::idle && _phase != CallPhase::ended; }
    QCoro::Task<> decline();
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    QCoro::Task<> hangUpBeforeQuit();
    void minimize();
    void restore();
    void handleRemoteStop(qint64 callId);
    void dispose();
    QCoro::Task<> onLogout();
    void notifyListeners();

    // Lifecycle (call_service.cpp).
    void _markActive();
    QCoro::Task<> _finish();
    QCoro::Task<> _finish(QString qosEnd);
    QCoro::Task<> _teardownMedia();
    void _reset(v1::CallType type);
    void _startRing(bool incoming);
    void _stopRing();
    void _onRingDeadline();
    bool _live(int epoch) const;
    bool _owns(int epoch, const CallPeer* peer) const;

    // Group membership and the mesh (call_mesh.cpp).
    using Participants = google::protobuf::RepeatedPtrField<v1::CallParticipant>;

    struct PairQueue {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

    // The video policy (call_video_policy.cpp).
    bool _allowedToSend(const CallPeer& peer) const;
    bool _wantsVideo(const CallPeer& peer) const;
    void _refreshRemoteVisibility(CallPeer& peer);
    bool _publishPair(CallPeer& peer, QString sourceId);
    QCoro::Task<> _publishTrackToAll(QString sourceId);
    QCoro::Task<> _updatePolicy(CallPeer* peer);
    bool _applyVideoLimits(CallPeer& peer, bool sending);
    v1::CallMediaStateRequest _mediaStateRequest() const;
    void _startMediaStateSync();
    void _stopMediaStateSync();
    void _applyRemotePolicy(CallPeer& peer, const v1::CallMediaState& state);
    void _publishMediaState();

    bool _videoOn = false;
    bool _screenPaused = false;
    std::unique_ptr<CallNativeSide> _native = std::make_unique<CallNativeSide>();
    bool _peerScreenOn = false;
    CallQuality _sendQuality = CallQuality::auto_;
    CallQuality _receiveQuality = CallQuality::auto_;
    quint32 _policyRevision = 1;
    QString _screenSource;
    QString _idleVideo; // the paused video track's feed; none where the backend has no such source
    core::TimerHandle _mediaStateTimer;

    std::unique_ptr<CallHost> _host;
    std::unique_ptr<rtc::IRtcBackend> _backend;
    std::unique_ptr<CallRingtone> _ringtone;
    std::vector<std::unique_ptr<CallPeer>> _peers; // in registration order
    std::map<qint64, QStringList> _pendingRemoteIce;
    std::map<qint64, v1::CallMediaState> _pendingMedia;

    CallPhase _phase = CallPhase::idle;
    std::optional<qint64> _callId;
    std::optional<qint64> _chatId;
    v1::CallType _type = v1::CALL_TYPE_AUDIO;
    bool _isCaller = false;
    bool _isGroup = false;
    std::optional<QString> _endText;
    std::optional<QString> _mediaError;
    QMap<qint64, int> _memberStates;
    bool _muted = false;
    bool _cameraOn = false;
    bool _screenSharing = false;
    bool _screenRequestPending = false;
    bool _peerVideoOn = false;
    bool _peerMediaKnown = false;
    bool _minimized = false;
    QString _pairState;
    QString _audioSource, _videoSource;
    core::TimerHandle _endedHold;
    int _epoch = 0;
    bool _disposed = false;

    // Group membership and the mesh.
    QMap<qint64, bool> _remoteSpeaking;

    // The parts, each owning its state (last: they go first, while the call's state still stands).
    // Link quality, pair recovery, speaking and the remote video frames (call_watches.h).
    struct Watches;
    std::unique_ptr<Watches> watches;
    // The local media queue, the camera, screen sharing and the preview (call_local_media.h).
    struct Media;
    std::unique_ptr<Media> media;
    // Group membership and the mesh of pairs (call_group_mesh.h).
    struct Mesh;
    std::unique_ptr<Mesh> mesh;
    // The pairs' making, queues, ICE and SDP steps (call_pairs_part.h).
    struct Pairs;
    std::unique_ptr<Pairs> pairs;
    // The chosen capture devices and the audio outputs (call_devices.h).
    struct Devices;
    std::unique_ptr<Devices> devices;
    // What the call screen reads, its clocks and the native mirror (call_reads.h).
    struct Reads;
    std::unique_ptr<Reads> reads;
    // Placing, answering and entering a call (call_dialing.h).
    struct Dialing;
    std::unique_ptr<Dialing> dialing;
    // The call frames that come in (call_signaling_part.h).
    struct Signaling;
    std::unique_ptr<Signaling> signaling;
};

} // namespace zuno
