/*
 * Keeps one GStreamer pipeline playing while the backend lives and hangs the local sources on it.
 * A microphone, camera, screen or idle picture becomes a chain of elements ending in a tee, stored
 * under an id such as src1, and later calls find the tee, preview or loudness by that id.
 * Streaming threads hand their results back through shared objects: a frame slot for the preview,
 * an atomic number for the level. Audio outputs go another way: the chosen device is passed to
 * registered routes, and a device monitor reports changes through a callback.
 */
#define GST_USE_UNSTABLE_API
#include "calls/gst_rtc_backend.h"

#include "calls/gst_rtc_peer.h"
#include "calls/video_frame_slot.h"
#include "core/logging.h"
#include "media/gst_devices.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QRect>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QCoro/QCoroFuture>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

namespace zuno::rtc {

QString peerStateName(PeerState state) {
    switch (state) {
    case PeerState::New: return QStringLiteral("New");
    case PeerState::Connecting: return QStringLiteral("Connecting");
    case PeerState::Connected: return QStringLiteral("Connected");
    case PeerState::Disconnected: return QStringLiteral("Disconnected");
    case PeerState::Failed: return QStringLiteral("Failed");
    case PeerState::Closed: return QStringLiteral("Closed");
    }
    // With no default in the switch, a compiler can warn when a new state has no name here; a
    // value outside the list gives an empty string.
    return {};
}

namespace {

void ensureGst() {
    // A function static is initialised once even when several threads arrive together, so the
    // prewarm's worker and the constructor may both call this.
    static const bool once = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)once;
}

// Errors of the pipeline reach the log from any thread; nothing of the SDP or
// the ICE servers is in them.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer) {
    // A level element hands its reading to whoever tagged it (streaming thread).
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        using LevelSink = std::function<void(double)>;
        const GstStructure* st = gst_message_get_structure(message);
        // The receiver is looked up on the element that posted the message, so one handler serves
        // several meters without a table.
        auto* sink = static_cast<LevelSink*>(g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(message)), kLevelSinkKey));
        if (sink && st && gst_structure_has_name(st, "level")) {
            // Starts at digital silence, so a message without usable channels reads as silence.
            // With channels at -30 and -20 dB the louder, -20, is handed on, and linearLevel makes
            // 0.1 of it.
            double loudest = -700;
            // GLib deprecates GValueArray, but the level element still reports its channels in
            // one, so the warnings are silenced just around this read.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (const GValue* rms = gst_structure_get_value(st, "rms"); rms && G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY)) {
                const auto* channels = static_cast<const GValueArray*>(g_value_get_boxed(rms));
                for (guint i = 0; channels && i < channels->n_values; ++i)
                    loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(channels), i)));
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            (*sink)(loudest);
            // The reading is used up, so it need not queue on the bus; a microphone meter with its
            // 50 ms interval posts twenty a second.
            return GST_BUS_DROP;
        }
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        const QString source = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
        g_clear_error(&error);
        // This runs on the thread that posted the message, so the log line is queued to the
        // application's thread with its own copies of both strings. Without an application object
        // there is nothing to queue it to.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return GST_BUS_DROP;
        QMetaObject::invokeMethod(
            app,
            [text, source] { qCWarning(lcCalls).noquote() << "медиаконвейер:" << source << text; },
            Qt::QueuedConnection);
    }
    return GST_BUS_PASS;
}

// The microphones as pulsesrc names them (what the settings store).
bool microphonePresent(const QString& device) {
    for (const GstDeviceEntry& entry : gstDevices("Audio/Source", {"node.name", "device.name"}))
        if (entry.id == device)
            return true;
    return false;
}

// v4l2src opens its device on the way to READY: a camera that is gone fails there.
bool openCamera(GstElement* src, const QString& device) {
    // g_object_set copies the string, so the temporary byte array may end with this statement.
    g_object_set(src, "device", device.toUtf8().constData(), nullptr);
    const bool opened = gst_element_set_state(src, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    // Back to NULL, which closes the device again. The property stays set, so after a successful
    // probe the same element can capture from that device.
    gst_element_set_state(src, GST_STATE_NULL);
    return opened;
}

// Throws where GStreamer would return null, which lets a chain be written as one expression with a
// single catch. The element comes back with a floating reference, which gst_bin_add takes over.
GstElement* makeElement(const char* factory, const char* name = nullptr) {
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return e;
}

// A throwaway webrtcbin whose first offer makes the process's DTLS certificate
// (hundreds of milliseconds). Any thread: making it loads the webrtc plugins
// (tens of milliseconds of dlopen), which GStreamer allows on any thread once
// it has started, and the pipeline is reached from nowhere else.
GstElement* makePrewarmPipeline() {
    ensureGst();
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc)
        return nullptr;
    GstElement* pipeline = gst_pipeline_new("zuno-calls-prewarm");
    gst_bin_add(GST_BIN(pipeline), webrtc);
    gst_element_set_state(pipeline, GST_STATE_READY);
    GstCaps* caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000");
    GstWebRTCRTPTransceiver* trans = nullptr;
    // The transceiver gives the throwaway offer an audio section to describe. Its reference comes
    // back through the last argument and is released below.
    g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, caps, &trans);
    gst_caps_unref(caps);
    if (trans)
        gst_object_unref(trans);
    // Nobody waits for this promise: the function returns while webrtcbin may still be working on
    // the offer. The pipeline therefore has to stay alive, and prewarm keeps it in _prewarm.
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
    return pipeline;
}

