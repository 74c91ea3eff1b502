/*
 * Runs one WebRTC peer connection on GStreamer's webrtcbin, inside a pipeline borrowed from the
 * backend. Outgoing media goes from a backend tee through a queue, valve, encoder and payloader
 * into webrtcbin; incoming pads get a decode bin that ends in a frame slot or an audio sink.
 * GStreamer calls back on its own threads, so those callbacks hold weak references to a shared
 * state block and queue their results to the UI thread, where the observer and the SDP callbacks
 * run. Closing flips one atomic flag first, then takes the elements apart in a strict order that
 * avoids blocking on a streaming thread.
 */
#define GST_USE_UNSTABLE_API
#include "calls/gst_rtc_peer.h"

#include "calls/gst_rtc_backend.h"
#include "calls/video_frame_slot.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace zuno::rtc {

// Gives one entry per m= line, so an entry's position equals the m-line index that ICE candidates
// use. A section without a=mid keeps an empty entry instead of being skipped: "m=audio",
// "a=mid:0", "m=video" gives {"0", ""}. Trimming removes the CR that SDP line ends carry.
QStringList sdpMids(const QString& sdp) {
    QStringList mids;
    for (const QString& raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m=")))
            mids.append(QString());
        else if (line.startsWith(QLatin1String("a=mid:")) && !mids.isEmpty())
            mids.last() = line.mid(6).trimmed();
    }
    return mids;
}

QString niceServerUri(const QString& url, const QString& username, const QString& credential) {
    static const QRegularExpression form(QStringLiteral("^(stuns?|turns?):([^?]+)(\\?.*)?$"));
    const auto m = form.match(url.trimmed());
    if (!m.hasMatch())
        return {};
    const QString scheme = m.captured(1);
    QString hostPort = m.captured(2);
    if (hostPort.startsWith(QLatin1String("//")))
        hostPort = hostPort.mid(2);
    if (scheme.startsWith(QLatin1String("stun")))
        return QStringLiteral("stun://") + hostPort;
    // User and password are percent-encoded because a raw ':' or '@' in them would shift where the
    // URI parser splits credentials from host.
    const QString user = QString::fromUtf8(QUrl::toPercentEncoding(username));
    const QString pass = QString::fromUtf8(QUrl::toPercentEncoding(credential));
    QString uri = scheme + QStringLiteral("://") + user + QLatin1Char(':') + pass + QLatin1Char('@') + hostPort;
    // Of the query, just transport=tcp is carried over; anything else after the '?' is dropped.
    if (m.captured(3).contains(QLatin1String("transport=tcp")))
        uri += QStringLiteral("?transport=tcp");
    return uri;
}

namespace {

PeerState fromGst(GstWebRTCPeerConnectionState s) {
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return PeerState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return PeerState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return PeerState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return PeerState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return PeerState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return PeerState::Closed;
    }
    // Reached by a value outside the list above, which counts as a connection that has not
    // started.
    return PeerState::New;
}

// Milliseconds since the first call in this process, so values are good for differences only. The
// static is initialised thread-safely, which matters because streaming threads and the UI thread
// both come here.
qint64 monoMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

using SdpDone = IPeerConnection::SdpDone;

// What GStreamer threads may touch. Everything else of the peer is the UI thread's.
struct Shared {
    // Set once, by close(). Queued calls and pad callbacks test it before touching the observer or
    // the pipeline.
    std::atomic<bool> closed{false};
    // Index 0 is audio and 1 is video, the same numbers onPadAdded stores on the decoder pad.
    std::atomic<quint64> decoded[2] = {0, 0}; // by MediaKind
    // monoMs() at the latest decoded buffer; 0 stands for none yet, which measured() reports as
    // -1.
    std::atomic<qint64> lastMediaMs[2] = {0, 0};
    std::atomic<quint64> encoded[2] = {0, 0}; // by MediaKind: sent out of this pair's encoder
    // Plain bools suffice: addTrack sets them and measured() reads them, with no streaming thread
    // involved.
    bool sends[2] = {false, false};
    std::atomic<double> audioLevel{-1}; // linear RMS of the decoded audio, -1 before any
    // Holds a reference of its own, taken in the GstPeer constructor and dropped in close().
    GstElement* pipeline = nullptr;
    bool testMedia = false;
    // Guards recvBins, audioSinks, videoSlots and audioDevice, and makes "not closed yet, so add
    // the bin" one step in onPadAdded.
    std::mutex lock;
    std::vector<GstElement*> recvBins; // guarded by lock
    // Also guarded by lock. Holds one extra reference per pulsesink, so routeAudio can switch its
    // device; other sink types are not listed here.
    std::vector<GstElement*> audioSinks;
    std::map<QString, std::shared_ptr<VideoFrameSlot>> videoSlots; // by mid, guarded by lock
    QString audioDevice;
    // UI thread only:
    IPeerObserver* observer = nullptr;
    // Recorded after webrtcbin has accepted the description, and used to find mids and to map
    // ssrcs to media kinds.
    QString localSdp, remoteSdp;
    int nextPending = 1;
    // Callbacks waiting for a promise, by id. Whichever comes first, the reply or close(), takes
    // the entry out, so a callback is called once.
    std::map<int, SdpDone> pending;
};

using Weak = std::weak_ptr<Shared>;

// Queues fn to the application's thread with the shared state as argument. The event holds a weak
// reference, so a queued call does not keep a dead pair alive; it is dropped if the pair has gone
// or closed by the time it runs.
template <typename F> void post(const Weak& weak, F fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, fn = std::move(fn)]() mutable {
            // The test is made on the UI thread at delivery time, so something posted before
            // close() but delivered after it does not reach the observer.
            if (auto s = weak.lock(); s && !s->closed)
                fn(*s);
        },
        Qt::QueuedConnection);
}

// Closure notify for connectSignal: frees the heap-allocated Weak once its handler is
// disconnected.
void deleteWeak(gpointer data, GClosure*) { delete static_cast<Weak*>(data); }

// Travels with a GstPromise and is freed with it by deleteCtx. wantsSdp is true for create-offer
// and create-answer, whose reply carries a description, and false for the two set-description
// signals.
struct PromiseCtx {
    Weak weak;
    int id;
    bool wantsSdp;
};

