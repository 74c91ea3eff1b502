#pragma once

#include "media/audio_capture.h"

#include <QStringList>

#include <memory>

namespace zuno {

class GstPipeline;

// AudioCaptureService over a GStreamer source element description (the
// default microphone in the app, a test tone in tests).
class GstAudioCapture final : public AudioCaptureService {
    Q_OBJECT
public:
    explicit GstAudioCapture(QString source, QObject* parent = nullptr);
    ~GstAudioCapture() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path, AudioCaptureConfig config) override;
    void pause() override;
    void resume() override;
    QCoro::Task<std::optional<QString>> stop() override;

    static QStringList requiredElements();

private:
    QString _source;
    QString _path;
    std::unique_ptr<GstPipeline> _pipeline;
};

} // namespace zuno
