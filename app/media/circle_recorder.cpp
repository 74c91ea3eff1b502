/*
 * Runs one camera at a time to record a circle video or take a photo, and turns camera failures
 * into recording errors. An opened camera passes from a local owner in _open to _controller, and
 * both the recording calls and the preview work through that pointer. _startedAt, _pausedAt and
 * _pausedTotal hold the recording clock, and a set _startedAt is what counts as recording. Closing
 * goes through _disposeController, which raises _closes so that an opening still in flight notices
 * it was abandoned. The coroutines can outlive the recorder, so they check a QPointer after a
 * co_await before touching members again.
 */
#include "media/circle_recorder.h"

#include "core/clock.h"
#include "core/logging.h"
#include "media/recording_errors.h"
#include "store/diag_events.h"

#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

namespace zuno {

// The argument must hold an exception, since rethrowing a null pointer is undefined. A capture
// error with a code from neither list blames both permissions, because the code doesn't tell which
// device refused. Errors of other types come back unchanged.
std::exception_ptr mapCameraError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& e) {
        const QString& code = e.code();
        static const QStringList camera = {QStringLiteral("CameraAccessDenied"),
                                           QStringLiteral("CameraAccessDeniedWithoutPrompt"),
                                           QStringLiteral("CameraAccessRestricted"), QStringLiteral("cameraNotFound"),
                                           QStringLiteral("CameraNotFound")};
        static const QStringList microphone = {QStringLiteral("AudioAccessDenied"),
                                               QStringLiteral("AudioAccessDeniedWithoutPrompt"),
                                               QStringLiteral("AudioAccessRestricted")};
        if (camera.contains(code))
            return std::make_exception_ptr(RecordingPermissionDenied(RecordPermission::camera));
        if (microphone.contains(code))
            return std::make_exception_ptr(RecordingPermissionDenied(RecordPermission::microphone));
        return std::make_exception_ptr(RecordingPermissionDenied(RecordPermission::cameraAndMicrophone));
    } catch (const RecordingUnsupported&) {
        return std::make_exception_ptr(RecordingUnsupported());
    } catch (...) {
        return std::current_exception();
    }
}

namespace {

// The diagnostic event of a camera failure: the camera's code, or `fallback`.
void recordCameraException(std::exception_ptr error, const QString& fallback) {
    // The fallback stays as the reason unless a CaptureError brings its own code; other standard
    // exceptions add just their text as detail.
    QString reason = fallback;
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& e) {
        reason = e.code();
        detail = e.text();
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
    }
    DiagEvents::record(QStringLiteral("camera.exception"), reason, detail);
}

} // namespace

CircleRecorder::CircleRecorder(ServiceFactory factory, QObject* parent) : QObject(parent), _factory(std::move(factory)) {}

CircleRecorder::~CircleRecorder() {
    // Deletes at once instead of queueing as _disposeController does. The controller has no
    // QObject parent, so nothing else would free it.
    if (_controller) {
        _controller->release();
        delete _controller;
    }
}

CameraService& CircleRecorder::_cameras() {
    if (!_service)
        _service = _factory();
    return *_service;
}

QSize CircleRecorder::previewSize() const { return _controller ? _controller->previewSize() : QSize(); }

