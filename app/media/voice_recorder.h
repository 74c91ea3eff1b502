#pragma once

#include "media/audio_capture.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

// A finished voice message.
struct VoiceRecording {
    QString path;
    int durationMs = 0;
    QList<int> waveform; // at most 48 bars of 1..30
    QString mime = QStringLiteral("audio/mp4");
    QString name = QStringLiteral("voice.m4a");
};

namespace voice {
// dBFS to the 0..30 level the bars are drawn from.
double levelOf(double dbfs);
// Levels to at most 48 bars of 1..30 (the loudest level of each bucket).
QList<int> resample(const std::vector<double>& levels);
} // namespace voice

// Records one voice message at a time into the private recordings folder,
// keeps the input levels, counts the recorded time without pauses, and on
// stop judges the take: too short or empty gives nothing.
class VoiceRecorder {
public:
    using Factory = std::function<std::unique_ptr<AudioCaptureService>()>;
    explicit VoiceRecorder(Factory factory = createAudioCapture);
    ~VoiceRecorder();
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Throws RecordingPermissionDenied(microphone), RecordingUnsupported or the service's error.
    QCoro::Task<> start();
    QCoro::Task<std::optional<VoiceRecording>> stop();
    QCoro::Task<> cancel();
    void pause();
    void resume();
    qint64 elapsedMs() const;
    double currentLevel() const { return _levels.empty() ? 0.0 : _levels.back(); }
    bool recording() const { return _startedAt.has_value(); }
    bool paused() const { return _pausedAt.has_value(); }
    // Releases the service after cancelling what runs.
    QCoro::Task<> dispose();

    static QCoro::Task<bool> isSupported(Factory factory = createAudioCapture);
    static constexpr int kMinDurationMs = 700;

private:
    QCoro::Task<> _startLocked();
    AudioCaptureService& _service();
    void _unsubscribe();

    Factory _factory;
    std::unique_ptr<AudioCaptureService> _recorder;
    QMetaObject::Connection _levelSubscription;
    std::optional<qint64> _startedAt; // monotonic ms
    std::optional<qint64> _pausedAt;
    qint64 _pausedTotal = 0;
    std::vector<double> _levels;
    bool _starting = false;
};

} // namespace zuno
