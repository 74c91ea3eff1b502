/*
 * Lays out, paints and hit-tests the status line of a pending upload. One function places the
 * buttons for both the painter and the tap test, so a press is matched against the same rectangles
 * that were drawn. The tooltip goes through the tap test and shares its areas. The line and the
 * failed state must therefore be the same for painting and testing.
 */
#include "ui/media/pending_upload_status.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zuno {

namespace {

constexpr qreal kButton = 28;
constexpr int kGlyph = 18;
constexpr qreal kGap = 4;

void paintGlyph(QPainter& p, const QRectF& box, const QString& icon, const QColor& color) {
    // Rendered at the device's pixel ratio and drawn into a square of logical pixels, so the glyph
    // stays sharp on dense screens.
    const QPixmap glyph = kit::iconPixmap(icon, color, kGlyph, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawPixmap(QRectF(box.center().x() - kGlyph / 2.0, box.center().y() - kGlyph / 2.0, kGlyph, kGlyph), glyph,
                 glyph.rect());
}

} // namespace

PendingUploadButtons pendingUploadButtons(const QRectF& line, bool sendFailed) {
    PendingUploadButtons out;
    const qreal top = line.center().y() - kButton / 2;
    // Placed from the right end: on a line from 0 to 300 cancel spans 272 to 300 and retry 240 to
    // 268. Cancel keeps its place whether or not retry is there.
    out.cancel = QRectF(line.right() - kButton, top, kButton, kButton);
    if (sendFailed)
        out.retry = QRectF(out.cancel.left() - kGap - kButton, top, kButton, kButton);
    return out;
}

void paintPendingUploadStatus(QPainter& p, const QRectF& line, const QString& text, bool sendFailed,
                              const kit::Theme& theme) {
    const PendingUploadButtons buttons = pendingUploadButtons(line, sendFailed);
    const qreal textRight = (buttons.retry ? buttons.retry->left() : buttons.cancel.left()) - kGap;
    p.save();
    const QFont font = theme.font(kit::TextStyle::labelMedium);
    p.setFont(font);
    p.setPen(theme.textColor(sendFailed ? kit::ColorRole::error : kit::ColorRole::onSurfaceVariant));
    // A line too short for its buttons gives the text a width of 0, not a negative one.
    const QRectF textBox(line.left(), line.top(), std::max<qreal>(0, textRight - line.left()), line.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width()));
    const QColor glyph = theme.color(kit::ColorRole::onSurfaceVariant);
    if (buttons.retry)
        paintGlyph(p, *buttons.retry, QStringLiteral("refresh"), theme.color(kit::ColorRole::primary));
    paintGlyph(p, buttons.cancel, QStringLiteral("close"), glyph);
    p.restore();
}

QString pendingUploadToolTipAt(const EntryRowLayout& row, QPointF point) {
    const auto tap = pendingUploadTapAt(row, point);
    if (!tap)
        return {};
    // The tap test yields only the two upload values, so what is not retry is cancel.
    return tap->value == QLatin1String(kUploadRetryTap) ? L::retry() : L::cancelUpload();
}

std::optional<FeedTap> pendingUploadTapAt(const EntryRowLayout& row, QPointF point) {
    // Without a client message id the tap could not say which message it is for.
    if (row.uploadLine.isEmpty() || !row.clientMsgId)
        return std::nullopt;
    const bool failed = row.status == SendStatus::failed;
    const PendingUploadButtons buttons = pendingUploadButtons(row.uploadLine, failed);
    FeedTap tap;
    tap.kind = FeedTap::Kind::special;
    tap.clientMsgId = *row.clientMsgId;
    // A little slack around the small buttons.
    if (buttons.retry && buttons.retry->adjusted(-2, -4, 2, 4).contains(point)) {
        tap.value = QString::fromLatin1(kUploadRetryTap);
        return tap;
    }
    // Each button takes 2 px of the 4 px gap, so the two areas meet in its middle; on that shared
    // edge retry wins, being tested first.
    if (buttons.cancel.adjusted(-2, -4, 4, 4).contains(point)) {
        tap.value = QString::fromLatin1(kUploadCancelTap);
        return tap;
    }
    return std::nullopt;
}

} // namespace zuno