QCoro::Task<> CircleRecorder::openCamera(bool front, bool withoutAudio) {
    // Returns without an error when a camera is open or opening, so the arguments of a second call
    // have no effect.
    if (_controller || _opening)
        co_return;
    _opening = true;
    _front = front;
    const QPointer<CircleRecorder> self(this);
    std::exception_ptr failure;
    try {
        auto opening = _open(withoutAudio);
        co_await std::move(opening);
    } catch (...) {
        // Kept rather than thrown on the spot, so that _opening is cleared before the caller sees
        // the error; otherwise later calls would return at the guard above.
        failure = std::current_exception();
    }
    if (self)
        _opening = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CircleRecorder::_open(bool withoutAudio) {
    const QPointer<CircleRecorder> self(this);
    // Snapshot to compare after the waits. If it is 3 here and the camera is closed meanwhile,
    // _closes becomes 4 and the new stream is dropped.
    const int closes = _closes;
    std::vector<CameraDescription> cameras;
    try {
        auto listing = _cameras().availableCameras();
        cameras = co_await std::move(listing);
    } catch (...) {
        std::rethrow_exception(mapCameraError(std::current_exception()));
    }
    if (!self)
        co_return;
    // An empty camera list is reported as a denied camera permission, not as an unsupported
    // device.
    if (cameras.empty())
        throw RecordingPermissionDenied(RecordPermission::camera);
    _known = cameras;
    const CameraLens wanted = _front ? CameraLens::front : CameraLens::back;
    // Falls back to the first camera listed when none has the wanted lens, so a device with a
    // single back camera still opens when the front is asked for.
    CameraDescription chosen = cameras.front();
    for (const auto& c : cameras)
        if (c.lens == wanted) {
            chosen = c;
            break;
        }
    // Owned locally until initialisation succeeds. Meanwhile _controller stays null, so a close
    // can't reach this camera and has to signal through _closes.
    std::unique_ptr<CameraController> controller = _cameras().create(chosen, !withoutAudio);
    CameraController* opening = controller.get();
    // From the first picture on, also the ones that come while it initialises.
    connect(opening, &CameraController::frame, this, [this](const QImage& image) {
        _lastFrame = image;
        Q_EMIT frameArrived(image);
    });
    std::exception_ptr failure;
    try {
        auto initializing = opening->initialize();
        co_await std::move(initializing);
    } catch (...) {
        failure = std::current_exception();
    }
    // This branch touches no members, so it works even if the recorder is already gone. The
    // original error is recorded before it is mapped, which keeps the camera's own code in the
    // diagnostics.
    if (failure) {
        recordCameraException(failure, QStringLiteral("init_failed"));
        try {
            controller->release();
        } catch (...) {
        }
        std::rethrow_exception(mapCameraError(failure));
    }
    // The camera was closed (or the recorder dropped) while it was opening:
    // the stream that just arrived must not keep running.
    if (!self || _closes != closes) {
        controller->release();
        if (self)
            _lastFrame = QImage();
        co_return;
    }
    _keepController(std::move(controller));
}

void CircleRecorder::_keepController(std::unique_ptr<CameraController> controller) {
    _controller = controller.release();
    // Without a parent, the raw pointer is freed solely by the destructor or by
    // _disposeController.
    _controller->setParent(nullptr);
    ++_previewEpoch;
    Q_EMIT previewEpochChanged(_previewEpoch);
}

QCoro::Task<> CircleRecorder::start(bool withoutAudio) {
    if (_startedAt)
        co_return;
    const QPointer<CircleRecorder> self(this);
    // Asks for the front camera, but if one is already open it is kept as it is, and the recording
    // uses that one.
    auto opening = openCamera(true, withoutAudio);
    co_await std::move(opening);
    if (!self)
        co_return;
    auto starting = startRecording();
    co_await std::move(starting);
}

QCoro::Task<> CircleRecorder::startRecording() {
    if (!_controller || _startedAt || _starting)
        co_return;
    // _startedAt is set only after the wait below, so this flag is what keeps a second call out
    // until then.
    _starting = true;
    const QPointer<CircleRecorder> self(this);
    CameraController* controller = _controller;
    std::exception_ptr failure;
    try {
        auto starting = controller->startVideoRecording();
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _starting = false;
    if (failure) {
        recordCameraException(failure, QStringLiteral("exception"));
        // A failed start also closes the camera, so the next attempt has to open it again.
        _disposeController();
        std::rethrow_exception(mapCameraError(failure));
    }
    if (_controller != controller)
        co_return; // closed while starting
    _pausedTotal = 0;
    _pausedAt.reset();
    // The clock starts once the camera has confirmed the recording, so its start-up time isn't
    // counted.
    _startedAt = core::Clock::I().monotonicMs();
}

void CircleRecorder::_resetTimes() {
    _startedAt.reset();
    _pausedAt.reset();
    _pausedTotal = 0;
}

qint64 CircleRecorder::elapsedMs() const {
    if (!_startedAt)
        return 0;
    // While paused, the end is frozen at _pausedAt. Started at 1000, paused at 4000 and resumed at
    // 6000, _pausedTotal is 2000; at 9000 the result is 9000 - 1000 - 2000 = 6000 ms.
    const qint64 end = _pausedAt.value_or(core::Clock::I().monotonicMs());
    return std::max<qint64>(0, end - *_startedAt - _pausedTotal);
}

void CircleRecorder::pause() {
    if (!_controller || !_startedAt || _pausedAt)
        return;
    try {
        _controller->pauseVideoRecording();
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "circle pause failed:" << e.what();
        return;
    }
    // Set after the camera has accepted the pause; if it throws, the clock keeps running along
    // with the recording.
    _pausedAt = core::Clock::I().monotonicMs();
}

void CircleRecorder::resume() {
    if (!_controller || !_pausedAt)
        return;
    try {
        _controller->resumeVideoRecording();
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "circle resume failed:" << e.what();
        return;
    }
    _pausedTotal += core::Clock::I().monotonicMs() - *_pausedAt;
    _pausedAt.reset();
}

QCoro::Task<std::optional<QString>> CircleRecorder::stop() {
    if (!_controller || !_startedAt) {
        // Needed even without a controller: it raises _closes, which cancels a camera that is
        // still opening.
        _disposeController();
        co_return std::nullopt;
    }
    const QPointer<CircleRecorder> self(this);
    // Read before _resetTimes clears _pausedAt.
    const bool wasPaused = _pausedAt.has_value();
    _resetTimes();
    CameraController* controller = _controller;
    if (wasPaused) {
        try {
            controller->resumeVideoRecording();
        } catch (...) {
        }
    }
    std::optional<QString> path;
    try {
        auto stopping = controller->stopVideoRecording();
        path = co_await std::move(stopping);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "circle stop failed:" << e.what();
    }
    if (!self)
        co_return std::nullopt;
    // The camera is closed after a stop whether or not a usable file came out.
    _disposeController();
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QFileInfo file(*path);
    // A file of exactly kMinBytes is kept; a smaller one is deleted and reported as no recording.
    if (file.exists() && file.size() >= kMinBytes)
        co_return path;
    deleteQuietly(*path);
    co_return std::nullopt;
}

QCoro::Task<> CircleRecorder::cancel() {
    if (!_controller) {
        _disposeController();
        co_return;
    }
    const QPointer<CircleRecorder> self(this);
    const bool running = _startedAt.has_value();
    _resetTimes();
    CameraController* controller = _controller;
    if (running) {
        try {
            auto stopping = controller->stopVideoRecording();
            const QString path = co_await std::move(stopping);
            // A cancelled circle is not kept on the disk.
            deleteQuietly(path);
        } catch (...) {
        }
    }
    if (self)
        _disposeController();
}

QCoro::Task<bool> CircleRecorder::flipCamera() {
    // While recording, the camera can be switched only during a pause. _known is filled by _open,
    // and with fewer than two cameras there is nothing to switch to.
    if (!_controller || _known.size() < 2 || (_startedAt && !_pausedAt))
        co_return false;
    const CameraLens wanted = _front ? CameraLens::back : CameraLens::front;
    const CameraDescription* target = nullptr;
    for (const auto& c : _known)
        if (c.lens == wanted) {
            target = &c;
            break;
        }
    if (!target)
        co_return false;
    const QPointer<CircleRecorder> self(this);
    CameraController* controller = _controller;
    try {
        auto switching = controller->setDescription(*target);
        co_await std::move(switching);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "camera switch failed:" << e.what();
        co_return false;
    }
    if (!self || _controller != controller)
        co_return false;
    // Changed only after the switch succeeded, so after a failure the next flip aims at the same
    // lens again.
    _front = !_front;
    ++_previewEpoch;
    Q_EMIT previewEpochChanged(_previewEpoch);
    co_return true;
}

QCoro::Task<std::optional<QString>> CircleRecorder::takePhoto() {
    // Refused for a paused recording too, since _startedAt stays set during a pause.
    if (!_controller || _startedAt)
        co_return std::nullopt;
    try {
        auto taking = _controller->takePicture();
        const QString path = co_await std::move(taking);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "photo failed:" << e.what();
        co_return std::nullopt;
    }
}

void CircleRecorder::closeCamera() {
    _resetTimes();
    _disposeController();
}

void CircleRecorder::dispose() {
    _resetTimes();
    _disposeController();
}

void CircleRecorder::_disposeController() {
    // Cleared before the signal below, so that its receivers already find no controller and an
    // empty preview size.
    CameraController* controller = std::exchange(_controller, nullptr);
    ++_closes;
    _lastFrame = QImage();
    ++_previewEpoch;
    Q_EMIT previewEpochChanged(_previewEpoch);
    if (!controller)
        return;
    // Stops frames that arrive before the queued release from refilling _lastFrame.
    controller->disconnect(this);
    // After the views that showed it had their turn to drop it.
    QMetaObject::invokeMethod(
        controller,
        [controller] {
            try {
                controller->release();
            } catch (...) {
            }
            controller->deleteLater();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> CircleRecorder::isSupported(ServiceFactory factory) {
    try {
        // Held in the coroutine until the listing is done. An error at any step counts as
        // unsupported, as does an empty list.
        std::unique_ptr<CameraService> service = factory();
        auto listing = service->availableCameras();
        const auto cameras = co_await std::move(listing);
        co_return !cameras.empty();
    } catch (...) {
        co_return false;
    }
}

} // namespace zuno
