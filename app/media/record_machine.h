#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zuno {

// Where one capture of the composer stands, from the press of the record
// button to the hand-over of its file to the outbox.
enum class RecordStage {
    idle,
    pressPending,
    preparingAudio,
    preparingVideo,
    recordingAudio,
    recordingVideo,
    lockedRecording,
    paused,
    finalizing,
    review,
    uploading,
    sent,
    cancelled,
    failed,
};

QString recordStageName(RecordStage stage);
bool isRecordingStage(RecordStage stage);
bool occupiesComposer(RecordStage stage);
bool isBusyStage(RecordStage stage);
bool isPreparingStage(RecordStage stage);

// Follows one capture through a fixed table of moves. Asynchronous work keeps
// the generation it started under and hands it back with its next move, so a
// result that arrives after a cancel or a newer press is refused. Every move
// and every refusal is logged with the "REC: " tag.
class RecordStateMachine {
public:
    RecordStage stage() const { return _stage; }
    qint64 generation() const { return _generation; }

    // Only in idle: a new generation and pressPending; none otherwise.
    std::optional<qint64> press();
    // The move when the table allows it and the generation (when given) is current.
    bool advance(RecordStage target, std::optional<qint64> generation = std::nullopt);
    // Through failed straight back to idle; nothing in idle.
    void fail();
    // Back to idle with a new generation, staling every one handed out before.
    void reset();

    bool isCapturing() const { return _stage == RecordStage::recordingAudio || _stage == RecordStage::recordingVideo; }
    bool isRecording() const { return isRecordingStage(_stage); }

    static bool allowed(RecordStage from, RecordStage to);

private:
    void _move(RecordStage to);
    void _log(const QString& line) const;

    RecordStage _stage = RecordStage::idle;
    qint64 _generation = 0;
};

} // namespace zuno
