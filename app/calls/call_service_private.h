#pragma once

// The state and steps behind CallService; for the call engine's own files.

#include "calls/call_service.h"

namespace zuno {

struct CallService::Private {
    Private(CallService& q, std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend);
    ~Private();

    CallService& q;

    // What the public face reads and does; call_service.h says what each means.
    void setNativeSide(std::unique_ptr<CallNativeSide> side);
    std::optional<QString> secureScreenUnavailable() const { return _native->secureScreenUnavailable(); }
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source);
    CallPhase phase() const { return _phase; }
    bool inCall() const { return _phase != CallPhase::idle && _phase != CallPhase::ended; }
    std::optional<qint64> callId() const { return _callId; }
    std::optional<qint64> chatId() const { return _chatId; }
    bool isVideo() const { return _type == v1::CALL_TYPE_VIDEO; }
    bool isCaller() const { return _isCaller; }
    bool isGroup() const { return _isGroup; }
    bool cameraOn() const { return _cameraOn || _screenRequestPending; }
    bool screenSharing() const { return _screenSharing; }
    bool screenShareRequested() const { return _screenRequestPending; }
    bool muted() const { return _muted; }
    bool minimized() const { return _minimized; }
    std::optional<QString> endText() const { return _endText; }
    std::optional<QString> mediaError() const { return _mediaError; }
    QString pairState() const { return _pairState; }
    bool peerVideoOn() const { return _peerVideoOn; }
    bool peerMediaKnown() const { return _peerMediaKnown; }
    QString peerName() const;
    std::optional<qint64> peerId() const;
    qint64 talkTimeMs() const;
    bool noAnswer() const;
    bool reconnecting() const;
    QList<const CallPeer*> peers() const;
    const QMap<qint64, int>& memberStates() const { return _memberStates; }
    QList<rtc::AudioDevice> audioOutputs() const;
    std::optional<QString> selectedAudioOutput() const;
    rtc::IRtcBackend* backend() const { return _backend.get(); }
    QCoro::Task<> startCall(qint64 chatId);
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    QCoro::Task<> hangUpBeforeQuit();
    void minimize();
    void restore();
    void handleRemoteStop(qint64 callId);
    QCoro::Task<> handleSnapshot(v1::CallStateSnapshot snapshot);
    void toggleMic();
    QCoro::Task<bool> refreshAudioOutputs();
    QCoro::Task<bool> selectAudioOutput(QString deviceId);
    void dispose();
    void handlePush(const v1::Envelope& push);
    QCoro::Task<> handleAnsweredOnDevice(qint64 callId, QString installationId);
    QCoro::Task<> onLogout();
    void onSignalingRestored(ZunoConnection* connection);
    void signalingRestored();
    void notifyListeners();
    std::optional<qint64> myId() const;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideoOf(qint64 accountId) const;
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideo() const;
    QCoro::Task<bool> ensureBluetoothPickerAccess();
    QCoro::Task<> startCall(qint64 chatId, std::optional<QList<qint64>> participants);
    QCoro::Task<> enterConference(v1::ConferencePreview preview, QString token);
    bool videoOn() const { return _videoOn; }
    bool cameraChosen() const { return _cameraOn; }
    bool screenPaused() const { return _screenPaused; }
    CallQuality sendQuality() const { return _sendQuality; }
    CallQuality receiveQuality() const { return _receiveQuality; }
    bool qualityLimited() const;
    bool peerScreenOn() const { return _peerScreenOn; }
    bool remoteScreenOn() const;
    std::optional<qint64> presenterId() const;
    QCoro::Task<> setQuality(std::optional<CallQuality> receive, std::optional<CallQuality> send);