// Runs when the promise settles, on whatever thread settled it. It reduces the reply to a Status
// and plain text here, then looks up the waiting callback on the UI thread, because the pending
// table belongs to that thread.
void onPromise(GstPromise* promise, gpointer data) {
    auto* ctx = static_cast<PromiseCtx*>(data);
    Status status;
    QString sdp;
    // The promise has already settled when this function is called, so the wait returns at once.
    // An interrupted or expired promise ends up in this branch.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        status = Status::failure(QStringLiteral("no reply"));
    } else if (const GstStructure* reply = gst_promise_get_reply(promise)) {
        GError* error = nullptr;
        if (gst_structure_has_field(reply, "error")) {
            // gst_structure_get hands out a copy of the error, which is why it is cleared below.
            gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
            status = Status::failure(error ? QString::fromUtf8(error->message) : QStringLiteral("failed"));
            g_clear_error(&error);
        } else if (ctx->wantsSdp) {
            GstWebRTCSessionDescription* desc = nullptr;
            // One handler serves both create signals, so the field present in the reply decides
            // which description to read.
            const char* field = gst_structure_has_field(reply, "offer") ? "offer" : "answer";
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
            if (desc) {
                gchar* text = gst_sdp_message_as_text(desc->sdp);
                sdp = QString::fromUtf8(text);
                g_free(text);
                gst_webrtc_session_description_free(desc);
            } else {
                status = Status::failure(QStringLiteral("no description"));
            }
        }
    } else if (ctx->wantsSdp) {
        // A missing reply is a failure only where a description was expected; the set-description
        // signals may succeed with nothing to say.
        status = Status::failure(QStringLiteral("empty reply"));
    }
    // Copied out because ctx dies with the promise, possibly before the queued call runs.
    const int id = ctx->id;
    // Does not use post(), which would silently drop the call on a closed pair; a callback still
    // in the table has to hear "closed".
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = ctx->weak, id, status, sdp] {
            auto s = weak.lock();
            if (!s)
                return;
            auto it = s->pending.find(id);
            // No entry means close() has already taken the table and answered this callback.
            if (it == s->pending.end())
                return;
            // Moved out and erased before the call, since done may start another operation that
            // adds to the same map.
            SdpDone done = std::move(it->second);
            s->pending.erase(it);
            done(s->closed ? Status::failure(QStringLiteral("closed")) : status, sdp);
        },
        Qt::QueuedConnection);
}

void deleteCtx(gpointer data) { delete static_cast<PromiseCtx*>(data); }

// Creates an element or throws when its plugin is not installed. The result is a floating
// reference, which gst_bin_add takes over. onPadAdded catches the exception, because it must not
// unwind through GStreamer's C frames.
GstElement* make(const char* factory) {
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return e;
}

// Stops one element of a closing pair; a refusal is logged, the element is
// removed all the same.
void stop(GstElement* element) {
    if (gst_element_set_state(element, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        qCWarning(lcCalls).noquote() << "элемент пары не остановился:" << GST_OBJECT_NAME(element);
}

// Probe on a decoder's src pad. The pad itself is passed as data, and the weak reference and the
// kind hang on it as object data, so they live exactly as long as the pad.
GstPadProbeReturn countDecoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    auto* weak = static_cast<Weak*>(g_object_get_data(G_OBJECT(data), "zuno-weak"));
    const int kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "zuno-kind"));
    if (!weak)
        return GST_PAD_PROBE_OK;
    if (auto s = weak->lock()) {
        s->lastMediaMs[kind] = monoMs();
        // The post-increment lets a single buffer per kind see 0, so onFirstMedia is posted at
        // most once for audio and once for video, even when several tracks of a kind arrive.
        if (s->decoded[kind]++ == 0)
            post(*weak, [kind](Shared& sh) { sh.observer->onFirstMedia(static_cast<MediaKind>(kind)); });
    }
    return GST_PAD_PROBE_OK;
}

// What leaves a send track's encoder: the frames this pair sends.
struct EncodedCount {
    // Weak, so a probe still attached to an encoder does not keep the pair's state alive. The
    // struct is freed by the probe's destroy notify.
    Weak shared;
    int kind;
};

// Sits after the encoder, so frames dropped by a closed valve or by the frame-rate cap are not
// counted. Returning OK lets the buffer pass on unchanged.
GstPadProbeReturn countEncoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        auto* count = static_cast<EncodedCount*>(data);
        if (auto s = count->shared.lock())
            ++s->encoded[count->kind];
    }
    return GST_PAD_PROBE_OK;
}

// Decoded remote frames become small RGB images in the track's slot; the
// sink keeps only the newest buffer, so a slow view never holds up decoding.
constexpr int kMaxFrameWidth = 640;

// Called on the sink's streaming thread. An unreadable sample is skipped and still answered with
// OK, because an error return would stop the whole decode branch over one frame.
GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // Checks that the mapping covers all rows before QImage reads them: 640x480 RGBx with a
        // stride of 2560 needs 1228800 bytes.
        if (w > 0 && h > 0 && map.size >= gsize(stride) * gsize(h)) {
            // This QImage only borrows the mapped memory and must not outlive the unmap below.
            QImage frame(map.data, w, h, stride, QImage::Format_RGBX8888);
            // Both branches give an image with its own pixels. A 1280x720 frame is scaled to
            // 640x360; one that is 640 wide or less is copied at its own size.
            QImage owned = w > kMaxFrameWidth ? frame.scaledToWidth(kMaxFrameWidth, Qt::FastTransformation)
                                              : frame.copy();
            (*static_cast<std::shared_ptr<VideoFrameSlot>*>(data))->put(std::move(owned));
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The slot of track `mid`, made on first use; the view lives on the UI thread.
std::shared_ptr<VideoFrameSlot> videoSlotFor(Shared& s, const QString& mid) {
    // The lock is needed because streaming threads create slots here while the UI thread searches
    // the same map in remoteVideo.
    std::lock_guard guard(s.lock);
    auto& slot = s.videoSlots[mid];
    if (!slot) {
        slot = std::make_shared<VideoFrameSlot>();
        // An object can be pushed to another thread only from the thread it lives in, so this has
        // to happen here, right after creation on the calling thread.
        slot->moveToThread(QCoreApplication::instance()->thread());
    }
    return slot;
}

// A sink added to the playing pipeline must not preroll: its asynchronous
// state change makes the pipeline re-assert PLAYING on every child, which
// restarts a webrtcbin that a closing pair has just stopped.
void noPreroll(GstElement* sink) {
    // Not every sink has this property, and setting an unknown one would raise a GObject warning.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async"))
        g_object_set(sink, "async", FALSE, nullptr);
}

GstElement* makeVideoSink(const std::shared_ptr<VideoFrameSlot>& slot) {
    GstElement* sink = make("appsink");
    // RGBx makes videoconvert deliver four bytes per pixel in the order of QImage's
    // Format_RGBX8888, which onVideoSample assumes.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBx", nullptr);
    // With sync off, frames are handed over as they arrive instead of waiting for the pipeline
    // clock.
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "caps", caps, nullptr);
    noPreroll(sink);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    // The sink owns a heap copy of the shared_ptr, so the slot stays valid for as long as the
    // callback can fire; the lambda frees that copy along with the callbacks.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<VideoFrameSlot>(slot),
                               [](gpointer p) { delete static_cast<std::shared_ptr<VideoFrameSlot>*>(p); });
    return sink;
}

