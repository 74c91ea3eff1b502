// Formats of documents: badge colours and labels, size texts, tile icons.
#include "ui/media/document_format.h"

#include "support/scoped_locale.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using zuno::documentFormatKind;

// A known extension wins over the MIME type: "a.docx" sent as application/zip is a Word file, not
// an archive. The MIME family decides for names without an extension, such as "voice". A trailing
// dot leaves no usable extension, so "archive.tar." ends up as "other".
TEST(DocumentFormat, ByExtensionThenByMimeFamily) {
    struct Row {
        const char* mime;
        const char* name;
        const char* kind;
        quint32 color;
        // An empty optional is an expected result too: images, videos and "other" carry no label.
        // Within one kind the label can follow the extension, as "OGG" for song.oga against "AUD"
        // for plain audio.
        std::optional<QString> label;
    } rows[] = {
        {"application/octet-stream", "REPORT.PDF", "pdf", 0xFFE5252C, QStringLiteral("PDF")},
        {"audio/ogg", "voice", "audio", 0xFF7B1FA2, QStringLiteral("AUD")},
        {"application/zip", "a.docx", "word", 0xFF2B579A, QStringLiteral("DOC")},
        {"", "table.csv", "excel", 0xFF217346, QStringLiteral("XLS")},
        {"", "x.7z", "archive", 0xFF8A6D1D, QStringLiteral("7Z")},
        {"", "readme.markdown", "markdown", 0xFF23272F, QStringLiteral("MD")},
        {"", "song.oga", "audio", 0xFF7B1FA2, QStringLiteral("OGG")},
        {"", "film.MKV", "video", 0xFF512DA8, std::nullopt},
        {"image/png", "shot", "image", 0xFF00796B, std::nullopt},
        {"video/webm", "clip.webm", "video", 0xFF512DA8, std::nullopt},
        {"text/plain", "notes.log", "other", 0xFF607D8B, std::nullopt},
        {"", "archive.tar.", "other", 0xFF607D8B, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const zuno::DocFormat f = documentFormatKind(QString::fromLatin1(row.mime), QString::fromLatin1(row.name));
        EXPECT_EQ(f.kind, row.kind);
        // rgba() gives alpha, red, green and blue from the top byte down, so the leading FF in
        // each row demands an opaque colour.
        EXPECT_EQ(f.color.rgba(), row.color);
        EXPECT_EQ(f.label, row.label);
    }
}

TEST(DocumentFormat, SizeTexts) {
    // Fixes the language, so the unit names and the decimal point do not depend on the machine
    // running the test.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const qint64 tb = qint64(1) << 40;
    // The unit changes at 1000 but the division is by 1024: 1000 / 1024 gives "0.98 KB". Three
    // significant digits are kept, as in 1.50 and 10.0. TB is the largest unit, so 5 × 1024 TB
    // reads "5120 TB", and a negative size gives a dash.
    const std::pair<qint64, const char*> rows[] = {{-1, "—"},          {999, "999 B"},
                                                   {1000, "0.98 KB"},  {1536, "1.50 KB"},
                                                   {10485760, "10.0 MB"}, {5 * tb * 1024, "5120 TB"}};
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(zuno::formatDocumentSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(DocumentFormat, TileIconsFromPreviews) {
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Encodes a real JPEG in memory, so the first check needs a preview that truly decodes.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");

    zuno::v1::Attachment video;
    video.set_name("clip.mp4");
    video.set_mime("video/mp4");
    video.set_size(2048);
    video.set_thumb(jpeg.toStdString());
    EXPECT_FALSE(zuno::documentTileOf(video).thumb.isNull());
    // The same attachment with nothing but the preview changed, so the missing picture is due to
    // the bytes. The kind still follows from name and type, which leaves the tile a badge to draw.
    video.set_thumb("broken bytes");
    const zuno::DocumentTileLayout broken = zuno::documentTileOf(video);
    EXPECT_TRUE(broken.thumb.isNull()) << "the violet badge in its place";
    EXPECT_EQ(broken.format.kind, "video");

    zuno::v1::Attachment pdf;
    // This preview is the valid JPEG from above; it is left out because of the document's kind,
    // which here comes from the extension alone.
    pdf.set_name("a.pdf");
    pdf.set_thumb(jpeg.toStdString());
    EXPECT_TRUE(zuno::documentTileOf(pdf).thumb.isNull()) << "only pictures and videos show their preview";
}

} // namespace
