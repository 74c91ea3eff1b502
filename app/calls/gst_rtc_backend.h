#pragma once

// WebRTC over GStreamer 1.22 webrtcbin and libnice. One pipeline holds the
// local sources (each ending in a tee); every peer connection adds its own
// webrtcbin with per-pair encoders fed from those tees, and a decode branch per
// remote stream. webrtcbin's gaps are handled here, so the engine above never
// sees them: sink caps are awaited before offers, mline indexes are mapped to
// mids, teardown runs in the order that cannot deadlock, UPnP stays off.

#include "calls/rtc.h"

#include <QObject>
#include <QRect>

#include <atomic>
#include <cmath>
#include <map>
#include <vector>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace zuno::rtc {

// Object data key on a `level` element: a std::function<void(double rmsDb)>*
// that receives its readings on the streaming thread.
inline constexpr const char* kLevelSinkKey = "zuno-level-sink";
// A level element's RMS in dB on the 0 to 1 scale of the statistics; digital
// silence (-700 dB and the like) is 0.
inline double linearLevel(double rmsDb) { return rmsDb <= -127 ? 0.0 : std::pow(10.0, rmsDb / 20.0); }

// The region of a screen id (screenRegionId); none for the whole display or a
// malformed id.
std::optional<QRect> screenRegionOf(const QString& id);

struct GstBackendOptions {
    // audiotestsrc and videotestsrc in place of the microphone and the camera,
    // and remote audio into a fakesink: for tests and benchmarks.
    bool testMedia = false;
};

class GstRtcBackend final : public QObject, public IRtcBackend {
    Q_OBJECT
public:
    // Initialises GStreamer once per process. Throws when webrtcbin is missing.
    explicit GstRtcBackend(GstBackendOptions options = {}, QObject* parent = nullptr);
    ~GstRtcBackend() override;

    static bool available();

    Capabilities capabilities() const override { return {}; }
    QCoro::Task<> prewarm() override;
    QString openLocalSource(MediaKind kind, const QString& device) override;
    void closeLocalSource(const QString& sourceId) override;
    std::shared_ptr<VideoFrameSlot> localVideo(const QString& sourceId) override;
    std::optional<double> localAudioLevel(const QString& sourceId) const override;
    std::function<QList<AudioDevice>()> audioOutputLister() override;
    bool setAudioOutput(const QString& deviceId) override;
    void watchAudioOutputs(std::function<void()> changed) override;
    std::unique_ptr<IPeerConnection> createPeer(const PeerConfig& config, IPeerObserver* observer) override;

    // The tee at the end of a local source, for the peers' send branches.
    GstElement* sourceTee(const QString& sourceId) const;
    MediaKind sourceKind(const QString& sourceId) const;
    GstElement* pipeline() const { return _pipeline; }
    const GstBackendOptions& options() const { return _options; }
    QString audioOutput() const { return _audioOutput; }

    // Peers follow the chosen audio output through these.
    // A pair's playout; false when its sinks could not take the device.
    int addAudioRoute(std::function<bool(const QString&)> route);
    void removeAudioRoute(int id);

private:
    struct Source {
        MediaKind kind;
        std::vector<GstElement*> elements;
        GstElement* tee = nullptr;
        // The preview branch, made on first ask.
        std::vector<GstElement*> preview;
        GstPad* previewPad = nullptr;
        std::shared_ptr<VideoFrameSlot> frames;
        // Microphone: linear RMS of the last interval, written by its level element; -1 before any.
        std::shared_ptr<std::atomic<double>> level;
    };
    GstBackendOptions _options;
    GstElement* _pipeline = nullptr;
    std::map<QString, Source> _sources;
    int _nextSource = 0;
    QString _audioOutput;
    std::map<int, std::function<bool(const QString&)>> _routes;
    int _nextRoute = 1;
    struct Monitor;
    std::unique_ptr<Monitor> _monitor;
    GstElement* _prewarm = nullptr;
    bool _prewarming = false;
};

} // namespace zuno::rtc
