/*
 * Finds the cover picture in an ID3v2 tag. parseHeader comes first: it checks the fixed-size
 * header and tells how long the body is, and its result steers pictureInTag, which walks the body
 * frame by frame and hands picture frames to picture(). Damaged or unsupported data yields no
 * value, or ends the walk with whatever was found before it.
 */
#include "domain/id3_artwork.h"

#include <cstring>

namespace zuno::id3 {

namespace {

constexpr quint8 kUnsync = 0x80;
constexpr quint8 kExtendedHeader = 0x40;

quint8 byteAt(QByteArrayView data, qsizetype i) { return static_cast<quint8>(data[i]); }

// An unsigned big-endian integer of `n` bytes at `offset` (the caller checked the length).
quint32 uintAt(QByteArrayView data, qsizetype offset, int n) {
    quint32 value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | byteAt(data, offset + i);
    return value;
}

// Four 7-bit groups, big-endian; none when a byte has its top bit set.
std::optional<quint32> syncSafe(QByteArrayView data, qsizetype offset) {
    if (offset < 0 || data.size() - offset < 4)
        return std::nullopt;
    // Bytes 00 00 02 01 give 2 * 128 + 1 = 257, where uintAt would read 513.
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        const quint8 b = byteAt(data, offset + i);
        if (b & 0x80)
            return std::nullopt;
        value = (value << 7) | b;
    }
    return value;
}

bool matches(QByteArrayView data, qsizetype offset, QByteArrayView pattern) {
    return offset >= 0 && data.size() - offset >= pattern.size() &&
           std::memcmp(data.data() + offset, pattern.data(), size_t(pattern.size())) == 0;
}

// Drops every 0x00 that directly follows an 0xFF.
QByteArray deunsync(QByteArrayView data) {
    QByteArray out;
    out.reserve(data.size());
    bool afterFF = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const quint8 b = byteAt(data, i);
        if (afterFF && b == 0x00) {
            // Only one zero is dropped for each 0xFF: FF 00 00 becomes FF 00.
            afterFF = false;
            continue;
        }
        out.append(char(b));
        afterFF = b == 0xFF;
    }
    return out;
}

// Recognises JPEG, PNG, GIF and WebP by their first bytes. In WebP four size bytes lie between
// "RIFF" and "WEBP", hence the offset 8.
bool knownImage(QByteArrayView data) {
    static const char jpeg[] = "\xFF\xD8\xFF";
    static const char png[] = "\x89PNG\r\n\x1A\n";
    return matches(data, 0, QByteArrayView(jpeg, 3)) || matches(data, 0, QByteArrayView(png, 8)) ||
           matches(data, 0, "GIF87a") || matches(data, 0, "GIF89a") ||
           (matches(data, 0, "RIFF") && matches(data, 8, "WEBP"));
}

struct Picture {
    QByteArray data;
    int type = 0;
};

// Reads one picture frame from front to back: extras announced by the format flags, text encoding,
// image format, picture type, description, image bytes. `at` marks the next unread byte, and each
// step checks that it is still inside the frame.
std::optional<Picture> picture(QByteArrayView frame, int version, quint8 formatFlags, bool tagUnsync) {
    QByteArray owned;
    QByteArrayView d = frame;
    qsizetype at = 0;
    if (version == 3) {
        if (formatFlags & ~quint8(0x20))
            return std::nullopt; // compressed, encrypted or unknown
        // The flag announces one extra byte ahead of the content; it is skipped.
        if (formatFlags & 0x20)
            at += 1;
    } else if (version == 4) {
        if (formatFlags & ~quint8(0x40 | 0x02 | 0x01))
            return std::nullopt;
        // In version 4 the reversal is done per frame, since pictureInTag leaves such a body as it
        // is. `owned` must live as long as `d`, which then points into it.
        if (tagUnsync || (formatFlags & 0x02)) {
            owned = deunsync(d);
            d = owned;
        }
        if (formatFlags & 0x40)
            at += 1;
        if (formatFlags & 0x01) {
            const auto length = syncSafe(d, at);
            // The stated length must match exactly what follows its own four bytes: with 104 bytes
            // left it has to be 100.
            if (!length || qint64(*length) + 4 != d.size() - at)
                return std::nullopt;
            at += 4;
        }
    }
    if (at >= d.size())
        return std::nullopt;
    const quint8 encoding = byteAt(d, at++);
    if (encoding > 3)
        return std::nullopt;
    if (matches(d, at, "-->"))
        return std::nullopt; // a link, not a picture
    // Version 2 has a fixed three-letter image format, later versions a zero-terminated MIME type.
    // The format is not used further, as knownImage looks at the bytes themselves.
    if (version == 2) {
        at += 3;
    } else {
        const qsizetype zero = d.indexOf('\0', at);
        if (zero < 0)
            return std::nullopt;
        at = zero + 1;
    }
    if (at >= d.size())
        return std::nullopt;
    const quint8 type = byteAt(d, at++);
    if (type > 20)
        return std::nullopt;
    // Encodings 1 and 2 are UTF-16, so the terminator is a zero pair on a two-byte step. In 41 00
    // 00 01 the two middle zeros belong to different characters and must not end the description.
    if (encoding == 1 || encoding == 2) {
        const qsizetype start = at;
        qsizetype end = -1;
        for (qsizetype i = start; i + 1 < d.size(); i += 2)
            if (d[i] == '\0' && d[i + 1] == '\0') {
                end = i;
                break;
            }
        if (end < 0)
            return std::nullopt;
        at = end + 2;
    } else {
        const qsizetype zero = d.indexOf('\0', at);
        if (zero < 0)
            return std::nullopt;
        at = zero + 1;
    }
    const QByteArrayView image = d.sliced(std::min(at, d.size()));
    if (image.isEmpty() || image.size() > kMaxPictureBytes || !knownImage(image))
        return std::nullopt;
    return Picture{image.toByteArray(), type};
}

} // namespace

