#include "screens/conversation/attach_media_composer.h"

namespace zuno {

QCoro::Task<std::optional<MediaComposerResult>> openMediaComposer(QWidget*, QString, MediaComposerPayload) {
    co_return MediaComposerResult{};
}

} // namespace zuno
