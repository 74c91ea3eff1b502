/*
 * Shows the media composer as a page and passes its result to the awaiting caller; a missing
 * navigator gives an empty result, which differs from the none of a discarded file.
 */
#include "screens/conversation/attach_media_composer.h"

#include "kit/navigator.h"
#include "screens/media/media_composer_screen.h"

namespace zuno {

QCoro::Task<std::optional<MediaComposerResult>> openMediaComposer(QWidget* context, QString caption,
                                                                  MediaComposerPayload payload) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav)
        co_return MediaComposerResult{}; // nowhere to show it: the file goes as picked
    auto* page = new MediaComposerScreen(std::move(payload), std::move(caption));
    auto showing = nav->push<MediaComposerResult>(page);
    // Done before the await, which ends only when the page is finished.
    page->setFocus(Qt::OtherFocusReason);
    co_return co_await std::move(showing);
}

} // namespace zuno
