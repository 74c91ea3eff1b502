/*
 * Decides how a document attachment looks and draws it. documentTileOf gathers the name, size
 * text, format and, for videos and images, a decoded preview into a DocumentTileLayout;
 * documentTileWidth and paintDocumentTile then work from that layout, so nothing is decoded while
 * painting. A tile without a preview gets the badge, which shows the Markdown mark, a label or a
 * plain file icon. Measuring and painting use the same icon sides and gap, so these must change
 * together.
 */
#include "ui/media/document_format.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/tonal_palette.h"
#include "media/media_transfers.h"
#include "media/thumbnail.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace zuno {

namespace {

struct Row {
    const char* extensions; // separated by blanks
    const char* kind;
    quint32 color;
    const char* label; // nullptr: none
};

// Extensions stand in lower case because documentFormatKind lowers the name's before comparing;
// the first row that holds it wins. Colours are 0xAARRGGBB.
constexpr std::array kByExtension{
    Row{"doc docx rtf", "word", 0xFF2B579A, "DOC"},  Row{"xls xlsx csv", "excel", 0xFF217346, "XLS"},
    Row{"ppt pptx", "ppt", 0xFFD24726, "PPT"},       Row{"pdf", "pdf", 0xFFE5252C, "PDF"},
    Row{"zip", "archive", 0xFF8A6D1D, "ZIP"},        Row{"7z", "archive", 0xFF8A6D1D, "7Z"},
    Row{"rar", "archive", 0xFF8A6D1D, "RAR"},        Row{"md markdown", "markdown", 0xFF23272F, "MD"},
    Row{"txt", "text", 0xFF5F6368, "TXT"},           Row{"mp3", "audio", 0xFF7B1FA2, "MP3"},
    Row{"wav", "audio", 0xFF7B1FA2, "WAV"},          Row{"ogg oga", "audio", 0xFF7B1FA2, "OGG"},
    Row{"flac", "audio", 0xFF7B1FA2, "FLAC"},        Row{"m4a", "audio", 0xFF7B1FA2, "M4A"},
    Row{"mp4 m4v mkv mov", "video", 0xFF512DA8, nullptr},
    Row{"png jpg jpeg gif webp heic", "image", 0xFF00796B, nullptr},
};

DocFormat formatOf(const Row& row) {
    return {QString::fromLatin1(row.kind), QColor::fromRgba(row.color),
            row.label ? std::optional(QString::fromLatin1(row.label)) : std::nullopt};
}

// A preview that cannot be decoded is no error: a null image comes back and the tile falls back to
// its badge. The byte limit is tested before a decoder sees the data.
QImage decodeThumb(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kThumbTargetBytes * 2)
        return {};
    QByteArray data = bytes;
    // The reader works on the buffer and the buffer on data, so they are declared in that order
    // and destroyed in reverse.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!prepareBoundedReader(reader))
        return {};
    return reader.read();
}

} // namespace

// The extension outranks the MIME type: "notes.MD" is markdown even when declared as audio/mpeg.
// Just the part after the last dot counts, so "backup.tar.gz" gives "gz", finds no row and is
// judged by its type.
DocFormat documentFormatKind(const QString& mime, const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!ext.isEmpty())
        for (const Row& row : kByExtension)
            if (QString::fromLatin1(row.extensions).split(u' ').contains(ext))
                return formatOf(row);
    if (mime.startsWith(QStringLiteral("audio/")))
        return {QStringLiteral("audio"), QColor::fromRgba(0xFF7B1FA2), QStringLiteral("AUD")};
    if (mime.startsWith(QStringLiteral("video/")))
        return {QStringLiteral("video"), QColor::fromRgba(0xFF512DA8), std::nullopt};
    if (mime.startsWith(QStringLiteral("image/")))
        return {QStringLiteral("image"), QColor::fromRgba(0xFF00796B), std::nullopt};
    return {QStringLiteral("other"), QColor::fromRgba(0xFF607D8B), std::nullopt};
}

QString formatDocumentSize(qint64 bytes) { return transferBytes(bytes); }

// The shapes scale with the box but the pen widths do not. In a 44 pixel square the frame is inset
// by about 6.2, the M runs from x 12.3 to 20.2 and the arrow stands at x 29.0.
void paintMarkdownMark(QPainter& p, const QRectF& r) {
    const qreal w = r.width(), h = r.height();
    p.save();
    p.translate(r.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(0.14 * w, 0.14 * w), QPointF(w - 0.14 * w, h - 0.14 * w)), 0.1 * w, 0.1 * w);
    const qreal cx = w / 2 - 0.13 * w, d = 0.09 * w, cy = h / 2, f = 0.16 * h;
    // The painter holds a copy of the pen, so the new width counts only after another setPen.
    pen.setWidthF(1.8);
    p.setPen(pen);
    QPainterPath m;
    m.moveTo(cx - d, cy + f);
    m.lineTo(cx - d, cy - f);
    m.lineTo(cx, cy - 0.02 * h);
    m.lineTo(cx + d, cy - f);
    m.lineTo(cx + d, cy + f);
    p.drawPath(m);
    const qreal ax = w / 2 + 0.16 * w, a = 0.055 * w;
    p.drawLine(QPointF(ax, cy - f), QPointF(ax, cy + 0.1 * h));
    QPainterPath arrow;
    arrow.moveTo(ax - a, cy + 0.1 * h - 1.2 * a);
    arrow.lineTo(ax + a, cy + 0.1 * h - 1.2 * a);
    arrow.lineTo(ax, cy + 0.1 * h + 0.9 * a);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    p.restore();
}

