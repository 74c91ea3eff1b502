// Local media: the media queue, the camera, screen sharing and the preview.
// Every media change that takes time runs through the one queue, strictly one
// after another; a request whose number is no longer the latest does nothing.
#include "calls/call_await.h"
#include "calls/call_devices.h"
#include "calls/call_local_media.h"
#include "calls/call_watches.h"
#include "calls/video_frame_slot.h"
#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "store/diag_events.h"

#include <cmath>

namespace zuno {

namespace {

// The result is logged and also matched against known phrases in _mediaErrorText, so it has to
// stay the raw text of the error.
QString textOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->text();
    return QString::fromUtf8(e.what());
}

} // namespace

CallService::Private::Media::Media(Private& engine) : engine(engine) {}

CallService::Private::Media::~Media() = default;

// The screen is tested first because a running share also sets _videoOn; testing the camera first
// would report a share as the camera.
VideoSource CallService::Private::Media::videoSource() const {
    if (engine._screenSharing)
        return VideoSource::screen;
    if (engine._cameraOn || engine._videoOn)
        return VideoSource::camera;
    return VideoSource::off;
}

// The id of the source the pairs should carry: the share wins over the camera, and an empty id
// means no video.
QString CallService::Private::Media::_publishedSource() const {
    return engine._screenSharing ? engine._screenSource : engine._videoSource;
}

