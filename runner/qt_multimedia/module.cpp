// The Qt Multimedia module (screens/qt_multimedia_module.h): the program loads
// it on first use, so Qt Multimedia and what it links never load with the program.
#include "screens/qt_multimedia_module.h"

#include <QAudioOutput>
#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMetaEnum>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <stdexcept>

namespace {

using namespace zuno::qtmedia;

// A value that has no key in Qt's enum is reported by its number, so the code is never empty.
QString cameraErrorCode(QCamera::Error error) {
    const char* name = QMetaEnum::fromType<QCamera::Error>().valueToKey(int(error));
    return name ? QString::fromLatin1(name) : QString::number(int(error));
}

// The capture session joins the default camera to a video sink, and the sink's signal drives
// onFrame, at most once per frameStepMs. The camera and the sink exist only between start() and
// stop().
class SystemCamera final : public CameraFeed {
public:
    ~SystemCamera() override { stop(); }

    void start() override {
        // A second start() does nothing while a camera exists, even one that has reported an
        // error; stop() has to come first.
        if (_camera)
            return;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        // _camera stays empty on this path, so a later start() looks for a device again.
        if (device.isNull()) {
            if (onFailed)
                onFailed(QStringLiteral("NoCamera"), QString());
            return;
        }
        _camera = std::make_unique<QCamera>(device);
        // The camera is its own context object, so this connection goes away with it in stop().
        // The sink's connection below works the same way.
        QObject::connect(_camera.get(), &QCamera::errorOccurred, _camera.get(),
                         [this](QCamera::Error error, const QString& text) {
                             if (error != QCamera::NoError && onFailed)
                                 onFailed(cameraErrorCode(error), text);
                         });
        _sink = std::make_unique<QVideoSink>();
        QObject::connect(_sink.get(), &QVideoSink::videoFrameChanged, _sink.get(), [this](const QVideoFrame& videoFrame) {
            // Converting every frame would cost more than it finds.
            const qint64 now = nowMs ? nowMs() : 0;
            if (_lastFrameMs >= 0 && now - _lastFrameMs < frameStepMs)
                return;
            // Set before the conversion, so a frame that turns out to be null uses up its step
            // too.
            _lastFrameMs = now;
            const QImage image = videoFrame.toImage();
            if (!image.isNull() && onFrame)
                onFrame(image);
        });
        _capture.setCamera(_camera.get());
        _capture.setVideoSink(_sink.get());
        _camera->start();
    }

    void stop() override {
        if (_camera)
            _camera->stop();
        // The session holds plain pointers to both objects, so it lets go of them before they are
        // deleted.
        _capture.setVideoSink(nullptr);
        _capture.setCamera(nullptr);
        _sink.reset();
        _camera.reset();
    }

private:
    QMediaCaptureSession _capture;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QVideoSink> _sink;
    // -1 lets the first frame through. stop() keeps the value, so the step also counts across a
    // restart.
    qint64 _lastFrameMs = -1;
};

class QtAudioFilePlayer final : public AudioFilePlayer {
public:
    QtAudioFilePlayer() {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::positionChanged, &_player, [this](qint64 ms) {
            if (onPosition)
                onPosition(ms);
        });
        QObject::connect(&_player, &QMediaPlayer::durationChanged, &_player, [this](qint64 ms) {
            if (onDuration)
                onDuration(ms);
        });
        // Qt reports the end of a file as a stopped state as well; the media status tells
        // completed from stopped.
        QObject::connect(&_player, &QMediaPlayer::playbackStateChanged, &_player, [this](QMediaPlayer::PlaybackState s) {
            if (!onState)
                return;
            if (s == QMediaPlayer::PlayingState)
                onState(State::playing);
            else if (s == QMediaPlayer::PausedState)
                onState(State::paused);
            else
                onState(_player.mediaStatus() == QMediaPlayer::EndOfMedia ? State::completed : State::stopped);
        });
        QObject::connect(&_player, &QMediaPlayer::errorOccurred, &_player, [this](QMediaPlayer::Error, const QString& text) {
            if (onFailed)
                onFailed(text);
        });
    }

    void play(const QString& path) override {
        _player.setSource(QUrl::fromLocalFile(path));
        // An error that is already set after the new source goes to the caller as an exception;
        // one found later, while loading or playing, arrives through onFailed.
        if (_player.error() != QMediaPlayer::NoError)
            throw std::runtime_error(_player.errorString().toStdString());
        _player.play();
    }
    void pause() override { _player.pause(); }
    void resume() override { _player.play(); }
    void seek(qint64 ms) override { _player.setPosition(ms); }

private:
    QMediaPlayer _player;
    QAudioOutput _output;
};

} // namespace

// The unmangled name lets a loader find the factory by its string, and default visibility keeps it
// exported from a library built with hidden symbols. Nothing here keeps the pointer, so the caller
// has to delete the object.
extern "C" __attribute__((visibility("default"))) CameraFeed* zuno_qt_multimedia_camera() { return new SystemCamera; }

extern "C" __attribute__((visibility("default"))) AudioFilePlayer* zuno_qt_multimedia_audio_file_player() {
    return new QtAudioFilePlayer;
}