// Measures are fractions of a 44 pixel badge: the 12 pixel label becomes 6 at a side of 22.
void paintDocumentFormatBadge(QPainter& p, const QRectF& r, const DocFormat& format) {
    const qreal s = r.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(r, s * 10 / 44, s * 10 / 44);
    p.fillPath(box, format.color);
    // Tested before the label, because the Markdown row also carries "MD".
    if (format.kind == QStringLiteral("markdown")) {
        paintMarkdownMark(p, r);
    } else if (format.label) {
        QFont f = p.font();
        // QFont does not accept a pixel size of zero, hence the floor of 1 for tiny badges.
        f.setPixelSize(std::max(1, int(std::lround(s * 12 / 44))));
        f.setWeight(QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, *format.label);
    } else {
        const int side = std::max(1, int(std::lround(s * 24 / 44)));
        const QPixmap icon = kit::iconPixmap(QStringLiteral("insert_drive_file"), Qt::white, side,
                                             p.device() ? p.device()->devicePixelRatioF() : 1.0);
        p.drawPixmap(QRectF(r.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)).toRect(), icon);
    }
    p.restore();
}

DocumentTileLayout documentTileOf(const QString& name, const QString& mime, qint64 size, const QByteArray& thumb) {
    DocumentTileLayout tile;
    tile.name = name;
    tile.format = documentFormatKind(mime, name);
    tile.sizeText = formatDocumentSize(size);
    // Other kinds ignore the thumbnail bytes, so a PDF that comes with some still shows its badge.
    if (tile.format.kind == QStringLiteral("video") || tile.format.kind == QStringLiteral("image"))
        tile.thumb = decodeThumb(thumb);
    return tile;
}

DocumentTileLayout documentTileOf(const v1::Attachment& a) {
    return documentTileOf(QString::fromStdString(a.name()), QString::fromStdString(a.mime()), qint64(a.size()),
                          QByteArray::fromStdString(a.thumb()));
}

qreal documentTileWidth(const DocumentTileLayout& tile, const kit::Theme& theme, qreal available) {
    const qreal icon = tile.thumb.isNull() ? 44 : 56;
    const qreal text = std::max(QFontMetricsF(theme.font(kit::TextStyle::bodyMedium)).horizontalAdvance(tile.name),
                                QFontMetricsF(theme.font(kit::TextStyle::labelSmall)).horizontalAdvance(tile.sizeText));
    // Beside the badge, 100 pixels of text want 156 and get the usual 220; 200 pixels want 256, or
    // get 240 when no more is available, and a name that long is then elided. The last 2 are spare
    // room for the text.
    const qreal wanted = std::ceil(icon + 10 + text + 2);
    return std::max<qreal>(1, std::min(available, std::max(DocumentTileLayout::kWidth, wanted)));
}

void paintDocumentTile(QPainter& p, const QRectF& rect, const DocumentTileLayout& tile, const kit::Theme& theme,
                       const QColor& background) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    qreal iconSide = 44;
    if (!tile.thumb.isNull()) {
        iconSide = 56;
        const QRectF box(rect.left(), rect.center().y() - 28, 56, 56);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.setClipPath(clip);
        // Fills the square and crops the excess: a 160 × 80 preview becomes 112 × 56 and loses 28
        // pixels on either side.
        QSizeF size = tile.thumb.size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        p.drawImage(target, tile.thumb);
        // The text lies outside the preview's box and would otherwise be clipped away.
        p.setClipping(false);
    } else {
        paintDocumentFormatBadge(p, QRectF(rect.left(), rect.center().y() - 22, 44, 44), tile.format);
    }
    const qreal textX = rect.left() + iconSide + 10;
    const qreal textW = std::max<qreal>(1, rect.right() - textX);
    const QFont nameFont = theme.font(kit::TextStyle::bodyMedium);
    QFont sizeFont = theme.font(kit::TextStyle::labelSmall);
    const QFontMetricsF nfm(nameFont), sfm(sizeFont);
    // Both lines and the 2 pixel gap are centred as one block: heights of 17 and 14 start it 16.5
    // above the middle.
    const qreal top = rect.center().y() - (nfm.height() + 2 + sfm.height()) / 2;
    p.setFont(nameFont);
    p.setPen(kit::readableTone(theme.color(kit::ColorRole::onSurface), {background}, 4.5));
    p.drawText(QRectF(textX, top, textW, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               nfm.elidedText(tile.name, Qt::ElideRight, textW));
    p.setFont(sizeFont);
    p.setPen(kit::readableTone(theme.color(kit::ColorRole::onSurfaceVariant), {background}, 3.0));
    p.drawText(QRectF(textX, top + nfm.height() + 2, textW, sfm.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tile.sizeText);
    p.restore();
}

} // namespace zuno
