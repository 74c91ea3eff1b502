// The preview a sent photo carries: its size budget, the fallbacks for
// pictures that compress badly, and what never gets one.
#include "screens/conversation/attach_thumbnail.h"

#include "support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;

// Encodes in memory, so the previews below are built from real file bytes rather than from a
// decoded QImage.
QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// One flat colour compresses to very little, so these pictures exercise the scaling and not the
// fallbacks for a thumbnail over budget.
QImage filled(int w, int h, QColor color = QColor(20, 140, 90)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(AttachThumbnail, TheLongerSideIsScaledTo480WithinTheBudget) {
    struct Row {
        QSize source;
        QSize thumb;
    };
    // 1200x800 scales by 480/1200 = 0.4, so 800 becomes 320. For 480x20000 the width comes to 480
    // * 480 / 20000 = 11.52, rounded to 12. For 30000x10 the height would be 0.16 and is held at
    // 1.
    const Row rows[] = {
        {{1200, 800}, {480, 320}},
        {{800, 1200}, {320, 480}},
        {{100, 50}, {100, 50}}, // small pictures keep their size
        {{480, 20000}, {12, 480}},
        {{30000, 10}, {480, 1}}, // never below one pixel
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source.width());
        const zuno::AttachPreview preview =
            zuno::imagePreviewNow(encoded(filled(row.source.width(), row.source.height())));
        ASSERT_TRUE(preview.thumb.has_value());
        EXPECT_EQ(preview.size, row.source);
        EXPECT_LE(preview.thumb->size(), 65536);
        // The cast matters where char is signed: the byte 0xFF would read as -1 and never equal
        // 0xFF.
        EXPECT_EQ(uchar(preview.thumb->at(0)), 0xFF) << "a JPEG";
        EXPECT_EQ(QImage::fromData(*preview.thumb).size(), row.thumb);
    }
}

TEST(AttachThumbnail, NoiseThatStaysTooLargeIsHalvedAndTransparencyGoesWhite) {
    QImage noise(480, 480, QImage::Format_RGB32); // no scaling to smooth it
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        // RGB32 expects the top byte of each pixel to be 0xFF, so the random bits fill the lower
        // 24.
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (random->generate() & 0xFFFFFFu);
    }
    const zuno::AttachPreview noisy = zuno::imagePreviewNow(encoded(noise, "BMP"));
    ASSERT_TRUE(noisy.thumb.has_value());
    EXPECT_LE(noisy.thumb->size(), 65536);
    // Half of 480: one halving has to bring the noise under 65536 bytes.
    EXPECT_EQ(QImage::fromData(*noisy.thumb).size(), QSize(240, 240));

    QImage clear(60, 60, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const zuno::AttachPreview flat = zuno::imagePreviewNow(encoded(clear));
    ASSERT_TRUE(flat.thumb.has_value());
    // Qt::transparent is black with zero alpha and JPEG has no alpha, so merely dropping the
    // channel would give gray 0. The margin up to 255 allows for lossy encoding.
    EXPECT_GT(qGray(QImage::fromData(*flat.thumb).pixel(30, 30)), 240);
}

TEST(AttachThumbnail, NothingForWhatIsNoPictureOrTooLarge) {
    EXPECT_FALSE(zuno::imagePreviewNow(QByteArrayLiteral("not an image at all")).thumb);
    // The bytes are a valid PNG, as the image/png call below shows, so the MIME type alone turns
    // them away.
    EXPECT_FALSE(runTask(zuno::attachPreviewFromBytes(encoded(filled(10, 10)), QStringLiteral("video/mp4"))).thumb);
    EXPECT_FALSE(runTask(zuno::attachPreviewFromBytes({}, QStringLiteral("image/png"))).thumb);
    EXPECT_TRUE(runTask(zuno::attachPreviewFromBytes(encoded(filled(10, 10)), QStringLiteral("image/png"))).thumb);

    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("a.png"));
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(filled(10, 10)));
    // Closing flushes the buffered bytes before the preview code opens the same path.
    f.close();
    EXPECT_TRUE(runTask(zuno::attachPreviewFromFile(small, QStringLiteral("image/png"))).thumb);
    EXPECT_FALSE(runTask(zuno::attachPreviewFromFile(small, QStringLiteral("application/pdf"))).thumb);
    EXPECT_FALSE(runTask(zuno::attachPreviewFromFile(dir.filePath(QStringLiteral("gone.png")),
                                                     QStringLiteral("image/png")))
                     .thumb);
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile g(huge);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // 48 * 1024 * 1024 = 50331648, plus one. Resizing sets the length without writing that much
    // data.
    ASSERT_TRUE(g.resize(50331649)); // one byte over 48 MiB, sparse
    g.close();
    EXPECT_FALSE(runTask(zuno::attachPreviewFromFile(huge, QStringLiteral("image/png"))).thumb);
}

} // namespace
