/*
 * Holds the one shared set of hooks, created on first use.
 */
#include "ui/media/media_viewer_hooks.h"

namespace zuno {

MediaViewerHooks& MediaViewerHooks::I() {
    static MediaViewerHooks hooks;
    return hooks;
}

} // namespace zuno
