/*
 * Guards the life of one recording as a state machine: press() opens a capture, advance() moves it
 * along the table in allowed(), and fail() and reset() bring it back to idle. Asynchronous steps
 * pass the generation they got from press(), which tells their late results from those of the
 * current capture. The free functions group stages for callers that need to know whether a capture
 * is running or still holds the composer.
 */
#include "media/record_machine.h"

#include "core/logging.h"

#include <initializer_list>

namespace zuno {

QString recordStageName(RecordStage stage) {
    switch (stage) {
    case RecordStage::idle: return QStringLiteral("idle");
    case RecordStage::pressPending: return QStringLiteral("pressPending");
    case RecordStage::preparingAudio: return QStringLiteral("preparingAudio");
    case RecordStage::preparingVideo: return QStringLiteral("preparingVideo");
    case RecordStage::recordingAudio: return QStringLiteral("recordingAudio");
    case RecordStage::recordingVideo: return QStringLiteral("recordingVideo");
    case RecordStage::lockedRecording: return QStringLiteral("lockedRecording");
    case RecordStage::paused: return QStringLiteral("paused");
    case RecordStage::finalizing: return QStringLiteral("finalizing");
    case RecordStage::review: return QStringLiteral("review");
    case RecordStage::uploading: return QStringLiteral("uploading");
    case RecordStage::sent: return QStringLiteral("sent");
    case RecordStage::cancelled: return QStringLiteral("cancelled");
    case RecordStage::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum, as each stage returns above.
    return QStringLiteral("unknown");
}

bool isRecordingStage(RecordStage s) {
    return s == RecordStage::recordingAudio || s == RecordStage::recordingVideo || s == RecordStage::lockedRecording ||
           s == RecordStage::paused;
}

bool isPreparingStage(RecordStage s) { return s == RecordStage::preparingAudio || s == RecordStage::preparingVideo; }

// Uploading is left out: the composer is free again by then, while isBusyStage still counts the
// capture as busy.
bool occupiesComposer(RecordStage s) {
    return isPreparingStage(s) || isRecordingStage(s) || s == RecordStage::finalizing || s == RecordStage::review;
}

bool isBusyStage(RecordStage s) { return occupiesComposer(s) || s == RecordStage::uploading; }

// A move that is not listed is refused, and so is a move from a stage to itself. For example,
// recordingAudio cannot go straight to paused; it has to pass through lockedRecording.
bool RecordStateMachine::allowed(RecordStage from, RecordStage to) {
    using S = RecordStage;
    auto among = [to](std::initializer_list<S> targets) {
        for (S t : targets)
            if (t == to)
                return true;
        return false;
    };
    switch (from) {
    case S::idle: return among({S::pressPending, S::review});
    case S::pressPending: return among({S::preparingAudio, S::preparingVideo, S::idle, S::cancelled});
    case S::preparingAudio: return among({S::recordingAudio, S::cancelled, S::failed});
    case S::preparingVideo: return among({S::recordingVideo, S::cancelled, S::failed});
    case S::recordingAudio:
    case S::recordingVideo: return among({S::lockedRecording, S::finalizing, S::cancelled, S::failed});
    case S::lockedRecording: return among({S::paused, S::finalizing, S::cancelled, S::failed});
    case S::paused: return among({S::lockedRecording, S::finalizing, S::cancelled, S::failed});
    case S::finalizing: return among({S::uploading, S::review, S::cancelled, S::failed});
    case S::review: return among({S::uploading, S::cancelled});
    // An upload can no longer be cancelled through the table; it ends as sent or failed.
    case S::uploading: return among({S::sent, S::failed});
    case S::sent:
    case S::cancelled: return among({S::idle});
    case S::failed: return among({S::idle, S::pressPending});
    }
    return false;
}

std::optional<qint64> RecordStateMachine::press() {
    if (_stage != RecordStage::idle)
        return std::nullopt;
    ++_generation;
    _move(RecordStage::pressPending);
    return _generation;
}

bool RecordStateMachine::advance(RecordStage target, std::optional<qint64> generation) {
    const QString moveText = QStringLiteral("RecordStage.") + recordStageName(_stage) + QStringLiteral(" → RecordStage.") +
                             recordStageName(target);
    // Checked before the table, because a stale move may look valid there. Say press() gave 1,
    // reset() made it 2 and a new press() made it 3: a late recordingAudio carrying 1 is refused
    // even if the new capture is in preparingAudio. A call without a generation skips this check.
    if (generation && *generation != _generation) {
        _log(QStringLiteral("отклонён устаревший переход ") + moveText + QStringLiteral(" (поколение ") +
             QString::number(*generation) + QStringLiteral(")"));
        return false;
    }
    if (!allowed(_stage, target)) {
        _log(QStringLiteral("отклонён недопустимый переход ") + moveText);
        return false;
    }
    _move(target);
    return true;
}

// Calls _move directly, so it works from stages whose row has no failed, such as review. The
// generation stays as it is until the next press() or reset().
void RecordStateMachine::fail() {
    if (_stage == RecordStage::idle)
        return;
    _move(RecordStage::failed);
    _move(RecordStage::idle);
}

void RecordStateMachine::reset() {
    if (_stage == RecordStage::idle)
        return;
    // Raised so that work still running for the dropped capture is refused when it reports back
    // with its old number.
    ++_generation;
    _move(RecordStage::idle);
}

// Checks nothing itself: callers must have decided that the move is right.
void RecordStateMachine::_move(RecordStage to) {
    _log(recordStageName(_stage) + QStringLiteral(" → ") + recordStageName(to));
    _stage = to;
}

void RecordStateMachine::_log(const QString& line) const { qCDebug(lcMedia).noquote() << "REC: " + line; }

} // namespace zuno
