/*
 * Sorts media by MIME type and turns the resulting kind into text and back. mediaKindFromKey has
 * no table of its own but searches the output of mediaKindKey, so both directions follow the same
 * switch. mediaKindText is a separate form that is not read back here.
 */
#include "domain/media_kind.h"

namespace zuno {

MediaKind mediaKindOf(const QString& mime, bool hasWaveform) {
    if (hasWaveform)
        return MediaKind::voice;
    // Prefix tests let parameters through: "Audio/OGG; codecs=opus" is audio. An empty or
    // unfamiliar type falls to document.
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

QString mediaKindKey(MediaKind kind) {
    switch (kind) {
    case MediaKind::photo: return QStringLiteral("photo");
    case MediaKind::video: return QStringLiteral("video");
    // This key differs from the member name. Keys are stored, so changing one makes entries
    // written earlier read back as other.
    case MediaKind::stickerEmoji: return QStringLiteral("sticker");
    case MediaKind::document: return QStringLiteral("document");
    case MediaKind::audio: return QStringLiteral("audio");
    case MediaKind::voice: return QStringLiteral("voice");
    case MediaKind::other: break;
    }
    return QStringLiteral("other");
}

MediaKind mediaKindFromKey(const QString& key) {
    // Relies on kMediaKinds listing each kind, as one left out would read back as other. The
    // comparison is case-sensitive.
    for (MediaKind kind : kMediaKinds)
        if (mediaKindKey(kind) == key)
            return kind;
    return MediaKind::other;
}

QString mediaKindText(MediaKind kind) {
    switch (kind) {
    case MediaKind::photo: return QStringLiteral("MediaKind.photo");
    case MediaKind::video: return QStringLiteral("MediaKind.video");
    case MediaKind::stickerEmoji: return QStringLiteral("MediaKind.stickerEmoji");
    case MediaKind::document: return QStringLiteral("MediaKind.document");
    case MediaKind::audio: return QStringLiteral("MediaKind.audio");
    case MediaKind::voice: return QStringLiteral("MediaKind.voice");
    case MediaKind::other: break;
    }
    return QStringLiteral("MediaKind.other");
}

} // namespace zuno
