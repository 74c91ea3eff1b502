#pragma once

#include "media/circle_recorder.h"
#include "media/voice_recorder.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuno {

class ReviewPlayback;

// What the full-screen circle page hands back: the file and its length.
struct CircleRecordResult {
    QString path;
    std::optional<qint64> durationMs;
};

// What recording needs of the desktop and of pages that come with later
// work, one replaceable function each, so tests stand in for the devices.
struct RecordingPlatform {
    std::function<std::unique_ptr<VoiceRecorder>()> voiceRecorder;
    std::function<std::unique_ptr<CircleRecorder>()> circleRecorder;
    std::function<QCoro::Task<bool>()> voiceSupported;
    std::function<QCoro::Task<bool>()> circleSupported;
    // The full-screen circle page over a running recording. While it is
    // empty a circle is recorded locked in the composer's pill instead.
    std::function<QCoro::Task<std::optional<CircleRecordResult>>(QWidget* context, CircleRecorder& recorder)>
        circleFullScreen;
    // A small JPEG of a photo or a video file; none when it cannot be made.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path, QString mime)> thumbnail;
    // The player of a voice message in review.
    std::function<std::unique_ptr<ReviewPlayback>()> reviewPlayback;
    // The cover sheet of a voice message: none when dismissed, else the chosen
    // JPEG (none for no cover). While it is empty the bar offers no cover button.
    std::function<QCoro::Task<std::optional<std::optional<QByteArray>>>(QWidget* context,
                                                                          std::optional<QByteArray> current)>
        pickCover;
    // Opens a photo or a circle in review large; empty offers no tap.
    std::function<void(QWidget* context, QString path, QString kind)> openLarge;

    static RecordingPlatform& I();
    // Back to the real devices and pages.
    void reset();
};

} // namespace zuno
