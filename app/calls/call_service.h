#pragma once

#include "calls/call_host.h"
#include "calls/call_mesh.h"
#include "calls/call_native_side.h"
#include "calls/call_peer.h"
#include "calls/call_quality.h"
#include "domain/call_rules.h"
#include "calls/rtc.h"
#include "core/clock.h"
#include "core/completer.h"
#include "session/calls_link/call_link.h"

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
#include <tuple>
#include <set>

namespace zuno {

class CallAudioRoute;
class CallRingtone;
class SpeakingDetector;
class CallFrameWatch;
class ZunoConnection;
class ZunoSession;

enum class CallPhase { idle, outgoing, incoming, active, ended };
// The source of the user's outgoing video.
using VideoSource = calls::VideoSource;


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

    // Where the secure screen and the end of a share are told; the default side is silent.
    void setNativeSide(std::unique_ptr<CallNativeSide> side);
    // Why the window cannot be protected here; none when it can.
    std::optional<QString> secureScreenUnavailable() const;

    // The STUN server a pair is given when the server names none: the
    // preference "callFallbackStunUrl", else a public one.
    static inline const QString kDefaultFallbackStun = QStringLiteral("stun:stun.l.google.com:19302");
    static QString fallbackStunUrl();

    // The per-account installation id (the push service's).
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source);

    CallPhase phase() const;
    bool inCall() const;
    std::optional<qint64> callId() const;
    std::optional<qint64> chatId() const;
    bool isVideo() const;
    bool isCaller() const;
    bool isGroup() const;
    // The camera flag, or a screen share being asked for: either lights the camera.
    bool cameraOn() const;
    bool screenSharing() const;
    bool screenShareRequested() const;
    bool muted() const;
    bool minimized() const;
    std::optional<QString> endText() const;
    std::optional<QString> mediaError() const;
    QString pairState() const;
    bool peerVideoOn() const;
    bool peerMediaKnown() const;
    QString peerName() const;
    std::optional<qint64> peerId() const;
    qint64 talkTimeMs() const;
    bool noAnswer() const;
    bool reconnecting() const;
    QList<const CallPeer*> peers() const;
    const QMap<qint64, int>& memberStates() const;
    QList<rtc::AudioDevice> audioOutputs() const;
    std::optional<QString> selectedAudioOutput() const;
    rtc::IRtcBackend* backend() const;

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
    QCoro::Task<> onLogout() override;
    void onSignalingRestored(ZunoConnection* connection) override;

    void notifyListeners();

    // Read by the call screen.
    std::optional<qint64> myId() const;
    // The decoded video of a participant's camera or shared screen; none while
    // that pair shows no video.
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideoOf(qint64 accountId) const;
    // One-to-one: the peer's video.
    std::shared_ptr<rtc::VideoFrameSlot> remoteVideo() const;

    // Group membership and the mesh.
    const QMap<qint64, CallParticipantInfo>& participantInfo() const;
    // Names of an account about to be invited, before the server knows them.
    void seedParticipantInfo(const v1::Account& account);
    // The rows of the server's reply, in its order.
    QCoro::Task<QList<v1::CallInviteStatus>> inviteParticipants(QList<qint64> accounts);

    // Read by the call sheets.
    QCoro::Task<bool> ensureBluetoothPickerAccess();
    // A group call rings `participants` only, or every member when none.
    QCoro::Task<> startCall(qint64 chatId, std::optional<QList<qint64>> participants);
    // Joins a running group call, through a conference link when `token` is set.
    QCoro::Task<> enterConference(v1::ConferencePreview preview, QString token);

    // Speaking detection.
    // Account id to speaking: measured here, or said by the member's own media state.
    QMap<qint64, bool> speaking() const;
    bool selfSpeaking() const;

    // Remote video frame watch.
    // The primary pair's remote camera picture stopped advancing; false without a pair.
    bool remoteVideoStale() const;

    // The ring sound of the ringtone; tests replace it.
    static qint64 endedHoldMs() { return 1500; }

    // Local media, screen sharing, link quality and the video policy.
    using VideoSource = calls::VideoSource;
    bool mediaBusy() const;
    bool videoOn() const;
    bool cameraChosen() const; // the camera flag itself
    bool screenPaused() const;
    bool secureScreen() const;
    CallQuality sendQuality() const;
    CallQuality receiveQuality() const;
    bool qualityLimited() const;
    // Screen while sharing; camera while the camera or any video is on; else off.
    VideoSource videoSource() const;
    bool localPreviewOn() const;
    // Frames of the local preview (camera or shared screen); none while it is off.
    std::shared_ptr<rtc::VideoFrameSlot> localVideo() const;
    double localAspect() const;
    bool peerScreenOn() const;
    bool remoteScreenOn() const;
    std::optional<qint64> presenterId() const;
    QCoro::Task<> setVideoSource(VideoSource source);
    QCoro::Task<> setQuality(std::optional<CallQuality> receive, std::optional<CallQuality> send);
    void setSecureScreen(bool on);
    // Capture devices: the microphone and camera the user chose (empty: the
    // system's default); a change during a call switches the open source. The
    // screen picker gives the screen to share, none when the user cancelled;
    // without one the whole display is shared.
    void setCaptureDevices(QString microphone, QString camera);
    using ScreenPicker = std::function<QCoro::Task<std::optional<QString>>()>;
    void setScreenPicker(ScreenPicker picker);
    // One statistics sample of a pair at call time `atMs`: audio QoS, then the
    // link verdict; a changed verdict republishes and updates the pair's policy.
    void observePairStats(qint64 accountId, const rtc::PeerStats& stats, qint64 atMs);

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno
