/*
 * Derives what a row's media box shows from its chat entry, and turns a press on that box into a
 * tap. A received attachment takes precedence over pending media.
 */
#include "ui/media/row_media.h"

#include "session/chat_entry.h"
#include "store/outbox_item.h"

namespace zuno {

RowMedia rowMediaOf(const ChatEntry& e) {
    RowMedia media;
    if (e.deleted)
        return media;
    if (e.attachment) {
        // A copy of its own, so the result does not depend on the entry staying alive.
        media.attachment = std::make_shared<const v1::Attachment>(*e.attachment);
        media.transferKey = QString::fromStdString(e.attachment->file_id());
        media.gif = e.kind == v1::MESSAGE_KIND_PHOTO && e.attachment->mime() == "image/gif";
        if (e.kind == v1::MESSAGE_KIND_DOCUMENT)
            media.document = documentTileOf(*e.attachment);
    } else if (e.pendingMedia) {
        // An upload is keyed by its client message id; the prefix sets it apart from the file ids
        // used above.
        media.transferKey = QStringLiteral("up:") + e.clientMsgId.value_or(QString());
        if (e.kind == v1::MESSAGE_KIND_DOCUMENT)
            media.document = documentTileOf(e.pendingMedia->name, e.pendingMedia->mime, e.pendingMedia->size,
                                            e.pendingMedia->thumb);
    }
    return media;
}

std::optional<FeedTap> mediaTapAt(const RowMedia& media, const QRectF& box, std::optional<qint64> seq, QPointF point) {
    // A pending document has a tile but no attachment, so pressing it does nothing.
    if (!media.document || !media.attachment || !seq || !box.contains(point))
        return std::nullopt;
    return FeedTap{FeedTap::Kind::special, QString::fromLatin1(kDocumentOpenTap), *seq, -1};
}

} // namespace zuno
