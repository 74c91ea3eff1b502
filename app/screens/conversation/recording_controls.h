#pragma once

#include "core/clock.h"
#include "media/record_machine.h"
#include "media/recording_errors.h"
#include "media/voice_recorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class QWidget;

namespace zuno {

class CallService;
class CameraPill;
class CircleRecorder;
class ComposerArea;
class RecordButton;
class RecordPill;
class RecordReviewBar;
class ZunoSession;

// The recording side of the composer: the record button's gesture, the voice
// and circle recorders, the ticker with its limits, the recording pill and
// send arrow, the composer's camera pill and the review of a finished capture
// up to its hand-over to the outbox.
class RecordingControls : public QObject {
    Q_OBJECT
public:
    RecordingControls(ZunoSession& session, qint64 chatId, ComposerArea& area, QWidget* row);
    ~RecordingControls() override;

    // ---- what the composer row shows ----
    QWidget* middle() const; // pill, camera pill or review bar (one at a time)
    QWidget* trailing() const; // record button or send arrow
    // Something of recording stands where the input is.
    bool occupiesRow() const { return _reviewActive() || _cameraReady || _recKind.has_value(); }
    // The emoji and attach buttons are off.
    bool locksComposer() const { return occupiesRow(); }
    // The record button (or the arrow) stands in place of the send button.
    bool replacesSend(bool hasText, bool editing) const;
    void setCallService(CallService* calls);

    // ---- the gesture ----
    void pointerDown(QPointF position, Qt::MouseButtons buttons, int pointer = 0);
    void pointerMove(QPointF position, int pointer = 0);
    void pointerUp(int pointer = 0);
    void pointerCancel(int pointer = 0);

    // ---- actions (the pill, the arrow, the camera pill, the review bar) ----
    QCoro::Task<> beginRecording(qint64 generation);
    QCoro::Task<> endRecording(bool cancel);
    QCoro::Task<> cancelRecording();
    void toggleRecPause();
    QCoro::Task<> flipCamera();
    QCoro::Task<> openCameraReady(bool photoMode);
    void closeCameraReady();
    QCoro::Task<> flipCameraInPill();
    QCoro::Task<> toggleCameraMic();
    QCoro::Task<> takePhoto();
    QCoro::Task<> startRecordingFromCamera();
    void setCameraPhotoMode(bool photo);
    QCoro::Task<> sendReview();
    QCoro::Task<> discardReview();
    QCoro::Task<> retakeReview();
    QCoro::Task<> pickVoiceCover();
    // The app left (or came back to) the foreground.
    void appStateChanged(bool active);
    void onCallStateChanged();

    // ---- state, for the views and for tests ----
    const RecordStateMachine& machine() const { return _recMachine; }
    QString recMode() const { return _recMode; }
    std::optional<QString> recKind() const { return _recKind; }
    int recSeconds() const { return _recSeconds; }
    double recLevel() const { return _recLevel; }
    double recDrag() const { return _recDrag; }
    bool recArmed() const { return _recArmed; }
    bool recLimitReached() const { return _recLimitReached; }
    bool recLocked() const {
        return _recMachine.stage() == RecordStage::lockedRecording || _recMachine.stage() == RecordStage::paused;
    }
    bool recPaused() const { return _recMachine.stage() == RecordStage::paused; }
    bool cameraReady() const { return _cameraReady; }
    bool cameraPhotoMode() const { return _cameraPhotoMode; }
    bool cameraMuted() const { return _cameraMuted; }
    std::optional<QString> reviewPath() const { return _reviewPath; }
    QString reviewKind() const { return _reviewKind; }
    int reviewDurationMs() const { return _reviewDurationMs; }
    const std::optional<VoiceRecording>& reviewVoice() const { return _reviewVoice; }
    const std::optional<QByteArray>& reviewCover() const { return _reviewCover; }
    const std::optional<QByteArray>& reviewThumb() const { return _reviewThumb; }
    std::optional<RecordPermission> missingPermission() const { return _missingPermission; }
    // The permission banner was closed or its settings were visited.
    void clearMissingPermission();
    bool voiceSupported() const { return _voiceSupported; }
    bool circleSupported() const { return _circleSupported; }
    CircleRecorder* circleRecorderIfAny() const { return _circleRecorder.get(); }
    VoiceRecorder* voiceRecorderIfAny() const { return _voiceRecorder.get(); }
    // The pill's hint for the current state.
    QString recordingHint() const;
    // Minutes (not wrapped) and seconds, two digits each.
    static QString durationText(qint64 ms);

    static constexpr double kArmDistance = 57;
    static constexpr qint64 kQuickTapMs = 190;
    static constexpr qint64 kCircleLimitMs = 300000;
    static constexpr qint64 kVoiceLimitMs = 900000;

Q_SIGNALS:
    // Any state the composer row shows changed.
    void changed();

private:
    VoiceRecorder& _voice();
    CircleRecorder& _circle();
    bool _reviewActive() const { return _recMachine.stage() == RecordStage::review && _reviewPath.has_value(); }
    void _rebuild();
    void _setError(const QString& text);
    QCoro::Task<> _flipCamera(QString failureText);
    // A camera or microphone that would not start: a missing permission shows its banner.
    void _setStartError(std::exception_ptr failure);
    void _lockRecording();
    void _pauseForLimit();
    void _startRecTicker();
    void _stopRecTicker();
    void _tick();
    QCoro::Task<> _openCircleFullScreen();
    void _enterReview(const QString& kind, const QString& path, qint64 durationMs, std::optional<VoiceRecording> voice,
                      std::optional<QByteArray> lastFrame = std::nullopt);
    void _kickReviewThumb(const QString& path, std::optional<QByteArray> fallback = std::nullopt);
    void _clearReview();
    QCoro::Task<> _probeSupport();
    bool _stillOn(const void* drafts) const;

    ZunoSession& _session;
    qint64 _chatId;
    ComposerArea& _area;
    QPointer<CallService> _calls;
    QMetaObject::Connection _callsConnection;

    RecordStateMachine _recMachine;
    std::unique_ptr<VoiceRecorder> _voiceRecorder;
    std::unique_ptr<CircleRecorder> _circleRecorder;
    QString _recMode = QStringLiteral("voice");
    std::optional<QString> _recKind;
    std::optional<qint64> _recGeneration;
    bool _recPressing = false;
    std::optional<int> _recPointer;
    QPointF _recPressOrigin;
    std::optional<qint64> _recPressedAt; // monotonic ms
    double _recDrag = 0;
    bool _recArmed = false;
    core::TimerHandle _recTicker;
    int _recSeconds = 0;
    double _recLevel = 0;
    bool _recLimitReached = false;
    bool _circleFullScreen = false;
    bool _cameraReady = false;
    bool _cameraPhotoMode = false;
    bool _cameraMuted = false;
    bool _voiceSupported = true;
    bool _circleSupported = true;
    std::optional<RecordPermission> _missingPermission;

    std::optional<QString> _reviewPath;
    QString _reviewKind = QStringLiteral("circle");
    int _reviewDurationMs = 0;
    std::optional<VoiceRecording> _reviewVoice;
    std::optional<QByteArray> _reviewCover;
    std::optional<QByteArray> _reviewThumb;

    RecordButton* _recordButton = nullptr;
    QWidget* _sendArrow = nullptr;
    QWidget* _trailing = nullptr;
    QWidget* _middle = nullptr;
    RecordPill* _pill = nullptr;
    CameraPill* _cameraPill = nullptr;
    RecordReviewBar* _reviewBar = nullptr;
};

} // namespace zuno
