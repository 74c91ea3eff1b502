// The composer's camera and the review of a finished capture: send, discard,
// retake, the voice cover and the circle's thumbnail.
#include "screens/conversation/recording_controls.h"

#include "core/logging.h"
#include "l10n/texts_conversation.h"
#include "media/circle_recorder.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/recording_platform.h"
#include "session/media/attachment_uploads.h"
#include "session/messages/composer_drafts.h"
#include "session/friendly_error.h"
#include "session/session.h"

namespace zuno {

// The address of the draft store serves as an identity token: a coroutine takes it before waiting
// and compares it afterwards. It is only compared, not dereferenced, so it may point to a store
// that no longer exists.
bool RecordingControls::_stillOn(const void* drafts) const { return drafts == &_session.composerDrafts(); }

// ---- the camera pill ----

QCoro::Task<> RecordingControls::openCameraReady(bool photoMode) {
    // With the camera already open only the mode changes, and the device is not opened a second
    // time.
    if (_cameraReady) {
        _cameraPhotoMode = photoMode;
        _rebuild();
        co_return;
    }
    if (!_circleSupported) {
        _setError(L::theCameraIsNotAvailableOn());
        co_return;
    }
    // The pointer turns null when this object is destroyed during the wait, so members may be
    // touched after a co_await only once self has been tested.
    const QPointer<RecordingControls> self(this);
    CircleRecorder& recorder = _circle();
    // The exception is carried out of the catch block, so the test for a destroyed page comes
    // before anything is written to members.
    std::exception_ptr failure;
    try {
        auto opening = recorder.openCamera(true, _cameraMuted);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the recorder went with the page, and its camera with it
    if (failure) {
        _setStartError(failure);
        _rebuild();
        co_return;
    }
    if (!recorder.isCameraOpen())
        co_return; // closed again while it was opening
    _cameraReady = true;
    _cameraPhotoMode = photoMode;
    _setError({});
    _rebuild();
}

// An openCameraReady() that is still waiting finds the camera closed through isCameraOpen() and
// then leaves the ready flag down.
void RecordingControls::closeCameraReady() {
    _cameraReady = false;
    _cameraPhotoMode = false;
    if (_circleRecorder)
        _circleRecorder->closeCamera();
    _rebuild();
}

void RecordingControls::setCameraPhotoMode(bool photo) {
    _cameraPhotoMode = photo;
    _rebuild();
}

QCoro::Task<> RecordingControls::flipCamera() {
    return _flipCamera(L::theCameraCanBeSwitchedWhile());
}

QCoro::Task<> RecordingControls::flipCameraInPill() {
    return _flipCamera(L::couldNotSwitchTheCamera());
}

// The ready pill and the recording pill say the failure in their own words.
QCoro::Task<> RecordingControls::_flipCamera(QString failureText) {
    const QPointer<RecordingControls> self(this);
    auto flipping = _circle().flipCamera();
    const bool flipped = co_await std::move(flipping);
    if (!self)
        co_return;
    // A failed switch only sets the message; the ready and mode flags stay as they were.
    if (!flipped)
        _setError(failureText);
    _rebuild();
}

// Muting is an argument of openCamera(), so a change means closing the camera and opening it
// again. _cameraMuted takes the new value only when the reopened camera is really open; a failed
// attempt keeps the old setting.
QCoro::Task<> RecordingControls::toggleCameraMic() {
    const QPointer<RecordingControls> self(this);
    const bool muted = !_cameraMuted;
    CircleRecorder& recorder = _circle();
    // Read before closing, so that the camera comes back on the side it was on.
    const bool front = recorder.front();
    recorder.closeCamera();
    try {
        auto opening = recorder.openCamera(front, muted);
        co_await std::move(opening);
        if (self && recorder.isCameraOpen())
            _cameraMuted = muted;
    } catch (...) {
    }
    if (!self)
        co_return;
    // An exception from reopening is swallowed above, so the state of the recorder decides here: a
    // camera that stayed closed takes the ready pill down with it.
    if (!recorder.isCameraOpen()) {
        _cameraReady = false;
        _cameraPhotoMode = false;
    }
    _rebuild();
}

QCoro::Task<> RecordingControls::takePhoto() {
    const QPointer<RecordingControls> self(this);
    auto taking = _circle().takePhoto();
    const std::optional<QString> path = co_await std::move(taking);
    if (!self) {
        // With the page gone nothing refers to the new photo, so its file is removed here.
        if (path)
            deleteQuietly(*path);
        co_return;
    }
    if (!path) {
        _setError(L::theSnapshotFailedPleaseTryAgain());
        _rebuild();
        co_return;
    }
    _circle().closeCamera();
    _cameraReady = false;
    _cameraPhotoMode = false;
    // The camera is released and its flags are down before the stage changes. If the stage machine
    // refuses the review, the file would belong to nobody and is deleted.
    if (_recMachine.advance(RecordStage::review))
        _enterReview(QStringLiteral("photo"), *path, 0, std::nullopt);
    else
        deleteQuietly(*path);
    _rebuild();
}

QCoro::Task<> RecordingControls::startRecordingFromCamera() {
    const RecordStage stage = _recMachine.stage();
    // A press is refused while another capture holds the composer or an upload is running.
    if (occupiesComposer(stage) || stage == RecordStage::uploading)
        co_return;
    // press() hands out a number for this attempt, or nothing when it refuses. The same number
    // goes into _recGeneration and to beginRecording(), so both speak of the same attempt.
    const std::optional<qint64> generation = _recMachine.press();
    if (!generation)
        co_return;
    _recGeneration = generation;
    auto beginning = beginRecording(*generation);
    co_await std::move(beginning);
}

// ---- the review ----

void RecordingControls::_clearReview() {
    // Only the references are dropped: the file stays on disk, and _reviewKind and _reviewThumb
    // keep their values. Callers that still need the path copy it first.
    _reviewPath.reset();
    _reviewVoice.reset();
    _reviewCover.reset();
    _reviewDurationMs = 0;
}

// Takes the review out of the members, queues it as a pending send and then either finishes the
// stage or puts the review back.
QCoro::Task<> RecordingControls::sendReview() {
    if (!_reviewPath || _recMachine.stage() != RecordStage::review)
        co_return;
    // The stage changes before the first wait, so a second click finds it is no longer review and
    // returns; one review is not queued twice.
    if (!_recMachine.advance(RecordStage::uploading))
        co_return;
    const QPointer<RecordingControls> self(this);
    // What the waits need is copied into locals, because _clearReview() empties the members at
    // once and the page may be destroyed before the send is queued.
    ZunoSession& session = _session;
    const QString path = *_reviewPath;
    const std::optional<VoiceRecording> voice = _reviewVoice;
    const std::optional<QByteArray> cover = _reviewCover;
    const std::optional<QByteArray> circleThumb = _reviewThumb;
    const QString kind = _reviewKind;
    const int durationMs = kind == QStringLiteral("photo") ? 0 : _reviewDurationMs;
    _clearReview();
    _area.setSending(true);
    _rebuild();

    PendingMediaSend send;
    send.chatId = _chatId;
    send.file = PendingMediaFile::fromPath(path);
    std::exception_ptr failure;
    try {
        if (kind == QStringLiteral("voice")) {
            send.kind = v1::MESSAGE_KIND_AUDIO;
            // The fixed type and name stand in when the review holds no VoiceRecording.
            send.mime = voice ? voice->mime : QStringLiteral("audio/mp4");
            send.name = voice ? voice->name : QStringLiteral("voice.m4a");
            send.thumb = cover.value_or(QByteArray());
            send.durationMs = durationMs;
            send.waveform = voice ? voice->waveform : QList<int>{};
        } else {
            const bool photo = kind == QStringLiteral("photo");
            send.kind = photo ? v1::MESSAGE_KIND_PHOTO : v1::MESSAGE_KIND_VIDEO_NOTE;
            send.mime = photo ? QStringLiteral("image/jpeg") : QStringLiteral("video/mp4");
            send.name = photo ? QStringLiteral("photo.jpg") : QStringLiteral("circle.mp4");
            // A circle reuses the thumbnail made during its review and asks the platform only if
            // none had arrived by then. A photo has no such copy, so its thumbnail is made here.
            std::optional<QByteArray> thumb = photo ? std::nullopt : circleThumb;
            if (!thumb) {
                auto making = RecordingPlatform::I().thumbnail(path, send.mime);
                thumb = co_await std::move(making);
            }
            send.thumb = thumb.value_or(QByteArray());
            if (!photo) {
                send.width = 480;
                send.height = 480;
                send.durationMs = durationMs;
                qCDebug(lcScreens) << "circle thumbnail:" << send.thumb.size() << "bytes";
            }
        }
        auto queueing = session.enqueuePendingMedia(std::move(send));
        co_await std::move(queueing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The page is gone: a queued file is stored with its message; one that
        // did not go is not left behind.
        deleteQuietly(path);
        co_return;
    }
    if (!failure) {
        _recMachine.advance(RecordStage::sent);
        // The outbox keeps its own copy.
        deleteQuietly(path);
        // The stage is reset and the sending flag lowered before sent() is emitted, so its
        // receivers see the finished state.
        _recMachine.reset();
        _area.setSending(false);
        _rebuild();
        Q_EMIT _area.sent();
        co_return;
    }
    _recMachine.fail();
    _setError(friendlyError(failure));
    // The file is still here: the review comes back so the user can try again.
    if (_recMachine.advance(RecordStage::review)) {
        // _clearReview() ran before the send, so the fields are filled again from the locals. When
        // the machine does not return to review, nothing would refer to the file any more and it
        // is deleted instead.
        _reviewKind = kind;
        _reviewPath = path;
        _reviewVoice = voice;
        _reviewCover = cover;
        _reviewThumb = circleThumb;
        _reviewDurationMs = durationMs;
    } else {
        deleteQuietly(path);
    }
    _area.setSending(false);
    _rebuild();
}

QCoro::Task<> RecordingControls::discardReview() {
    if (!_reviewPath)
        co_return;
    if (!_recMachine.advance(RecordStage::cancelled))
        co_return;
    _recMachine.reset();
    const QString path = *_reviewPath;
    _clearReview();
    _rebuild();
    // Deleted last, once the review fields no longer name the file and the bar has been rebuilt
    // without it.
    deleteQuietly(path);
}

// Discards the capture and starts over with the same kind: a voice message records again at once,
// a photo or a circle goes back to the ready camera.
QCoro::Task<> RecordingControls::retakeReview() {
    if (_recMachine.stage() != RecordStage::review || !_reviewPath)
        co_return;
    const QPointer<RecordingControls> self(this);
    // Noted before discarding, because the discard clears the review and the chat or the draft
    // store may be another one after the wait. A new recording must not start there.
    const QString kind = _reviewKind;
    const qint64 chat = _chatId;
    const void* drafts = &_session.composerDrafts();
    auto discarding = discardReview();
    co_await std::move(discarding);
    if (!self || _chatId != chat || !_stillOn(drafts))
        co_return;
    if (kind == QStringLiteral("voice")) {
        const std::optional<qint64> generation = _recMachine.press();
        if (!generation)
            co_return;
        _recGeneration = generation;
        _recMode = QStringLiteral("voice");
        auto beginning = beginRecording(*generation);
        co_await std::move(beginning);
        co_return;
    }
    auto opening = openCameraReady(kind == QStringLiteral("photo"));
    co_await std::move(opening);
}

QCoro::Task<> RecordingControls::pickVoiceCover() {
    RecordingPlatform& platform = RecordingPlatform::I();
    if (!_reviewVoice || !_reviewActive() || !platform.pickCover)
        co_return;
    const QPointer<RecordingControls> self(this);
    // The path identifies the recording the sheet was opened for. After the wait the same voice
    // must still be in review in the same chat, or a cover picked for one recording would land on
    // another.
    const QString recording = _reviewVoice->path;
    const qint64 chat = _chatId;
    const void* drafts = &_session.composerDrafts();
    auto picking = platform.pickCover(&_area, _reviewCover);
    const std::optional<std::optional<QByteArray>> answer = co_await std::move(picking);
    if (!answer || !self || !_reviewActive() || _chatId != chat || !_stillOn(drafts) || !_reviewVoice ||
        _reviewVoice->path != recording)
        co_return;
    // An empty inner value is an answer too: it removes the cover.
    _reviewCover = *answer;
    _rebuild();
}

void RecordingControls::_kickReviewThumb(const QString& path, std::optional<QByteArray> fallback) {
    _reviewThumb.reset();
    const QPointer<RecordingControls> self(this);
    // The lambda captures nothing and takes its values as parameters. A coroutine keeps parameters
    // in its own frame, while captures would die with the lambda object when this function
    // returns, before the thumbnail is there.
    auto make = [](QPointer<RecordingControls> self, QString path, std::optional<QByteArray> fallback) -> QCoro::Task<> {
        auto making = RecordingPlatform::I().thumbnail(path, QStringLiteral("video/mp4"));
        std::optional<QByteArray> thumb = co_await std::move(making);
        // A cleared _reviewPath is unequal to every path, so a picture that arrives after its
        // capture was sent, discarded or replaced is dropped.
        if (!self || self->_reviewPath != path)
            co_return;
        self->_reviewThumb = thumb ? std::move(thumb) : std::move(fallback);
        self->_rebuild();
    };
    make(self, path, std::move(fallback)); // not awaited: the bar shows the picture when it comes
}

} // namespace zuno
