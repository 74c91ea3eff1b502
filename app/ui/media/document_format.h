#pragma once

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// The look of a file's format: a kind ("word", "pdf", "audio", …), a colour
// and, for most, a short label.
struct DocFormat {
    QString kind;
    QColor color;
    std::optional<QString> label;
    bool operator==(const DocFormat&) const = default;
};

// By the name's extension (in lower case), else by the MIME type's family.
DocFormat documentFormatKind(const QString& mime, const QString& name);
// "999 B", "0.98 KB", "10.0 MB", "5120 TB"; "—" below zero.
QString formatDocumentSize(qint64 bytes);

// The coloured square of a format, `rect` a square of side s.
void paintDocumentFormatBadge(QPainter& p, const QRectF& rect, const DocFormat& format);
// The Markdown mark in white over a w × h box.
void paintMarkdownMark(QPainter& p, const QRectF& rect);

// A document attachment as the feed draws it: the icon (the thumbnail of a
// video or picture file, else the badge), the name and the size.
struct DocumentTileLayout {
    DocFormat format;
    QImage thumb;      // 56 × 56 source for a video or image with a preview that decodes
    QString name;
    QString sizeText;
    static constexpr qreal kWidth = 220;
    static constexpr qreal kHeight = 56;
};
DocumentTileLayout documentTileOf(const v1::Attachment& attachment);
DocumentTileLayout documentTileOf(const QString& name, const QString& mime, qint64 size, const QByteArray& thumb);
// The width a tile takes where `available` is offered: 220, more for a long
// name while it fits, never over `available`.
qreal documentTileWidth(const DocumentTileLayout& tile, const kit::Theme& theme, qreal available);
void paintDocumentTile(QPainter& p, const QRectF& rect, const DocumentTileLayout& tile, const kit::Theme& theme,
                       const QColor& background);

} // namespace zuno
