/*
 * Fills the shared table of functions through which recording reaches the recorders, previews,
 * players and pages. I() builds the single instance on first use and fills it through reset(), and
 * a later reset() puts the standard functions back over whatever was assigned since. The
 * asynchronous picture entries are coroutines that await another task and reshape its answer.
 */
#include "screens/conversation/recording_platform.h"

#include "screens/conversation/attach_platform.h"
#include "screens/conversation/review_playback.h"

#include "screens/media/cover_picker.h"
#include "screens/media/media_viewer.h"
#include "screens/routes.h"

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
    // Cleared explicitly, so a page assigned earlier is dropped by reset() as well.
    circleFullScreen = {};
    // The attachment previews: photos, and a frame of a video.
    thumbnail = [](QString path, QString mime) -> QCoro::Task<std::optional<QByteArray>> {
        auto previewing = AttachPlatform::I().previewFromFile(path, mime);
        const AttachPreview preview = co_await std::move(previewing);
        co_return preview.thumb;
    };
    reviewPlayback = [] { return createReviewPlayback(); };
    pickCover = [](QWidget* context,
                   std::optional<QByteArray> current) -> QCoro::Task<std::optional<std::optional<QByteArray>>> {
        auto picking = pickMediaCover(context, std::move(current));
        const std::optional<CoverAnswer> answer = co_await std::move(picking);
        if (!answer)
            co_return std::nullopt;
        // The outer optional is engaged here even when the jpeg is empty, which keeps "no cover"
        // apart from the dismissal returned above.
        co_return std::optional<std::optional<QByteArray>>(answer->jpeg);
    };
    // A missing Routes object makes the tap on a circle do nothing.
    openLarge = [](QWidget* context, QString path, QString kind) {
        // A circle plays in the video player where there is one; a photo opens in the viewer.
        MediaViewerArgs args;
        args.ref = MediaRef(path);
        if (kind == QStringLiteral("photo")) {
            openMediaViewer(context, std::move(args));
            return;
        }
        if (Routes* routes = Routes::of(context))
            routes->playVideo(context, path); // not awaited: the player closes by itself
    };
}

} // namespace zuno