    // Lifecycle (call_service.cpp).
    QCoro::Task<> _acceptIncoming();
    QCoro::Task<> _runAccept(std::shared_ptr<core::Completer<bool>> accepting);
    // The call as the system shows it, sent when phase, camera or call changed.
    void _mirrorToNative();
    void _keepAwake(bool on);
    void _markActive();
    QCoro::Task<> _finish();
    QCoro::Task<> _finish(QString qosEnd);
    QCoro::Task<> _teardownMedia();
    void _reset(v1::CallType type);
    void _endOnServer(std::optional<v1::CallEndReason> reason);
    void _sendEnd(qint64 callId, std::optional<v1::CallEndReason> reason);
    void _startOutgoingClock();
    void _stopOutgoingClock();
    void _startRing(bool incoming);
    void _stopRing();
    void _onRingDeadline();
    bool _live(int epoch) const;
    bool _owns(int epoch, const CallPeer* peer) const;
    void _captureMedia();
    void _attachLocalMedia(CallPeer& peer);
    void _releaseMedia();

    // Signalling (call_signaling.cpp).
    void _onRinging(const v1::CallRinging& ringing);
    void _busyIncoming(qint64 callId);
    QCoro::Task<> _onAccepted(v1::CallAccepted accepted);
    void _onEnded(const v1::CallEnded& ended);
    void _onRemoteMediaState(const v1::CallMediaState& state);
    QCoro::Task<> _onIce(v1::CallIce ice, bool replay = false);
    QCoro::Task<> _onRemoteRenegotiate(v1::CallRenegotiate message);
    QCoro::Task<bool> _applyRemoteRenegotiate(v1::CallRenegotiate message, CallPeer* peer);
    QCoro::Task<> _restore(quintptr connection, qint64 callId, int epoch);
    bool _acceptsSignalFrom(qint64 fromId) const;
    void _publishMediaState();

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

    bool _videoOn = false;
    bool _screenPaused = false;
    std::unique_ptr<CallNativeSide> _native = std::make_unique<CallNativeSide>();
    std::optional<std::tuple<CallPhase, bool, qint64>> _mirrored; // what the native side was last told
    bool _awake = false;
    bool _peerScreenOn = false;
    CallQuality _sendQuality = CallQuality::auto_;
    CallQuality _receiveQuality = CallQuality::auto_;
    quint32 _policyRevision = 1;
    QString _screenSource;
    QString _idleVideo; // the paused video track's feed; none where the backend has no such source
    // Capture devices.
    QString _micDevice, _cameraDevice;
    core::TimerHandle _mediaStateTimer;

    std::unique_ptr<CallHost> _host;
    std::unique_ptr<rtc::IRtcBackend> _backend;
    std::unique_ptr<CallRingtone> _ringtone;
    std::unique_ptr<CallAudioRoute> _audioRoute;
    std::vector<std::unique_ptr<CallPeer>> _peers; // in registration order
    std::map<qint64, QStringList> _pendingRemoteIce;
    std::map<qint64, v1::CallMediaState> _pendingMedia;
    std::map<CallPeer*, std::pair<QString, QString>> _lastSdp; // answer, the offer it answers
    // The answer in progress: a second accept waits for the same one.
    std::shared_ptr<core::Completer<bool>> _accepting;

    CallPhase _phase = CallPhase::idle;
    std::optional<qint64> _callId;
    std::optional<qint64> _chatId;
    v1::CallType _type = v1::CALL_TYPE_AUDIO;
    bool _isCaller = false;
    bool _isGroup = false;
    std::optional<QString> _endText;
    std::optional<QString> _mediaError;
    std::optional<QString> _remoteOffer;
    std::optional<qint64> _callerId;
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
    std::optional<qint64> _talkStartMs;
    qint64 _talkStoppedMs = 0;
    std::optional<qint64> _outgoingSince;
    core::TimerHandle _outgoingClock;
    core::TimerHandle _endedHold;
    int _epoch = 0;
    bool _disposed = false;

    // Group membership and the mesh.
    QMap<qint64, bool> _remoteSpeaking;

    // Entering a running conference (call_sheet_reads.cpp): set while the
    // admission is on its way; the call neither rings nor is ended on the server.
    bool _admissionPending = false;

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
};

} // namespace zuno