// Links a decode branch to a new remote src pad. Runs on a streaming thread,
// synchronously: data is already flowing.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* weakPtr = static_cast<Weak*>(data);
    auto s = weakPtr->lock();
    // webrtcbin also raises pad-added for the sink pads that addTrack requests, so the direction
    // has to be checked.
    if (!s || s->closed || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Caps may not be fixed on the pad yet; the query then tells what the pad can carry. Whatever
    // is not marked as video is treated as audio further down.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    const gchar* media = st ? gst_structure_get_string(st, "media") : nullptr;
    const bool video = media && g_str_equal(media, "video");
    gst_caps_unref(caps);
    // Stays empty when the pad has no transceiver or the transceiver has no mid; the track is then
    // reported with an empty mid.
    QString mid;
    GstWebRTCRTPTransceiver* trans = nullptr;
    g_object_get(pad, "transceiver", &trans, nullptr);
    if (trans) {
        gchar* m = nullptr;
        g_object_get(trans, "mid", &m, nullptr);
        mid = QString::fromUtf8(m);
        g_free(m);
        gst_object_unref(trans);
    }
    // The branch is wrapped in a bin of its own, so close() can lock, stop and remove it as one
    // element.
    GstElement* bin = gst_bin_new(nullptr);
    std::vector<GstElement*> chain;
    GstElement* decoder = nullptr;
    GstElement* sink = nullptr;
    try {
        // The queue gives decoding its own thread, so a slow decoder does not hold up webrtcbin's
        // receiving thread.
        chain.push_back(make("queue"));
        if (video) {
            GstElement* depay = make("rtpvp8depay");
            // After packet loss the depayloader asks the sender for a keyframe and holds output
            // back until one arrives, instead of feeding the decoder frames whose references are
            // lost.
            g_object_set(depay, "request-keyframe", TRUE, "wait-for-keyframe", TRUE, nullptr);
            chain.push_back(depay);
            decoder = make("vp8dec");
            chain.push_back(decoder);
            chain.push_back(make("videoconvert"));
            sink = makeVideoSink(videoSlotFor(*s, mid));
        } else {
            chain.push_back(make("rtpopusdepay"));
            decoder = make("opusdec");
            // Packet loss concealment: the decoder fills in for missing packets.
            g_object_set(decoder, "plc", TRUE, nullptr);
            chain.push_back(decoder);
            chain.push_back(make("audioconvert"));
            chain.push_back(make("audioresample"));
            // The remote member's loudness, for speaking detection.
            GstElement* level = make("level");
            g_object_set(level, "interval", guint64(50 * GST_MSECOND), "post-messages", TRUE, nullptr);
            // The element owns this callback through the destroy notify. It captures the pair
            // weakly, so a level reading that arrives after the pair is gone does nothing.
            g_object_set_data_full(G_OBJECT(level), kLevelSinkKey,
                                   new std::function<void(double)>([weak = Weak(s)](double db) {
                                       if (auto sh = weak.lock())
                                           sh->audioLevel = linearLevel(db);
                                   }),
                                   [](gpointer p) { delete static_cast<std::function<void(double)>*>(p); });
            chain.push_back(level);
            if (s->testMedia) {
                // Test media needs no sound device, so decoded audio is discarded as fast as it
                // comes.
                sink = make("fakesink");
                g_object_set(sink, "sync", FALSE, nullptr);
            } else {
                sink = gst_element_factory_make("pulsesink", nullptr);
                if (sink) {
                    // Reading the device and registering the sink happen under one lock. A
                    // concurrent routeAudio therefore either has its new device read here or finds
                    // this sink in the list; without that a sink could stay on the old output.
                    std::lock_guard guard(s->lock);
                    if (!s->audioDevice.isEmpty())
                        g_object_set(sink, "device", s->audioDevice.toUtf8().constData(), nullptr);
                    s->audioSinks.push_back(GST_ELEMENT(gst_object_ref(sink)));
                } else {
                    // Used where pulsesink is not available. It is not put in audioSinks, so
                    // routeAudio leaves it alone.
                    sink = make("autoaudiosink");
                }
            }
        }
    } catch (const std::exception& e) {
        // Nothing has joined the bin or the pipeline yet, so the elements are released one by one.
        // The track gets no branch and is not announced to the observer, while the rest of the
        // connection goes on.
        for (GstElement* el : chain)
            gst_object_unref(el);
        gst_object_unref(bin);
        qCWarning(lcCalls).noquote() << "приём без декодера:" << e.what();
        return;
    }
    noPreroll(sink);
    chain.push_back(sink);
    for (GstElement* el : chain)
        gst_bin_add(GST_BIN(bin), el);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    GstPad* decoded = gst_element_get_static_pad(decoder, "src");
    // The probe's user data is the pad, without an extra reference: the probe belongs to that pad
    // and cannot outlive it.
    g_object_set_data_full(G_OBJECT(decoded), "zuno-weak", new Weak(s), [](gpointer p) { delete static_cast<Weak*>(p); });
    g_object_set_data(G_OBJECT(decoded), "zuno-kind", GINT_TO_POINTER(video ? 1 : 0));
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countDecoded, decoded, nullptr);
    gst_object_unref(decoded);
    GstPad* inner = gst_element_get_static_pad(chain.front(), "sink");
    // The ghost pad exposes the queue's input as the bin's own sink, the one place where
    // webrtcbin's pad is linked.
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", inner));
    gst_object_unref(inner);
    {
        // A pad that arrives while the pair closes must not leave a bin playing
        // in the pipeline: close takes the bins it finds under this lock, so
        // the bin is started before close can stop it, never after.
        std::lock_guard guard(s->lock);
        // close() sets the flag before it takes this lock. A bin that sees the flag clear is
        // therefore in the list close() collects, and one that sees it set is discarded here with
        // its contents.
        if (s->closed) {
            gst_object_unref(bin);
            return;
        }
        gst_bin_add(GST_BIN(s->pipeline), bin);
        // The extra reference keeps the bin valid for close() after it has been removed from the
        // pipeline.
        s->recvBins.push_back(GST_ELEMENT(gst_object_ref(bin)));
        gst_element_sync_state_with_parent(bin);
    }
    GstPad* binSink = gst_element_get_static_pad(bin, "sink");
    // Linked after the bin has been brought to the pipeline's state, because buffers pushed into
    // an inactive pad are refused as flushing.
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
    const MediaKind kind = video ? MediaKind::Video : MediaKind::Audio;
    // The video slot was made above, so remoteVideo(mid) already finds it when the observer hears
    // of the track.
    post(*weakPtr, [mid, kind](Shared& sh) { sh.observer->onRemoteTrack(mid, kind); });
}