// Runs op when its turn comes. A std::exception from op does not reach the caller: it ends up in
// _mediaError, so awaiting this returns normally even after a failure.
QCoro::Task<> CallService::Private::Media::_mediaOp(std::function<QCoro::Task<>()> op) {
    const int epoch = engine._epoch;
    // _resetLocalMedia swaps in a new queue. Holding the old one lets operations already waiting
    // there finish their hand-over, while those of the next call start on a free queue.
    std::shared_ptr<PairQueue> queue = _mediaQueue;
    if (queue->busy) {
        struct Turn {
            PairQueue& q;
            bool await_ready() const noexcept { return false; }
            // Turns are taken in arrival order: the handle goes to the back and the finishing
            // operation resumes the front.
            void await_suspend(std::coroutine_handle<> h) { q.waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        Turn turn{*queue};
        co_await turn;
    }
    queue->busy = true;
    // An operation left over from an earlier call is skipped but still reaches the hand-over at
    // the end; returning here would strand everyone waiting behind it.
    if (!engine._disposed && epoch == engine._epoch) {
        if (!engine.inCall()) {
            engine._mediaError = L::callAlreadyFinished();
            engine.notifyListeners();
        } else {
            _mediaBusy = true;
            engine._mediaError.reset();
            engine.notifyListeners();
            std::optional<QString> failure;
            bool stateError = false;
            try {
                // op is a by-value parameter, so the closure stays in this frame until the
                // operation ends. The lambda coroutines passed in read their captures from it
                // after each suspension.
                co_await op();
            } catch (const std::exception& e) {
                failure = _mediaErrorText(e);
                stateError = dynamic_cast<const StateError*>(&e) != nullptr;
                if (engine._live(epoch)) {
                    qCWarning(lcCalls).noquote() << "медиа-операция упала:" << textOf(e);
                    DiagEvents::record(QStringLiteral("call.media.operation_failed"),
                                       stateError ? QStringLiteral("state") : QStringLiteral("exception"), textOf(e));
                }
            }
            // The operation may have stopped halfway with flags already changed, so they are
            // derived again from the sources still held and then published.
            if (failure && engine._live(epoch)) {
                engine._mediaError = failure;
                _syncPublishedState();
                engine._publishMediaState();
            }
            // After a change of epoch the busy flag belongs to another call, and _resetLocalMedia
            // has already cleared it.
            if (engine._live(epoch)) {
                _mediaBusy = false;
                engine.notifyListeners();
            }
        }
    }
    // busy stays set during the hand-over, so a new request cannot overtake those waiting. With A
    // running and B and C queued, A resumes B, B resumes C, and C finds the queue empty and clears
    // busy.
    if (!queue->waiting.empty()) {
        auto next = queue->waiting.front();
        queue->waiting.pop_front();
        next.resume();
    } else {
        queue->busy = false;
    }
}

// Matches on the wording of the error, so the texts thrown in this file are tied to these
// branches: "камера недоступна" from _enableCamera becomes the localized camera message, and a
// reworded one would fall through to the general text. The first match wins.
QString CallService::Private::Media::_mediaErrorText(const std::exception& error) const {
    const QString text = textOf(error);
    const auto has = [&text](const QString& part) { return text.contains(part); };
    if (has(L::screenSharingCancelled()) || has(QStringLiteral("User didn't give permission")))
        return L::screenSharingCancelled();
    if (has(QStringLiteral("фоновый сервис демонстрации не поднялся")))
        return L::couldNotStartTheBackgroundScreen();
    if (has(QStringLiteral("нет окна приложения для системного запроса")))
        return L::openTheAppTheSystemPrompt();
    if (has(L::noScreenAccess2()))
        return L::noScreenAccess();
    if (has(QStringLiteral("камера недоступна")))
        return L::cameraUnavailable();
    if (has(QStringLiteral("камера не активна")))
        return L::cameraNotActive();
    if (has(QStringLiteral("остановите демонстрацию")))
        return L::stopTheScreenSharingFirst();
    if (has(QStringLiteral("NotAllowedError")) || has(QStringLiteral("Permission")))
        return L::noCameraOrScreenRecordingPermission();
    if (has(QStringLiteral("звонок уже завершён")))
        return L::callAlreadyFinished();
    return L::couldNotChangeTheMedia();
}

// The held source ids decide, not the earlier flags: an open share means video is on, while an
// open camera counts only together with the camera flag.
void CallService::Private::Media::_syncPublishedState() {
    engine._videoOn = !engine._screenSource.isEmpty() || (!engine._videoSource.isEmpty() && engine._cameraOn);
    engine._screenSharing = !engine._screenSource.isEmpty();
    if (!engine._screenSharing)
        _dropSecureScreen();
    _localPreviewHidden = engine._cameraOn && engine._videoSource.isEmpty();
}

// A screen request goes its own way, because it waits for the user and enters the queue only once
// it has a source. Camera and off are queued at once.
QCoro::Task<> CallService::Private::Media::setVideoSource(VideoSource source) {
    if (source == VideoSource::screen) {
        if (!engine._screenSharing)
            co_await _requestScreenShare();
        co_return;
    }
    const int epoch = engine._epoch;
    // Numbered before queueing, so only the latest wish is carried out: if camera gets 5 and off
    // gets 6 while another operation runs, the camera's turn sees 6 and does nothing.
    const qint64 seq = ++_videoRequestSeq;
    // Withdraws a share still being asked for. The raised number makes that request outdated, and
    // it closes whatever source it still receives.
    if (engine._screenRequestPending) {
        engine._screenRequestPending = false;
        engine.notifyListeners();
    }
    std::function<QCoro::Task<>()> op = [this, epoch, seq, source]() -> QCoro::Task<> {
        if (_videoRequestSeq != seq)
            co_return;
        if (engine._screenSharing && source == VideoSource::camera) {
            co_await _enableCamera(); // ends the share once the camera delivers
            co_return;
        }
        if (engine._screenSharing) {
            co_await _stopScreenShare();
            // Stopping the share waits for the pairs; meanwhile the call may have ended or a newer
            // request may have come.
            if (!engine._live(epoch) || _videoRequestSeq != seq)
                co_return;
        }
        if (source == VideoSource::camera) {
            if (!engine._cameraOn)
                co_await _enableCamera();
        } else if (engine._cameraOn || engine._videoOn) {
            co_await _disableCamera();
        }
    };
    co_await _mediaOp(op);
}

void CallService::Private::Media::setCameraEnabled(bool on) {
    // The task is not awaited: a failure shows up in _mediaError, not at the caller.
    setVideoSource(on ? VideoSource::camera : VideoSource::off);
}

QCoro::Task<> CallService::Private::Media::_enableCamera() {
    const int epoch = engine._epoch;
    if (!engine._backend)
        throw StateError(QStringLiteral("камера недоступна"));
    // A camera device opens once: an open one is taken as it is.
    const QString old = engine._videoSource;
    const QString fresh = old.isEmpty()
                              ? engine._backend->openLocalSource(rtc::MediaKind::Video, engine.devices->camera())
                              : old;
    if (!engine._live(epoch)) {
        // Only a source opened just now is closed here; one that was already open is still
        // recorded in _videoSource and is closed through it.
        if (fresh != old)
            engine._backend->closeLocalSource(fresh);
        co_return;
    }
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("камера недоступна"));
    // The screen goes only now that the camera is there; the pairs switch first,
    // so no pair is fed by a source that is gone.
    const QString screen = std::exchange(engine._screenSource, {});
    engine._screenSharing = engine._screenPaused = false;
    engine._videoSource = fresh;
    engine._cameraOn = engine._videoOn = true;
    _localPreviewHidden = false;
    _attachLocalVideo();
    // The screen's id has already left _screenSource, so this function alone can still close it
    // and must do so on failure too. The rethrow lets _mediaOp record the error.
    try {
        co_await engine._publishTrackToAll(fresh);
    } catch (...) {
        if (!screen.isEmpty())
            _releaseScreenSource(screen);
        throw;
    }
    if (!screen.isEmpty())
        _releaseScreenSource(screen);
    if (engine._live(epoch))
        engine._publishMediaState();
}

QCoro::Task<> CallService::Private::Media::_disableCamera() {
    engine._cameraOn = false;
    _localPreviewHidden = true;
    // With a share running, video stays on, since the picture comes from the screen; only the
    // camera device is closed below.
    if (!engine._screenSharing)
        engine._videoOn = false;
    const int epoch = engine._epoch;
    if (!engine._screenSharing) {
        _clearLocalVideo();
        // The pairs let go of the camera before its source is closed.
        co_await engine._publishTrackToAll({});
    }
    _releaseCameraForShare();
    if (engine._live(epoch))
        engine._publishMediaState();
}

// The id is emptied as it is taken, so a second call finds nothing and cannot close the same
// source twice.
void CallService::Private::Media::_releaseCameraForShare() {
    const QString source = std::exchange(engine._videoSource, {});
    if (!source.isEmpty() && engine._backend)
        engine._backend->closeLocalSource(source);
}

QCoro::Task<> CallService::Private::Media::_switchMicrophone() {
    if (engine._audioSource.isEmpty())
        co_return;
    const QString fresh = engine._backend->openLocalSource(rtc::MediaKind::Audio, engine.devices->microphone());
    // The old microphone has not been touched yet, so a device that does not open leaves the call
    // on the previous one.
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("микрофон недоступен"));
    // The pairs take the new feed first, so none is fed by a source that is gone;
    // the m-line and the mute stay.
    const QString old = std::exchange(engine._audioSource, fresh);
    for (const auto& p : engine._peers) {
        if (!p->pc)
            continue;
        p->pc->replaceTrack(rtc::MediaKind::Audio, fresh);
        // The mute is applied again with the new feed, so changing the microphone does not unmute
        // the user.
        p->pc->setTrackEnabled(rtc::MediaKind::Audio, !engine._muted);
    }
    engine._backend->closeLocalSource(old);
}

