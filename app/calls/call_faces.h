#pragma once

// The public sides of the call engine's parts, reached through CallService's
// accessors: calls.reads().phase(), calls.media().setCameraEnabled(true), …

#include "calls/call_mesh.h"
#include "calls/call_peer.h"
#include "calls/call_quality.h"
#include "calls/rtc.h"

#include "zuno/v1/calls.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zuno {

enum class CallPhase { idle, outgoing, incoming, active, ended };
// The source of the user's outgoing video.
using VideoSource = calls::VideoSource;

// What the call screen reads: the call, its names and states, the pairs and the
// pictures of the tiles.
class CallReads {
public:
    virtual CallPhase phase() const = 0;
    virtual bool inCall() const = 0;
    virtual std::optional<qint64> callId() const = 0;
    virtual std::optional<qint64> chatId() const = 0;
    virtual bool isVideo() const = 0;
    virtual bool isCaller() const = 0;
    virtual bool isGroup() const = 0;
    virtual bool minimized() const = 0;
    virtual std::optional<QString> endText() const = 0;
    virtual std::optional<QString> mediaError() const = 0;
    virtual QString pairState() const = 0;
    // One-to-one: what the peer's media states said.
    virtual bool peerVideoOn() const = 0;
    virtual bool peerMediaKnown() const = 0;
    virtual bool peerScreenOn() const = 0;
    virtual QString peerName() const = 0;
    virtual std::optional<qint64> peerId() const = 0;
    // Who placed the call that rang here; none for a call this user placed.
    virtual std::optional<qint64> callerId() const = 0;
    virtual qint64 talkTimeMs() const = 0;
    virtual bool noAnswer() const = 0;
    virtual bool reconnecting() const = 0;
    virtual QList<const CallPeer*> peers() const = 0;
    virtual const QMap<qint64, int>& memberStates() const = 0;
    virtual std::optional<qint64> myId() const = 0;
    // The decoded video of a participant's camera or shared screen; none while
    // that pair shows no video.
    virtual std::shared_ptr<rtc::VideoFrameSlot> remoteVideoOf(qint64 accountId) const = 0;
    // One-to-one: the peer's video.
    virtual std::shared_ptr<rtc::VideoFrameSlot> remoteVideo() const = 0;
    virtual bool remoteScreenOn() const = 0;
    virtual std::optional<qint64> presenterId() const = 0;

protected:
    ~CallReads() = default;
};

// The user's own media: microphone, camera, screen sharing, the local preview
// and the secure screen. Mute and camera-off travel as media states; the SDP
// does not change.
class CallMedia {
public:
    // The camera flag, or a screen share being asked for: either lights the camera.
    virtual bool cameraOn() const = 0;
    virtual bool cameraChosen() const = 0; // the camera flag itself
    virtual bool videoOn() const = 0;
    virtual bool screenSharing() const = 0;
    virtual bool screenShareRequested() const = 0;
    virtual bool screenPaused() const = 0;
    virtual bool muted() const = 0;
    virtual bool mediaBusy() const = 0;
    virtual bool secureScreen() const = 0;
    // Why the window cannot be protected here; none when it can.
    virtual std::optional<QString> secureScreenUnavailable() const = 0;
    // Screen while sharing; camera while the camera or any video is on; else off.
    virtual VideoSource videoSource() const = 0;
    virtual bool localPreviewOn() const = 0;
    // Frames of the local preview (camera or shared screen); none while it is off.
    virtual std::shared_ptr<rtc::VideoFrameSlot> localVideo() const = 0;
    virtual double localAspect() const = 0;

    virtual void toggleMic() = 0;
    virtual void setCameraEnabled(bool on) = 0;
    virtual QCoro::Task<> setVideoSource(VideoSource source) = 0;
    virtual void setSecureScreen(bool on) = 0;
    // The screen to share, none when the user cancelled; without a picker the
    // whole display is shared.
    using ScreenPicker = std::function<QCoro::Task<std::optional<QString>>()>;
    virtual void setScreenPicker(ScreenPicker picker) = 0;

protected:
    ~CallMedia() = default;
};

// The microphone and camera the user chose, and the audio outputs.
class CallDevices {
public:
    // Empty: the system's default. A change during a call switches the open source.
    virtual void setCaptureDevices(QString microphone, QString camera) = 0;
    virtual QList<rtc::AudioDevice> audioOutputs() const = 0;
    virtual std::optional<QString> selectedAudioOutput() const = 0;
    virtual QCoro::Task<bool> refreshAudioOutputs() = 0;
    virtual QCoro::Task<bool> selectAudioOutput(QString deviceId) = 0;
    virtual QCoro::Task<bool> ensureBluetoothPickerAccess() = 0;

protected:
    ~CallDevices() = default;
};

// A group call's members: their names and invitations.
class CallMesh {
public:
    virtual const QMap<qint64, CallParticipantInfo>& participantInfo() const = 0;
    // Names of an account about to be invited, before the server knows them.
    virtual void seedParticipantInfo(const v1::Account& account) = 0;
    // The rows of the server's reply, in its order.
    virtual QCoro::Task<QList<v1::CallInviteStatus>> inviteParticipants(QList<qint64> accounts) = 0;

protected:
    ~CallMesh() = default;
};

// What a live call watches: who speaks, whether remote video moves, and the
// link quality with the user's limits.
class CallWatches {
public:
    // Account id to speaking: measured here, or said by the member's own media state.
    virtual QMap<qint64, bool> speaking() const = 0;
    virtual bool selfSpeaking() const = 0;
    // The primary pair's remote camera picture stopped advancing; false without a pair.
    virtual bool remoteVideoStale() const = 0;
    virtual CallQuality sendQuality() const = 0;
    virtual CallQuality receiveQuality() const = 0;
    virtual bool qualityLimited() const = 0;
    virtual QCoro::Task<> setQuality(std::optional<CallQuality> receive, std::optional<CallQuality> send) = 0;
    // One statistics sample of a pair at call time `atMs`: audio QoS, then the
    // link verdict; a changed verdict republishes and updates the pair's policy.
    virtual void observePairStats(qint64 accountId, const rtc::PeerStats& stats, qint64 atMs) = 0;

protected:
    ~CallWatches() = default;
};

} // namespace zuno
