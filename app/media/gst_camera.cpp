// Cameras through GStreamer: v4l2 devices found by the device monitor.
#include "media/gst_camera.h"

#include "core/clock.h"
#include "core/logging.h"
#include "media/gst_devices.h"
#include "media/gst_pipeline.h"
#include "media/recording_errors.h"
#include "media/test_media.h"

#include <QImageWriter>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace zuno {

namespace {

// A device path as a quoted pipeline value; only paths the monitor gave us
// get here, and anything unusual is refused rather than escaped.
QString v4l2Source(const CameraDescription& camera) {
    static const QRegularExpression safe(QStringLiteral("^/dev/[A-Za-z0-9_./-]+$"));
    // The id /dev/video0 gives v4l2src device="/dev/video0". An empty or unusual id gives a plain
    // v4l2src, which opens its default device.
    if (camera.id.isEmpty() || !safe.match(camera.id).hasMatch())
        return QStringLiteral("v4l2src");
    return QStringLiteral("v4l2src device=\"%1\"").arg(camera.id);
}

// Runs on a GStreamer streaming thread, so it changes no controller state: it copies the picture
// and queues a call that emits frame() on the controller's own thread. The pointer is checked
// again there, since the controller may have gone while the call waited.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    auto* guard = static_cast<QPointer<GstCameraController>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0, height = 0;
    GstMapInfo map;
    if (s && gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int stride = GST_ROUND_UP_4(width * 4);
        // RGBx takes four bytes a pixel, so a 480 by 480 frame needs 1920 * 480 = 921600 bytes; a
        // shorter buffer is skipped, as QImage would read past its end.
        if (map.size >= gsize(stride) * gsize(height)) {
            // The QImage only wraps the mapped memory, so the deep copy has to happen before the
            // unmap.
            const QImage image = QImage(map.data, width, height, stride, QImage::Format_RGBX8888).copy();
            const QPointer<GstCameraController> target = *guard;
            if (target)
                QMetaObject::invokeMethod(
                    target.data(),
                    [target, image] {
                        if (target)
                            Q_EMIT target->frame(image);
                    },
                    Qt::QueuedConnection);
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

GstCameraController::GstCameraController(CameraDescription camera, bool audio, GstCameraSources sources, QObject* parent)
    : CameraController(parent), _camera(std::move(camera)), _audio(audio), _sources(std::move(sources)) {
    if (!_sources.video)
        _sources.video = v4l2Source;
    connect(this, &CameraController::frame, this, &GstCameraController::_onFrame);
}

GstCameraController::~GstCameraController() { release(); }

// Preview-only runs are checked against the recording elements too, so a missing encoder shows in
// initialize() and not first when a recording starts.
QStringList GstCameraController::requiredElements() {
    return {QStringLiteral("videoconvert"), QStringLiteral("aspectratiocrop"), QStringLiteral("videoscale"),
            QStringLiteral("tee"),          QStringLiteral("appsink"),         QStringLiteral("openh264enc"),
            QStringLiteral("h264parse"),    QStringLiteral("mp4mux"),          QStringLiteral("voaacenc")};
}

void GstCameraController::_onFrame(const QImage& image) { _last = image; }

// Builds and starts a pipeline that replaces the current one. Both modes feed the preview;
// recording adds a file branch from the same tee and, with audio, a second source into the muxer.
// It throws when elements or the folder are missing or when play() fails.
QCoro::Task<> GstCameraController::_run(bool recording) {
    if (!gstHasElements(requiredElements()))
        throw RecordingUnsupported();
    _pipeline.reset(); // one pipeline holds the device at a time
    // The picture is cropped square before scaling, so it isn't stretched. The preview branch may
    // lose frames: its queue drops the oldest beyond two and the sink keeps one, so a slow reader
    // doesn't hold back the tee and the recording with it.
    QString description = _sources.video(_camera) +
                          QStringLiteral(" ! videoconvert ! aspectratiocrop aspect-ratio=1/1 ! videoscale"
                                         " ! video/x-raw,width=%1,height=%1,pixel-aspect-ratio=1/1 ! tee name=t"
                                         " t. ! queue leaky=downstream max-size-buffers=2 ! videoconvert"
                                         " ! video/x-raw,format=RGBx ! appsink name=preview max-buffers=1 drop=true sync=false")
                              .arg(kSide);
    if (recording) {
        // This queue doesn't leak, so the encoder isn't robbed of frames. The muxer has a name so
        // that the audio branch can join it with "mux.".
        description += QStringLiteral(" t. ! queue ! videoconvert ! video/x-raw,format=I420 ! openh264enc bitrate=900000"
                                      " ! h264parse ! queue ! mp4mux name=mux ! filesink name=sink");
        if (_audio)
            description += QStringLiteral(" ") + _sources.audio +
                           QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=1"
                                          " ! voaacenc bitrate=64000 ! queue ! mux.");
    }
    auto pipeline = std::make_unique<GstPipeline>(description, this);
    GstElement* preview = pipeline->element("preview");
    // On the heap because the sink uses it after this function returns; the sink frees it through
    // the destroy callback.
    auto* guard = new QPointer<GstCameraController>(this);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(preview), &callbacks, guard,
                               [](gpointer data) { delete static_cast<QPointer<GstCameraController>*>(data); });
    gst_object_unref(preview);
    if (recording) {
        const QString folder = recordingDirectory();
        if (folder.isEmpty())
            throw CaptureError(QStringLiteral("no_folder"), QStringLiteral("no private folder for recordings"));
        // A non-empty path marks a recording for pause, resume, stop and release. A clock reading
        // of 1700000000000 gives circle-1700000000000.mp4.
        _recordingPath =
            folder + QStringLiteral("/circle-") + QString::number(core::Clock::I().nowMs()) + QStringLiteral(".mp4");
        GstElement* sink = pipeline->element("sink");
        g_object_set(sink, "location", _recordingPath.toUtf8().constData(), nullptr);
        gst_object_unref(sink);
    }
    GstPipeline* running = pipeline.get();
    _pipeline = std::move(pipeline);
    // While play() is awaited the controller may be destroyed, or another _run() may put a new
    // pipeline in place. The catch resets _pipeline only if it is still the one started here.
    const QPointer<GstCameraController> self(this);
    try {
        auto playing = running->play();
        co_await std::move(playing);
    } catch (...) {
        if (self && _pipeline.get() == running)
            _pipeline.reset();
        throw;
    }
}

QCoro::Task<> GstCameraController::initialize() {
    auto running = _run(false);
    co_await std::move(running);
    _initialized = true;
}

QCoro::Task<> GstCameraController::startVideoRecording() {
    auto running = _run(true);
    co_await std::move(running);
}

void GstCameraController::pauseVideoRecording() {
    // A preview alone has a pipeline but no path, so both are tested.
    if (!_pipeline || _recordingPath.isEmpty())
        throw CaptureError(QStringLiteral("state"), QStringLiteral("not recording"));
    _pipeline->pause();
}

void GstCameraController::resumeVideoRecording() {
    if (!_pipeline || _recordingPath.isEmpty())
        throw CaptureError(QStringLiteral("state"), QStringLiteral("not recording"));
    _pipeline->resume();
}

QCoro::Task<QString> GstCameraController::stopVideoRecording() {
    if (!_pipeline || _recordingPath.isEmpty())
        throw CaptureError(QStringLiteral("state"), QStringLiteral("not recording"));
    // Pipeline and path are moved out before the wait: a second stop then throws, and a release()
    // in the meantime doesn't delete the file. No pipeline is left afterwards, so the preview
    // stands still until initialize(), setDescription() or a new recording starts one.
    std::unique_ptr<GstPipeline> pipeline = std::move(_pipeline);
    const QString path = std::exchange(_recordingPath, QString());
    auto finishing = pipeline->finish();
    const bool closed = co_await std::move(finishing);
    if (!closed)
        qCWarning(lcMedia) << "circle file was not closed cleanly";
    co_return path;
}

// Saves the latest preview frame rather than taking a new one, so the picture has the preview's
// size and there is none before the first frame came in.
QCoro::Task<QString> GstCameraController::takePicture() {
    if (_last.isNull())
        throw CaptureError(QStringLiteral("no_frame"), QStringLiteral("no picture yet"));
    const QString folder = recordingDirectory();
    if (folder.isEmpty())
        throw CaptureError(QStringLiteral("no_folder"), QStringLiteral("no private folder for recordings"));
    const QString path = folder + QStringLiteral("/photo-") + QString::number(core::Clock::I().nowMs()) + QStringLiteral(".jpg");
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no half picture under this path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CaptureError(QStringLiteral("write"), file.errorString());
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(88);
    if (!writer.write(_last.convertToFormat(QImage::Format_RGB32)) || !file.commit())
        throw CaptureError(QStringLiteral("write"), QStringLiteral("the picture was not written"));
    co_return path;
}

QCoro::Task<> GstCameraController::setDescription(CameraDescription camera) {
    if (!_recordingPath.isEmpty())
        // Another device mid-file would need a new stream; the lens stays.
        throw CaptureError(QStringLiteral("busy"), QStringLiteral("the camera cannot change while recording"));
    // The new camera is stored before the start, so after a failed start it stays chosen while no
    // pipeline runs.
    _camera = std::move(camera);
    auto running = _run(false);
    co_await std::move(running);
}

void GstCameraController::release() {
    _initialized = false;
    // The pipeline goes first, so that its file sink is gone before the unfinished file is
    // deleted. A file already taken over by stopVideoRecording() is no longer known here and
    // stays.
    _pipeline.reset();
    if (!_recordingPath.isEmpty())
        deleteQuietly(std::exchange(_recordingPath, QString()));
}

GstCameraService::GstCameraService(GstCameraSources sources, std::vector<CameraDescription> fixed)
    : _sources(std::move(sources)), _fixed(std::move(fixed)) {}

QCoro::Task<std::vector<CameraDescription>> GstCameraService::availableCameras() {
    if (!_fixed.empty()) {
        // A copy: QCoro moves what co_return names.
        std::vector<CameraDescription> fixed = _fixed;
        co_return fixed;
    }
    std::vector<CameraDescription> found;
    if (!ensureGstreamer())
        throw RecordingUnsupported();
    std::vector<GstDeviceEntry> devices = gstDevices("Video/Source", {"device.path", "api.v4l2.path"});
    for (GstDeviceEntry& device : devices) {
        CameraDescription camera;
        camera.name = std::move(device.label);
        camera.id = std::move(device.id);
        // A desktop tells no lens direction: the first camera counts as the
        // one facing the user, the others as the other side, so a switch
        // goes between them.
        camera.lens = found.empty() ? CameraLens::front : CameraLens::back;
        found.push_back(std::move(camera));
    }
    co_return found;
}

std::unique_ptr<CameraController> GstCameraService::create(CameraDescription camera, bool audio) {
    return std::make_unique<GstCameraController>(std::move(camera), audio, _sources);
}

std::unique_ptr<CameraService> createCameraService() {
    // The test media switch: one camera showing a moving ball, with a tone for its sound.
    if (testMediaRequested()) {
        GstCameraSources sources;
        // The camera argument is ignored: the id "test" is no device path, so v4l2Source() would
        // open the default device instead.
        sources.video = [](const CameraDescription&) { return testCameraSource(); };
        sources.audio = testToneSource();
        return std::make_unique<GstCameraService>(
            std::move(sources), std::vector<CameraDescription>{{QStringLiteral("test"), QStringLiteral("Test camera"), CameraLens::front}});
    }
    return std::make_unique<GstCameraService>();
}

} // namespace zuno
