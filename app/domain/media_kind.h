#pragma once

#include <QString>

namespace zuno {

// What a media file is, as the download policy and the traffic meter see it.
enum class MediaKind { photo, video, stickerEmoji, document, audio, voice, other };

// By MIME type (any letter case); a waveform makes it a voice note whatever the
// type. Never yields `other`.
MediaKind mediaKindOf(const QString& mime, bool hasWaveform);

} // namespace zuno