QCoro::Task<> CallService::Private::Media::_switchCamera() {
    const int epoch = engine._epoch;
    const QString old = engine._videoSource;
    if (old.isEmpty())
        co_return; // switched off or given up for a share meanwhile
    const QString fresh = engine._backend->openLocalSource(rtc::MediaKind::Video, engine.devices->camera());
    // _videoSource still names the old camera here, so a failed open leaves the picture running.
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("камера недоступна"));
    engine._videoSource = fresh;
    _attachLocalVideo();
    // _videoSource already names the new camera, so the old one is closed on both paths; after a
    // failure nothing else would know its id.
    try {
        co_await engine._publishTrackToAll(fresh);
    } catch (...) {
        engine._backend->closeLocalSource(old);
        throw;
    }
    engine._backend->closeLocalSource(old);
    if (engine._live(epoch))
        engine._publishMediaState();
}

// Picking and opening the screen happen outside the media queue, so a user who takes time over the
// choice does not hold up other media changes. A second request while one is pending does nothing.
QCoro::Task<> CallService::Private::Media::_requestScreenShare() {
    const int epoch = engine._epoch;
    if (!engine._live(epoch) || engine._screenRequestPending || !engine._backend)
        co_return;
    const qint64 seq = ++_videoRequestSeq;
    engine._screenRequestPending = true;
    engine._mediaError.reset();
    engine.notifyListeners();
    // Asked again after each wait. If this request has number 7 and the user turns to the camera
    // meanwhile, the number becomes 8 and this request ends without touching the newer one's
    // state.
    const auto current = [this, epoch, seq] { return engine._live(epoch) && _videoRequestSeq == seq; };
    // These two settle who closes the source: until handed is set it is this function, afterwards
    // the share that took it. They are shared with the queued operation, which sets the flag.
    auto received = std::make_shared<QString>();
    auto handed = std::make_shared<bool>(false);
    try {
        if (!current())
            throw StateError(L::screenSharingCancelled());
        // The user picks the screen first; cancelling ends the request.
        QString screen;
        if (_screenPicker) {
            auto picking = _screenPicker();
            const std::optional<QString> picked = co_await std::move(picking);
            if (!picked)
                throw StateError(L::screenSharingCancelled());
            screen = *picked;
        }
        if (!current())
            throw StateError(L::screenSharingCancelled());
        CallbackAwait<std::pair<QString, QString>> open([backend = engine._backend.get(), screen](auto done) {
            backend->openScreenSource(screen, [done](QString id, QString error) { done({id, error}); });
        });
        const auto [source, error] = co_await open;
        *received = source;
        if (source.isEmpty() && current())
            throw StateError(error.isEmpty() ? L::noScreenAccess2() : error);
        if (current()) {
            std::function<QCoro::Task<>()> op = [this, current, received, handed]() -> QCoro::Task<> {
                // The operation may have waited its turn in the queue, so the request can be
                // outdated by now; the source then stays unhanded and is closed below.
                if (!current())
                    co_return;
                *handed = true;
                co_await _startScreenShare(*received);
            };
            co_await _mediaOp(op);
        }
    } catch (const std::exception& e) {
        // An outdated request keeps its error to itself, so that it does not cover the state of a
        // newer one.
        if (current())
            engine._mediaError = _mediaErrorText(e);
    }
    if (!received->isEmpty() && !*handed && engine._backend)
        engine._backend->closeLocalSource(*received);
    // An outdated request leaves the pending flag alone, as it may already stand for a newer one.
    if (current()) {
        engine._screenRequestPending = false;
        engine.notifyListeners();
    }
}

