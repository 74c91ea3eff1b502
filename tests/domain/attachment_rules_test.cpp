/*
 * Checks the rules that take a picked file to a message: the MIME type from its name, the kind
 * from the picker entry and that type, the name of an edited photo, and whether the composer's
 * draft may be used up. The MIME table at the top serves as the reference for the first test, and
 * mimeOfName is used again to check the picker's filter patterns. A new extension therefore
 * touches both the table and the filter expectations.
 */
#include "domain/attachment_rules.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::attach;

namespace {

// Both are plain C strings; the test turns them into QString row by row, the name as UTF-8 and the
// type as Latin-1.
struct MimeRow {
    const char* name;
    const char* mime;
};

// Every row of the table, in letter cases a user's files come in.
const MimeRow kMimeRows[] = {
    {"song.mp3", "audio/mpeg"},
    {"memo.m4a", "audio/mp4"},
    {"track.FLAC", "audio/flac"},
    {"a.ogg", "audio/ogg"},
    {"a.oga", "audio/ogg"},
    {"a.opus", "audio/opus"},
    {"a.wav", "audio/wav"},
    {"cat.gif", "image/gif"},
    {"cat.webp", "image/webp"},
    {"IMG_0001.HEIC", "image/heic"},
    {"old.bmp", "image/bmp"},
    {"logo.svg", "image/svg+xml"},
    {"film.mkv", "video/x-matroska"},
    {"clip.webm", "video/webm"},
    {"clip.avi", "video/x-msvideo"},
    {"clip.mp4", "video/mp4"},
    {"clip.m4v", "video/mp4"},
    {"clip.MOV", "video/quicktime"},
    {"shot.png", "image/png"},
    {"SEA.JPG", "image/jpeg"},
    {"sea.jpeg", "image/jpeg"},
    {"report.pdf", "application/pdf"},
    {"all.zip", "application/zip"},
    {"all.7z", "application/x-7z-compressed"},
    {"all.rar", "application/vnd.rar"},
    {"README.md", "text/markdown"},
    {"notes.markdown", "text/markdown"},
    {"notes.txt", "text/plain"},
    {"page.html", "text/html"},
    {"page.htm", "text/html"},
    {"data.json", "application/json"},
    {"letter.doc", "application/msword"},
    {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"sheet.xls", "application/vnd.ms-excel"},
    {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"slides.ppt", "application/vnd.ms-powerpoint"},
    {"slides.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    // Unknown or no extension.
    {"Makefile", "application/octet-stream"},
    {"jpg", "application/octet-stream"}, // no dot, no extension
    {"archive.tar.gz", "application/octet-stream"},
    {"photo.jpg.exe", "application/octet-stream"},
    {"trailing.", "application/octet-stream"},
    {"", "application/octet-stream"},
};

} // namespace

// Only the text after the last dot decides, whatever its letter case: photo.jpg.exe is looked up
// as exe and archive.tar.gz as gz, and both fall back to application/octet-stream.
TEST(AttachmentRules, MimeOfEveryExtensionInTheTable) {
    for (const MimeRow& row : kMimeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mimeOfName(QString::fromUtf8(row.name)), QString::fromLatin1(row.mime));
    }
    // The extension keeps its letter case, TXT and not txt, so code that compares the result with
    // a lower-case extension has to fold the case itself.
    EXPECT_EQ(extensionOf(QStringLiteral("a.b.TXT")), QStringLiteral("TXT"));
    EXPECT_EQ(extensionOf(QStringLiteral("Makefile")), QString());
}

