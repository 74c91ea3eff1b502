#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zuno::id3 {

// The facts of an ID3v2 tag header (the first 10 bytes of an MP3 file).
struct TagHeader {
    int version = 0;   // the major version: 2, 3 or 4
    quint8 flags = 0;  // the tag flags, only those the version allows
    qint64 bodySize = 0; // 1 to 16 MiB, the bytes after the header
};

inline constexpr qint64 kHeaderSize = 10;
inline constexpr qint64 kMaxTagBytes = 16 * 1024 * 1024;
inline constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
inline constexpr int kMaxFrames = 4096;

// None unless the bytes start with a well-formed ID3v2.2, 2.3 or 2.4 header.
std::optional<TagHeader> parseHeader(QByteArrayView header);

// The front cover in the tag body, else the first other picture; none when
// the tag holds no acceptable picture. Never reads past the body, walks at
// most kMaxFrames frames, and the bytes returned are a copy of their own.
std::optional<QByteArray> pictureInTag(QByteArray body, const TagHeader& header);

} // namespace zuno::id3
