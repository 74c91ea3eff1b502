// Photo previews: sizes, the byte budget and pictures that only claim to be big.
#include "media/gif_decode.h"
#include "media/thumbnail.h"

#include "support/run_task.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;

QByteArray encode(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Red runs from 0 at the left edge to 255 at the right, and green does the same from top to
// bottom, so a turned picture can be told by its colours. The max(1, …) keeps the division valid
// for pictures one pixel wide or high, such as 481 × 1.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
    return image;
}

// The longer side is brought down to 480 and the other follows: 4000 × 3000 shrinks by 0.12 to 480
// × 360. A 200 × 100 picture is not enlarged. For 481 × 1 the short side would come to 0.998 and
// must still be 1 pixel, not 0.
TEST(Thumbnails, SizesOfTheScaledPreview) {
    struct Row {
        int w, h;
        QSize out;
    } rows[] = {{4000, 3000, {480, 360}}, {200, 100, {200, 100}}, {481, 1, {480, 1}}, {1, 2000, {1, 480}},
                {3000, 4000, {360, 480}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        const auto thumb = zuno::imageThumbSync(encode(gradient(row.w, row.h), "PNG"));
        ASSERT_TRUE(thumb);
        // The reported size is that of the picture before scaling, whatever the preview measures.
        EXPECT_EQ(thumb->sourceSize, QSize(row.w, row.h));
        EXPECT_LE(thumb->jpeg.size(), zuno::kThumbTargetBytes);
        EXPECT_EQ(QImage::fromData(thumb->jpeg, "JPEG").size(), row.out);
    }
    // The JPEG shortcut lands on the same box.
    const auto big = zuno::imageThumbSync(encode(gradient(4000, 3000), "JPEG"));
    ASSERT_TRUE(big);
    EXPECT_EQ(QImage::fromData(big->jpeg, "JPEG").size(), QSize(480, 360));
}

TEST(Thumbnails, ACameraPhotoTurnedByItsExifStaysInShape) {
    // A 4000 × 3000 JPEG whose EXIF says "turn 90° clockwise" (orientation 6).
    const QByteArray plain = encode(gradient(4000, 3000), "JPEG");
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // a plain C string would end.
    const QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          26);
    QByteArray app1 = QByteArray("\xFF\xE1", 2);
    // The segment length counts its own two bytes, the six of the Exif header and the 26 of the
    // block: 34 in all, written high byte first as 0 and 34.
    const int length = 2 + 6 + int(tiff.size());
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += QByteArray("Exif\x00\x00", 6) + tiff;
    // The new segment goes directly after the two-byte start marker that opens a JPEG.
    const QByteArray turned = plain.left(2) + app1 + plain.mid(2);
    const auto thumb = zuno::imageThumbSync(turned);
    ASSERT_TRUE(thumb);
    // Width and height are reported as seen after the turn, so they are swapped against the stored
    // pixels.
    EXPECT_EQ(thumb->sourceSize, QSize(3000, 4000));
    const QImage out = QImage::fromData(thumb->jpeg, "JPEG");
    EXPECT_EQ(out.size(), QSize(360, 480));
    // The gradient's red grows along the source's x, which now runs top to bottom.
    EXPECT_LT(qRed(out.pixel(180, 10)), qRed(out.pixel(180, 470)));
}

TEST(Thumbnails, ClaimedGiantsAndJunkGiveNone) {
    // A PNG header claiming 100000 × 100000 pixels, and nothing behind it.
    QByteArray png = encode(gradient(8, 8), "PNG");
    // Writes a number in PNG's big-endian order: 100000 becomes the bytes 00 01 86 A0. Width and
    // height sit at offsets 16 and 20, after the 8-byte signature and the header chunk's 4-byte
    // length and 4-byte type.
    const auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 100000);
    put32(20, 100000);
    EXPECT_FALSE(zuno::imageThumbSync(png));
    EXPECT_FALSE(zuno::imageThumbSync("not a picture"));
    EXPECT_FALSE(zuno::decodeGifBounded(png));
}

TEST(Thumbnails, FilesAndBytesByType) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("p.png"));
    QFile f(photo);
    f.open(QIODevice::WriteOnly);
    f.write(encode(gradient(640, 480), "PNG"));
    f.close();
    EXPECT_TRUE(runTask(zuno::makeThumbnailFromFile(photo, QStringLiteral("image/png"))));
    // The given type decides: the very file that worked above yields nothing when it is called a
    // PDF.
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromFile(photo, QStringLiteral("application/pdf"))));
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromFile(dir.filePath(QStringLiteral("none.png")), QStringLiteral("image/png"))));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // Opening for writing creates the file, and the temporary object closes it at once, which
    // leaves zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromFile(empty, QStringLiteral("image/png"))));
    // Over 48 MiB is refused before any reading (a sparse file costs no disk).
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile h(huge);
    h.open(QIODevice::WriteOnly);
    // One byte past the limit, the smallest size that must be refused.
    h.resize(zuno::kMaxThumbInputBytes + 1);
    h.close();
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromFile(huge, QStringLiteral("image/png"))));

    const QByteArray bytes = encode(gradient(64, 64), "PNG");
    EXPECT_TRUE(runTask(zuno::makeThumbnailFromBytes(bytes, QStringLiteral("image/png"))));
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromBytes(bytes, QStringLiteral("video/mp4"))));
    EXPECT_FALSE(runTask(zuno::makeThumbnailFromBytes(QByteArray(), QStringLiteral("image/png"))));
}

} // namespace
