// The microphone through GStreamer: level reports every 80 ms, AAC-LC in MP4.
#include "media/audio_capture.h"

#include "core/logging.h"
#include "media/gst_audio_capture.h"
#include "media/gst_pipeline.h"
#include "media/recording_errors.h"
#include "media/test_media.h"

#include <QFile>

#include <gst/gst.h>

namespace zuno {

GstAudioCapture::GstAudioCapture(QString source, QObject* parent) : AudioCaptureService(parent), _source(std::move(source)) {}

GstAudioCapture::~GstAudioCapture() {
    // A take nobody stopped is cut short: it is not left behind.
    if (_pipeline) {
        _pipeline.reset();
        deleteQuietly(_path);
    }
}

QStringList GstAudioCapture::requiredElements() {
    return {QStringLiteral("audioconvert"), QStringLiteral("audioresample"), QStringLiteral("level"),
            QStringLiteral("voaacenc"), QStringLiteral("mp4mux"), QStringLiteral("filesink")};
}

QCoro::Task<bool> GstAudioCapture::requestPermission() {
    // The desktop asks no permission for the microphone; a missing encoder is
    // the one thing that makes recording impossible here.
    if (!gstHasElements(requiredElements()))
        throw RecordingUnsupported();
    co_return true;
}

QCoro::Task<bool> GstAudioCapture::hasPermission() {
    auto asking = requestPermission();
    co_return co_await std::move(asking);
}

QCoro::Task<> GstAudioCapture::start(QString path, AudioCaptureConfig config) {
    if (_pipeline)
        co_return;
    const QString description =
        _source + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,rate=%1,channels=%2"
                                 " ! level name=level interval=80000000 post-messages=true"
                                 " ! audioconvert ! voaacenc bitrate=%3 ! mp4mux ! filesink name=sink")
                      .arg(config.sampleRate)
                      .arg(config.channels)
                      .arg(config.bitRate);
    auto pipeline = std::make_unique<GstPipeline>(description, this);
    // The path goes in as a property, never through the description's syntax.
    GstElement* sink = pipeline->element("sink");
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);
    connect(pipeline.get(), &GstPipeline::levelReported, this, &AudioCaptureService::amplitude);
    GstPipeline* running = pipeline.get();
    _pipeline = std::move(pipeline);
    _path = path;
    const auto forget = [this, &path] {
        _pipeline.reset();
        deleteQuietly(path);
        _path.clear();
    };
    try {
        auto playing = running->play();
        co_await std::move(playing);
    } catch (const CaptureError& e) {
        // The pipeline stood, so it was the source that did not open: no
        // microphone, or one that is busy or gone. The user is told so.
        forget();
        qCWarning(lcMedia) << "the microphone did not start:" << e.code() << e.text();
        throw RecordingPermissionDenied(RecordPermission::microphone);
    } catch (...) {
        forget();
        throw;
    }
}

void GstAudioCapture::pause() {
    if (_pipeline)
        _pipeline->pause();
}

void GstAudioCapture::resume() {
    if (_pipeline)
        _pipeline->resume();
}

QCoro::Task<std::optional<QString>> GstAudioCapture::stop() {
    if (!_pipeline)
        co_return std::nullopt;
    std::unique_ptr<GstPipeline> pipeline = std::move(_pipeline);
    const QString path = std::exchange(_path, QString());
    auto finishing = pipeline->finish();
    const bool closed = co_await std::move(finishing);
    if (!closed)
        qCWarning(lcMedia) << "voice file was not closed cleanly";
    co_return path;
}

std::unique_ptr<AudioCaptureService> createAudioCapture() {
    // The test media switch records a tone instead, so voice messages can be
    // tried on a machine without a microphone, as calls can.
    if (testMediaRequested())
        return std::make_unique<GstAudioCapture>(testToneSource());
    return std::make_unique<GstAudioCapture>(QStringLiteral("autoaudiosrc"));
}

} // namespace zuno
