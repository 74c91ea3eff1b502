/*
 * Starts GStreamer, lists its devices and runs one pipeline on behalf of the UI thread. Bus
 * messages reach _onBusMessage on whatever thread posted them; it reduces each to a kind and a few
 * copied values and queues these to the object's own thread. There _handleOnUiThread turns them
 * into signals, and play() and finish() wait on those signals through a Completer with a time
 * limit. Both coroutines may outlive the object, so they look at a QPointer after the wait before
 * they touch a member.
 */
#include "media/gst_pipeline.h"

#include "core/completer.h"
#include "core/logging.h"
#include "media/gst_devices.h"
#include "media/recording_errors.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <gst/gst.h>

#include <chrono>
#include <memory>

namespace zuno {

namespace {
// Zero is left out on purpose: in _onBusMessage a kind of 0 means the message is not passed on.
enum MessageKind { kError = 1, kEos = 2, kPlaying = 3, kLevel = 4 };

// Takes ownership of the error and frees it, so a caller must not use the pointer afterwards. A
// null error or one without a message gives the fallback text.
QString textOf(GError* error) {
    const QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("gstreamer error");
    if (error)
        g_error_free(error);
    return text;
}
} // namespace

bool ensureGstreamer() {
    // The initialiser of a function-local static runs once, and other threads that get here
    // meanwhile block until it ends. The result is kept, so a failed start is not tried again in
    // this process.
    static const bool started = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcMedia) << "gstreamer did not start:" << textOf(error);
            return false;
        }
        return true;
    }();
    return started;
}

void startGstreamerInBackground() {
    // The static only serves to queue the job once, however often this is called.
    static const bool queued = [] {
        QThreadPool::globalInstance()->start([] { ensureGstreamer(); });
        return true;
    }();
    (void)queued;
}

bool gstHasElements(const QStringList& names) {
    if (!ensureGstreamer())
        return false;
    // An empty list passes once GStreamer has started. The factory found is a new reference, which
    // has to be given back for each name.
    for (const QString& name : names) {
        GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

// Does not start GStreamer itself, so the caller must have done so before. The display name is
// read even when a device has no properties, and such a device stays in the list with an empty id.
std::vector<GstDeviceEntry> gstDevices(const char* deviceClass, std::initializer_list<const char*> idKeys) {
    std::vector<GstDeviceEntry> out;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* l = devices; l; l = l->next) {
        GstDevice* device = GST_DEVICE(l->data);
        GstDeviceEntry entry;
        if (GstStructure* props = gst_device_get_properties(device)) {
            for (const char* key : idKeys)
                if (const gchar* value = gst_structure_get_string(props, key)) {
                    entry.id = QString::fromUtf8(value);
                    break;
                }
            gst_structure_free(props);
        }
        gchar* label = gst_device_get_display_name(device);
        entry.label = QString::fromUtf8(label);
        g_free(label);
        out.push_back(std::move(entry));
    }
    // The list and a reference to each device belong to the caller of get_devices, so both are
    // released together.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return out;
}

GstPipeline::GstPipeline(const QString& description, QObject* parent) : QObject(parent) {
    if (!ensureGstreamer())
        throw RecordingUnsupported();
    GError* error = nullptr;
    GstElement* made = gst_parse_launch(description.toUtf8().constData(), &error);
    // The parser can report an error and still return a partly built pipeline. That counts as a
    // failure too, and the partial result is released here because the destructor does not run for
    // a constructor that throws.
    if (error) {
        if (made)
            gst_object_unref(made);
        throw CaptureError(QStringLiteral("pipeline"), textOf(error));
    }
    if (!made)
        throw CaptureError(QStringLiteral("pipeline"), QStringLiteral("no pipeline"));
    _pipeline = made;
    GstBus* bus = gst_element_get_bus(_pipeline);
    // The handler gets a bare `this` and runs on the posting thread, so the destructor has to stop
    // the pipeline before the object goes away.
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&GstPipeline::_onBusMessage), this, nullptr);
    gst_object_unref(bus);
}

GstPipeline::~GstPipeline() {
    if (!_pipeline)
        return;
    // NULL joins the streaming threads, so no handler runs after this.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(_pipeline);
}

// Returns a new reference that the caller must unref, or null when no element has that name.
GstElement* GstPipeline::element(const char* name) const { return gst_bin_get_by_name(GST_BIN(_pipeline), name); }

