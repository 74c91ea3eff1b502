#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zuno {

// How a voice message is encoded.
struct AudioCaptureConfig {
    QString codec = QStringLiteral("aac-lc");
    int bitRate = 64000;
    int sampleRate = 44100;
    int channels = 1;
};

// The platform's microphone recorder, bound to the default input device.
// Failures are exceptions; RecordingUnsupported where there is no recorder,
// RecordingPermissionDenied(microphone) where no microphone would start.
class AudioCaptureService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the microphone may be used (asking the user where the platform does).
    virtual QCoro::Task<bool> requestPermission() = 0;
    // The same without asking; only its failing matters to the probe.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Completes once recording into `path` has begun.
    virtual QCoro::Task<> start(QString path, AudioCaptureConfig config) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Completes when the file is closed: its path, or none when nothing recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;

Q_SIGNALS:
    // The input level in dBFS (0 or below), every 80 ms while recording.
    void amplitude(double dbfs);
};

// The GStreamer recorder over the default microphone.
std::unique_ptr<AudioCaptureService> createAudioCapture();

} // namespace zuno
