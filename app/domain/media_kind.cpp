#include "domain/media_kind.h"

namespace zuno {

MediaKind mediaKindOf(const QString& mime, bool hasWaveform) {
    if (hasWaveform)
        return MediaKind::voice;
    const QString type = mime.toLower();
    // GIFs travel as stickers and animations; test them before the other images.
    if (type.startsWith(u"image/gif"))
        return MediaKind::stickerEmoji;
    if (type.startsWith(u"image/"))
        return MediaKind::photo;
    if (type.startsWith(u"video/"))
        return MediaKind::video;
    if (type.startsWith(u"audio/"))
        return MediaKind::audio;
    return MediaKind::document;
}

} // namespace zuno
