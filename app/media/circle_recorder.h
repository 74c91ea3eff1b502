#pragma once

#include "media/camera_capture.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace zuno {

// Owns the camera for video circles and for stills from the composer: opens
// the front or back camera with or without sound, records one video at a time
// with pause and resume, switches lenses, takes stills and releases the camera.
// Camera errors come out as the recording errors; failures of the camera are
// recorded as "camera.exception" diagnostic events.
class CircleRecorder : public QObject {
    Q_OBJECT
public:
    using ServiceFactory = std::function<std::unique_ptr<CameraService>()>;
    explicit CircleRecorder(ServiceFactory factory = createCameraService, QObject* parent = nullptr);
    ~CircleRecorder() override;

    QCoro::Task<> openCamera(bool front = true, bool withoutAudio = false);
    QCoro::Task<> start(bool withoutAudio = false);
    QCoro::Task<> startRecording();
    // The file when it holds at least 1,024 bytes; releases the camera. Never throws.
    QCoro::Task<std::optional<QString>> stop();
    // Ends any recording, deletes what it wrote and releases the camera. Never throws.
    QCoro::Task<> cancel();
    void pause();
    void resume();
    qint64 elapsedMs() const;
    QCoro::Task<bool> flipCamera();
    QCoro::Task<std::optional<QString>> takePhoto();
    void closeCamera();
    void dispose();

    bool isCameraOpen() const { return _controller != nullptr; }
    bool isRecording() const { return _startedAt.has_value(); }
    bool isPaused() const { return _pausedAt.has_value(); }
    bool front() const { return _front; }
    int previewEpoch() const { return _previewEpoch; }
    // The newest live picture of the open camera (null when closed).
    QImage lastFrame() const { return _lastFrame; }
    QSize previewSize() const;

    static QCoro::Task<bool> isSupported(ServiceFactory factory = createCameraService);
    static constexpr qint64 kMinBytes = 1024;

Q_SIGNALS:
    void previewEpochChanged(int epoch);
    void frameArrived(const QImage& image);

private:
    QCoro::Task<> _open(bool withoutAudio);
    void _resetTimes();
    void _disposeController();
    void _keepController(std::unique_ptr<CameraController> controller);
    CameraService& _cameras();

    ServiceFactory _factory;
    std::unique_ptr<CameraService> _service;
    CameraController* _controller = nullptr; // owned; released through _disposeController
    int _previewEpoch = 0;
    int _closes = 0; // counts releases, so an open that finishes after one is undone
    std::optional<qint64> _startedAt;
    std::optional<qint64> _pausedAt;
    qint64 _pausedTotal = 0;
    std::vector<CameraDescription> _known;
    bool _front = true;
    bool _starting = false;
    bool _opening = false;
    QImage _lastFrame;
};

// A camera error as the recording errors the callers know.
std::exception_ptr mapCameraError(std::exception_ptr error);

} // namespace zuno
