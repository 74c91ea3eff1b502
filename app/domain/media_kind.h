#pragma once

#include <QString>

namespace zuno {

// What a media file is, as the download policy and the traffic meter see it.
enum class MediaKind { photo, video, stickerEmoji, document, audio, voice, other };

// By MIME type (any letter case); a waveform makes it a voice note whatever the
// type. Never yields `other`.
MediaKind mediaKindOf(const QString& mime, bool hasWaveform);

// Stored key in the media cache index: "photo", "video", "sticker", "document",
// "audio", "voice", "other".
QString mediaKindKey(MediaKind kind);
// The kind whose key is `key`; `other` for any other text.
MediaKind mediaKindFromKey(const QString& key);
// "MediaKind." plus the member name, for diagnostics.
QString mediaKindText(MediaKind kind);

inline constexpr MediaKind kMediaKinds[] = {MediaKind::photo, MediaKind::video, MediaKind::stickerEmoji,
                                            MediaKind::document, MediaKind::audio, MediaKind::voice,
                                            MediaKind::other};

} // namespace zuno