// webrtcbin gives just the m-line index. The mid is looked up in the posted call because localSdp
// belongs to the UI thread; with mids {"0", "1"}, index 1 gets mid "1". If the local description
// is not recorded yet or the section has no mid, the candidate goes out with its index alone.
void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    post(*static_cast<Weak*>(data), [mline, text](Shared& s) {
        IceCandidate c{text, std::nullopt, int(mline)};
        const QStringList mids = sdpMids(s.localSdp);
        if (int(mline) < mids.size() && !mids[int(mline)].isEmpty())
            c.sdpMid = mids[int(mline)];
        s.observer->onLocalCandidate(c);
    });
}

// The state is read and mapped on the notifying thread, so the posted call carries a plain value
// and does not touch webrtcbin.
void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    const PeerState mapped = fromGst(state);
    post(*static_cast<Weak*>(data), [mapped](Shared& s) { s.observer->onStateChanged(mapped); });
}

void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    // An empty candidate tells the observer that gathering has finished; the other gathering
    // states are not passed on.
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        post(*static_cast<Weak*>(data), [](Shared& s) { s.observer->onLocalCandidate({}); });
}

// webrtcbin's stats as W3C reports: camelCase names, and the BUNDLE bug's
// wrong `kind` mended from the codec reports' ssrc and mime type.
QString camelCase(const char* kebab) {
    // A dash is dropped and the letter after it is raised: "packets-lost" becomes "packetsLost".
    QString out;
    bool upper = false;
    for (const char* c = kebab; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        out.append(upper ? QChar(*c).toUpper() : QChar(*c));
        upper = false;
    }
    return out;
}

// mendKinds compares against these names, including the "-rtp" ending, so the two have to change
// together. An unknown type gives an empty name.
QString statsTypeName(int type) {
    switch (type) {
    case GST_WEBRTC_STATS_CODEC: return QStringLiteral("codec");
    case GST_WEBRTC_STATS_INBOUND_RTP: return QStringLiteral("inbound-rtp");
    case GST_WEBRTC_STATS_OUTBOUND_RTP: return QStringLiteral("outbound-rtp");
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP: return QStringLiteral("remote-inbound-rtp");
    case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP: return QStringLiteral("remote-outbound-rtp");
    case GST_WEBRTC_STATS_CSRC: return QStringLiteral("csrc");
    case GST_WEBRTC_STATS_PEER_CONNECTION: return QStringLiteral("peer-connection");
    case GST_WEBRTC_STATS_DATA_CHANNEL: return QStringLiteral("data-channel");
    case GST_WEBRTC_STATS_STREAM: return QStringLiteral("stream");
    case GST_WEBRTC_STATS_TRANSPORT: return QStringLiteral("transport");
    case GST_WEBRTC_STATS_CANDIDATE_PAIR: return QStringLiteral("candidate-pair");
    case GST_WEBRTC_STATS_LOCAL_CANDIDATE: return QStringLiteral("local-candidate");
    case GST_WEBRTC_STATS_REMOTE_CANDIDATE: return QStringLiteral("remote-candidate");
    case GST_WEBRTC_STATS_CERTIFICATE: return QStringLiteral("certificate");
    default: return {};
    }
}

// Types not listed, such as nested structures and enums, give an invalid QVariant, which
// statsReports leaves out of the values.
QVariant plainValue(const GValue* v) {
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(v));
    case G_TYPE_INT: return g_value_get_int(v);
    case G_TYPE_UINT: return g_value_get_uint(v);
    case G_TYPE_INT64: return qint64(g_value_get_int64(v));
    case G_TYPE_UINT64: return quint64(g_value_get_uint64(v));
    case G_TYPE_DOUBLE: return g_value_get_double(v);
    case G_TYPE_FLOAT: return double(g_value_get_float(v));
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(v));
    default: return {};
    }
}

