#include "screens/account/qr_camera.h"

#include "core/clock.h"
#include "screens/qt_multimedia_module.h"

namespace zuno {

namespace {

// Enough for a code held up to the lens; converting every frame would cost more than it finds.
constexpr qint64 kFrameStepMs = 120;

// Qt Multimedia's default camera, from the module that carries it.
class SystemQrCamera final : public QrCamera {
public:
    void start() override {
        if (!_feed) {
            _feed = qtmedia::makeCamera();
            if (!_feed) {
                Q_EMIT failed(QStringLiteral("NoCamera"), QString());
                return;
            }
            _feed->nowMs = [] { return core::Clock::I().monotonicMs(); };
            _feed->frameStepMs = kFrameStepMs;
            _feed->onFrame = [this](const QImage& image) { Q_EMIT frame(image); };
            _feed->onFailed = [this](const QString& code, const QString& message) { Q_EMIT failed(code, message); };
        }
        _feed->start();
    }

    void stop() override {
        if (_feed)
            _feed->stop();
    }

private:
    std::unique_ptr<qtmedia::CameraFeed> _feed;
};

} // namespace

std::unique_ptr<QrCamera> QrCamera::system() { return std::make_unique<SystemQrCamera>(); }

} // namespace zuno
