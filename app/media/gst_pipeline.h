#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace zuno {

// GStreamer, started once per process; false when the library cannot start.
bool ensureGstreamer();
// The same start on a pooled thread, for a caller that needs GStreamer later: its
// plugin registry takes some 10 ms. A later ensureGstreamer() waits for it.
void startGstreamerInBackground();
// Whether every named element can be made here.
bool gstHasElements(const QStringList& names);

// One GStreamer pipeline driven from the UI thread: its bus messages arrive
// here as signals on this thread, whatever streaming thread posted them.
class GstPipeline : public QObject {
    Q_OBJECT
public:
    // Throws CaptureError when the description does not make a pipeline.
    explicit GstPipeline(const QString& description, QObject* parent = nullptr);
    ~GstPipeline() override;

    GstElement* element(const char* name) const;
    GstElement* pipeline() const { return _pipeline; }
    // Completes once the pipeline plays; throws CaptureError on an error or
    // when it does not play within `limitMs`.
    QCoro::Task<> play(int limitMs = 5000);
    // Throw CaptureError when the state change fails.
    void pause();
    void resume();
    // Ends the streams so the muxer closes its file, then stops; false when
    // the end did not come through within `limitMs` (the pipeline is stopped anyway).
    QCoro::Task<bool> finish(int limitMs = 5000);
    // Stops at once; what was being written may be cut.
    void stop();
    QString lastError() const { return _lastError; }

Q_SIGNALS:
    void errorOccurred(const QString& element, const QString& text);
    void endOfStream();
    void playing();
    // A "level" element's report: the loudest channel's peak in dBFS.
    void levelReported(double dbfs);

private:
    static int _onBusMessage(void* bus, GstMessage* message, void* self);
    void _handleOnUiThread(int kind, QString source, QString text, double value);

    GstElement* _pipeline = nullptr;
    QString _lastError;
    bool _playing = false;
};

} // namespace zuno
