#pragma once

#include "ui/media/document_format.h"
#include "ui/feed_tap.h"

#include "zuno/v1/model.pb.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace zuno {

struct ChatEntry;

// What a feed row's media box shows beyond its picture: the transfer under
// way, the document tile, and whether the file is a GIF that plays in place.
struct RowMedia {
    QString transferKey;                     // the key in MediaTransfers; empty: none
    std::optional<DocumentTileLayout> document;
    std::shared_ptr<const v1::Attachment> attachment; // a received file
    bool gif = false;
};

RowMedia rowMediaOf(const ChatEntry& entry);

// The tap on a row's media: "document.open" for a received document tile,
// with the entry's seq.
std::optional<FeedTap> mediaTapAt(const RowMedia& media, const QRectF& box, std::optional<qint64> seq, QPointF point);

inline constexpr const char* kDocumentOpenTap = "document.open";

} // namespace zuno