int GstPipeline::_onBusMessage(void*, GstMessage* message, void* data) {
    auto* self = static_cast<GstPipeline*>(data);
    int kind = 0;
    QString source = message->src ? QString::fromUtf8(GST_OBJECT_NAME(message->src)) : QString();
    QString text;
    double value = 0;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        text = textOf(error);
        kind = kError;
        break;
    }
    case GST_MESSAGE_EOS:
        kind = kEos;
        break;
    case GST_MESSAGE_STATE_CHANGED:
        // Elements inside the pipeline post state changes of their own. Comparing the source keeps
        // just the pipeline's, so playing() means that the whole pipeline has reached the state
        // and not merely one element.
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->_pipeline)) {
            GstState oldState, newState, pending;
            gst_message_parse_state_changed(message, &oldState, &newState, &pending);
            if (newState == GST_STATE_PLAYING)
                kind = kPlaying;
        }
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            const GValue* peaks = gst_structure_get_value(s, "peak");
            if (peaks && GST_VALUE_HOLDS_ARRAY(peaks) && gst_value_array_get_size(peaks) > 0) {
                // Starts below any usual peak, so the first channel replaces it. Peaks of -12 and
                // -3.5 give -3.5, and a channel at minus infinity leaves -1000, which keeps the
                // reported value finite.
                value = -1000;
                for (guint i = 0; i < gst_value_array_get_size(peaks); ++i)
                    value = std::max(value, g_value_get_double(gst_value_array_get_value(peaks, i)));
                kind = kLevel;
            } else if (peaks && G_VALUE_HOLDS(peaks, G_TYPE_VALUE_ARRAY)) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                auto* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
                if (array && array->n_values > 0) {
                    value = g_value_get_double(g_value_array_get_nth(array, 0));
                    kind = kLevel;
                }
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
        }
        break;
    }
    default:
        break;
    }
    if (kind) {
        const QPointer<GstPipeline> guard(self);
        // Signals are not emitted on a streaming thread. The lambda holds copies of the values, so
        // it does not depend on the message when it runs later in the object's event loop.
        QMetaObject::invokeMethod(
            self,
            [guard, kind, source, text, value] {
                if (guard)
                    guard->_handleOnUiThread(kind, source, text, value);
            },
            Qt::QueuedConnection);
    }
    return GST_BUS_DROP;
}

void GstPipeline::_handleOnUiThread(int kind, QString source, QString text, double value) {
    switch (kind) {
    case kError:
        // Stored before the signal, so a slot can already read lastError().
        _lastError = text;
        qCWarning(lcMedia) << "capture error in" << source << ":" << text;
        Q_EMIT errorOccurred(source, text);
        break;
    case kEos:
        Q_EMIT endOfStream();
        break;
    case kPlaying:
        _playing = true;
        Q_EMIT playing();
        break;
    case kLevel:
        // Peaks above full scale are cut to 0: 1.5 is reported as 0, while -3.5 passes unchanged.
        Q_EMIT levelReported(std::min(0.0, value));
        break;
    }
}

QCoro::Task<> GstPipeline::play(int limitMs) {
    const QPointer<GstPipeline> self(this);
    // Shared with the slots below, which hold their own copies, so it stays valid for them even
    // when the coroutine has ended.
    auto done = std::make_shared<core::Completer<bool>>();
    const auto onPlaying = connect(this, &GstPipeline::playing, this, [done] { done->complete(true); });
    const auto onError = connect(this, &GstPipeline::errorOccurred, this, [done](const QString& element, const QString& text) {
        done->fail(std::make_exception_ptr(CaptureError(element, text)));
    });
    _playing = false;
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        disconnect(onPlaying);
        disconnect(onError);
        // The bus holds the reason; it arrives a moment later.
        throw CaptureError(QStringLiteral("state"), QStringLiteral("the capture device could not start"));
    }
    // The exception is kept rather than left to escape, so that the connections and the pipeline
    // are cleaned up before the caller sees it.
    std::exception_ptr failure;
    try {
        auto waiting = done->wait(std::chrono::milliseconds(limitMs), [] {
            return std::make_exception_ptr(CaptureError(QStringLiteral("timeout"), QStringLiteral("the capture did not start")));
        });
        co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed during the wait. Its connections went with it then, and
    // the destructor has already set the pipeline to NULL. Otherwise a failed start goes back to
    // NULL here, which lets go of the device.
    if (self) {
        disconnect(onPlaying);
        disconnect(onError);
        if (failure)
            gst_element_set_state(_pipeline, GST_STATE_NULL);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Returns without waiting for the paused state: a change still under way counts as success, and
// only an immediate failure throws.
void GstPipeline::pause() {
    if (gst_element_set_state(_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw CaptureError(QStringLiteral("state"), QStringLiteral("the capture could not pause"));
}

// Unlike play() this does not wait, but playing() is emitted again once the pipeline gets there.
void GstPipeline::resume() {
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw CaptureError(QStringLiteral("state"), QStringLiteral("the capture could not continue"));
}

QCoro::Task<bool> GstPipeline::finish(int limitMs) {
    const QPointer<GstPipeline> self(this);
    auto done = std::make_shared<core::Completer<bool>>();
    const auto onEos = connect(this, &GstPipeline::endOfStream, this, [done] { done->complete(true); });
    // An error ends the wait with false instead of an exception. A timeout ends in the same way
    // through the catch below, so callers have one result to check.
    const auto onError = connect(this, &GstPipeline::errorOccurred, this, [done](const QString&, const QString&) {
        done->complete(false);
    });
    // A paused live pipeline carries no buffers, and so no end of stream either.
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    // The pipeline posts its end of stream after the sinks have received the event, so data still
    // under way, and what the muxer writes last, pass through before the wait ends.
    gst_element_send_event(_pipeline, gst_event_new_eos());
    bool ended = false;
    try {
        auto waiting = done->wait(std::chrono::milliseconds(limitMs));
        ended = co_await std::move(waiting);
    } catch (...) {
        ended = false;
    }
    if (!self)
        co_return ended;
    disconnect(onEos);
    disconnect(onError);
    // Must come after the wait: going to NULL earlier would cut off what the muxer still has to
    // write.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    co_return ended;
}

// Sends no end of stream, unlike finish(), and does not wait for one.
void GstPipeline::stop() { gst_element_set_state(_pipeline, GST_STATE_NULL); }

} // namespace zuno
