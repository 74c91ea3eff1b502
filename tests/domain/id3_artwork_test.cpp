// Cover pictures out of ID3v2 tags built byte by byte, with the faults that
// hostile or broken files carry.
#include "domain/id3_artwork.h"

#include <gtest/gtest.h>

namespace zuno::id3 {
namespace {

// The signature is followed by plain text, which is enough here: pictures are recognised by their
// first bytes and returned unchanged. The explicit length keeps the byte count independent of the
// literal's content.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray("front-cover-bytes");
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("back-cover");

// Stores seven bits per byte, the last byte first, so the top bit of each stays clear: 200 becomes
// 00 00 01 48. Values of 2^28 and more lose their high bits.
QByteArray syncSafe(quint32 v) {
    QByteArray out(4, 0);
    for (int i = 3; i >= 0; --i) {
        out[i] = char(v & 0x7F);
        v >>= 7;
    }
    return out;
}

// Keeps the low n bytes, most significant first: 300 in three bytes is 00 01 2C. Anything that
// does not fit is cut off silently.
QByteArray be(quint32 v, int n) {
    QByteArray out(n, 0);
    for (int i = n - 1; i >= 0; --i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    return out;
}

// An APIC body: encoding, mime, type, description, data.
QByteArray apic(int type, const QByteArray& data, const QByteArray& mime = "image/jpeg", char encoding = 0) {
    QByteArray body;
    body += encoding;
    body += mime + '\0';
    body += char(type);
    // Encodings 1 and 2 are UTF-16, so the text is "d", "e" and a two-byte end. The bytes are 64
    // 00 65 00 00 00: a plain search for two zeros would stop at index 3, one byte early, and only
    // the aligned pair at index 4 is the end.
    if (encoding == 1 || encoding == 2)
        body += QByteArray("d\0e\0\0\0", 6);
    else
        body += QByteArray("desc") + '\0';
    return body + data;
}

QByteArray frame(int version, const QByteArray& id, const QByteArray& body, quint8 formatFlags = 0) {
    // Version 2.2 frames have a three-byte size and no flag bytes, so formatFlags is ignored for
    // them.
    if (version == 2)
        return id + be(quint32(body.size()), 3) + body;
    // The size counts the body without the ten header bytes. Version 2.4 writes it sync-safe and
    // 2.3 as a plain number; the two agree below 128, so only larger bodies tell them apart.
    return id + (version == 4 ? syncSafe(quint32(body.size())) : be(quint32(body.size()), 4)) + char(0) +
           char(formatFlags) + body;
}

QByteArray tag(int version, const QByteArray& body, quint8 flags = 0) {
    // The tag size is sync-safe in every version and leaves out the header. The version is at byte
    // 3, the revision at 4, the flags at 5 and the size at 6 to 9; the broken-tag rows patch bytes
    // by these positions.
    return QByteArray("ID3") + char(version) + char(0) + char(flags) + syncSafe(quint32(body.size())) + body;
}

std::optional<QByteArray> pictureOf(const QByteArray& file) {
    // first() must not ask for more than the view holds, so a short file is passed on at its real
    // length.
    const auto header = parseHeader(QByteArrayView(file).first(std::min<qsizetype>(file.size(), kHeaderSize)));
    // A file that ends before its declared body stops here and never reaches pictureInTag.
    if (!header || file.size() < kHeaderSize + header->bodySize)
        return std::nullopt;
    return pictureInTag(file.mid(kHeaderSize, header->bodySize), *header);
}

TEST(Id3Artwork, TheFrontCoverWinsAndAnyOtherPictureIsTheFallback) {
    // The back cover (type 4) stands before the front cover (type 3), so the choice cannot come
    // from position alone. The text frame has to be skipped, and the zeros are padding after the
    // last frame.
    const QByteArray both =
        tag(3, frame(3, "TIT2", QByteArray("\0Song", 5)) + frame(3, "APIC", apic(4, kPng, "image/png")) +
                   frame(3, "APIC", apic(3, kJpeg)) + QByteArray(32, '\0'));
    EXPECT_EQ(pictureOf(both), kJpeg);
    const QByteArray backOnly = tag(3, frame(3, "APIC", apic(4, kPng, "image/png")));
    EXPECT_EQ(pictureOf(backOnly), kPng);
    // Version 2.2's three-letter frames with a three-byte image format.
    QByteArray pic;
    pic += char(0);
    pic += "JPG";
    // The picture type follows the three-letter format directly; there is no zero byte between
    // them as there is after a mime type.
    pic += char(3);
    pic += QByteArray("d") + '\0';
    EXPECT_EQ(pictureOf(tag(2, frame(2, "PIC", pic + kJpeg))), kJpeg);
    // UTF-16 descriptions end at an aligned zero pair.
    EXPECT_EQ(pictureOf(tag(3, frame(3, "APIC", apic(3, kJpeg, "image/jpeg", 1)))), kJpeg);
}

TEST(Id3Artwork, UnsynchronisedTagsLoseTheirStuffedZeros) {
    QByteArray stuffed = kJpeg;
    stuffed.insert(1, '\0'); // FF 00 D8 …
    const QByteArray expected = kJpeg;
    // 2.4: per frame, with the tag's flag.
    EXPECT_EQ(pictureOf(tag(4, frame(4, "APIC", apic(3, stuffed)), 0x80)), expected);
    // 2.4: the frame's own flag with a data length indicator.
    const QByteArray body = apic(3, stuffed);
    // The indicator is a sync-safe count of the body before stuffing, placed ahead of the body.
    // Here it is one less than the bytes that follow it.
    const QByteArray withLength = syncSafe(quint32(apic(3, expected).size())) + body;
    // The tag's own flags stay 0, so the frame flag alone must trigger the removal.
    EXPECT_EQ(pictureOf(tag(4, frame(4, "APIC", withLength, 0x02 | 0x01))), expected);
    // 2.3: the whole body at once, frame sizes counting the bytes before stuffing.
    QByteArray body3 = frame(3, "APIC", apic(3, expected));
    // Stuffing comes after frame() has written its size, so that size still counts the original
    // bytes, while tag() below counts the stuffed ones. A reader that walks frames before removing
    // the zeros would end one byte short.
    body3.replace(QByteArray("\xFF\xD8", 2), QByteArray("\xFF\x00\xD8", 3));
    EXPECT_EQ(pictureOf(tag(3, body3, 0x80)), expected);
}

TEST(Id3Artwork, ExtendedHeadersAreSkipped) {
    // In 2.3 the count leaves out its own four bytes, so a count of 6 means ten bytes to skip.
    const QByteArray v3ext = be(6, 4) + QByteArray(6, '\0');
    EXPECT_EQ(pictureOf(tag(3, v3ext + frame(3, "APIC", apic(3, kJpeg)), 0x40)), kJpeg);
    // In 2.4 the count is sync-safe and includes itself: four bytes of size, one for the number of
    // flag bytes and one flag byte make 6.
    const QByteArray v4ext = syncSafe(6) + char(1) + char(0);
    EXPECT_EQ(pictureOf(tag(4, v4ext + frame(4, "APIC", apic(3, kJpeg)), 0x40)), kJpeg);
    // The same length with 2 flag bytes announced is refused, and the good picture behind it is
    // not returned.
    const QByteArray badCount = syncSafe(6) + char(2) + char(0);
    EXPECT_EQ(pictureOf(tag(4, badCount + frame(4, "APIC", apic(3, kJpeg)), 0x40)), std::nullopt);
}

TEST(Id3Artwork, BrokenTagsAndPicturesGiveNone) {
    // Its body is 39 bytes long. The row that sets byte 7, the low byte of the frame size, to 0x7F
    // makes it claim 127, more than the whole tag holds.
    const QByteArray good = frame(3, "APIC", apic(3, kJpeg));
    struct Row {
        const char* name;
        QByteArray file;
    } rows[] = {
        {"no ID3 at all", QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(200, '\0')},
        {"version 5", tag(5, good)},
        {"revision 0xFF", [&] { QByteArray t = tag(3, good); t[4] = char(0xFF); return t; }()},
        {"a flag 2.3 does not know", tag(3, good, 0x10)},
        {"size byte above 0x7F", [&] { QByteArray t = tag(3, good); t[6] = char(0x80); return t; }()},
        {"a tag of size 0", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10)},
        {"the body shorter than its size", tag(3, good).chopped(5)},
        {"a link instead of a picture", tag(3, frame(3, "APIC", apic(3, QByteArray("-->http://x"), "-->")))},
        {"data with no image signature", tag(3, frame(3, "APIC", apic(3, "plain text, not an image")))},
        {"picture type 21", tag(3, frame(3, "APIC", apic(21, kJpeg)))},
        {"text encoding 4", tag(3, frame(3, "APIC", apic(3, kJpeg, "image/jpeg", 4)))},
        {"a compressed frame", tag(3, frame(3, "APIC", apic(3, kJpeg), 0x80))},
        {"an encrypted frame", tag(3, frame(3, "APIC", apic(3, kJpeg), 0x40))},
        {"a frame larger than the tag", [&] { QByteArray b = good; b[7] = char(0x7F); return tag(3, b); }()},
        {"garbage where frames begin", tag(3, QByteArray("ap!c") + good)},
        {"a mime without its zero", tag(3, frame(3, "APIC", QByteArray(1, '\0') + "image/jpeg"))},
        {"a UTF-16 description without its end",
         tag(3, frame(3, "APIC", QByteArray(1, '\1') + QByteArray("image/jpeg") + '\0' + char(3) + "d\0e", 17))},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pictureOf(row.file), std::nullopt) << row.name;
}

TEST(Id3Artwork, SizeLimitsHold) {
    // A tag body above 16 MiB is refused from its header alone.
    EXPECT_EQ(parseHeader(QByteArray("ID3\x03\x00\x00", 6) + syncSafe(kMaxTagBytes + 1)), std::nullopt);
    // A body of exactly the limit passes, so the bound is inclusive.
    ASSERT_TRUE(parseHeader(QByteArray("ID3\x03\x00\x00", 6) + syncSafe(kMaxTagBytes)));
    // A picture over 8 MiB gives none; one at the limit is kept.
    const QByteArray head = QByteArray("\xFF\xD8\xFF", 3);
    // The signature counts towards the limit, so the filler is shorter by its length; one more
    // byte tips the picture over.
    const QByteArray atLimit = head + QByteArray(kMaxPictureBytes - head.size(), 'x');
    EXPECT_EQ(pictureOf(tag(3, frame(3, "APIC", apic(3, atLimit + 'x')))), std::nullopt);
    EXPECT_EQ(pictureOf(tag(3, frame(3, "APIC", apic(3, atLimit)))), atLimit);
    // The walk stops after 4,096 frames: a picture behind them is never reached.
    QByteArray many;
    // Frames with an empty body are ten bytes each, which lets chopped(10) below remove exactly
    // one and make the picture the last frame still read.
    for (int i = 0; i < kMaxFrames; ++i)
        many += frame(3, "TXXX", "");
    EXPECT_EQ(pictureOf(tag(3, many + frame(3, "APIC", apic(3, kJpeg)))), std::nullopt);
    EXPECT_EQ(pictureOf(tag(3, many.chopped(10) + frame(3, "APIC", apic(3, kJpeg)))), kJpeg);
}

} // namespace
} // namespace zuno::id3
