#include "screens/account/qr_camera.h"

#include "core/clock.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaEnum>
#include <QVideoFrame>
#include <QVideoSink>

namespace zuno {

namespace {

// Enough for a code held up to the lens; converting every frame would cost more than it finds.
constexpr qint64 kFrameStepMs = 120;

QString cameraErrorCode(QCamera::Error error) {
    const char* name = QMetaEnum::fromType<QCamera::Error>().valueToKey(int(error));
    return name ? QString::fromLatin1(name) : QString::number(int(error));
}

class SystemQrCamera final : public QrCamera {
public:
    void start() override {
        if (_camera)
            return;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            Q_EMIT failed(QStringLiteral("NoCamera"), QString());
            return;
        }
        _camera = std::make_unique<QCamera>(device);
        connect(_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
            if (error != QCamera::NoError)
                Q_EMIT failed(cameraErrorCode(error), text);
        });
        _sink = std::make_unique<QVideoSink>();
        connect(_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& videoFrame) {
            const qint64 now = core::Clock::I().monotonicMs();
            if (_lastFrameMs >= 0 && now - _lastFrameMs < kFrameStepMs)
                return;
            _lastFrameMs = now;
            const QImage image = videoFrame.toImage();
            if (!image.isNull())
                Q_EMIT frame(image);
        });
        _capture.setCamera(_camera.get());
        _capture.setVideoSink(_sink.get());
        _camera->start();
    }

    void stop() override {
        if (_camera)
            _camera->stop();
        _capture.setVideoSink(nullptr);
        _capture.setCamera(nullptr);
        _sink.reset();
        _camera.reset();
    }

    ~SystemQrCamera() override { stop(); }

private:
    QMediaCaptureSession _capture;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QVideoSink> _sink;
    qint64 _lastFrameMs = -1;
};

} // namespace

std::unique_ptr<QrCamera> QrCamera::system() { return std::make_unique<SystemQrCamera>(); }

} // namespace zuno
