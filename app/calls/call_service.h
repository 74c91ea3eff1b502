#pragma once

#include "calls/call_host.h"
#include "calls/call_peer.h"
#include "calls/rtc.h"
#include "core/clock.h"
#include "session/call_link.h"

#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/model.pb.h"
#include "zuno/v1/calls.pb.h"
#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace zuno {

class CallAudioRoute;
class CallRingtone;
class ZunoConnection;
class ZunoSession;

enum class CallPhase { idle, outgoing, incoming, active, ended };

// The user's video choice per direction, in the order of the wire modes.
enum class CallQuality { automatic, voiceScreen, audioOnly };

// A participant's name and picture for the grid; equal by value.
struct CallParticipantInfo {
    QString displayName;
    QString username;
    QString avatarFileId;
    bool operator==(const CallParticipantInfo&) const = default;
};

// The call engine: the one call that can exist at a time, its phase, its pairs
// (one WebRTC peer connection per remote participant), signalling over the
// session's connection, the ringtone and the audio outputs. Every step after a
// wait re-checks the call generation, so a step of an older call stops quietly.
class CallService : public QObject, public CallEvents {
    Q_OBJECT
public:
    // The app's engine: requests on `session`'s connection, media through webrtcbin.
    explicit CallService(ZunoSession& session, QObject* parent = nullptr);
    CallService(std::unique_ptr<CallHost> host, std::unique_ptr<rtc::IRtcBackend> backend,
                QObject* parent = nullptr);
    ~CallService() override;

    // The per-account installation id (the push service's).
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source);

    CallPhase phase() const { return _phase; }
    bool inCall() const { return _phase != CallPhase::idle && _phase != CallPhase::ended; }
    std::optional<qint64> callId() const { return _callId; }
    std::optional<qint64> chatId() const { return _chatId; }
    bool isVideo() const { return _type == v1::CALL_TYPE_VIDEO; }
    bool isCaller() const { return _isCaller; }
    bool isGroup() const { return _isGroup; }
    // The camera flag, or a screen share being asked for: either lights the camera.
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

    // Lifecycle.
    QCoro::Task<> startCall(qint64 chatId);
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> cancel() { return decline(); }
    QCoro::Task<> hangUp(std::optional<v1::CallEndReason> reason = std::nullopt);
    // Quitting: the call is ended on the server (waiting a short while for it) and
    // its media stops.
    QCoro::Task<> hangUpBeforeQuit();
    void minimize();
    void restore();
    void handleRemoteStop(qint64 callId);
    QCoro::Task<> handleSnapshot(v1::CallStateSnapshot snapshot);
    // Mute and camera-off travel as media states; the SDP does not change.
    void toggleMic();
    void setCameraEnabled(bool on);
    QCoro::Task<bool> refreshAudioOutputs();
    QCoro::Task<bool> selectAudioOutput(QString deviceId);
    // Stops everything without telling the server; nothing is notified afterwards.
    void dispose();

    // From the session.
    void handlePush(const v1::Envelope& push) override;
    QCoro::Task<> handleAnsweredOnDevice(qint64 callId, QString installationId);
    QCoro::Task<> onLogout() override;
    void onSignalingRestored(ZunoConnection* connection) override;
    void signalingRestored();

    void notifyListeners();

    // Read by the call sheets.
    bool mediaBusy() const;
    CallQuality sendQuality() const;
    CallQuality receiveQuality() const;
    bool qualityLimited() const;
    // An unset direction keeps its choice; an unchanged pair changes nothing.
    void setQuality(std::optional<CallQuality> send, std::optional<CallQuality> receive);
    bool secureScreen() const;
    void setSecureScreen(bool on);
    QMap<qint64, CallParticipantInfo> participantInfo() const;
    void seedParticipantInfo(const v1::Account& account);
    QCoro::Task<bool> ensureBluetoothPickerAccess();
    // Fails when no call runs here or the server refuses; one status per account.
    QCoro::Task<v1::CallInvited> inviteParticipants(QList<qint64> accounts);
    // A group call rings `participants` only, or every member when none.
    QCoro::Task<> startCall(qint64 chatId, std::optional<QList<qint64>> participants);
    // Joins a running group call, through a conference link when `token` is set.
    QCoro::Task<> enterConference(v1::ConferencePreview preview, QString token);

    // The ring sound of the ringtone; tests replace it.
    static qint64 endedHoldMs() { return 1500; }

Q_SIGNALS:
    void changed();

private:
    // Lifecycle (call_service.cpp).
    QCoro::Task<> _acceptIncoming();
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

    // Pairs (call_pairs.cpp).
    QCoro::Task<CallPeer*> _createPeer(qint64 accountId);
    CallPeer* _peerFor(qint64 accountId) const;
    CallPeer* _primaryPeer() const;
    void _renamePeer(qint64 accountId);
    void _registerPeer(std::unique_ptr<CallPeer> peer);
    void _closePeer(std::unique_ptr<CallPeer> peer);
    QCoro::Task<> _pairOp(qint64 accountId, std::function<QCoro::Task<>()> op);
    void _onLocalCandidate(CallPeer* peer, const rtc::IceCandidate& candidate);
    void _onPeerState(CallPeer* peer, rtc::PeerState state);
    void _sendPeerIce(const CallPeer& peer, qint64 callId, const QString& text);
    QCoro::Task<> _applyPendingIce(CallPeer* peer, QString remoteSdp);
    void _addCandidate(CallPeer& peer, const QString& text);
    // Creates the offer or answer, pins its video codecs and applies it; the SDP in force.
    QCoro::Task<QString> _describeLocal(CallPeer* peer, bool offer, bool restart = false);
    QCoro::Task<> _setLocal(CallPeer* peer, rtc::SdpType type, QString sdp, bool restart);
    QCoro::Task<> _setRemote(CallPeer* peer, rtc::SdpType type, QString sdp);
    QCoro::Task<> _renegotiatePeer(CallPeer* peer);
    QCoro::Task<> _sendLocalOffer(CallPeer* peer, qint64 callId, QString sdp);
    QCoro::Task<> _sendPeerSdp(CallPeer* peer, qint64 callId, QString sdp, bool isAnswer);
    QCoro::Task<> _rollbackIfHaveLocalOffer(CallPeer* peer);
    void _scheduleRenegRetry(CallPeer* peer, qint64 offerSeq);

    struct PairQueue {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

    std::unique_ptr<CallHost> _host;
    std::unique_ptr<rtc::IRtcBackend> _backend;
    std::unique_ptr<CallRingtone> _ringtone;
    std::unique_ptr<CallAudioRoute> _audioRoute;
    std::map<qint64, std::shared_ptr<PairQueue>> _pairOps;
    std::vector<std::unique_ptr<CallPeer>> _peers; // in registration order
    std::map<qint64, QStringList> _pendingRemoteIce;
    std::map<qint64, v1::CallMediaState> _pendingMedia;
    std::map<CallPeer*, std::pair<QString, QString>> _lastSdp; // answer, the offer it answers
    std::optional<QCoro::Task<>> _accepting;
    bool _acceptRunning = false;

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

    // Kept for the call sheets.
    CallQuality _sendQuality = CallQuality::automatic;
    CallQuality _receiveQuality = CallQuality::automatic;
    bool _secureScreen = false;
    QMap<qint64, CallParticipantInfo> _participantInfo;
};

} // namespace zuno
