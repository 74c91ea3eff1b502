/*
 * Records one voice take at a time and turns its loudness into a waveform of at most 48 bars.
 * start() runs the capture service, whose amplitude signal fills _levels until stop() or cancel()
 * disconnects it. _startedAt marks a running take, and _pausedAt with _pausedTotal keeps pauses
 * out of its length. stop() hands over the take or deletes one that is too short, while cancel()
 * deletes it in any case.
 */
#include "media/voice_recorder.h"

#include "core/clock.h"
#include "core/logging.h"
#include "media/recording_errors.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace voice {

// Maps -45 dBFS to 0, -22.5 to 15 and 0 to 30; values outside are clamped.
double levelOf(double dbfs) { return std::clamp((dbfs + 45.0) / 45.0 * 30.0, 0.0, 30.0); }

namespace {
// The lower bound of 1 keeps a visible bar for silence.
int bar(double level) { return std::clamp(int(std::round(level)), 1, 30); }
} // namespace

// Up to 48 levels give one bar each, so a short take has fewer bars and an empty one none.
QList<int> resample(const std::vector<double>& levels) {
    constexpr qsizetype kBars = 48;
    QList<int> out;
    const qsizetype n = qsizetype(levels.size());
    if (n <= kBars) {
        for (double l : levels)
            out << bar(l);
        return out;
    }
    for (qsizetype i = 0; i < kBars; ++i) {
        // Each bar takes the loudest level of its window, rounded down at the start and up at the
        // end so that no level is skipped. With 100 levels, bar 0 covers 0 to 2, bar 1 covers 2 to
        // 4 and the last covers 97 to 99.
        const qsizetype from = i * n / kBars;
        const qsizetype to = std::min(n, ((i + 1) * n + kBars - 1) / kBars);
        double loudest = levels[size_t(from)];
        for (qsizetype k = from; k < to; ++k)
            loudest = std::max(loudest, levels[size_t(k)]);
        out << bar(loudest);
    }
    return out;
}

} // namespace voice

VoiceRecorder::VoiceRecorder(Factory factory) : _factory(std::move(factory)) {}

VoiceRecorder::~VoiceRecorder() {
    // The amplitude handler captures this object and must not be called after it is gone.
    _unsubscribe();
    // A take nobody stopped is not kept; the service closes its file on destruction.
}

// Created on first use, and again after dispose().
AudioCaptureService& VoiceRecorder::_service() {
    if (!_recorder)
        _recorder = _factory();
    return *_recorder;
}

void VoiceRecorder::_unsubscribe() {
    if (_levelSubscription)
        QObject::disconnect(_levelSubscription);
    _levelSubscription = {};
}

QCoro::Task<> VoiceRecorder::start() {
    // _startedAt is set late, after the permission question and the service's start; _starting
    // covers that time, so a second call does nothing.
    if (_startedAt || _starting)
        co_return;
    _starting = true;
    // Clears the flag after a throw too, or no later start would get through.
    const auto done = qScopeGuard([this] { _starting = false; });
    auto starting = _startLocked();
    co_await std::move(starting);
}

QCoro::Task<> VoiceRecorder::_startLocked() {
    AudioCaptureService& service = _service();
    auto asking = service.requestPermission();
    const bool allowed = co_await std::move(asking);
    if (!allowed)
        throw RecordingPermissionDenied(RecordPermission::microphone);
    const QString folder = recordingDirectory();
    if (folder.isEmpty())
        throw CaptureError(QStringLiteral("no_folder"), QStringLiteral("no private folder for recordings"));
    const QString path =
        folder + QStringLiteral("/voice-") + QString::number(core::Clock::I().nowMs()) + QStringLiteral(".m4a");
    _levels.clear();
    _pausedTotal = 0;
    _pausedAt.reset();
    auto recording = service.start(path, AudioCaptureConfig{});
    co_await std::move(recording);
    // After the service started, so its start-up delay is not counted.
    _startedAt = core::Clock::I().monotonicMs();
    _unsubscribe();
    // The service is also the context object, so the connection ends with it.
    _levelSubscription = QObject::connect(&service, &AudioCaptureService::amplitude, &service,
                                          [this](double dbfs) { _levels.push_back(voice::levelOf(dbfs)); });
}

qint64 VoiceRecorder::elapsedMs() const {
    if (!_startedAt)
        return 0;
    // During a pause the end stands still at its beginning. Started at 1000, paused at 3000,
    // resumed at 4000 and read at 6000, this gives 6000 - 1000 - 1000 = 4000 ms.
    const qint64 end = _pausedAt.value_or(core::Clock::I().monotonicMs());
    return std::max<qint64>(0, end - *_startedAt - _pausedTotal);
}

void VoiceRecorder::pause() {
    if (!_startedAt || _pausedAt || !_recorder)
        return;
    try {
        _recorder->pause();
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "voice pause failed:" << e.what();
        return;
    }
    // Set only once the service has paused, so after a failed pause the time goes on counting, as
    // the recording does.
    _pausedAt = core::Clock::I().monotonicMs();
}

void VoiceRecorder::resume() {
    if (!_pausedAt || !_recorder)
        return;
    try {
        _recorder->resume();
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "voice resume failed:" << e.what();
        return;
    }
    // After a failed resume this is not reached, and the take still counts as paused.
    _pausedTotal += core::Clock::I().monotonicMs() - *_pausedAt;
    _pausedAt.reset();
}

QCoro::Task<std::optional<VoiceRecording>> VoiceRecorder::stop() {
    if (!_startedAt)
        co_return std::nullopt;
    // Must be read before the resets below, which would make it 0. Those come before the await, so
    // a second stop() meanwhile returns none.
    const qint64 duration = elapsedMs();
    _startedAt.reset();
    _pausedAt.reset();
    _pausedTotal = 0;
    _unsubscribe();
    std::optional<QString> path;
    try {
        auto stopping = _service().stop();
        path = co_await std::move(stopping);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "voice stop failed:" << e.what();
        co_return std::nullopt;
    }
    if (!path)
        co_return std::nullopt;
    const QFileInfo file(*path);
    if (duration >= kMinDurationMs && file.exists() && file.size() > 0) {
        VoiceRecording take;
        take.path = *path;
        take.durationMs = int(duration);
        take.waveform = voice::resample(_levels);
        co_return take;
    }
    deleteQuietly(*path);
    co_return std::nullopt;
}

// Unlike stop(), this asks the service to stop even when no take is marked as running.
QCoro::Task<> VoiceRecorder::cancel() {
    _startedAt.reset();
    _pausedAt.reset();
    _pausedTotal = 0;
    _unsubscribe();
    try {
        auto stopping = _service().stop();
        const std::optional<QString> path = co_await std::move(stopping);
        if (path)
            deleteQuietly(*path);
    } catch (const std::exception& e) {
        qCDebug(lcMedia) << "voice cancel:" << e.what();
    }
}

QCoro::Task<> VoiceRecorder::dispose() {
    auto cancelling = cancel();
    co_await std::move(cancelling);
    // Only after cancel() has finished, because its stop still runs on the service.
    _recorder.reset();
}

QCoro::Task<bool> VoiceRecorder::isSupported(Factory factory) {
    try {
        std::unique_ptr<AudioCaptureService> probe = factory();
        // The answer is not used: a service that can be created and asked counts as supported,
        // even when permission is refused.
        auto asking = probe->hasPermission();
        co_await std::move(asking);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace zuno
