// Local media: the media queue, the camera, screen sharing and the preview.
// Every media change that takes time runs through the one queue, strictly one
// after another; a request whose number is no longer the latest does nothing.
#include "calls/call_await.h"
#include "calls/call_service.h"
#include "calls/video_frame_slot.h"
#include "core/errors.h"
#include "core/logging.h"
#include "l10n/texts_calls.h"
#include "store/diag_events.h"

#include <cmath>

namespace zuno {

namespace {

QString textOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->text();
    return QString::fromUtf8(e.what());
}

} // namespace

CallService::VideoSource CallService::videoSource() const {
    if (_screenSharing)
        return VideoSource::screen;
    if (_cameraOn || _videoOn)
        return VideoSource::camera;
    return VideoSource::off;
}

QString CallService::_publishedSource() const { return _screenSharing ? _screenSource : _videoSource; }

QCoro::Task<> CallService::_mediaOp(std::function<QCoro::Task<>()> op) {
    const int epoch = _epoch;
    std::shared_ptr<PairQueue> queue = _mediaQueue;
    if (queue->busy) {
        struct Turn {
            PairQueue& q;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { q.waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        Turn turn{*queue};
        co_await turn;
    }
    queue->busy = true;
    if (!_disposed && epoch == _epoch) {
        if (!inCall()) {
            _mediaError = L::callAlreadyFinished();
            notifyListeners();
        } else {
            _mediaBusy = true;
            _mediaError.reset();
            notifyListeners();
            std::optional<QString> failure;
            bool stateError = false;
            try {
                co_await op();
            } catch (const std::exception& e) {
                failure = _mediaErrorText(e);
                stateError = dynamic_cast<const StateError*>(&e) != nullptr;
                if (_live(epoch)) {
                    qCWarning(lcCalls).noquote() << "медиа-операция упала:" << textOf(e);
                    DiagEvents::record(QStringLiteral("call.media.operation_failed"),
                                       stateError ? QStringLiteral("state") : QStringLiteral("exception"), textOf(e));
                }
            }
            if (failure && _live(epoch)) {
                _mediaError = failure;
                _syncPublishedState();
                _publishMediaState();
            }
            if (_live(epoch)) {
                _mediaBusy = false;
                notifyListeners();
            }
        }
    }
    if (!queue->waiting.empty()) {
        auto next = queue->waiting.front();
        queue->waiting.pop_front();
        next.resume();
    } else {
        queue->busy = false;
    }
}

QString CallService::_mediaErrorText(const std::exception& error) const {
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

void CallService::_syncPublishedState() {
    _videoOn = !_screenSource.isEmpty() || (!_videoSource.isEmpty() && _cameraOn);
    _screenSharing = !_screenSource.isEmpty();
    if (!_screenSharing)
        _dropSecureScreen();
    _localPreviewHidden = _cameraOn && _videoSource.isEmpty();
}

QCoro::Task<> CallService::setVideoSource(VideoSource source) {
    if (source == VideoSource::screen) {
        if (!_screenSharing)
            co_await _requestScreenShare();
        co_return;
    }
    const int epoch = _epoch;
    const qint64 seq = ++_videoRequestSeq;
    if (_screenRequestPending) {
        _screenRequestPending = false;
        notifyListeners();
    }
    std::function<QCoro::Task<>()> op = [this, epoch, seq, source]() -> QCoro::Task<> {
        if (_videoRequestSeq != seq)
            co_return;
        if (_screenSharing && source == VideoSource::camera) {
            co_await _enableCamera(); // ends the share once the camera delivers
            co_return;
        }
        if (_screenSharing) {
            co_await _stopScreenShare();
            if (!_live(epoch) || _videoRequestSeq != seq)
                co_return;
        }
        if (source == VideoSource::camera) {
            if (!_cameraOn)
                co_await _enableCamera();
        } else if (_cameraOn || _videoOn) {
            co_await _disableCamera();
        }
    };
    co_await _mediaOp(op);
}

void CallService::setCameraEnabled(bool on) { setVideoSource(on ? VideoSource::camera : VideoSource::off); }

QCoro::Task<> CallService::_enableCamera() {
    const int epoch = _epoch;
    if (!_backend)
        throw StateError(QStringLiteral("камера недоступна"));
    // A camera device opens once: an open one is taken as it is.
    const QString old = _videoSource;
    const QString fresh = old.isEmpty() ? _backend->openLocalSource(rtc::MediaKind::Video, _cameraDevice) : old;
    if (!_live(epoch)) {
        if (fresh != old)
            _backend->closeLocalSource(fresh);
        co_return;
    }
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("камера недоступна"));
    // The screen goes only now that the camera is there; the pairs switch first,
    // so no pair is fed by a source that is gone.
    const QString screen = std::exchange(_screenSource, {});
    _screenSharing = _screenPaused = false;
    _videoSource = fresh;
    _cameraOn = _videoOn = true;
    _localPreviewHidden = false;
    _attachLocalVideo();
    try {
        co_await _publishTrackToAll(fresh);
    } catch (...) {
        if (!screen.isEmpty())
            _releaseScreenSource(screen);
        throw;
    }
    if (!screen.isEmpty())
        _releaseScreenSource(screen);
    if (_live(epoch))
        _publishMediaState();
}

QCoro::Task<> CallService::_disableCamera() {
    _cameraOn = false;
    _localPreviewHidden = true;
    if (!_screenSharing)
        _videoOn = false;
    const int epoch = _epoch;
    if (!_screenSharing) {
        _clearLocalVideo();
        co_await _publishTrackToAll({});
    }
    _releaseCameraForShare();
    if (_live(epoch))
        _publishMediaState();
}

void CallService::_releaseCameraForShare() {
    const QString source = std::exchange(_videoSource, {});
    if (!source.isEmpty() && _backend)
        _backend->closeLocalSource(source);
}

void CallService::setCaptureDevices(QString microphone, QString camera) {
    const bool micChanged = microphone != _micDevice;
    const bool cameraChanged = camera != _cameraDevice;
    _micDevice = std::move(microphone);
    _cameraDevice = std::move(camera);
    if (!inCall() || !_backend)
        return;
    // Not awaited: the queue runs them after what is under way.
    if (micChanged && !_audioSource.isEmpty())
        _mediaOp([this] { return _switchMicrophone(); });
    if (cameraChanged && !_videoSource.isEmpty())
        _mediaOp([this] { return _switchCamera(); });
}

QCoro::Task<> CallService::_switchMicrophone() {
    if (_audioSource.isEmpty())
        co_return;
    const QString fresh = _backend->openLocalSource(rtc::MediaKind::Audio, _micDevice);
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("микрофон недоступен"));
    // The pairs take the new feed first, so none is fed by a source that is gone;
    // the m-line and the mute stay.
    const QString old = std::exchange(_audioSource, fresh);
    for (const auto& p : _peers) {
        if (!p->pc)
            continue;
        p->pc->replaceTrack(rtc::MediaKind::Audio, fresh);
        p->pc->setTrackEnabled(rtc::MediaKind::Audio, !_muted);
    }
    _backend->closeLocalSource(old);
}

QCoro::Task<> CallService::_switchCamera() {
    const int epoch = _epoch;
    const QString old = _videoSource;
    if (old.isEmpty())
        co_return; // switched off or given up for a share meanwhile
    const QString fresh = _backend->openLocalSource(rtc::MediaKind::Video, _cameraDevice);
    if (fresh.isEmpty())
        throw StateError(QStringLiteral("камера недоступна"));
    _videoSource = fresh;
    _attachLocalVideo();
    try {
        co_await _publishTrackToAll(fresh);
    } catch (...) {
        _backend->closeLocalSource(old);
        throw;
    }
    _backend->closeLocalSource(old);
    if (_live(epoch))
        _publishMediaState();
}

QCoro::Task<> CallService::_requestScreenShare() {
    const int epoch = _epoch;
    if (!_live(epoch) || _screenRequestPending || !_backend)
        co_return;
    const qint64 seq = ++_videoRequestSeq;
    _screenRequestPending = true;
    _mediaError.reset();
    notifyListeners();
    const auto current = [this, epoch, seq] { return _live(epoch) && _videoRequestSeq == seq; };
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
        CallbackAwait<std::pair<QString, QString>> open([backend = _backend.get(), screen](auto done) {
            backend->openScreenSource(screen, [done](QString id, QString error) { done({id, error}); });
        });
        const auto [source, error] = co_await open;
        *received = source;
        if (source.isEmpty() && current())
            throw StateError(error.isEmpty() ? L::noScreenAccess2() : error);
        if (current()) {
            std::function<QCoro::Task<>()> op = [this, current, received, handed]() -> QCoro::Task<> {
                if (!current())
                    co_return;
                *handed = true;
                co_await _startScreenShare(*received);
            };
            co_await _mediaOp(op);
        }
    } catch (const std::exception& e) {
        if (current())
            _mediaError = _mediaErrorText(e);
    }
    if (!received->isEmpty() && !*handed && _backend)
        _backend->closeLocalSource(*received);
    if (current()) {
        _screenRequestPending = false;
        notifyListeners();
    }
}

