#pragma once

#include "media/camera_capture.h"

#include <QImage>

#include <functional>
#include <memory>

namespace zuno {

class GstPipeline;

// Where a GStreamer camera gets its pictures and sound: the devices of this
// desktop in the app, test sources in tests.
struct GstCameraSources {
    // Video source description for a camera; empty `id` means the default.
    std::function<QString(const CameraDescription&)> video;
    QString audio = QStringLiteral("autoaudiosrc");
};

// A camera as a GStreamer pipeline: the picture is cropped to a square of
// 480 × 480; recording adds H.264 and AAC into MP4 in the private folder.
class GstCameraController final : public CameraController {
    Q_OBJECT
public:
    GstCameraController(CameraDescription camera, bool audio, GstCameraSources sources, QObject* parent = nullptr);
    ~GstCameraController() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return _initialized; }
    QSize previewSize() const override { return _initialized ? QSize(kSide, kSide) : QSize(); }
    QCoro::Task<> startVideoRecording() override;
    void pauseVideoRecording() override;
    void resumeVideoRecording() override;
    QCoro::Task<QString> stopVideoRecording() override;
    QCoro::Task<QString> takePicture() override;
    QCoro::Task<> setDescription(CameraDescription camera) override;
    void release() override;

    static QStringList requiredElements();
    static constexpr int kSide = 480;

private:
    QCoro::Task<> _run(bool recording);
    void _onFrame(const QImage& image);

    CameraDescription _camera;
    bool _audio;
    GstCameraSources _sources;
    std::unique_ptr<GstPipeline> _pipeline;
    QString _recordingPath;
    bool _initialized = false;
    QImage _last;
};

class GstCameraService final : public CameraService {
public:
    explicit GstCameraService(GstCameraSources sources = {}, std::vector<CameraDescription> fixed = {});
    QCoro::Task<std::vector<CameraDescription>> availableCameras() override;
    std::unique_ptr<CameraController> create(CameraDescription camera, bool audio) override;

private:
    GstCameraSources _sources;
    std::vector<CameraDescription> _fixed;
};

} // namespace zuno
