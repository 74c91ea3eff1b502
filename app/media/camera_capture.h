#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace zuno {

enum class CameraLens { front, back, external };

struct CameraDescription {
    QString id;   // the platform's handle of the device
    QString name; // what the device calls itself
    CameraLens lens = CameraLens::front;
};

// One open camera. Failures are CaptureError with the camera error's code;
// RecordingUnsupported where the platform has no camera implementation.
class CameraController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Completes when the camera delivers pictures.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    // The preview's size once known; empty before.
    virtual QSize previewSize() const = 0;
    virtual QCoro::Task<> startVideoRecording() = 0;
    virtual void pauseVideoRecording() = 0;
    virtual void resumeVideoRecording() = 0;
    // Completes when the file is closed; its path.
    virtual QCoro::Task<QString> stopVideoRecording() = 0;
    // A still picture's file.
    virtual QCoro::Task<QString> takePicture() = 0;
    // Goes on with another camera.
    virtual QCoro::Task<> setDescription(CameraDescription camera) = 0;
    // Frees the camera and the microphone; the controller is done after it.
    virtual void release() = 0;

Q_SIGNALS:
    // The live picture, on the UI thread.
    void frame(const QImage& image);
};

// The platform's cameras.
class CameraService {
public:
    virtual ~CameraService() = default;
    // Empty when there is none or access is refused; throws when listing fails.
    virtual QCoro::Task<std::vector<CameraDescription>> availableCameras() = 0;
    // A controller at the medium preset, recording sound only with `audio`.
    virtual std::unique_ptr<CameraController> create(CameraDescription camera, bool audio) = 0;
};

// The GStreamer cameras of this desktop.
std::unique_ptr<CameraService> createCameraService();

} // namespace zuno