QCoro::Task<> CallService::_startScreenShare(QString source) {
    const int epoch = _epoch;
    _screenSource = source;
    // ximagesrc reports no pause of its own, so the share is never paused.
    _screenPaused = false;
    if (!_live(epoch))
        co_return;
    _screenSharing = _videoOn = true;
    _attachLocalVideo();
    co_await _publishTrackToAll(source);
    // The camera goes once the pairs take the screen.
    _releaseCameraForShare();
    if (_live(epoch) && _screenSource == source) {
        _publishMediaState();
        if (!_minimized)
            minimize();
    }
}

QCoro::Task<> CallService::_stopScreenShare() {
    const int epoch = _epoch;
    co_await _publishTrackToAll({});
    _releaseScreenSource(std::exchange(_screenSource, {}));
    if (_live(epoch)) {
        _videoOn = _cameraOn = false;
        _clearLocalVideo();
        _publishMediaState();
    }
}

void CallService::_releaseScreenSource(const QString& source) {
    _screenPaused = false;
    if (!source.isEmpty() && _backend)
        _backend->closeLocalSource(source);
    const bool wasSharing = _screenSharing || !source.isEmpty();
    if (_screenSource.isEmpty())
        _screenSharing = false;
    _dropSecureScreen();
    if (wasSharing && _screenSource.isEmpty())
        _native->setScreenShare(false); // not awaited: the native side's answer changes nothing here
}

