#pragma once

#include "zuno/v1/drafts.pb.h"
#include "zuno/v1/model.pb.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zuno::attach {

// What a file entry of the attachment sheet sends, in the sheet's order.
enum class PickedKind { photo, video, audio, document };

v1::MessageKind messageKindOf(PickedKind kind);

// The files a dialog offers, and the folder it starts in.
enum class FileType { images, videos, audio, any };
enum class PickSource { photos, videos, music, documents };
struct PickRoute {
    FileType type;
    PickSource source;
};
PickRoute pickRouteOf(PickedKind kind);
// Name patterns of the dialog's filter ("*.png" …); empty for any file.
QStringList filterPatterns(FileType type);

// The part of the name after its last "."; empty for a name without a dot.
QString extensionOf(const QString& fileName);
// The MIME type of an extension (any letter case); "application/octet-stream"
// for one the table does not know.
QString guessMime(const QString& extension);
inline QString mimeOfName(const QString& fileName) { return guessMime(extensionOf(fileName)); }

// An image picked through the video entry goes out as a photo.
PickedKind kindForPicked(PickedKind kind, const QString& mime);

// The name of an edited photo: the base name (a leading dot is no extension)
// and ".png" for a PNG, else ".jpg".
QString photoFileName(const QString& fileName, const QString& mime);

// Whether composer text offered as a caption may be cleared once the file is
// queued: only plain text, with no reply, edit, formatting or custom emoji.
bool draftConsumable(const std::optional<v1::ComposerDraft>& draft);

} // namespace zuno::attach
