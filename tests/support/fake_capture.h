/*
 * Lets a test drive audio and video recording and then look at what was asked for. FakeService
 * hands out FakeController objects, and all of them write into one CameraLog held by reference, so
 * the log must outlive them and its counts remain readable after a controller is destroyed.
 * FakeMic keeps its own switches and counts. Switches take effect when a call reads them, so a
 * test sets them beforehand.
 */
#pragma once

// Stand-ins for the microphone and the cameras, so recording runs without devices.
#include "core/completer.h"
#include "media/audio_capture.h"
#include "media/camera_capture.h"
#include "media/recording_errors.h"

#include <QFile>
#include <QImage>

#include <memory>
#include <stdexcept>
#include <vector>

namespace fakecapture {

using zuno::CameraDescription;

// The microphone as the recorder sees it: writes `bytes` to the file on stop.
struct FakeMic : zuno::AudioCaptureService {
    bool allow = true;
    bool unsupported = false;
    bool failPause = false;
    QByteArray bytes = "aac";
    QString path;
    int starts = 0;
    int stops = 0;
    QCoro::Task<bool> requestPermission() override {
        // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task,
        // not at the call itself.
        if (unsupported)
            throw zuno::RecordingUnsupported();
        co_return allow;
    }
    QCoro::Task<bool> hasPermission() override {
        if (unsupported)
            throw zuno::RecordingUnsupported();
        co_return allow;
    }
    QCoro::Task<> start(QString p, zuno::AudioCaptureConfig) override {
        ++starts;
        path = p;
        co_return;
    }
    void pause() override {
        if (failPause)
            throw std::runtime_error("no pause");
    }
    void resume() override {}
    QCoro::Task<std::optional<QString>> stop() override {
        ++stops;
        // A stop without a start, or a second stop, is counted but writes no file and yields no
        // path.
        if (path.isEmpty())
            co_return std::nullopt;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        // Hands the path over and leaves it empty, which is what makes the next stop() yield
        // nothing.
        co_return std::exchange(path, QString());
    }
};

// What the fake cameras did, shared by the service and its controllers.
struct CameraLog {
    int created = 0;
    int released = 0;
    int opening = 0;
    qint64 fileBytes = 4096;
    QString failInitCode;
    bool failSwitch = false;
    std::vector<QString> written;
    std::shared_ptr<core::Completer<bool>> gate; // holds initialize() while set
    QImage picture; // shown as the live picture once the camera is up
};

class FakeController : public zuno::CameraController {
public:
    FakeController(CameraLog& log, CameraDescription camera) : _log(log), camera(std::move(camera)) {}
    QCoro::Task<> initialize() override {
        ++_log.opening;
        // The local copy keeps the completer alive across the suspension even if the test resets
        // the log's gate meanwhile. `opening` is already raised by then, so a test can see that
        // initialization is pending.
        if (auto gate = _log.gate) {
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        // Read after the gate, so a test can still choose the failure while initialize() is
        // waiting.
        if (!_log.failInitCode.isEmpty())
            throw zuno::CaptureError(_log.failInitCode, QStringLiteral("refused"));
        // Set before the frame goes out, so a directly connected slot that asks isInitialized()
        // gets true.
        _ready = true;
        if (!_log.picture.isNull())
            Q_EMIT frame(_log.picture);
    }
    bool isInitialized() const override { return _ready; }
    QSize previewSize() const override { return {640, 480}; }
    QCoro::Task<> startVideoRecording() override {
        // Numbered by the videos written so far in the shared log: the first is fake-0.mp4, the
        // next fake-1.mp4, also when another controller records it.
        _path = zuno::recordingDirectory() + QStringLiteral("/fake-%1.mp4").arg(_log.written.size());
        QFile f(_path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(int(_log.fileBytes), 'v'));
        _log.written.push_back(_path);
        co_return;
    }
    void pauseVideoRecording() override { ++pauses; }
    void resumeVideoRecording() override { ++resumes; }
    QCoro::Task<QString> stopVideoRecording() override { co_return std::exchange(_path, QString()); }
    // Only names a path; no file is created there.
    QCoro::Task<QString> takePicture() override { co_return zuno::recordingDirectory() + QStringLiteral("/still.jpg"); }
    QCoro::Task<> setDescription(CameraDescription c) override {
        // Refuses before the assignment, so a failed switch leaves `camera` as it was.
        if (_log.failSwitch)
            throw zuno::CaptureError(QStringLiteral("busy"), QStringLiteral("no"));
        camera = std::move(c);
        co_return;
    }
    void release() override { ++_log.released; }

    int pauses = 0;
    int resumes = 0;

private:
    CameraLog& _log;
    QString _path;
    bool _ready = false;

public:
    CameraDescription camera;
};

struct FakeService : zuno::CameraService {
    FakeService(CameraLog& log, std::vector<CameraDescription> cameras) : log(log), cameras(std::move(cameras)) {}
    QCoro::Task<std::vector<CameraDescription>> availableCameras() override {
        std::vector<CameraDescription> copy = cameras; // co_return of a member would move it out
        co_return copy;
    }
    std::unique_ptr<zuno::CameraController> create(CameraDescription camera, bool audio) override {
        ++log.created;
        lastAudio = audio;
        auto c = std::make_unique<FakeController>(log, std::move(camera));
        // Borrowed pointer: the caller owns the controller, and `last` is valid only until the
        // caller destroys it.
        last = c.get();
        return c;
    }
    CameraLog& log;
    std::vector<CameraDescription> cameras;
    FakeController* last = nullptr;
    bool lastAudio = true;
};

} // namespace fakecapture
