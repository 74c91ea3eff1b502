#pragma once

// What the call engine needs of WebRTC. The app implements it over GStreamer's
// webrtcbin (gst_rtc_backend.*); tests use a fake. Every callback and
// completion runs on the thread that created the backend (the UI loop).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuno::rtc {

class VideoFrameSlot;

enum class SdpType { Offer, Answer, Rollback };
enum class MediaKind { Audio, Video };
// ICE and DTLS folded into one.
enum class PeerState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, Closed };

QString peerStateName(PeerState state);

struct Status {
    bool ok = true;
    QString error;
    static Status failure(QString error) { return {false, std::move(error)}; }
};

struct IceCandidate {
    QString candidate; // "candidate:…", without "a="
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
};

struct PeerConfig {
    QList<IceServer> iceServers;
    QStringList localAddresses; // e.g. {"127.0.0.1"} on loopback; empty = all
    int jitterBufferMs = 200;
};

struct StreamStats {
    QString mid;
    MediaKind kind = MediaKind::Audio;
    bool inbound = true;
    quint64 bytes = 0;
    quint64 packets = 0;
    qint64 packetsLost = 0;
    double fractionLost = 0;
    double jitterMs = 0;
    std::optional<double> rttMs;
    quint64 decodedFrames = 0; // audio buffers or video frames after the decoder
    qint64 msSinceLastMedia = -1;
    // Decoded audio: RMS of the last interval on a 0 to 1 scale; none before any.
    std::optional<double> audioLevel;
};

// One report of the WebRTC statistics, with the W3C's camelCase value names.
struct StatsReport {
    QString id;
    QString type;
    double timestamp = 0; // ms
    QVariantMap values;
};

struct PeerStats {
    PeerState state = PeerState::New;
    QList<StreamStats> streams;
    QList<StatsReport> reports;
};

// The device of openLocalSource that captures the screen instead of a camera:
// the prefix, then the region "x,y,width,height" in the display's pixels
// (empty for the whole display; see screenRegionId).
inline constexpr QLatin1StringView screenDevicePrefix{"screen:"};
inline QString screenRegionId(int x, int y, int width, int height) {
    return QStringLiteral("%1,%2,%3,%4").arg(x).arg(y).arg(width).arg(height);
}
// The device of a video source that sends nothing: it only gives each pair its
// video track from the start, paused, so that either side may switch video on
// later without a new m-line (webrtcbin cannot turn a recvonly one around).
inline constexpr QLatin1StringView idleVideoDevice{"idle:"};

struct Capabilities {
    bool iceRestart = false;
    bool rollback = false;
    bool directionChange = false;
    bool reportsSilentPeerLoss = false;
};

class IPeerObserver {
public:
    virtual ~IPeerObserver() = default;
    virtual void onNegotiationNeeded() {}
    // `candidate` empty: gathering is complete.
    virtual void onLocalCandidate(const IceCandidate& candidate) = 0;
    virtual void onStateChanged(PeerState state) = 0;
    virtual void onRemoteTrack(const QString& mid, MediaKind kind) = 0;
    virtual void onFirstMedia(MediaKind) {}
    virtual void onMediaStalled(const QString&, int) {}
};

// One remote participant.
class IPeerConnection {
public:
    virtual ~IPeerConnection() = default;
    using SdpDone = std::function<void(Status, QString sdp)>;
    using Done = std::function<void(Status)>;
    // Waits internally until every local track carries its caps.
    virtual void createOffer(SdpDone done) = 0;
    virtual void createAnswer(SdpDone done) = 0;
    virtual void setLocalDescription(SdpType type, const QString& sdp, Done done) = 0;
    virtual void setRemoteDescription(SdpType type, const QString& sdp, Done done) = 0;
    virtual QString remoteDescription() const = 0;
    virtual SignalingState signalingState() const = 0;
    virtual void addRemoteCandidate(const IceCandidate& candidate) = 0;
    // Local media for this pair: a track fed from an open local source.
    virtual void addTrack(MediaKind kind, const QString& localSourceId) = 0;
    // Mute and camera-off: no SDP change, frames stop before the encoder.
    virtual void setTrackEnabled(MediaKind kind, bool enabled) = 0;
    virtual void setMaxBitrate(MediaKind kind, int bps) = 0;
    // What feeds the video track: another open source (camera or screen) or
    // none (frames stop before the encoder). No SDP change.
    virtual void replaceTrack(MediaKind kind, const QString& sourceId) { (void)kind, (void)sourceId; }
    // The video sender's caps; false when they cannot be applied.
    virtual bool setVideoLimits(int maxBitrate, int maxFps) {
        (void)maxFps;
        setMaxBitrate(MediaKind::Video, maxBitrate);
        return true;
    }
    virtual void setIceServers(const QList<IceServer>& servers) = 0;
    virtual void getStats(std::function<void(PeerStats)> done) = 0;
    // Decoded frames of the remote video track `mid`; none until that track
    // exists, or where the backend renders no video.
    virtual std::shared_ptr<VideoFrameSlot> remoteVideo(const QString& mid) {
        (void)mid;
        return nullptr;
    }
    // Safe in any state; never blocks on a stuck pad. Callbacks stop.
    virtual void close() = 0;
};

struct AudioDevice {
    QString id;
    QString label;
};

// Process-wide: capture, playout, the peer factory.
class IRtcBackend {
public:
    virtual ~IRtcBackend() = default;
    virtual Capabilities capabilities() const = 0;
    // Makes the process's DTLS certificate off the call path (and loads what
    // that needs off the UI thread); done once the warm-up is in place.
    virtual QCoro::Task<> prewarm() = 0;
    // An id for addTrack; an empty device is the default one.
    virtual QString openLocalSource(MediaKind kind, const QString& device) = 0;
    virtual void closeLocalSource(const QString& sourceId) = 0;
    // The screen as a video source, asynchronously (a picker may ask the user
    // first); `done` gets the source id, or an empty one and the platform's
    // error (empty when there is just no screen to capture).
    virtual void openScreenSource(const QString& screenId, std::function<void(QString, QString)> done) {
        done(openLocalSource(MediaKind::Video, QString(screenDevicePrefix) + screenId), {});
    }
    // The microphone's RMS of the last interval on a 0 to 1 scale; none where
    // the capture does not measure it.
    virtual std::optional<double> localAudioLevel(const QString& sourceId) const {
        (void)sourceId;
        return std::nullopt;
    }
    // The preview of an open local video source; none where there is none.
    virtual std::shared_ptr<VideoFrameSlot> localVideo(const QString& sourceId) {
        (void)sourceId;
        return nullptr;
    }
    // What lists the audio outputs: it holds nothing of the backend, so it runs on
    // a worker thread (probing the devices takes a while).
    virtual std::function<QList<AudioDevice>()> audioOutputLister() = 0;
    virtual bool setAudioOutput(const QString& deviceId) = 0;
    // Called when the list of audio outputs changes; none stops watching.
    virtual void watchAudioOutputs(std::function<void()> changed) = 0;
    virtual std::unique_ptr<IPeerConnection> createPeer(const PeerConfig& config, IPeerObserver* observer) = 0;
};

} // namespace zuno::rtc