// Accepts null, which is what a prewarm that failed or never ran leaves behind. The state goes to
// NULL first because an element must not lose its last reference while it is running.
void dropPrewarmPipeline(GstElement* pipeline) {
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

// The audio output observer and what its end has to undo, in order: the bus watch goes first, so
// that no callback arrives with a pointer to this object; then the start on the worker is awaited,
// because it uses the monitor; only then is the monitor stopped and released.
struct GstRtcBackend::Monitor {
    GstDeviceMonitor* monitor = nullptr;
    // Id of the main loop source behind the bus watch; zero means that none is attached.
    guint watch = 0;
    std::function<void()> changed;
    QFuture<void> started;
    ~Monitor() {
        if (watch)
            g_source_remove(watch);
        started.waitForFinished();
        if (monitor) {
            gst_device_monitor_stop(monitor);
            gst_object_unref(monitor);
        }
    }
};

bool GstRtcBackend::available() {
    ensureGst();
    // Asks the registry for the factory without creating an element. A factory that is found comes
    // with a reference to give back.
    GstElementFactory* f = gst_element_factory_find("webrtcbin");
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

GstRtcBackend::GstRtcBackend(GstBackendOptions options, QObject* parent) : QObject(parent), _options(options) {
    // Checked before the pipeline is made: an exception from a constructor skips the destructor,
    // so nothing that needs releasing may exist yet.
    if (!available())
        throw std::runtime_error("webrtcbin is not installed");
    _pipeline = gst_pipeline_new("zuno-calls");
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
    gst_bus_set_sync_handler(bus, onBusMessage, nullptr, nullptr);
    gst_object_unref(bus);
    // The pipeline plays while still empty; elements added later catch up with it through
    // gst_element_sync_state_with_parent.
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
}

GstRtcBackend::~GstRtcBackend() {
    _monitor.reset();
    dropPrewarmPipeline(_prewarm);
    // Nothing of the engine is reached from the pipeline any more: a teardown
    // left behind below may still post messages.
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    // The pairs stopped their own elements; what is left are the local
    // sources. The stop runs on a thread of its own so that quitting never
    // hangs on a GStreamer fault: a stop that stalls is logged and left
    // behind with its own reference to the pipeline and nothing else.
    struct Teardown {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // Shared because either thread can finish last: after a timeout the destructor returns while
    // the detached thread still needs the mutex and the condition.
    auto teardown = std::make_shared<Teardown>();
    std::thread([pipeline = _pipeline, teardown] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        const std::lock_guard lock(teardown->mutex);
        teardown->finished = true;
        teardown->done.notify_all();
    }).detach();
    // The thread has taken over the backend's reference and releases it itself.
    _pipeline = nullptr;
    std::unique_lock lock(teardown->mutex);
    // The predicate also covers a thread that finished before this wait began, whose notification
    // nobody heard, and spurious wake-ups.
    if (!teardown->done.wait_for(lock, std::chrono::seconds(3), [&] { return teardown->finished; }))
        qCWarning(lcCalls) << "media pipeline teardown stalled; left behind";
}

QCoro::Task<> GstRtcBackend::prewarm() {
    // _prewarming guards the time while the worker runs, _prewarm the time after it. A second call
    // returns at once and does not wait for the first.
    if (_prewarm || _prewarming)
        co_return;
    _prewarming = true;
    const QPointer<GstRtcBackend> self(this);
    QFuture<GstElement*> making = QtConcurrent::run(makePrewarmPipeline);
    GstElement* pipeline = co_await std::move(making);
    // The backend may have been destroyed while the coroutine was suspended, so no member is
    // touched before this check. The new pipeline then has no other owner and is dropped here.
    if (!self) {
        dropPrewarmPipeline(pipeline);
        co_return;
    }
    _prewarming = false;
    // A null result is stored as it is, so after a failed prewarm a later call tries again.
    _prewarm = pipeline;
}

QString GstRtcBackend::openLocalSource(MediaKind kind, const QString& device) {
    // A failed open uses up its number too, and a closed source's id is not handed out again.
    const QString id = QStringLiteral("src%1").arg(++_nextSource);
    // Kept in stream order, source first: the linking loop joins neighbours, and the starting loop
    // walks it backwards.
    std::vector<GstElement*> chain;
    GstElement* tee = nullptr;
    std::shared_ptr<std::atomic<double>> level;
    try {
        if (kind == MediaKind::Audio) {
            GstElement* src = nullptr;
            if (_options.testMedia) {
                src = makeElement("audiotestsrc");
                g_object_set(src, "is-live", TRUE, "wave", 0, "freq", 440.0, "volume", 0.3, nullptr);
            } else {
                // Made without makeElement because a missing pulsesrc is no failure yet:
                // autoaudiosrc takes its place, and only when that is missing too does the open
                // fail.
                src = gst_element_factory_make("pulsesrc", nullptr);
                if (src && !device.isEmpty()) {
                    // pulsesrc learns of a missing device only once it streams: asked first.
                    if (microphonePresent(device))
                        g_object_set(src, "device", device.toUtf8().constData(), nullptr);
                    else
                        qCWarning(lcCalls).noquote() << "микрофон не найден, берётся микрофон по умолчанию:" << device;
                }
                if (!src)
                    src = makeElement("autoaudiosrc");
            }
            chain = {src, makeElement("audioconvert"), makeElement("audioresample"), makeElement("capsfilter")};
            // The format Opus takes, fixed before any pair links: a branch that
            // linked to a source of another format would make the running
            // source renegotiate, and a buffer in between fails the stream.
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1");
            g_object_set(chain.back(), "caps", caps, nullptr);
            gst_caps_unref(caps);
            // The microphone's own loudness, before any pair's mute: for "I am speaking".
            GstElement* meter = makeElement("level");
            g_object_set(meter, "interval", guint64(50 * GST_MSECOND), "post-messages", TRUE, nullptr);
            // Below zero means no reading yet, which linearLevel can never produce;
            // localAudioLevel turns it into none.
            level = std::make_shared<std::atomic<double>>(-1.0);
            // The meter owns this function object, and GLib runs the deleter when the data is
            // replaced or the element is finalised.
            g_object_set_data_full(G_OBJECT(meter), kLevelSinkKey,
                                   new std::function<void(double)>([weak = std::weak_ptr(level)](double db) {
                                       // The weak pointer keeps the meter from prolonging the life
                                       // of the level: once the source's entry is gone, a late
                                       // reading is discarded.
                                       if (auto to = weak.lock())
                                           *to = linearLevel(db);
                                   }),
                                   [](gpointer p) { delete static_cast<std::function<void(double)>*>(p); });
            chain.push_back(meter);
        } else if (device == idleVideoDevice) {
            // One 160x120 frame a second is 19200 pixels, against some 27.6 million for a 1280x720
            // camera at 30 frames, so the track stays fed at little cost.
            chain = {makeElement("videotestsrc"), makeElement("capsfilter")};
            g_object_set(chain.front(), "is-live", TRUE, "pattern", 2, nullptr); // black
            GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420,width=160,height=120,framerate=1/1");
            g_object_set(chain.back(), "caps", caps, nullptr);
            gst_caps_unref(caps);
        } else if (device.startsWith(screenDevicePrefix)) {
            // The screen: ximagesrc on X11 (a test pattern stands in under test
            // media), scaled into 1280x720 with borders, 15 frames a second.
            GstElement* src = nullptr;
            if (_options.testMedia) {
                src = makeElement("videotestsrc");
                g_object_set(src, "is-live", TRUE, "pattern", 0, nullptr); // bars
            } else {
                src = makeElement("ximagesrc");
                g_object_set(src, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
                // One monitor of the display: its region (ximagesrc's ends are inclusive).
                if (const auto region = screenRegionOf(device.mid(screenDevicePrefix.size())))
                    g_object_set(src, "startx", guint(region->x()), "starty", guint(region->y()), "endx",
                                 guint(region->right()), "endy", guint(region->bottom()), nullptr);
                // No display to open (Wayland without X, a headless session): no screen.
                const bool opened = gst_element_set_state(src, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
                gst_element_set_state(src, GST_STATE_NULL);
                if (!opened) {
                    // This return does not pass through the catch, and src is not in the chain
                    // yet, so it is released here.
                    gst_object_unref(src);
                    qCWarning(lcCalls).noquote() << "экран недоступен для захвата";
                    return {};
                }
            }
            chain = {src, makeElement("videoconvert"), makeElement("videoscale"), makeElement("videorate"),
                     makeElement("capsfilter")};
            // Fixing both the size and square pixels is what makes videoscale add borders instead
            // of stretching: a 1920x1200 screen becomes 1152x720 with 64 pixels of border on each
            // side.
            GstCaps* caps = gst_caps_from_string(_options.testMedia
                                                     ? "video/x-raw,format=I420,width=640,height=360,framerate=15/1"
                                                     : "video/x-raw,format=I420,width=1280,height=720,framerate=15/1,"
                                                       "pixel-aspect-ratio=1/1");
            g_object_set(chain.back(), "caps", caps, nullptr);
            gst_caps_unref(caps);
        } else {
            GstElement* src = nullptr;
            if (_options.testMedia) {
                src = makeElement("videotestsrc");
                g_object_set(src, "is-live", TRUE, "pattern", 18, nullptr); // ball
            } else {
                src = gst_element_factory_make("v4l2src", nullptr);
                if (src && !device.isEmpty() && !openCamera(src, device)) {
                    qCWarning(lcCalls).noquote() << "камера не найдена, берётся камера по умолчанию:" << device;
                    // The refused element still carries the missing device in its property, so a
                    // fresh one is made, which opens the default camera.
                    gst_object_unref(src);
                    src = gst_element_factory_make("v4l2src", nullptr);
                }
                if (!src)
                    src = makeElement("autovideosrc");
            }
            chain = {src, makeElement("videoconvert"), makeElement("videoscale"), makeElement("videorate"),
                     makeElement("capsfilter")};
            GstCaps* caps = gst_caps_from_string(_options.testMedia
                                                     ? "video/x-raw,format=I420,width=320,height=240,framerate=30/1"
                                                     : "video/x-raw,format=I420,width=1280,height=720,framerate=30/1");
            g_object_set(chain.back(), "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
        tee = makeElement("tee");
        // While no pair or preview is linked, a tee would otherwise report not-linked upstream and
        // the source would stop with an error.
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    } catch (const std::exception& e) {
        for (GstElement* el : chain)
            gst_object_unref(el);
        qCWarning(lcCalls).noquote() << "источник недоступен:" << e.what();
        return {};
    }
    chain.push_back(tee);
    // In the pipeline itself, so the peers' branches link to the tee directly.
    for (GstElement* el : chain)
        gst_bin_add(GST_BIN(_pipeline), el);
    // Linking comes after adding, because gst_element_link needs both elements under a common
    // parent.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    // Started from the tee back to the source, so each element can take data before the one ahead
    // of it produces any. The other way round, a live source could push into a stopped element and
    // fail.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    // The pipeline owns the elements from here on; the entry holds plain pointers, good until
    // closeLocalSource removes them.
    _sources[id] = Source{kind, chain, tee, {}, nullptr, nullptr, std::move(level)};
    return id;
}

void GstRtcBackend::closeLocalSource(const QString& sourceId) {
    auto it = _sources.find(sourceId);
    // An unknown or already closed id is ignored, so closing twice does nothing.
    if (it == _sources.end())
        return;
    Source& source = it->second;
    // Giving the pad back first cuts the preview off the tee before its elements stop. Releasing a
    // request pad does not drop the caller's reference, hence the separate unref.
    if (source.previewPad) {
        gst_element_release_request_pad(source.tee, source.previewPad);
        gst_object_unref(source.previewPad);
    }
    for (GstElement* el : source.preview) {
        // The lock keeps the pipeline's own state changes away from the element, which could
        // otherwise be started again between the stop and the removal.
        gst_element_set_locked_state(el, TRUE);
        gst_element_set_state(el, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), el);
    }
    for (GstElement* el : it->second.elements) {
        gst_element_set_locked_state(el, TRUE);
        gst_element_set_state(el, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), el);
    }
    // A preview slot that a caller still holds lives on after this, but gets no more frames.
    _sources.erase(it);
}

namespace {

GstFlowReturn onPreviewSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstStructure* st = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0, height = 0;
    gst_structure_get_int(st, "width", &width);
    gst_structure_get_int(st, "height", &height);
    GstMapInfo map;
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The row length comes from the mapped size: 320x180 in RGBx maps 230400 bytes, which
        // gives 1280, exactly 320 times 4. A shorter row cannot hold the picture, and the frame is
        // skipped.
        const int stride = int(map.size) / height;
        if (stride >= width * 4) {
            // This image only borrows the mapped memory; copy() gives the slot pixels of its own,
            // since the buffer is unmapped right after.
            QImage frame(map.data, width, height, stride, QImage::Format_RGBX8888);
            (*static_cast<std::shared_ptr<VideoFrameSlot>*>(data))->put(frame.copy());
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // A skipped frame still counts as success: an error would travel back through the tee and
    // could stop the source for the pairs as well.
    return GST_FLOW_OK;
}

} // namespace

std::shared_ptr<VideoFrameSlot> GstRtcBackend::localVideo(const QString& sourceId) {
    auto it = _sources.find(sourceId);
    if (it == _sources.end() || it->second.kind != MediaKind::Video)
        return nullptr;
    Source& source = it->second;
    // The branch is built once per source; later callers share the same slot until the source is
    // closed.
    if (source.frames)
        return source.frames;
    // A small RGB copy, at most 15 frames a second: the self view needs no more.
    std::vector<GstElement*> chain;
    try {
        GstElement* queue = makeElement("queue");
        // Leaky mode 2 throws out the oldest buffer once two are waiting, with the byte and time
        // limits off. A slow preview thus loses frames instead of holding up the tee that feeds
        // the pairs.
        g_object_set(queue, "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                     nullptr);
        GstElement* rate = makeElement("videorate");
        // Placed before the scaler, so dropped frames cost no scaling. A camera at 30 frames is
        // halved, while the idle picture stays at one because drop-only never repeats a frame.
        g_object_set(rate, "drop-only", TRUE, "max-rate", 15, nullptr);
        GstElement* filter = makeElement("capsfilter");
        // Only the width is fixed; with square pixels the height follows the source, so 1280x720
        // becomes 320x180.
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBx,width=320,pixel-aspect-ratio=1/1");
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        chain = {queue, rate, makeElement("videoscale"), makeElement("videoconvert"), filter, makeElement("appsink")};
    } catch (const std::exception& e) {
        for (GstElement* el : chain)
            gst_object_unref(el);
        qCWarning(lcCalls).noquote() << "предпросмотр недоступен:" << e.what();
        return nullptr;
    }
    auto frames = std::make_shared<VideoFrameSlot>();
    GstElement* sink = chain.back();
    // No preroll: it would make the playing pipeline re-assert its state.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onPreviewSample;
    // The sink holds a heap copy of the shared pointer, so the slot outlives whichever of the two,
    // sink or caller, lets go first.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<VideoFrameSlot>(frames),
                               [](gpointer p) { delete static_cast<std::shared_ptr<VideoFrameSlot>*>(p); });
    for (GstElement* el : chain)
        gst_bin_add(GST_BIN(_pipeline), el);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (auto e = chain.rbegin(); e != chain.rend(); ++e)
        gst_element_sync_state_with_parent(*e);
    // The tee is linked last, once the branch is running: a buffer pushed into stopped elements
    // would come back as a flow error.
    source.previewPad = gst_element_request_pad_simple(source.tee, "src_%u");
    GstPad* in = gst_element_get_static_pad(chain.front(), "sink");
    gst_pad_link(source.previewPad, in);
    gst_object_unref(in);
    source.preview = std::move(chain);
    source.frames = frames;
    return frames;
}

std::optional<double> GstRtcBackend::localAudioLevel(const QString& sourceId) const {
    auto it = _sources.find(sourceId);
    if (it == _sources.end() || !it->second.level)
        return std::nullopt;
    // Read once, because the streaming thread may store a new value between the comparison and the
    // return.
    const double level = *it->second.level;
    return level < 0 ? std::nullopt : std::optional<double>(std::min(level, 1.0));
}

std::optional<QRect> screenRegionOf(const QString& id) {
    const QStringList parts = id.split(QLatin1Char(','));
    // Without exactly four parts there is no region, and openLocalSource then leaves the capture
    // on the whole display.
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        // The numbers end up in unsigned properties of ximagesrc, so a negative one must not pass;
        // the upper bound keeps x plus width far from overflow.
        if (!ok || v[i] < 0 || v[i] > 65535)
            return std::nullopt;
    }
    if (v[2] < 1 || v[3] < 1)
        return std::nullopt;
    // The id 1920,0,1280,1024 gives right() 3199 and bottom() 1023, the last pixels inside, as
    // ximagesrc's inclusive ends need.
    return QRect(v[0], v[1], v[2], v[3]);
}

GstElement* GstRtcBackend::sourceTee(const QString& sourceId) const {
    auto it = _sources.find(sourceId);
    return it == _sources.end() ? nullptr : it->second.tee;
}

MediaKind GstRtcBackend::sourceKind(const QString& sourceId) const {
    auto it = _sources.find(sourceId);
    // An unknown id also reads as Audio, so this answer does not prove that the source exists;
    // sourceTee gives null for it.
    return it == _sources.end() ? MediaKind::Audio : it->second.kind;
}

namespace {

// A monitor of its own: safe on any thread, whatever the backend does meanwhile.
QList<AudioDevice> listAudioSinks() {
    QList<AudioDevice> out;
    // pulsesink's device property takes the sink's name.
    for (const GstDeviceEntry& device : gstDevices("Audio/Sink", {"node.name", "device.name"})) {
        if (device.id.isEmpty())
            continue;
        bool seen = false;
        for (AudioDevice& d : out)
            if (d.id == device.id) {
                // A sink listed twice keeps its first place and takes the later label.
                d.label = device.label;
                seen = true;
            }
        if (!seen)
            out.append({device.id, device.label});
    }
    return out;
}

} // namespace

// The returned function holds no pointer to the backend, so it may outlive it.
std::function<QList<AudioDevice>()> GstRtcBackend::audioOutputLister() { return &listAudioSinks; }

bool GstRtcBackend::setAudioOutput(const QString& deviceId) {
    // Kept even when a route refuses the device, so audioOutput() gives the last choice, not the
    // last success.
    _audioOutput = deviceId;
    bool ok = true;
    // The route stands left of the && so that it is called even after an earlier one failed; the
    // other order would leave the remaining pairs on the old device. A route must not remove
    // itself from in here, as that would erase the entry being visited.
    for (auto& [id, route] : _routes)
        ok = route(deviceId) && ok;
    return ok;
}

int GstRtcBackend::addAudioRoute(std::function<bool(const QString&)> route) {
    // The new route is not called with the current device here; whoever adds it can read
    // audioOutput().
    const int id = _nextRoute++;
    _routes.emplace(id, std::move(route));
    return id;
}

void GstRtcBackend::removeAudioRoute(int id) { _routes.erase(id); }

void GstRtcBackend::watchAudioOutputs(std::function<void()> changed) {
    // An empty callback ends the watch, which may block until a start still running on the worker
    // is over.
    if (!changed) {
        _monitor.reset();
        return;
    }
    // While a monitor exists, another call only swaps the callback, and the devices are not probed
    // again.
    if (!_monitor) {
        _monitor = std::make_unique<Monitor>();
        _monitor->monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(_monitor->monitor, "Audio/Sink", nullptr);
        GstBus* bus = gst_device_monitor_get_bus(_monitor->monitor);
        // The watch gets a plain pointer to the Monitor, whose address stays the same while
        // _monitor holds it.
        _monitor->watch = gst_bus_add_watch(
            bus,
            [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
                const auto type = GST_MESSAGE_TYPE(message);
                if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) {
                    auto* monitor = static_cast<Monitor*>(data);
                    // The watch is attached before the callback is assigned at the end of the
                    // method, so it may find none.
                    if (monitor->changed)
                        monitor->changed();
                }
                return G_SOURCE_CONTINUE;
            },
            _monitor.get());
        gst_object_unref(bus);
        // Starting probes every device; the bus watch stays on the main loop.
        _monitor->started = QtConcurrent::run([monitor = _monitor->monitor] {
            if (!gst_device_monitor_start(monitor))
                qCWarning(lcCalls).noquote() << "audio device observer: монитор устройств не запустился";
        });
    }
    _monitor->changed = std::move(changed);
}

std::unique_ptr<IPeerConnection> GstRtcBackend::createPeer(const PeerConfig& config, IPeerObserver* observer) {
    return makeGstPeer(*this, config, observer);
}

} // namespace zuno::rtc