TEST(AttachmentRules, KindsRoutesAndFilters) {
    EXPECT_EQ(messageKindOf(PickedKind::photo), v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(messageKindOf(PickedKind::video), v1::MESSAGE_KIND_VIDEO);
    EXPECT_EQ(messageKindOf(PickedKind::audio), v1::MESSAGE_KIND_AUDIO);
    EXPECT_EQ(messageKindOf(PickedKind::document), v1::MESSAGE_KIND_DOCUMENT);

    EXPECT_EQ(pickRouteOf(PickedKind::photo).type, FileType::images);
    EXPECT_EQ(pickRouteOf(PickedKind::photo).source, PickSource::photos);
    EXPECT_EQ(pickRouteOf(PickedKind::video).source, PickSource::videos);
    EXPECT_EQ(pickRouteOf(PickedKind::audio).source, PickSource::music);
    EXPECT_EQ(pickRouteOf(PickedKind::document).type, FileType::any);
    EXPECT_EQ(pickRouteOf(PickedKind::document).source, PickSource::documents);

    // Each filter admits exactly the table's extensions of its kind.
    const QStringList images = filterPatterns(FileType::images);
    // QStringList::contains is case-sensitive by default, so the patterns must spell their
    // extensions in lower case.
    EXPECT_TRUE(images.contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(images.contains(QStringLiteral("*.heic")));
    EXPECT_FALSE(images.contains(QStringLiteral("*.mp4")));
    // mid(1) drops the star, so *.jpg is looked up as the name .jpg. mimeOfName must therefore
    // accept a dot at the very start as the beginning of an extension, whereas photoFileName
    // treats .hidden as a name without one.
    for (const QString& pattern : images)
        EXPECT_TRUE(mimeOfName(pattern.mid(1)).startsWith(QStringLiteral("image/"))) << pattern.toStdString();
    for (const QString& pattern : filterPatterns(FileType::videos))
        EXPECT_TRUE(mimeOfName(pattern.mid(1)).startsWith(QStringLiteral("video/"))) << pattern.toStdString();
    // Seven matches the audio rows of the MIME table: mp3, m4a, flac, ogg, oga, opus and wav.
    // Another audio extension in the filter changes this number too.
    EXPECT_EQ(filterPatterns(FileType::audio).size(), 7);
    // No filtering is expressed as an empty list, not as a catch-all pattern.
    EXPECT_TRUE(filterPatterns(FileType::any).isEmpty());
}

// The MIME type overrides the chosen entry only for an image picked as a video. It becomes
// PickedKind::photo, which messageKindOf maps to a photo message instead of a video one.
TEST(AttachmentRules, AnImageThroughTheVideoEntryIsAPhoto) {
    EXPECT_EQ(kindForPicked(PickedKind::video, QStringLiteral("image/png")), PickedKind::photo);
    EXPECT_EQ(kindForPicked(PickedKind::video, QStringLiteral("video/mp4")), PickedKind::video);
    // Only the video entry turns: a document stays a document whatever it holds.
    EXPECT_EQ(kindForPicked(PickedKind::document, QStringLiteral("image/png")), PickedKind::document);
    EXPECT_EQ(kindForPicked(PickedKind::audio, QStringLiteral("image/png")), PickedKind::audio);
}

TEST(AttachmentRules, EditedPhotoNames) {
    struct Row {
        const char* name;
        const char* mime;
        const char* edited;
    };
    // The new extension follows the MIME type: png for image/png, otherwise jpg in these rows,
    // even for image/webp and an empty type. Only the last extension is replaced, so my.trip.webp
    // becomes my.trip.jpg, and a name without one has it appended.
    const Row rows[] = {
        {"sea.HEIC", "image/jpeg", "sea.jpg"},
        {"sea.jpg", "image/png", "sea.png"},
        {"my.trip.webp", "image/webp", "my.trip.jpg"},
        {"noext", "image/png", "noext.png"},
        {".hidden", "image/jpeg", ".hidden.jpg"}, // a leading dot is no extension
        {"photo-1", "", "photo-1.jpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(photoFileName(QString::fromLatin1(row.name), QString::fromLatin1(row.mime)),
                  QString::fromLatin1(row.edited));
    }
}

TEST(AttachmentRules, OnlyAPlainDraftMayBeConsumed) {
    // No draft at all counts as consumable, the same as one holding just text.
    EXPECT_TRUE(draftConsumable(std::nullopt));
    v1::ComposerDraft plain;
    plain.set_text("look at this");
    EXPECT_TRUE(draftConsumable(plain));

    // Each variant copies the plain draft and adds a single feature. The text is known to pass, so
    // a failure can only come from the reply target, the edited message, the formatting or the
    // emoji.
    v1::ComposerDraft reply = plain;
    reply.set_reply_to_seq(4);
    v1::ComposerDraft editing = plain;
    editing.set_editing_seq(4);
    v1::ComposerDraft formatted = plain;
    auto* bold = formatted.add_entities();
    bold->set_type("bold");
    bold->set_length(4);
    v1::ComposerDraft emoji = plain;
    emoji.add_emoji_file_ids("f1");
    // The loop has no trace, so the printed draft is what tells which variant failed.
    for (const auto& draft : {reply, editing, formatted, emoji})
        EXPECT_FALSE(draftConsumable(draft)) << draft.ShortDebugString();
}
