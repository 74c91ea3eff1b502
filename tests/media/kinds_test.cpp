/*
 * Runs tables of inputs through the functions that sort media into kinds, traffic categories and
 * audio files, and compares each answer with the one written beside it. Kinds are checked in both
 * directions, to a key and back, and then as derived from a MIME type. The tests share no fixture
 * or state, so they can run in any order, and a new case is just another row.
 */
#include "domain/media_kind.h"
#include "media/audio_file.h"
#include "store/traffic_meter.h"

#include <gtest/gtest.h>

namespace {

using zuno::MediaKind;

// The key of stickerEmoji is "sticker", so the enumerator's own name reads back as other. Keys
// match exactly, including case: "Photo" is unknown too.
TEST(MediaKinds, KeysTextsAndTheirReadingBack) {
    struct Row {
        MediaKind kind;
        const char* key;
        const char* text;
    };
    const Row rows[] = {
        {MediaKind::photo, "photo", "MediaKind.photo"},
        {MediaKind::video, "video", "MediaKind.video"},
        {MediaKind::stickerEmoji, "sticker", "MediaKind.stickerEmoji"},
        {MediaKind::document, "document", "MediaKind.document"},
        {MediaKind::audio, "audio", "MediaKind.audio"},
        {MediaKind::voice, "voice", "MediaKind.voice"},
        {MediaKind::other, "other", "MediaKind.other"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(zuno::mediaKindKey(r.kind), r.key);
        EXPECT_EQ(zuno::mediaKindText(r.kind), r.text);
        EXPECT_EQ(zuno::mediaKindFromKey(r.key), r.kind) << r.key;
    }
    for (const char* unknown : {"stickerEmoji", "Photo", "", "MediaKind.photo"})
        EXPECT_EQ(zuno::mediaKindFromKey(unknown), MediaKind::other) << unknown;
    // Traffic categories use the plural "stickers" where media kinds use the singular, so the keys
    // of the two can't be exchanged.
    EXPECT_EQ(zuno::trafficCategoryFromKey("stickers"), zuno::TrafficCategory::stickers);
    EXPECT_EQ(zuno::trafficCategoryFromKey("sticker"), zuno::TrafficCategory::other);
}

// Case is ignored, and "image/gif" matches as a prefix, which is why "image/gifx" counts as well.
// The voice flag decides between voice and audio for the same type.
TEST(MediaKinds, OfMimeType) {
    struct Row {
        const char* mime;
        bool voice;
        MediaKind kind;
    };
    const Row rows[] = {
        {"IMAGE/GIF", false, MediaKind::stickerEmoji}, {"image/gifx", false, MediaKind::stickerEmoji},
        {"image/png", false, MediaKind::photo},        {"", false, MediaKind::document},
        {"audio/ogg", true, MediaKind::voice},         {"audio/ogg", false, MediaKind::audio},
        {"video/mp4", false, MediaKind::video},        {"application/pdf", false, MediaKind::document},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zuno::mediaKindOf(r.mime, r.voice), r.kind) << r.mime;
}

// A specific MIME type decides alone: "song.MP3" sent as text/plain isn't audio. The name's last
// extension counts only when the type is empty or a generic octet-stream. Case, outer spaces and
// parameters after the semicolon don't matter.
TEST(MediaKinds, AudioFiles) {
    struct Row {
        const char* name;
        const char* mime;
        bool audio;
    };
    const Row rows[] = {
        {"song.MP3", "", true},
        {"song.MP3", "application/octet-stream; q=1", true},
        {"song.mp3", "binary/octet-stream", true},
        {"song.MP3", "text/plain", false},
        {"x.m4a", "Audio/MP4", true},
        {"noext", "", false},
        {"clip.mp3", "video/mp4", false},
        {"  Voice.Opus  ", "", true},
        {"report.pdf", "", false},
        {"anything", " audio/x-wav ;codec=1", true},
        {"archive.tar.ogg", "", true},
        {"dot.", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zuno::isAudioFile(r.name, r.mime), r.audio) << r.name << " / " << r.mime;
}

} // namespace