QCoro::Task<> CallService::Private::Media::_startScreenShare(QString source) {
    const int epoch = engine._epoch;
    engine._screenSource = source;
    // ximagesrc reports no pause of its own, so the share is never paused.
    engine._screenPaused = false;
    if (!engine._live(epoch))
        co_return;
    engine._screenSharing = engine._videoOn = true;
    _attachLocalVideo();
    co_await engine._publishTrackToAll(source);
    // The camera goes once the pairs take the screen.
    _releaseCameraForShare();
    // Publishing waits for the pairs, so the share is announced and the window minimized only if
    // the call is still live and this source is still the shared one.
    if (engine._live(epoch) && engine._screenSource == source) {
        engine._publishMediaState();
        if (!engine._minimized)
            engine.minimize();
    }
}

QCoro::Task<> CallService::Private::Media::_stopScreenShare() {
    const int epoch = engine._epoch;
    co_await engine._publishTrackToAll({});
    // _screenSource has to be empty before the release runs, because the release lowers the
    // sharing flag only then. The pairs were taken off the source just above.
    _releaseScreenSource(std::exchange(engine._screenSource, {}));
    if (engine._live(epoch)) {
        // The camera flag goes too: its source was closed when the share began, so there is no
        // camera picture to return to.
        engine._videoOn = engine._cameraOn = false;
        _clearLocalVideo();
        engine._publishMediaState();
    }
}