// In the reply, a field's name is the report id and its value a structure holding that report.
// Fields of another kind are passed over.
QList<StatsReport> statsReports(const GstStructure* reply) {
    QList<StatsReport> out;
    const int n = gst_structure_n_fields(reply);
    for (int i = 0; i < n; ++i) {
        const char* id = gst_structure_nth_field_name(reply, i);
        const GValue* value = gst_structure_get_value(reply, id);
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure* st = gst_value_get_structure(value);
        StatsReport r;
        r.id = QString::fromUtf8(id);
        GstWebRTCStatsType type{};
        if (gst_structure_get(st, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            r.type = statsTypeName(int(type));
        gst_structure_get_double(st, "timestamp", &r.timestamp);
        const int fields = gst_structure_n_fields(st);
        for (int f = 0; f < fields; ++f) {
            const char* name = gst_structure_nth_field_name(st, f);
            const QVariant v = plainValue(gst_structure_get_value(st, name));
            if (v.isValid())
                r.values.insert(camelCase(name), v);
        }
        out.append(r);
    }
    return out;
}

// The media of every a=ssrc line of a description.
void addSsrcKinds(const QString& sdp, QHash<quint64, QString>& kinds) {
    // The kind of the section being read. After "m=video 9 ...", a line "a=ssrc:1234 cname:x" maps
    // 1234 to "video"; ssrc lines ahead of the first m= line are ignored.
    QString media;
    for (const QString& raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m=")))
            media = line.mid(2).section(QLatin1Char(' '), 0, 0);
        else if (line.startsWith(QLatin1String("a=ssrc:")) && !media.isEmpty())
            kinds.insert(line.mid(7).section(QLatin1Char(' '), 0, 0).toULongLong(), media);
    }
}

// webrtcbin reports one `kind` for every stream under BUNDLE; the descriptions'
// ssrc lines and the codec reports tell the real one.
void mendKinds(QList<StatsReport>& out, const QString& localSdp, const QString& remoteSdp) {
    // Later inserts replace earlier ones, so a codec report outranks both descriptions for the
    // same ssrc. Its mime type "video/VP8" yields "video".
    QHash<quint64, QString> kindBySsrc;
    addSsrcKinds(localSdp, kindBySsrc);
    addSsrcKinds(remoteSdp, kindBySsrc);
    for (const StatsReport& r : out)
        if (r.type == QLatin1String("codec") && r.values.contains(QStringLiteral("ssrc")))
            kindBySsrc.insert(r.values.value(QStringLiteral("ssrc")).toULongLong(),
                              r.values.value(QStringLiteral("mimeType")).toString().section(QLatin1Char('/'), 0, 0));
    // Takes the first positive round trip found in a remote-inbound-rtp report; zero counts as not
    // measured.
    std::optional<double> rtt;
    for (StatsReport& r : out) {
        const auto kind = kindBySsrc.constFind(r.values.value(QStringLiteral("ssrc")).toULongLong());
        if (r.type.endsWith(QLatin1String("-rtp")) && kind != kindBySsrc.constEnd() && !kind->isEmpty())
            r.values.insert(QStringLiteral("kind"), *kind);
        if (r.type == QLatin1String("remote-inbound-rtp") && !rtt)
            if (const QVariant v = r.values.value(QStringLiteral("roundTripTime")); v.isValid() && v.toDouble() > 0)
                rtt = v.toDouble();
    }
    // The candidate pair has no round trip of its own here; RTCP's stands in.
    for (StatsReport& r : out)
        if (r.type == QLatin1String("candidate-pair") && rtt && !r.values.contains(QStringLiteral("currentRoundTripTime")))
            r.values.insert(QStringLiteral("currentRoundTripTime"), *rtt);
}

struct StatsCtx {
    Weak weak;
    std::function<void(QList<StatsReport>)> done;
};

// A promise that failed still leads to the callback, with an empty report list, so the caller gets
// the locally measured part. On a pair closed in the meantime post() drops the call.
void onStatsReply(GstPromise* promise, gpointer data) {
    auto* ctx = static_cast<StatsCtx*>(data);
    QList<StatsReport> reports;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        if (const GstStructure* reply = gst_promise_get_reply(promise))
            reports = statsReports(reply);
    // Mending waits for the UI thread because it reads both descriptions there; mutable allows the
    // captured list to be changed in place.
    post(ctx->weak, [done = ctx->done, reports](Shared& s) mutable {
        mendKinds(reports, s.localSdp, s.remoteSdp);
        done(reports);
    });
}

// Holds references to the tee, its request pad and webrtcbin's sink pad, released in close(). The
// elements in chain belong to the pipeline, and valve, rate and encoder point into that same
// chain.
struct SendTrack {
    MediaKind kind;
    GstElement* tee = nullptr;
    GstPad* teePad = nullptr;
    GstPad* sinkPad = nullptr; // webrtcbin's
    // In data order: queue, valve, videorate for video, encoder, payloader, capsfilter. front() is
    // the end linked to the tee, and close() walks it backwards.
    std::vector<GstElement*> chain;
    GstElement* valve = nullptr;
    GstElement* rate = nullptr; // video: the frame cap
    GstElement* encoder = nullptr;
};

// The UI-thread side of the pair. Signal handlers and probes get a Weak to the shared state rather
// than a pointer to this object, so they stay valid if it is destroyed while a GStreamer thread is
// still inside one.
class GstPeer final : public IPeerConnection {
public:
    GstPeer(GstRtcBackend& backend, const PeerConfig& config, IPeerObserver* observer)
        : _backend(backend), _shared(std::make_shared<Shared>()) {
        _shared->observer = observer;
        _shared->pipeline = GST_ELEMENT(gst_object_ref(backend.pipeline()));
        _shared->testMedia = backend.options().testMedia;
        _shared->audioDevice = backend.audioOutput();
        _webrtc = make("webrtcbin");
        // The property is unsigned, so a negative jitter buffer setting is raised to 0 rather than
        // wrapping to a huge latency.
        g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                     guint(std::max(config.jitterBufferMs, 0)), nullptr);
        GObject* ice = nullptr;
        g_object_get(_webrtc, "ice-agent", &ice, nullptr);
        if (ice) {
            GObject* agent = nullptr;
            // Which ICE agent sits behind webrtcbin, and what it offers, depends on the
            // installation, so each property is probed before use.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
                g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                    g_object_set(agent, "upnp", FALSE, nullptr);
                g_object_unref(agent);
            }
            // Naming local addresses limits candidate gathering to them; with none named, the
            // agent discovers the interfaces itself.
            if (!config.localAddresses.isEmpty()) {
                g_object_set(ice, "ice-tcp", FALSE, nullptr);
                for (const QString& address : config.localAddresses) {
                    gboolean added = FALSE;
                    g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
                }
            }
            g_object_unref(ice);
        }
        setIceServers(config.iceServers);
        // Handlers are connected before the element joins the running pipeline, so no early signal
        // is missed.
        connectSignal("on-ice-candidate", G_CALLBACK(onIceCandidate));
        connectSignal("notify::connection-state", G_CALLBACK(onConnectionState));
        connectSignal("notify::ice-gathering-state", G_CALLBACK(onGatheringState));
        connectSignal("pad-added", G_CALLBACK(onPadAdded));
        gst_bin_add(GST_BIN(_shared->pipeline), _webrtc);
        gst_element_sync_state_with_parent(_webrtc);
        // The callback captures this, so close() has to remove the route before the object goes
        // away.
        _route = backend.addAudioRoute([this](const QString& device) { return routeAudio(device); });
    }

    ~GstPeer() override { close(); }

    void createOffer(SdpDone done) override { whenCapsReady([this, done] { emitPromise("create-offer", done); }); }
    void createAnswer(SdpDone done) override { whenCapsReady([this, done] { emitPromise("create-answer", done); }); }

    void setLocalDescription(SdpType type, const QString& sdp, Done done) override {
        setDescription("set-local-description", type, sdp, [this, sdp, done](Status st, QString) {
            // A callback cut off by close() receives a failure, so this branch, and with it the
            // captured this, is used only while the peer is open.
            if (st.ok)
                _shared->localSdp = sdp;
            done(st);
        });
    }

    void setRemoteDescription(SdpType type, const QString& sdp, Done done) override {
        setDescription("set-remote-description", type, sdp, [this, sdp, done](Status st, QString) {
            if (st.ok) {
                // Has to be set before the queue is drained: addRemoteCandidate would put a
                // candidate known by mid straight back while the remote description is empty.
                _shared->remoteSdp = sdp;
                auto queued = std::move(_queuedCandidates);
                _queuedCandidates.clear();
                for (const auto& c : queued)
                    addRemoteCandidate(c);
            }
            done(st);
        });
    }

    QString remoteDescription() const override { return _shared->remoteSdp; }

    SignalingState signalingState() const override {
        // Tested first because webrtcbin has left the pipeline after close() and may no longer
        // exist.
        if (_shared->closed)
            return SignalingState::Closed;
        GstWebRTCSignalingState state;
        g_object_get(_webrtc, "signaling-state", &state, nullptr);
        switch (state) {
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return SignalingState::HaveLocalOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return SignalingState::HaveRemoteOffer;
        case GST_WEBRTC_SIGNALING_STATE_CLOSED: return SignalingState::Closed;
        default: return SignalingState::Stable;
        }
    }

    // An explicit m-line index wins over the mid. An empty candidate, the end-of-candidates mark,
    // is ignored.
    void addRemoteCandidate(const IceCandidate& c) override {
        if (_shared->closed || c.candidate.isEmpty())
            return;
        int index = c.sdpMLineIndex.value_or(-1);
        if (index < 0 && c.sdpMid) {
            // A mid cannot be turned into an index without the remote description, so the
            // candidate waits until setRemoteDescription succeeds.
            if (_shared->remoteSdp.isEmpty()) {
                _queuedCandidates.push_back(c);
                return;
            }
            index = int(sdpMids(_shared->remoteSdp).indexOf(*c.sdpMid));
        }
        // With neither an index nor a known mid the first section is used; under max-bundle the
        // media share one transport.
        if (index < 0)
            index = 0;
        QString line = c.candidate;
        // "a=candidate:..." becomes "candidate:...", the form without the SDP line prefix.
        if (line.startsWith(QLatin1String("a=")))
            line = line.mid(2);
        g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(index), line.toUtf8().constData());
    }

    // Builds the send branch from webrtcbin's side back to the source and links the tee last. An
    // unknown source or a closed pair adds nothing.
    void addTrack(MediaKind kind, const QString& sourceId) override {
        GstElement* tee = _backend.sourceTee(sourceId);
        if (!tee || _shared->closed)
            return;
        SendTrack t;
        t.kind = kind;
        t.tee = GST_ELEMENT(gst_object_ref(tee));
        GstElement* queue = make("queue");
        // Time is the one limit, 200 ms; zero switches off the limits on buffers and bytes. Leaky
        // mode 2 throws away the oldest data when full, so a slow encoder does not block the tee
        // for its other branches. The guint64 cast matters because g_object_set reads a 64-bit
        // vararg.
        g_object_set(queue, "max-size-time", guint64(200 * GST_MSECOND), "max-size-buffers", 0u, "max-size-bytes",
                     0u, "leaky", 2, nullptr);
        t.valve = make("valve");
        // Caps pass a closed valve, so a paused track still gets its ssrc and
        // can be offered at once.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(t.valve), "drop-mode"))
            g_object_set(t.valve, "drop-mode", 1, nullptr); // forward-sticky-events
        GstElement* pay = nullptr;
        GstCaps* caps = nullptr;
        if (kind == MediaKind::Audio) {
            t.encoder = make("opusenc");
            g_object_set(t.encoder, "bitrate", 32000, "inband-fec", TRUE, nullptr);
            pay = make("rtpopuspay");
            // The payload type has to agree with the one in the caps below, or the capsfilter
            // would refuse the payloader's output.
            g_object_set(pay, "pt", 111u, nullptr);
            caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,payload=111");
        } else {
            t.rate = make("videorate");
            // Frames may be dropped but not duplicated, so videorate acts purely as a ceiling;
            // setVideoLimits supplies the rate.
            g_object_set(t.rate, "drop-only", TRUE, "skip-to-first", TRUE, nullptr);
            t.encoder = make("vp8enc");
            // Tuned for live use: the shortest deadline, a fast cpu setting and a keyframe at
            // least every 60 frames, which is every 2 seconds at 30 fps.
            g_object_set(t.encoder, "deadline", gint64(1), "target-bitrate", 600000, "keyframe-max-dist", 60,
                         "cpu-used", 8, "error-resilient", 1, nullptr);
            pay = make("rtpvp8pay");
            g_object_set(pay, "pt", 96u, nullptr);
            caps = gst_caps_from_string(
                "application/x-rtp,media=video,encoding-name=VP8,payload=96,rtcp-fb-nack-pli=(boolean)true");
        }
        GstElement* filter = make("capsfilter");
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        t.chain = {queue, t.valve};
        if (t.rate)
            t.chain.push_back(t.rate);
        t.chain.insert(t.chain.end(), {t.encoder, pay, filter});
        for (GstElement* e : t.chain)
            gst_bin_add(GST_BIN(_shared->pipeline), e);
        for (size_t i = 0; i + 1 < t.chain.size(); ++i)
            gst_element_link(t.chain[i], t.chain[i + 1]);
        // Requesting the pad makes webrtcbin set up a transceiver for this track, and the filter's
        // caps tell it which codec to offer.
        t.sinkPad = gst_element_request_pad_simple(_webrtc, "sink_%u");
        GstPad* out = gst_element_get_static_pad(filter, "src");
        gst_pad_link(out, t.sinkPad);
        gst_object_unref(out);
        GstPad* encoded = gst_element_get_static_pad(t.encoder, "src");
        gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, countEncoded,
                          new EncodedCount{_shared, int(kind)}, [](gpointer p) { delete static_cast<EncodedCount*>(p); });
        gst_object_unref(encoded);
        _shared->sends[int(kind)] = true;
        // The chain is brought to the pipeline's state before the tee is linked. Otherwise the tee
        // would push into inactive pads and the flushing result could reach the source.
        for (GstElement* e : t.chain)
            gst_element_sync_state_with_parent(e);
        t.teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad* in = gst_element_get_static_pad(queue, "sink");
        gst_pad_link(t.teePad, in);
        gst_object_unref(in);
        _tracks.push_back(std::move(t));
    }

    // The valve sits ahead of the encoder, so a disabled track costs no encoding while its m-line
    // stays negotiated.
    void setTrackEnabled(MediaKind kind, bool enabled) override {
        for (SendTrack& t : _tracks) {
            if (t.kind != kind)
                continue;
            g_object_set(t.valve, "drop", !enabled, nullptr);
            if (enabled && kind == MediaKind::Video) {
                // The receiver would otherwise wait for the next keyframe.
                GstPad* src = gst_element_get_static_pad(t.encoder, "src");
                // Sent on the encoder's src pad because a force-key-unit request travels upstream,
                // as if it came from the receiver.
                gst_pad_send_event(src, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
                gst_object_unref(src);
            }
        }
    }

    // Both properties take bits per second; just the name differs between opusenc and vp8enc.
    void setMaxBitrate(MediaKind kind, int bps) override {
        for (SendTrack& t : _tracks)
            if (t.kind == kind)
                g_object_set(t.encoder, kind == MediaKind::Audio ? "bitrate" : "target-bitrate", bps, nullptr);
    }

    // No bandwidth estimator in this GStreamer: the caps are the encoder's
    // target and a frame-rate ceiling in front of it.
    bool setVideoLimits(int maxBitrate, int maxFps) override {
        // Remains false when the pair sends no video, which tells the caller that the limits were
        // applied to nothing.
        bool any = false;
        for (SendTrack& t : _tracks) {
            if (t.kind != MediaKind::Video)
                continue;
            g_object_set(t.encoder, "target-bitrate", maxBitrate, nullptr);
            // A frame limit of 0 or less is raised to 1, the smallest rate videorate accepts here.
            if (t.rate)
                g_object_set(t.rate, "max-rate", std::max(maxFps, 1), nullptr);
            any = true;
        }
        return any;
    }

    // Switches what feeds the track between local sources; the m-line stays.
    void replaceTrack(MediaKind kind, const QString& sourceId) override {
        if (_shared->closed)
            return;
        for (SendTrack& t : _tracks) {
            if (t.kind != kind)
                continue;
            GstElement* tee = sourceId.isEmpty() ? nullptr : _backend.sourceTee(sourceId);
            if (!tee) {
                // With no source the track is paused, not removed: it stays linked to its old tee,
                // and a later replaceTrack can open it again.
                g_object_set(t.valve, "drop", TRUE, nullptr);
                return;
            }
            if (tee != t.tee) {
                GstPad* in = gst_element_get_static_pad(t.chain.front(), "sink");
                // The old tee is unlinked, its pad released and both references dropped before the
                // new one is linked, since the queue's sink pad accepts one peer at a time.
                gst_pad_unlink(t.teePad, in);
                gst_element_release_request_pad(t.tee, t.teePad);
                gst_object_unref(t.teePad);
                gst_object_unref(t.tee);
                t.tee = GST_ELEMENT(gst_object_ref(tee));
                t.teePad = gst_element_request_pad_simple(tee, "src_%u");
                gst_pad_link(t.teePad, in);
                gst_object_unref(in);
            }
            // Opens the valve even if the source did not change, and for video asks for a keyframe
            // so the receiver can show the new picture at once.
            setTrackEnabled(kind, true);
            return;
        }
    }

    void setIceServers(const QList<IceServer>& servers) override {
        bool stunSet = false;
        for (const IceServer& server : servers) {
            for (const QString& url : server.urls) {
                const QString uri = niceServerUri(url, server.username, server.credential);
                if (uri.startsWith(QLatin1String("stun://"))) {
                    // webrtcbin has a single stun-server property, so the first STUN URL of the
                    // list is used, while TURN servers are added one after another.
                    if (!stunSet)
                        g_object_set(_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
                    stunSet = true;
                } else if (!uri.isEmpty()) {
                    gboolean added = FALSE;
                    g_signal_emit_by_name(_webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
                }
            }
        }
    }

    // Null until a video pad with this mid has arrived. The returned shared_ptr keeps the slot
    // valid after the pair closes.
    std::shared_ptr<VideoFrameSlot> remoteVideo(const QString& mid) override {
        std::lock_guard guard(_shared->lock);
        auto it = _shared->videoSlots.find(mid);
        return it == _shared->videoSlots.end() ? nullptr : it->second;
    }

    void getStats(std::function<void(PeerStats)> done) override {
        if (_shared->closed)
            return;
        // The reports come from webrtcbin's thread; the rest is measured here.
        auto* ctx = new StatsCtx{_shared, [this, done](QList<StatsReport> reports) {
                                     PeerStats stats = measured();
                                     stats.reports = std::move(reports);
                                     done(stats);
                                 }};
        GstPromise* promise = gst_promise_new_with_change_func(onStatsReply, ctx, [](gpointer p) {
            delete static_cast<StatsCtx*>(p);
        });
        g_signal_emit_by_name(_webrtc, "get-stats", nullptr, promise);
        gst_promise_unref(promise);
    }

    // Puts together an inbound entry for audio and for video, whether or not media has arrived,
    // and an outbound entry for the kinds addTrack has set up.
    PeerStats measured() const {
        PeerStats stats;
        stats.state = _state();
        const qint64 now = monoMs();
        for (int k = 0; k < 2; ++k) {
            StreamStats s;
            s.kind = static_cast<MediaKind>(k);
            s.inbound = true;
            s.decodedFrames = _shared->decoded[k];
            const qint64 last = _shared->lastMediaMs[k];
            // With the last buffer at 5000 and now at 5200 this gives 200; with no buffer yet it
            // gives -1.
            s.msSinceLastMedia = last ? now - last : -1;
            // The level applies to audio, index 0, and stays unset while it is still -1. Values
            // above full scale are cut to 1.
            if (const double level = _shared->audioLevel; k == 0 && level >= 0)
                s.audioLevel = std::min(level, 1.0);
            stats.streams.append(s);
        }
        // What this pair sends, counted out of its encoders: a frozen camera stops them.
        for (int k = 0; k < 2; ++k) {
            if (!_shared->sends[k])
                continue;
            StreamStats s;
            s.kind = static_cast<MediaKind>(k);
            s.inbound = false;
            s.decodedFrames = _shared->encoded[k];
            stats.streams.append(s);
        }
        return stats;
    }

    void close() override {
        // The exchange makes a second call, such as the destructor's after an explicit close,
        // return at once. The flag also has to be up before the bins are collected, so that
        // onPadAdded adds none afterwards.
        if (_shared->closed.exchange(true))
            return;
        _backend.removeAudioRoute(_route);
        // Disconnecting also frees the Weak that each handler owned.
        for (gulong id : _handlers)
            g_signal_handler_disconnect(_webrtc, id);
        _handlers.clear();
        // From here on the pipeline's own state changes leave this pair's
        // elements alone: a pipeline re-asserting PLAYING would restart a
        // webrtcbin half-way down, and its RTP session's RTCP thread, blocked
        // until a DTLS handshake that never comes, could then never be joined.
        gst_element_set_locked_state(_webrtc, TRUE);
        for (SendTrack& t : _tracks)
            for (GstElement* e : t.chain)
                gst_element_set_locked_state(e, TRUE);
        std::vector<GstElement*> bins, sinks;
        {
            std::lock_guard guard(_shared->lock);
            // The lists are taken out under the lock but stopped after it is released. Stopping
            // waits for streaming threads, and one of them may be in onPadAdded waiting for this
            // very lock.
            bins.swap(_shared->recvBins);
            sinks.swap(_shared->audioSinks);
        }
        for (GstElement* bin : bins)
            gst_element_set_locked_state(bin, TRUE);
        // Release the tee pads first: webrtcbin blocks its sink pads until
        // negotiation completes, and stopping a branch before it would hang.
        for (SendTrack& t : _tracks) {
            GstPad* in = gst_element_get_static_pad(t.chain.front(), "sink");
            gst_pad_unlink(t.teePad, in);
            gst_object_unref(in);
            gst_element_release_request_pad(t.tee, t.teePad);
            gst_object_unref(t.teePad);
            gst_object_unref(t.tee);
        }
        stop(_webrtc);
        for (SendTrack& t : _tracks) {
            gst_element_release_request_pad(_webrtc, t.sinkPad);
            gst_object_unref(t.sinkPad);
            // Downstream first: its pads flush, so a streaming thread pushing
            // into it returns and the queue's task can be joined.
            for (auto it = t.chain.rbegin(); it != t.chain.rend(); ++it) {
                stop(*it);
                // Removal drops the pipeline's reference, normally the last one, so the pointers
                // in chain are dead from here on.
                gst_bin_remove(GST_BIN(_shared->pipeline), *it);
            }
        }
        _tracks.clear();
        for (GstElement* bin : bins) {
            stop(bin);
            gst_bin_remove(GST_BIN(_shared->pipeline), bin);
            gst_object_unref(bin);
        }
        for (GstElement* sink : sinks)
            gst_object_unref(sink);
        // _webrtc is borrowed from the pipeline and may dangle after this, which is why public
        // methods test the closed flag before using it.
        gst_bin_remove(GST_BIN(_shared->pipeline), _webrtc);
        gst_object_unref(_shared->pipeline);
        // Whoever still waits hears that the connection is gone.
        auto pending = std::move(_shared->pending);
        // A moved-from map has no guaranteed content, so it is emptied explicitly; late promise
        // replies then find no entry.
        _shared->pending.clear();
        // Answered through the event loop rather than inline, so a caller's callback does not run
        // inside close() or the destructor.
        for (auto& [id, done] : pending)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done = std::move(done)] { done(Status::failure(QStringLiteral("closed")), {}); },
                Qt::QueuedConnection);
    }

    // Points every remote audio sink of this pair at the output.
    // False when a sink could not open the device.
    bool routeAudio(const QString& device) {
        std::vector<GstElement*> sinks;
        {
            std::lock_guard guard(_shared->lock);
            // Remembered so that sinks created later by onPadAdded open the same device.
            _shared->audioDevice = device;
            // Each sink is referenced while the lock is held, so the state changes below can run
            // without it and the sinks still cannot vanish.
            for (GstElement* s : _shared->audioSinks)
                sinks.push_back(GST_ELEMENT(gst_object_ref(s)));
        }
        bool ok = true;
        for (GstElement* sink : sinks) {
            // Dropping to READY ends the current stream; the sink then opens the new device on its
            // way back up.
            gst_element_set_state(sink, GST_STATE_READY);
            g_object_set(sink, "device", device.isEmpty() ? nullptr : device.toUtf8().constData(), nullptr);
            // The call stands to the left of &&, so the remaining sinks are still restarted after
            // one has failed.
            ok = gst_element_sync_state_with_parent(sink) && ok;
            gst_object_unref(sink);
        }
        return ok;
    }

private:
    PeerState _state() const {
        GstWebRTCPeerConnectionState state;
        g_object_get(_webrtc, "connection-state", &state, nullptr);
        return fromGst(state);
    }

    void connectSignal(const char* name, GCallback cb) {
        // Every connection gets its own Weak, because deleteWeak frees it per handler.
        _handlers.push_back(g_signal_connect_data(_webrtc, name, cb, new Weak(_shared), deleteWeak, GConnectFlags(0)));
    }

    // Ids only count up and are not reused, so a late reply cannot reach another operation's
    // callback.
    int addPending(SdpDone done) {
        const int id = _shared->nextPending++;
        _shared->pending.emplace(id, std::move(done));
        return id;
    }

    void emitPromise(const char* signal, SdpDone done) {
        // On a closed pair the callback is run right here, before this method returns, not through
        // the event loop.
        if (_shared->closed)
            return done(Status::failure(QStringLiteral("closed")), {});
        // The callback is registered before the signal goes out, so the reply finds its entry
        // however quickly it comes.
        auto* ctx = new PromiseCtx{_shared, addPending(std::move(done)), true};
        GstPromise* promise = gst_promise_new_with_change_func(onPromise, ctx, deleteCtx);
        g_signal_emit_by_name(_webrtc, signal, nullptr, promise);
        // webrtcbin holds its own reference until it replies.
        gst_promise_unref(promise);
    }

    void setDescription(const char* signal, SdpType type, const QString& sdp, SdpDone done) {
        if (_shared->closed)
            return done(Status::failure(QStringLiteral("closed")), {});
        if (type == SdpType::Rollback)
            return done(Status::failure(QStringLiteral("rollback is not supported")), {});
        GstSDPMessage* msg = nullptr;
        gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &msg);
        if (!msg)
            return done(Status::failure(QStringLiteral("unreadable SDP")), {});
        // The description takes ownership of msg, so freeing desc below releases both.
        GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(
            type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
        auto* ctx = new PromiseCtx{_shared, addPending(std::move(done)), false};
        GstPromise* promise = gst_promise_new_with_change_func(onPromise, ctx, deleteCtx);
        g_signal_emit_by_name(_webrtc, signal, desc, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(desc);
    }

    // Offers made before every sink pad has caps with an ssrc map streams to
    // the wrong transceiver under BUNDLE.
    void whenCapsReady(std::function<void()> then, int waitedMs = 0) {
        // Polls until every send track's sink pad has an ssrc in its caps, retrying every 10 ms.
        // After 3000 ms it goes ahead regardless, so a source that yields no caps delays an offer
        // but does not block it. With no tracks it goes on at once.
        bool ready = true;
        for (const SendTrack& t : _tracks) {
            GstCaps* caps = gst_pad_get_current_caps(t.sinkPad);
            const bool has = caps && gst_structure_has_field(gst_caps_get_structure(caps, 0), "ssrc");
            if (caps)
                gst_caps_unref(caps);
            ready = ready && has;
        }
        if (ready || waitedMs >= 3000 || _shared->closed)
            return then();
        // The weak reference is checked before this is used, since the peer may be closed or
        // destroyed while the timer runs.
        QTimer::singleShot(10, QCoreApplication::instance(), [weak = Weak(_shared), this, then, waitedMs] {
            if (auto s = weak.lock(); s && !s->closed)
                whenCapsReady(then, waitedMs + 10);
        });
    }

    GstRtcBackend& _backend;
    // The one lasting strong reference; callbacks take another just while they run.
    std::shared_ptr<Shared> _shared;
    // Borrowed: the pipeline owns the element from gst_bin_add until close() removes it.
    GstElement* _webrtc = nullptr;
    std::vector<gulong> _handlers;
    std::vector<SendTrack> _tracks;
    // Remote candidates known only by mid that came ahead of the remote description.
    std::vector<IceCandidate> _queuedCandidates;
    int _route = 0;
};

} // namespace

// Throws if webrtcbin is not installed. The peer keeps references to the backend and the observer
// without owning them, so the backend has to outlive the peer, and the observer has to last until
// close().
std::unique_ptr<IPeerConnection> makeGstPeer(GstRtcBackend& backend, const PeerConfig& config,
                                             IPeerObserver* observer) {
    return std::make_unique<GstPeer>(backend, config, observer);
}

} // namespace zuno::rtc