std::optional<TagHeader> parseHeader(QByteArrayView header) {
    if (header.size() < kHeaderSize || !matches(header, 0, "ID3"))
        return std::nullopt;
    TagHeader out;
    out.version = byteAt(header, 3);
    // The flag bits each version may carry. Version 2 may not have 0x40, so a header accepted here
    // never asks for an extended header in that version.
    quint8 allowed = 0;
    switch (out.version) {
    case 2: allowed = 0x80; break;
    case 3: allowed = 0xE0; break;
    case 4: allowed = 0xF0; break;
    default: return std::nullopt;
    }
    if (byteAt(header, 4) == 0xFF)
        return std::nullopt;
    out.flags = byteAt(header, 5);
    if (out.flags & ~allowed)
        return std::nullopt;
    const auto size = syncSafe(header, 6);
    if (!size || *size < 1 || *size > kMaxTagBytes)
        return std::nullopt;
    out.bodySize = *size;
    return out;
}

std::optional<QByteArray> pictureInTag(QByteArray body, const TagHeader& header) {
    const int version = header.version;
    const bool unsync = header.flags & kUnsync;
    // Versions 2 and 3 are restored as a whole before any size is read, because the offsets below
    // count restored bytes. The view `d` has to be taken after this, since `body` is replaced.
    if ((version == 2 || version == 3) && unsync)
        body = deunsync(body);
    const QByteArrayView d = body;
    qsizetype at = 0;
    if (header.flags & kExtendedHeader) {
        if (d.size() < 4)
            return std::nullopt;
        if (version == 3) {
            // This size leaves out its own four bytes: a size of 6 puts the first frame at 10.
            const qint64 size = uintAt(d, 0, 4);
            if (size < 6 || size > d.size() - 4)
                return std::nullopt;
            at = qsizetype(size) + 4;
        } else if (version == 4) {
            // Here the size includes its own four bytes, so a size of 6 puts the first frame at 6.
            // The fifth byte, the count of flag bytes, must be 1.
            const auto size = syncSafe(d, 0);
            if (!size || *size < 6 || qint64(*size) > d.size() || d.size() < 5 || byteAt(d, 4) != 1)
                return std::nullopt;
            at = qsizetype(*size);
        } else {
            return std::nullopt;
        }
    }
    const int idLength = version == 2 ? 3 : 4;
    const int headerLength = version == 2 ? 6 : 10;
    std::optional<QByteArray> fallback;
    for (int frames = 0; frames < kMaxFrames; ++frames) {
        if (d.size() - at < headerLength)
            break;
        bool idOk = true;
        for (int i = 0; i < idLength; ++i) {
            const char c = d[at + i];
            idOk = idOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (!idOk)
            break; // padding or garbage
        qint64 size = 0;
        quint8 formatFlags = 0;
        if (version == 2) {
            // Frame sizes differ by version: three plain bytes, four plain bytes, or four 7-bit
            // groups.
            size = uintAt(d, at + 3, 3);
        } else if (version == 3) {
            size = uintAt(d, at + 4, 4);
            formatFlags = byteAt(d, at + 9);
        } else {
            const auto safe = syncSafe(d, at + 4);
            if (!safe)
                break;
            size = *safe;
            formatFlags = byteAt(d, at + 9);
        }
        const qsizetype dataStart = at + headerLength;
        // A frame running past the body ends the walk, but a picture found earlier is still
        // returned.
        if (size > d.size() - dataStart)
            break;
        const QByteArrayView id = d.sliced(at, idLength);
        if ((version == 2 && id == "PIC") || (version != 2 && id == "APIC")) {
            if (auto found = picture(d.sliced(dataStart, qsizetype(size)), version, formatFlags, unsync)) {
                // Type 3 is the front cover and ends the search at once; of the other pictures the
                // first is kept. A frame that picture() turns down is passed over.
                if (found->type == 3)
                    return found->data;
                if (!fallback)
                    fallback = std::move(found->data);
            }
        }
        at = dataStart + qsizetype(size);
    }
    return fallback;
}

} // namespace zuno::id3