void CallService::Private::Media::_releaseScreenSource(const QString& source) {
    engine._screenPaused = false;
    if (!source.isEmpty() && engine._backend)
        engine._backend->closeLocalSource(source);
    // Either sign is enough: _enableCamera has already lowered _screenSharing when it comes here,
    // and then only the passed id tells that a share was running.
    const bool wasSharing = engine._screenSharing || !source.isEmpty();
    if (engine._screenSource.isEmpty())
        engine._screenSharing = false;
    _dropSecureScreen();
    if (wasSharing && engine._screenSource.isEmpty())
        engine._native->setScreenShare(false); // not awaited: the native side's answer changes nothing here
}

// Where the platform cannot keep the window out of a capture (X11, Wayland)
// the switch stays off: it must not claim a protection that is not there.
void CallService::Private::Media::setSecureScreen(bool on) {
    // Only switching on can be refused; switching off goes through wherever the flag is set.
    if (_secureScreen == on || (on && engine._native->secureScreenUnavailable()))
        return;
    _secureScreen = on;
    engine.notifyListeners();
    engine._native->setSecureScreen(on);
}

// Unlike setSecureScreen this does not notify the listeners, and it calls the native side only if
// the protection was on.
void CallService::Private::Media::_dropSecureScreen() {
    if (!_secureScreen)
        return;
    _secureScreen = false;
    engine._native->setSecureScreen(false);
}

// The preview.

void CallService::Private::Media::_attachLocalVideo() {
    // The preview follows what the pairs are given, so during a share it shows the screen even if
    // a camera source is still open.
    const QString source = _publishedSource();
    _preview = engine._backend && !source.isEmpty() ? engine._backend->localVideo(source) : nullptr;
    _watchLocalPreviewAspect();
    engine.notifyListeners();
}

void CallService::Private::Media::_clearLocalVideo() {
    _aspectTimer.reset();
    // Zero means that no frame has been measured yet.
    _localAspect = 0.0;
    _preview.reset();
}

void CallService::Private::Media::_watchLocalPreviewAspect() {
    _aspectTimer.reset();
    if (!_preview)
        return;
    _aspectTimer = core::Clock::I().periodic(300, [this] {
        if (!_preview)
            return; // cleared: the clear stops this watch
        const QImage frame = _preview->latest();
        // Before the first frame there is no size to measure; the check also keeps the division
        // below from a zero height.
        if (frame.width() < 1 || frame.height() < 1)
            return;
        const double ratio = double(frame.width()) / double(frame.height());
        // Small changes are ignored to spare the listeners: from 1280x720 (1.78) to 1280x704
        // (1.82) nothing happens, while a change to 640x480 (1.33) is reported.
        if (std::abs(ratio - _localAspect) > 0.05) {
            _localAspect = ratio;
            engine.notifyListeners();
        }
    });
}

bool CallService::Private::Media::localPreviewOn() const { return _preview && !_localPreviewHidden; }

// A hidden preview gives null although the slot is kept, so callers need no separate check of the
// hidden flag.
std::shared_ptr<rtc::VideoFrameSlot> CallService::Private::Media::localVideo() const {
    return localPreviewOn() ? _preview : nullptr;
}

