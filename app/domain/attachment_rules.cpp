/*
 * Decides how a picked file is offered, typed, named and sent. A sheet entry maps to a message
 * kind and to a dialog route, and the route's file type turns into name filters. The chosen file's
 * name then gives an extension, and the extension a MIME type. Filters and guesses read the same
 * table, so a new row changes both. That constant table is the one thing kept between calls.
 */
#include "domain/attachment_rules.h"

#include <QHash>

namespace zuno::attach {

namespace {

// Built once, on the first call. Keys must be lower case without a dot, because guessMime lowers
// the extension before the lookup and filterPatterns puts "*." in front of the key.
const QHash<QString, QString>& mimeTable() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("oga"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/opus")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("m4v"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("markdown"), QStringLiteral("text/markdown")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    return table;
}

} // namespace

v1::MessageKind messageKindOf(PickedKind kind) {
    switch (kind) {
    case PickedKind::photo:
        return v1::MESSAGE_KIND_PHOTO;
    case PickedKind::video:
        return v1::MESSAGE_KIND_VIDEO;
    case PickedKind::audio:
        return v1::MESSAGE_KIND_AUDIO;
    case PickedKind::document:
        // Leaves the switch for the final return, which also catches a value outside the enum.
        break;
    }
    return v1::MESSAGE_KIND_DOCUMENT;
}

PickRoute pickRouteOf(PickedKind kind) {
    switch (kind) {
    case PickedKind::photo:
        return {FileType::images, PickSource::photos};
    case PickedKind::video:
        return {FileType::videos, PickSource::videos};
    case PickedKind::audio:
        return {FileType::audio, PickSource::music};
    case PickedKind::document:
        break;
    }
    return {FileType::any, PickSource::documents};
}

// Picks the rows whose MIME type starts with the type's prefix. For videos this gives *.avi,
// *.m4v, *.mkv, *.mov, *.mp4 and *.webm.
QStringList filterPatterns(FileType type) {
    // Built from the MIME table, so every offered file also gets its type.
    QString prefix;
    switch (type) {
    case FileType::images:
        prefix = QStringLiteral("image/");
        break;
    case FileType::videos:
        prefix = QStringLiteral("video/");
        break;
    case FileType::audio:
        prefix = QStringLiteral("audio/");
        break;
    case FileType::any:
        return {};
    }
    QStringList out;
    for (auto it = mimeTable().cbegin(); it != mimeTable().cend(); ++it)
        if (it.value().startsWith(prefix))
            out << QStringLiteral("*.") + it.key();
    // QHash iterates in no defined order, so without the sort the filter could list its patterns
    // differently from run to run.
    out.sort();
    return out;
}

QString extensionOf(const QString& fileName) {
    // A name without a dot has no extension: "pdf" alone says nothing of the file.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", and "name." gives an empty string. A leading dot counts here, so
    // ".png" gives "png", unlike in photoFileName.
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString guessMime(const QString& extension) {
    // "JPG" finds image/jpeg. An empty extension matches no key and gets the fallback type.
    return mimeTable().value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

PickedKind kindForPicked(PickedKind kind, const QString& mime) {
    // The opposite case is left alone: a video picked through the photo entry stays a photo, and
    // an image picked as a document stays a document.
    if (kind == PickedKind::video && mime.startsWith(QStringLiteral("image/")))
        return PickedKind::photo;
    return kind;
}

QString photoFileName(const QString& fileName, const QString& mime) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The test is above 0, not at least 0, so that a name such as ".png" keeps its whole text as
    // the base and becomes ".png.jpg" for a JPEG. "cat.heic" with image/jpeg becomes "cat.jpg",
    // and "a.b.webp" with image/png becomes "a.b.png".
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    return base + (mime == QStringLiteral("image/png") ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

bool draftConsumable(const std::optional<v1::ComposerDraft>& draft) {
    // Without a draft there is nothing to lose by clearing.
    if (!draft)
        return true;
    // These are the parts a plain caption would drop. Presence counts for the two sequence
    // numbers, so even a present 0 blocks clearing. The text itself is not examined.
    return !draft->has_editing_seq() && !draft->has_reply_to_seq() && draft->entities().empty() &&
           draft->emoji_file_ids().empty();
}

} // namespace zuno::attach
