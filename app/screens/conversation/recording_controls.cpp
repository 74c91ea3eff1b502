// The record button's gesture, starting and finishing captures, the ticker,
// and what stops a capture from outside (app focus, calls).
#include "screens/conversation/recording_controls.h"

#include "calls/call_service.h"
#include "core/logging.h"
#include "l10n/texts_conversation.h"
#include "media/circle_recorder.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/record_pill.h"
#include "screens/conversation/record_review_bar.h"
#include "screens/conversation/recording_platform.h"
#include "session/friendly_error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedLayout>

#include <cmath>

namespace zuno {

namespace {

// The camera's last picture as the circle's stand-in thumbnail.
std::optional<QByteArray> jpegOf(const QImage& frame) {
    // With no picture there is no thumbnail. The caller passes the empty result on as a missing
    // fallback, not as an error.
    if (frame.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Expanding keeps the proportions and makes the shorter side 160, so 640x480 becomes about
    // 213x160 and nothing is cropped here. JPEG has no alpha channel, hence the RGB32 step.
    if (!frame.scaled(160, 160, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
             .convertToFormat(QImage::Format_RGB32)
             .save(&buffer, "JPEG", 70))
        return std::nullopt;
    return bytes;
}

} // namespace

// The composer area is the QObject parent and so owns this object, while the widgets built below
// hang under the row. The two trees can go at different times, which the destructor has to allow
// for.
RecordingControls::RecordingControls(ZunoSession& session, qint64 chatId, ComposerArea& area, QWidget* row)
    : QObject(&area), _session(session), _chatId(chatId), _area(area) {
    _middle = new QWidget(row);
    _middle->setObjectName(QStringLiteral("recordingMiddle"));
    auto* stack = new QHBoxLayout(_middle);
    stack->setContentsMargins(0, 0, 0, 0);
    _pill = new RecordPill(*this, _middle);
    _cameraPill = new CameraPill(*this, _middle);
    _reviewBar = new RecordReviewBar(*this, _middle);
    stack->addWidget(_pill);
    stack->addWidget(_cameraPill);
    stack->addWidget(_reviewBar);

    _trailing = new QWidget(row);
    _trailing->setObjectName(QStringLiteral("recordingTrailing"));
    auto* trailing = new QHBoxLayout(_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    _recordButton = new RecordButton(*this, _trailing);
    _sendArrow = makeSendArrow(*this, _trailing);
    trailing->addWidget(_recordButton);
    trailing->addWidget(_sendArrow);

    // Every state other than active counts as leaving, including a window that is merely inactive.
    // With this as the context object, the connection ends when the controls are destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { appStateChanged(state == Qt::ApplicationActive); });
    // Both this and the rebuild below touch all the views, so they come after the last widget is
    // made. Until the answers arrive, both support flags keep their initial true and the button
    // works as if recording were available.
    _probeSupport(); // not awaited: the answers come in when they come
    _rebuild();
}

RecordingControls::~RecordingControls() {
    // The ticker's callback holds a bare this, so it has to stop before the members go.
    _stopRecTicker();
    // A capture still in review does not outlive the page.
    if (_reviewPath)
        deleteQuietly(*_reviewPath);
    // The views are gone already: nothing may ask for a rebuild from here on.
    if (_circleRecorder) {
        // The preview signal leads to _rebuild, which uses the views. It is cut before dispose so
        // that a signal sent during the shutdown finds no receiver.
        _circleRecorder->disconnect(this);
        _circleRecorder->dispose();
    }
}

QWidget* RecordingControls::middle() const { return _middle; }
QWidget* RecordingControls::trailing() const { return _trailing; }

bool RecordingControls::replacesSend(bool hasText, bool editing) const {
    if (recLocked() || _reviewActive() || _cameraReady)
        return true;
    // A capture that is still preparing already has a kind, so it keeps the recording side in
    // place even over typed text. Without one, the button shows only for an empty input that is
    // not editing a message.
    return _recKind.has_value() || (!hasText && !editing);
}

void RecordingControls::setCallService(CallService* calls) {
    // The old connection is dropped first, so a replaced service can no longer cancel recordings
    // and the same service set twice is not heard twice. Null just detaches.
    if (_callsConnection)
        disconnect(_callsConnection);
    _calls = calls;
    if (calls)
        _callsConnection = connect(calls, &CallService::changed, this, &RecordingControls::onCallStateChanged);
}

QCoro::Task<> RecordingControls::_probeSupport() {
    // The page may close while a probe is waiting. The guarded pointer turns null then, and it is
    // checked after each wait before any member is touched.
    const QPointer<RecordingControls> self(this);
    RecordingPlatform& platform = RecordingPlatform::I();
    auto voiceProbe = platform.voiceSupported();
    const bool voice = co_await std::move(voiceProbe);
    if (!self)
        co_return;
    // The voice answer counts for beginRecording at once, even while the circle probe is still
    // running. The views are rebuilt once, after both.
    _voiceSupported = voice;
    auto circleProbe = platform.circleSupported();
    const bool circle = co_await std::move(circleProbe);
    if (!self)
        co_return;
    _circleSupported = circle;
    _rebuild();
}

VoiceRecorder& RecordingControls::_voice() {
    // The recorder is made on first use. Code that only wants to look at or cancel an existing one
    // tests _voiceRecorder itself, because calling this would create it.
    if (!_voiceRecorder)
        _voiceRecorder = RecordingPlatform::I().voiceRecorder();
    return *_voiceRecorder;
}

CircleRecorder& RecordingControls::_circle() {
    if (!_circleRecorder) {
        _circleRecorder = RecordingPlatform::I().circleRecorder();
        // Connected only where the recorder is created, so repeated calls do not add further
        // rebuilds per preview change.
        connect(_circleRecorder.get(), &CircleRecorder::previewEpochChanged, this, [this] { _rebuild(); });
    }
    return *_circleRecorder;
}

void RecordingControls::_rebuild() {
    // The three conditions exclude each other: review comes before the open camera, and the camera
    // before the pill. Together they match occupiesRow, so the middle is hidden exactly when none
    // of them holds.
    _pill->setVisible(!_reviewActive() && !_cameraReady && _recKind.has_value());
    _cameraPill->setVisible(!_reviewActive() && _cameraReady);
    _reviewBar->setVisible(_reviewActive());
    _pill->refresh();
    _cameraPill->refresh();
    _reviewBar->refresh();
    _middle->setVisible(occupiesRow());
    const bool arrow = recLocked();
    _sendArrow->setVisible(arrow);
    // While a capture is preparing, the button stays visible beside the pill. It makes way once
    // the capture is locked, in review, or the camera pill is open.
    _recordButton->setVisible(!arrow && !_reviewActive() && !_cameraReady);
    _recordButton->refresh();
    // Sent last, so listeners that ask for the state find the views already up to date.
    Q_EMIT changed();
}

void RecordingControls::_setError(const QString& text) { _area.showError(text); }

// Rethrowing is how the stored exception gets sorted by type. The pointer must not be null, and
// the caller does the rebuild, as beginRecording does.
void RecordingControls::_setStartError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RecordingPermissionDenied& e) {
        // The banner says what is missing and leads to the settings; the error line stays clear.
        _missingPermission = e.permission();
        _setError({});
    } catch (...) {
        _setError(friendlyError(failure));
    }
}

void RecordingControls::clearMissingPermission() {
    // Taking the value out and testing it in one step means that a repeated call causes no
    // rebuild.
    if (!std::exchange(_missingPermission, std::nullopt))
        return;
    _rebuild();
}

QString RecordingControls::durationText(qint64 ms) {
    // Part seconds are cut off, not rounded: 59999 ms gives 00:59, 65000 ms gives 01:05, and
    // 3725000 ms gives 62:05.
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingControls::recordingHint() const {
    const RecordStage stage = _recMachine.stage();
    if (isPreparingStage(stage))
        return _recKind == QStringLiteral("circle") ? L::preparingTheCamera() : L::preparingTheMicrophone();
    // Asked before the paused stage, because reaching the limit also pauses the capture and the
    // plain pause hint would otherwise hide the reason.
    if (_recLimitReached)
        return L::maximumLengthReached();
    if (stage == RecordStage::paused)
        return L::pausedContinueOrCancel();
    if (stage == RecordStage::lockedRecording)
        return L::lockedTheArrowSends();
    return L::swipeUpToStartRecording();
}

// ---- the gesture ----

void RecordingControls::pointerDown(QPointF position, Qt::MouseButtons buttons, int pointer) {
    // The first pointer owns the gesture until its own up or cancel. The left button has to be the
    // only one held, so left and right together are ignored.
    if (_recPointer || buttons != Qt::LeftButton)
        return;
    // The pointer is taken even if the press is then refused as busy. Its release still clears it
    // in pointerUp, which stops there because _recPressing was not set.
    _recPointer = pointer;
    if (isBusyStage(_recMachine.stage()) || _recPressing)
        return;
    _recPressing = true;
    _recPressOrigin = position;
    _recPressedAt = core::Clock::I().monotonicMs();
    _recArmed = false;
    // The machine numbers the attempt. That number travels to beginRecording, where a start that
    // belongs to an older press is dropped.
    const std::optional<qint64> generation = _recMachine.press();
    if (!generation) {
        _recPressing = false;
        return;
    }
    _recGeneration = generation;
    _rebuild();
}

void RecordingControls::pointerMove(QPointF position, int pointer) {
    if (_recPointer != pointer || _recMachine.stage() != RecordStage::pressPending)
        return;
    // Screen y grows downwards, so the sign is turned. A press at y 400 moved to y 343 gives 57,
    // which is exactly kArmDistance and arms.
    const double up = -(position.y() - _recPressOrigin.y());
    const double shown = std::clamp(up, 0.0, kArmDistance);
    // Small movements are not worth a rebuild, so _recDrag may trail the pointer by up to 2. The
    // arming test below uses the exact distance instead.
    if (std::abs(shown - _recDrag) > 2) {
        _recDrag = shown;
        _rebuild();
    }
    // Arming is kept for the rest of the press: sliding back down does not undo it.
    if (up >= kArmDistance && !_recArmed)
        _recArmed = true;
}

void RecordingControls::pointerUp(int pointer) {
    if (_recPointer != pointer)
        return;
    _recPointer.reset();
    if (!_recPressing)
        return;
    _recPressing = false;
    if (_recDrag > 0) {
        _recDrag = 0;
        _rebuild();
    }
    const std::optional<qint64> generation = std::exchange(_recGeneration, std::nullopt);
    // Something else moved the stage while the button was held, so the press no longer stands for
    // anything and the machine starts over.
    if (!generation || _recMachine.stage() != RecordStage::pressPending) {
        _recMachine.reset();
        _rebuild();
        return;
    }
    // Recording starts on release, not during the swipe. This is tested before the tap length, so
    // a fast swipe records instead of switching the mode.
    if (_recArmed) {
        beginRecording(*generation); // not awaited: the recording's own steps follow
        return;
    }
    const qint64 now = core::Clock::I().monotonicMs();
    const qint64 held = now - _recPressedAt.value_or(now);
    _recMachine.advance(RecordStage::idle, generation);
    // A tap of 120 ms switches between voice and circle. A press held for 190 ms or more without
    // the swipe only goes back to idle.
    if (held < kQuickTapMs)
        _recMode = _recMode == QStringLiteral("voice") ? QStringLiteral("circle") : QStringLiteral("voice");
    _rebuild();
}

void RecordingControls::pointerCancel(int pointer) {
    if (_recPointer != pointer)
        return;
    _recPointer.reset();
    _recPressing = false;
    _recGeneration.reset();
    // A cancelled press is neither a tap nor a start, so the mode stays. A capture already running
    // is locked instead, so it goes on without the pointer.
    if (_recMachine.stage() == RecordStage::pressPending) {
        _recMachine.reset();
        _rebuild();
    } else if (_recMachine.isCapturing()) {
        _lockRecording();
        _rebuild();
    }
}

// ---- starting ----

QCoro::Task<> RecordingControls::beginRecording(qint64 generation) {
    // Stops a call with an old number, or one whose press has already been turned into something
    // else.
    if (generation != _recMachine.generation() || _recMachine.stage() != RecordStage::pressPending)
        co_return;
    const QPointer<RecordingControls> self(this);
    const QString kind = _recMode;
    const bool circle = kind == QStringLiteral("circle");
    if (!(circle ? _circleSupported : _voiceSupported)) {
        _recMachine.advance(RecordStage::idle, generation);
        _setError(circle ? L::theCameraIsNotAvailableOn() : L::voiceRecordingIsNotAvailableOn());
        _rebuild();
        co_return;
    }
    // Nothing has been changed yet at this point, so a refused step can simply return.
    if (!_recMachine.advance(circle ? RecordStage::preparingVideo : RecordStage::preparingAudio, generation))
        co_return;
    // Set before the wait, so the pill and its preparing hint appear while the device is still
    // opening.
    _recKind = kind;
    _recSeconds = 0;
    _recLevel = 0;
    _recLimitReached = false;
    _missingPermission.reset();
    _setError({});
    _rebuild();

    std::exception_ptr failure;
    try {
        if (!circle) {
            auto starting = _voice().start();
            co_await std::move(starting);
        } else if (_cameraReady) {
            // The camera is already open behind the camera pill, so the recorder only begins
            // recording. The other branch has to start the camera as well.
            _cameraReady = false;
            _cameraPhotoMode = false;
            auto starting = _circle().startRecording();
            co_await std::move(starting);
        } else {
            auto starting = _circle().start(_cameraMuted);
            co_await std::move(starting);
        }
    } catch (...) {
        // The failure is kept for later so that one check of self covers both outcomes before any
        // member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _recMachine.fail();
        _recKind.reset();
        _setStartError(failure);
        _rebuild();
        co_return;
    }
    // The wait may have been overtaken: a call that begins meanwhile resets the machine. Only a
    // start that is still the current one and still preparing may become a recording.
    if (generation == _recMachine.generation() && isPreparingStage(_recMachine.stage())) {
        _recMachine.advance(circle ? RecordStage::recordingVideo : RecordStage::recordingAudio, generation);
        _rebuild();
        _startRecTicker();
        if (circle && RecordingPlatform::I().circleFullScreen) {
            _openCircleFullScreen(); // not awaited: the page answers when it closes
        } else {
            // Without its full-screen page a circle is recorded locked, as voice is.
            _lockRecording();
            _recArmed = false;
        }
        co_return;
    }
    auto cancelling = cancelRecording();
    co_await std::move(cancelling);
}

// ---- the ticker and the limits ----

void RecordingControls::_startRecTicker() {
    _stopRecTicker();
    // Five ticks a second keep the shown time at most about 0.2 s behind. Any earlier ticker is
    // dropped first, so two never run together.
    _recTicker = core::Clock::I().periodic(200, [this] { _tick(); });
}

void RecordingControls::_stopRecTicker() { _recTicker.reset(); }

void RecordingControls::_tick() {
    if (!_recMachine.isRecording() || !_recKind)
        return;
    const bool circle = *_recKind == QStringLiteral("circle");
    // The time comes from the recorder and is not counted in ticks, so late ticks do not make it
    // wrong.
    auto elapsed = [&]() -> qint64 {
        if (circle)
            return _circleRecorder ? _circleRecorder->elapsedMs() : 0;
        return _voiceRecorder ? _voiceRecorder->elapsedMs() : 0;
    };
    const qint64 ms = elapsed();
    const int seconds = int(ms / 1000);
    const double level = circle || !_voiceRecorder ? 0.0 : _voiceRecorder->currentLevel();
    // At a steady level this gives one rebuild a second instead of five.
    if (seconds != _recSeconds || std::abs(level - _recLevel) > 1.5) {
        _recSeconds = seconds;
        _recLevel = level;
        _rebuild();
    }
    // The limits are 5 minutes for a circle and 15 for voice. Reaching one pauses the capture and
    // keeps it, and the flag stops later ticks from doing this again.
    if (!_recLimitReached && elapsed() >= (circle ? kCircleLimitMs : kVoiceLimitMs)) {
        _recLimitReached = true;
        _pauseForLimit();
    }
}

void RecordingControls::_lockRecording() {
    if (!_recMachine.isCapturing())
        return;
    if (_recMachine.advance(RecordStage::lockedRecording)) {
        _recDrag = 0;
        _rebuild();
    }
}

void RecordingControls::toggleRecPause() {
    if (!recLocked() || !_recKind)
        return;
    const bool circle = *_recKind == QStringLiteral("circle");
    // The recorder is asked first and its own state is read back. The machine follows only if it
    // really changed, so the pill does not show a pause that did not happen.
    if (recPaused()) {
        circle ? _circle().resume() : _voice().resume();
        if (circle ? _circle().isPaused() : _voice().paused())
            return; // the recorder did not continue
        if (_recMachine.advance(RecordStage::lockedRecording)) {
            _startRecTicker();
            _rebuild();
        }
    } else {
        circle ? _circle().pause() : _voice().pause();
        if (!(circle ? _circle().isPaused() : _voice().paused()))
            return;
        if (_recMachine.advance(RecordStage::paused)) {
            _stopRecTicker();
            _rebuild();
        }
    }
}

void RecordingControls::_pauseForLimit() {
    // Locking comes first because toggleRecPause does nothing on an unlocked capture. The next
    // test is needed because a toggle would resume one that is already paused.
    if (!recLocked())
        _lockRecording();
    if (!recPaused())
        toggleRecPause();
    _recLimitReached = true;
    _rebuild();
}

// ---- finishing ----

QCoro::Task<> RecordingControls::endRecording(bool cancel) {
    if (!_recMachine.isRecording())
        co_return;
    // While the full-screen page is open, the page decides how the circle ends and
    // _openCircleFullScreen takes its result. This also keeps a loss of focus from cancelling it.
    if (_recKind == QStringLiteral("circle") && _circleFullScreen)
        co_return;
    if (cancel) {
        auto cancelling = cancelRecording();
        co_await std::move(cancelling);
        co_return;
    }
    const QPointer<RecordingControls> self(this);
    _stopRecTicker();
    const QString kind = _recKind.value_or(QStringLiteral("voice"));
    _recMachine.advance(RecordStage::finalizing);
    _recArmed = false;
    _recLimitReached = false;
    _rebuild();
    if (kind == QStringLiteral("circle")) {
        // Length and last picture are read while the recorder is still running, before stop is
        // awaited. The length later picks the error text, and the picture is the thumbnail's
        // fallback.
        const qint64 ms = _circle().elapsedMs();
        const std::optional<QByteArray> lastFrame = jpegOf(_circle().lastFrame());
        auto stopping = _circle().stop();
        const std::optional<QString> path = co_await std::move(stopping);
        if (!self)
            co_return;
        if (!path) {
            _recMachine.fail();
            _recKind.reset();
            // Without a file, 800 ms or more counts as a failed recording. Anything shorter is
            // answered with the hint about holding.
            _setError(ms > 799 ? L::recordingFailedPleaseTryAgain()
                               : L::recordingDidNotStartHoldThe());
            _rebuild();
            co_return;
        }
        qCDebug(lcScreens) << "circle recorded:" << ms << "ms," << QFileInfo(*path).size() << "bytes";
        // If the machine was reset during the wait, it may refuse the step to review. No review
        // then owns the file, so it is deleted here.
        if (_recMachine.advance(RecordStage::review)) {
            _enterReview(QStringLiteral("circle"), *path, ms, std::nullopt, lastFrame);
        } else {
            deleteQuietly(*path);
        }
        co_return;
    }
    std::optional<VoiceRecording> take;
    std::exception_ptr failure;
    try {
        auto stopping = _voice().stop();
        take = co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _recMachine.fail();
        _recKind.reset();
        _setError(friendlyError(failure));
        _rebuild();
        co_return;
    }
    // A take of 800 ms goes to review, one of 799 ms is thrown away with its file below. If the
    // recorder gave no take, the state is reset without a message.
    if (take && take->durationMs > 799) {
        if (_recMachine.advance(RecordStage::review))
            _enterReview(QStringLiteral("voice"), take->path, take->durationMs, take);
        else
            deleteQuietly(take->path);
        co_return;
    }
    _recMachine.reset();
    _recKind.reset();
    _recSeconds = 0;
    if (take) {
        deleteQuietly(take->path);
        _setError(L::recordingDidNotStartHoldThe());
    }
    _rebuild();
}

QCoro::Task<> RecordingControls::cancelRecording() {
    const QPointer<RecordingControls> self(this);
    _stopRecTicker();
    // The kind is taken out before the reset, because it still has to choose the recorder to
    // cancel further down.
    const std::optional<QString> kind = std::exchange(_recKind, std::nullopt);
    _recMachine.reset();
    _recGeneration.reset();
    _recPressing = false;
    _recArmed = false;
    _recLimitReached = false;
    _recSeconds = 0;
    _recLevel = 0;
    _recDrag = 0;
    _rebuild();
    if (kind == QStringLiteral("circle")) {
        // Tested directly, since _circle() would create a recorder just to cancel it.
        if (_circleRecorder) {
            auto cancelling = _circleRecorder->cancel();
            co_await std::move(cancelling);
        }
    } else if (_voiceRecorder) {
        auto cancelling = _voiceRecorder->cancel();
        co_await std::move(cancelling);
    }
    if (self)
        _rebuild();
}

QCoro::Task<> RecordingControls::_openCircleFullScreen() {
    if (_circleFullScreen)
        co_return;
    _circleFullScreen = true;
    const QPointer<RecordingControls> self(this);
    std::optional<CircleRecordResult> result;
    try {
        auto page = RecordingPlatform::I().circleFullScreen(&_area, _circle());
        result = co_await std::move(page);
    } catch (const std::exception& e) {
        qCWarning(lcScreens) << "circle page failed:" << e.what();
    }
    if (!self)
        co_return;
    _circleFullScreen = false;
    // No result means that the page closed without a take or threw a standard exception. Both are
    // treated as a cancel.
    if (!result) {
        auto cancelling = cancelRecording();
        co_await std::move(cancelling);
        co_return;
    }
    _stopRecTicker();
    // The same two stages as in endRecording are passed through. If review is refused, the page's
    // file is deleted.
    _recMachine.advance(RecordStage::finalizing);
    if (_recMachine.advance(RecordStage::review))
        _enterReview(QStringLiteral("circle"), result->path, result->durationMs.value_or(0), std::nullopt);
    else
        deleteQuietly(result->path);
}

// The caller must have moved the machine to review first, because _reviewActive needs both that
// stage and the path. From here on the destructor deletes the file if the review is still open.
void RecordingControls::_enterReview(const QString& kind, const QString& path, qint64 durationMs,
                                     std::optional<VoiceRecording> voice, std::optional<QByteArray> lastFrame) {
    _reviewKind = kind;
    _reviewPath = path;
    _reviewVoice = std::move(voice);
    _reviewCover.reset();
    // A photo has no length. Other captures get at least 1 ms, so a circle page that reported no
    // duration still gives 1 and not 0.
    _reviewDurationMs = kind == QStringLiteral("photo") ? 0 : int(std::max<qint64>(durationMs, 1));
    _recKind.reset();
    _recSeconds = 0;
    _recLevel = 0;
    _recLimitReached = false;
    if (kind == QStringLiteral("circle"))
        _kickReviewThumb(path, lastFrame);
    _rebuild();
}

// ---- from outside ----

void RecordingControls::appStateChanged(bool active) {
    // Coming back changes nothing: a capture paused on leaving stays paused until the user
    // continues it.
    if (active)
        return;
    if (_cameraReady)
        closeCameraReady();
    if (!_recMachine.isRecording())
        return;
    // A locked capture is kept and paused, while one that is not locked is given up.
    if (recLocked()) {
        if (!recPaused())
            toggleRecPause();
    } else {
        endRecording(true); // not awaited: the cancel ends by itself
    }
}

void RecordingControls::onCallStateChanged() {
    // The service reports every change, so only an actual call passes. The guarded pointer is also
    // null once the service is destroyed.
    if (!_calls || !_calls->reads().inCall())
        return;
    if (_cameraReady) {
        closeCameraReady();
        _setError(L::cameraIsOffDuringACall());
    }
    // Preparing counts too, because the microphone or camera may be opening just as the call
    // begins.
    if (_recMachine.isRecording() || isPreparingStage(_recMachine.stage())) {
        cancelRecording(); // not awaited: the state is reset before its first wait
        _setError(L::recordingCancelledDuringACall());
    }
}

} // namespace zuno