void CallService::Private::Media::_resetLocalMedia() {
    // Outdates the video requests still under way, so they stop at their next check.
    ++_videoRequestSeq;
    _mediaQueue = std::make_shared<PairQueue>();
    _dropSecureScreen();
    _mediaBusy = engine._videoOn = engine._screenPaused = engine._peerScreenOn = _localPreviewHidden = false;
    engine._sendQuality = engine._receiveQuality = CallQuality::auto_;
    engine._policyRevision = 1;
    _clearLocalVideo();
    engine._stopMediaStateSync();
    engine.watches->_stopQualityWatch();
}

// Pairs without a connection are passed over; they get the current mute when _attachLocalMedia
// adds their audio track.
void CallService::Private::Media::toggleMic() {
    engine._muted = !engine._muted;
    for (auto& p : engine._peers)
        if (p->pc)
            p->pc->setTrackEnabled(rtc::MediaKind::Audio, !engine._muted);
    engine._publishMediaState();
    engine.notifyListeners();
}

// Each source is opened only if its id is empty, so calling this again opens nothing twice. A
// device that does not open leaves its id empty and the call goes on without it.
void CallService::Private::Media::_captureMedia() {
    if (!engine._backend)
        return;
    if (engine._audioSource.isEmpty())
        engine._audioSource = engine._backend->openLocalSource(rtc::MediaKind::Audio, engine.devices->microphone());
    if (engine._idleVideo.isEmpty())
        engine._idleVideo = engine._backend->openLocalSource(rtc::MediaKind::Video, QString(rtc::idleVideoDevice));
    // A video call starts with the camera.
    const bool video = engine._type == v1::CALL_TYPE_VIDEO;
    if (engine._videoSource.isEmpty() && video)
        engine._videoSource = engine._backend->openLocalSource(rtc::MediaKind::Video, engine.devices->camera());
    // If the camera did not open, the flags stay as they are, so a video call does not claim a
    // picture it lacks.
    if (video && !engine._videoSource.isEmpty()) {
        engine._cameraOn = engine._videoOn = true;
        _attachLocalVideo();
    }
}

void CallService::Private::Media::_attachLocalMedia(CallPeer& peer) {
    if (!peer.pc)
        return;
    if (!engine._audioSource.isEmpty()) {
        peer.pc->addTrack(rtc::MediaKind::Audio, engine._audioSource);
        peer.pc->setTrackEnabled(rtc::MediaKind::Audio, !engine._muted);
    }
    if (!engine._idleVideo.isEmpty() && !peer.videoSender) {
        // Every pair carries its video track from the start, paused until video is on.
        peer.pc->addTrack(rtc::MediaKind::Video, engine._idleVideo);
        // The idle source only serves to create the track; taking it off at once leaves the track
        // in place with nothing feeding it.
        peer.pc->replaceTrack(rtc::MediaKind::Video, {});
        peer.videoSender = true;
        peer.sentVideo.clear();
    }
    // A pair that joins late gets the camera or share already running; with neither, the id passed
    // is empty.
    engine._publishPair(peer, _publishedSource());
}

void CallService::Private::Media::_releaseMedia() {
    // A share running to the end of the call ends with it, on the native side too.
    if (!engine._screenSource.isEmpty() || engine._screenSharing)
        engine._native->setScreenShare(false); // not awaited: its answer changes nothing here
    // Done before the backend check, so the window protection is lifted even when there is no
    // backend.
    _dropSecureScreen();
    if (!engine._backend)
        return;
    // The loop goes over pointers so that the call's own ids are cleared: a repeated release
    // closes nothing, and the next capture opens its sources afresh.
    for (QString* source : {&engine._audioSource, &engine._videoSource, &engine._screenSource, &engine._idleVideo}) {
        if (!source->isEmpty())
            engine._backend->closeLocalSource(*source);
        source->clear();
    }
}

} // namespace zuno