// Where the platform cannot keep the window out of a capture (X11, Wayland)
// the switch stays off: it must not claim a protection that is not there.
void CallService::setSecureScreen(bool on) {
    if (_secureScreen == on || (on && _native->secureScreenUnavailable()))
        return;
    _secureScreen = on;
    notifyListeners();
    _native->setSecureScreen(on);
}

void CallService::_dropSecureScreen() {
    if (!_secureScreen)
        return;
    _secureScreen = false;
    _native->setSecureScreen(false);
}

// The preview.

void CallService::_attachLocalVideo() {
    const QString source = _publishedSource();
    _preview = _backend && !source.isEmpty() ? _backend->localVideo(source) : nullptr;
    _watchLocalPreviewAspect();
    notifyListeners();
}

void CallService::_clearLocalVideo() {
    _aspectTimer.reset();
    _localAspect = 0.0;
    _preview.reset();
}

void CallService::_watchLocalPreviewAspect() {
    _aspectTimer.reset();
    if (!_preview)
        return;
    _aspectTimer = core::Clock::I().periodic(300, [this] {
        if (!_preview)
            return; // cleared: the clear stops this watch
        const QImage frame = _preview->latest();
        if (frame.width() < 1 || frame.height() < 1)
            return;
        const double ratio = double(frame.width()) / double(frame.height());
        if (std::abs(ratio - _localAspect) > 0.05) {
            _localAspect = ratio;
            notifyListeners();
        }
    });
}

bool CallService::localPreviewOn() const { return _preview && !_localPreviewHidden; }

std::shared_ptr<rtc::VideoFrameSlot> CallService::localVideo() const {
    return localPreviewOn() ? _preview : nullptr;
}

void CallService::_resetLocalMedia() {
    ++_videoRequestSeq;
    _mediaQueue = std::make_shared<PairQueue>();
    _dropSecureScreen();
    _mediaBusy = _videoOn = _screenPaused = _peerScreenOn = _localPreviewHidden = false;
    _sendQuality = _receiveQuality = CallQuality::auto_;
    _policyRevision = 1;
    _clearLocalVideo();
    _stopMediaStateSync();
    _qualityWatch.reset();
}

} // namespace zuno
