/*
 * Drives one libmpv player from a Qt event loop. Calls go out as mpv properties and commands;
 * answers come back as events, which `_drain` takes from the queue and `_handle` turns into state
 * and signals. Callbacks from libmpv only queue a call to the object's own thread, guarded by an
 * atomic flag. For video, an update leads to `frameReady`, and `renderFrame` draws the picture
 * into a QImage on a pooled thread. Listeners may delete the player inside a signal, so code that
 * goes on after one checks first that it is still there.
 */
#include "media/mpv_player.h"

#include "core/errors.h"
#include "core/logging.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include "media/mpv_library.h"

#include <clocale>
#include <cmath>
#include <mutex>

namespace zuno {

namespace {

using std::chrono::microseconds;

// Property reply ids of mpv_observe_property.
enum Observed : quint64 { kTimePos = 1, kDuration, kPause, kPausedForCache };

// Shared by all players and read once in each constructor: a change reaches only players made
// afterwards.
QByteArray& audioOutput() {
    static QByteArray value;
    return value;
}

// Only after a player was made, so the library is loaded.
const mpvlib::Api& lib() { return *mpvlib::api(); }

// Negative, infinite and NaN times become 0, since `llround` has no usable result for the last
// two. 1.5 s gives 1,500,000 µs.
microseconds fromSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return microseconds(0);
    return microseconds(std::llround(seconds * 1e6));
}

} // namespace

void MpvPlayer::initialise(const QByteArray& output) {
    // libmpv refuses to start under a locale that writes numbers with a comma.
    std::setlocale(LC_NUMERIC, "C");
    // An empty name leaves the earlier choice in place.
    if (!output.isEmpty())
        audioOutput() = output;
}

QCoro::Task<> MpvPlayer::preloadLibrary() { return mpvlib::preload(); }

