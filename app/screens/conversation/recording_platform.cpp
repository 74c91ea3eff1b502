#include "screens/conversation/recording_platform.h"

#include "screens/conversation/attach_platform.h"
#include "screens/conversation/review_playback.h"

namespace zuno {

RecordingPlatform& RecordingPlatform::I() {
    static RecordingPlatform platform = [] {
        RecordingPlatform p;
        p.reset();
        return p;
    }();
    return platform;
}

void RecordingPlatform::reset() {
    voiceRecorder = [] { return std::make_unique<VoiceRecorder>(); };
    circleRecorder = [] { return std::make_unique<CircleRecorder>(); };
    voiceSupported = [] { return VoiceRecorder::isSupported(); };
    circleSupported = [] { return CircleRecorder::isSupported(); };
    circleFullScreen = {};
    // The attachment previews: photos today; video frames once they exist.
    thumbnail = [](QString path, QString mime) -> QCoro::Task<std::optional<QByteArray>> {
        auto previewing = AttachPlatform::I().previewFromFile(path, mime);
        const AttachPreview preview = co_await std::move(previewing);
        co_return preview.thumb;
    };
    reviewPlayback = [] { return createReviewPlayback(); };
    pickCover = {};
    openLarge = {};
}

} // namespace zuno