MpvPlayer::MpvPlayer(Output output, QObject* parent) : QObject(parent), _output(output) {
    static std::once_flag once;
    // Covers a player made without `initialise` before it. The locale belongs to the whole
    // process, so once is enough.
    std::call_once(once, [] { std::setlocale(LC_NUMERIC, "C"); });
    // Must come before the first `lib()`, which dereferences the table pointer unchecked.
    if (!mpvlib::api())
        throw StateError(QStringLiteral("mpv: the library cannot be loaded"));
    _mpv = lib().create();
    if (!_mpv)
        throw StateError(QStringLiteral("mpv: cannot create a player"));
    // Options go between create and initialize, because mpv reads some of them only while it
    // starts.
    lib().setOptionString(_mpv, "terminal", "no");
    lib().setOptionString(_mpv, "config", "no");
    lib().setOptionString(_mpv, "input-default-bindings", "no");
    lib().setOptionString(_mpv, "osc", "no");
    lib().setOptionString(_mpv, "ytdl", "no");
    // Keeps the core running with no file loaded, so one player can open file after file.
    lib().setOptionString(_mpv, "idle", "yes");
    // Lets mpv unload a file at its end, which brings the end-of-file event `_handle` waits for.
    lib().setOptionString(_mpv, "keep-open", "no");
    // Only local files the app itself names are ever opened.
    lib().setOptionString(_mpv, "load-scripts", "no");
    lib().setOptionString(_mpv, "demuxer-lavf-o", "protocol_whitelist=[file]");
    lib().setOptionString(_mpv, "access-references", "no");
    if (!audioOutput().isEmpty())
        lib().setOptionString(_mpv, "ao", audioOutput().constData());
    if (output == Output::audio) {
        // No video track is selected, so a file with pictures costs no video decoding.
        lib().setOptionString(_mpv, "vid", "no");
        lib().setOptionString(_mpv, "vo", "null");
    } else {
        lib().setOptionString(_mpv, "vo", "libmpv");
    }
    // A constructor that throws gets no destructor call, so the handle has to be released here.
    if (lib().initialize(_mpv) < 0) {
        lib().terminateDestroy(_mpv);
        _mpv = nullptr;
        throw StateError(QStringLiteral("mpv: cannot start a player"));
    }
    lib().observeProperty(_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    lib().observeProperty(_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    lib().observeProperty(_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    lib().observeProperty(_mpv, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    // Runs on a libmpv thread, where calling back into mpv is not allowed, so it only queues.
    // Three wakeups before the drain runs make one queued call.
    lib().setWakeupCallback(
        _mpv,
        [](void* self) {
            auto* player = static_cast<MpvPlayer*>(self);
            // One queued drain at a time; it empties the whole event queue.
            if (!player->_drainQueued.exchange(true))
                QMetaObject::invokeMethod(player, &MpvPlayer::_drain, Qt::QueuedConnection);
        },
        this);
    if (output == Output::video) {
        // The software renderer draws into plain memory and needs no OpenGL context.
        char software[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, software}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib().renderContextCreate(&_render, _mpv, params) < 0) {
            // The callback goes first, so that no libmpv thread reaches this object while it is
            // being given up.
            lib().setWakeupCallback(_mpv, nullptr, nullptr);
            lib().terminateDestroy(_mpv);
            _mpv = nullptr;
            throw StateError(QStringLiteral("mpv: cannot render video"));
        }
        lib().renderContextSetUpdateCallback(
            _render,
            [](void* self) {
                auto* player = static_cast<MpvPlayer*>(self);
                if (!player->_frameQueued.exchange(true))
                    QMetaObject::invokeMethod(player, &MpvPlayer::_renderUpdate, Qt::QueuedConnection);
            },
            this);
    }
}

MpvPlayer::~MpvPlayer() {
    // After these return libmpv calls nothing of ours any more.
    lib().setWakeupCallback(_mpv, nullptr, nullptr);
    if (_render) {
        lib().renderContextSetUpdateCallback(_render, nullptr, nullptr);
        // The job holds the bare render context pointer, so the context may be freed only after it
        // ends.
        _inFlight.waitForFinished(); // at most one frame being rendered
        lib().renderContextFree(_render);
    }
    // Closing the audio device may take a moment: not on the UI loop.
    mpv_handle* mpv = _mpv;
    // The render context must be gone before the core is destroyed. The job captures the handle
    // alone, as the player no longer exists when it runs.
    QThreadPool::globalInstance()->start([mpv] { lib().terminateDestroy(mpv); });
}

void MpvPlayer::open(const QString& localPath, bool paused) {
    const QByteArray path = localPath.toUtf8();
    _loaded = false;
    _ended = false;
    _position = microseconds(0);
    _hasFrame = std::make_shared<std::atomic<bool>>(false); // a job still rendering the old file keeps its own
    setPaused(paused);
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    // A negative code here means the command was not queued. A file that cannot be played shows up
    // later, as an event in `_handle`.
    if (const int rc = lib().commandAsync(_mpv, 0, command); rc < 0)
        Q_EMIT errorOccurred(QString::fromUtf8(lib().errorString(rc)));
}

void MpvPlayer::setPaused(bool paused) {
    int flag = paused ? 1 : 0;
    const bool was = playing();
    // `_paused` follows at once, without waiting for the property event, and only if mpv took the
    // value.
    if (lib().setProperty(_mpv, "pause", MPV_FORMAT_FLAG, &flag) >= 0)
        _paused = paused;
    _setPlaying(was);
}

void MpvPlayer::seek(microseconds position) {
    // Six decimals keep every microsecond: 1,234,567 µs becomes "1.234567". "exact" lands on that
    // time and not on a nearby keyframe.
    const QByteArray seconds = QByteArray::number(double(position.count()) / 1e6, 'f', 6);
    const char* command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    lib().commandAsync(_mpv, 0, command);
}

void MpvPlayer::setSpeed(double speed) { lib().setPropertyAsync(_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &speed); }

void MpvPlayer::setVolume(int volume) {
    // Out-of-range values are pulled in: 130 becomes 100, -5 becomes 0.
    _volume = std::clamp(volume, 0, 100);
    double value = _volume;
    // libmpv copies the value before it returns, so the address of a local is enough for an
    // asynchronous call.
    lib().setPropertyAsync(_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

bool MpvPlayer::setOption(const char* name, const char* value) {
    return lib().setPropertyString(_mpv, name, value) >= 0;
}

// Callers read `playing()` before they change any state and pass it in; the signal goes out only
// if the result differs.
void MpvPlayer::_setPlaying(bool was) {
    if (playing() != was)
        Q_EMIT playingChanged(playing());
}

void MpvPlayer::_drain() {
    // Cleared before the queue is emptied: a wakeup during the loop then queues another drain.
    // Cleared afterwards, an event arriving just after the last look could stay unread.
    _drainQueued = false;
    // A listener may delete the player from inside one of its signals (the chat
    // player lets an engine go at the end of its track): nothing here runs on then.
    const QPointer<MpvPlayer> alive(this);
    while (alive && _mpv) {
        // A timeout of 0 never blocks. The event is valid only until the next `waitEvent` on this
        // handle, so it is handled before the loop goes round.
        const mpv_event* event = lib().waitEvent(_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        _handle(*event);
    }
}

void MpvPlayer::_handle(const mpv_event& event) {
    const QPointer<MpvPlayer> alive(this);
    const bool was = playing();
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        _loaded = true;
        _ended = false;
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_EOF) {
            _ended = true;
            _loaded = false;
            // Announced before `endOfFile`, whose listener may open the next file or delete the
            // player. The return below then skips the closing `_setPlaying`, as `was` may be out
            // of date by that time.
            _setPlaying(was);
            if (!alive)
                return;
            Q_EMIT endOfFile();
            return;
        }
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            _loaded = false;
            _setPlaying(was);
            if (!alive)
                return;
            const QString text = QString::fromUtf8(lib().errorString(end->error));
            qCDebug(lcMedia).noquote() << QStringLiteral("mpv: playback failed: ") + text;
            Q_EMIT errorOccurred(text);
            return;
        }
        break; // replaced by the next file, or stopped
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // A property without a value arrives with another format and no data; the format check
        // keeps the pointer from being read then.
        if (event.reply_userdata == kTimePos && property->format == MPV_FORMAT_DOUBLE) {
            const microseconds p = fromSeconds(*static_cast<const double*>(property->data));
            // Compares whole milliseconds: 1,234,100 µs followed by 1,234,900 µs sends nothing,
            // 1,235,000 µs does.
            if (p / 1000 != _position / 1000) {
                _position = p;
                Q_EMIT positionChanged(p);
            }
        } else if (event.reply_userdata == kDuration && property->format == MPV_FORMAT_DOUBLE) {
            const microseconds d = fromSeconds(*static_cast<const double*>(property->data));
            if (d != _duration) {
                _duration = d;
                Q_EMIT durationChanged(d);
            }
        } else if (event.reply_userdata == kPause && property->format == MPV_FORMAT_FLAG) {
            // Sends no signal itself; the `_setPlaying` at the end of the method does.
            _paused = *static_cast<const int*>(property->data) != 0;
        } else if (event.reply_userdata == kPausedForCache && property->format == MPV_FORMAT_FLAG) {
            const bool buffering = *static_cast<const int*>(property->data) != 0;
            if (buffering != _buffering) {
                _buffering = buffering;
                Q_EMIT bufferingChanged(buffering);
            }
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.error < 0)
            qCDebug(lcMedia).noquote() << QStringLiteral("mpv: command failed: ") +
                                              QString::fromUtf8(lib().errorString(event.error));
        break;
    default: break;
    }
    if (alive)
        _setPlaying(was);
}

void MpvPlayer::_renderUpdate() {
    // Cleared before the signal, so an update that comes while listeners run is queued again.
    _frameQueued = false;
    Q_EMIT frameReady();
}

QFuture<QImage> MpvPlayer::renderFrame(QSize size) {
    // An audio player has no render context and gets a null image, as does an empty size.
    if (!_render || size.isEmpty())
        return QtFuture::makeReadyFuture(QImage());
    // One frame at a time: a caller that asks again while one renders gets
    // the one already under way.
    if (_inFlight.isValid() && !_inFlight.isFinished())
        return _inFlight;
    // Local copies keep the job off the player's members, which the UI thread may change
    // meanwhile.
    mpv_render_context* render = _render;
    auto hasFrame = _hasFrame;
    _inFlight = QtConcurrent::run([render, size, hasFrame] {
        // Acknowledges the update; once a frame exists it is drawn at any size asked.
        if (lib().renderContextUpdate(render) & MPV_RENDER_UPDATE_FRAME)
            *hasFrame = true;
        // Until the opened file has delivered its first frame, the caller gets a null image.
        if (!*hasFrame)
            return QImage();
        // Four bytes per pixel in the order R, G, B, unused, which is what "rgb0" below names; the
        // two must change together. A width of 640 gives a stride of 2560 bytes.
        QImage image(size, QImage::Format_RGBX8888);
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = size_t(image.bytesPerLine());
        char format[] = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib().renderContextRender(render, params) < 0)
            return QImage();
        return image;
    });
    return _inFlight;
}

} // namespace zuno
