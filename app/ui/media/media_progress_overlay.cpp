/*
 * Decides when a transfer's progress is worth showing, puts it into words and paints it as a ring
 * with a caption. The gate remembers its decision between calls, so each followed transfer needs
 * its own gate, asked again as time and bytes move on. The painter does not consult the gate; the
 * caller checks it first. Caption and ring are both derived from the same progress, in a compact
 * strip or a full overlay.
 */
#include "ui/media/media_progress_overlay.h"

#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zuno {

namespace {

// In bytes. A total of exactly this size already counts as large.
constexpr qint64 kLargeTransfer = 1048576;

void paintRing(QPainter& p, const QRectF& box, qreal stroke, std::optional<double> fraction, const QColor& color,
               std::optional<QColor> track, qreal phase) {
    // The pen straddles its path, so the path moves in by half the stroke to keep the ring inside
    // the box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (!fraction) {
        kit::paintSpinnerArc(p, r, phase, color, stroke);
        return;
    }
    if (track) {
        p.setPen(QPen(*track, stroke));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
    }
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 90 *
    // 16 starts at the top and the minus sign runs clockwise. A fraction of 0.25 spans -1440, a
    // quarter turn.
    p.drawArc(r, 90 * 16, -int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 360 * 16)));
}

} // namespace

bool TransferOverlayGate::resolveShown(const std::optional<TransferProgress>& progress,
                                       std::optional<std::chrono::milliseconds> eta, const QDateTime& now) {
    _holding = false;
    if (!progress || progress->phase != TransferPhase::running) {
        _shown = false;
        return false;
    }
    if (_shown)
        return true;
    // Without a valid start time the elapsed time stays 0, so none of the waits below can run out.
    const qint64 elapsed = progress->started.isValid() ? progress->started.msecsTo(now) : 0;
    const bool nothing = progress->done < 1;
    // Held back only while all four conditions agree; one that fails shows the transfer. Take
    // 200,000 bytes with some arrived: an eta of 2 s holds it, an eta of 3 s fails the second
    // condition, and no eta fails the fourth once 10 s have passed.
    const bool hold = (progress->total < kLargeTransfer || (nothing && elapsed < 300)) &&
                      (nothing || !eta || eta->count() < 3000) && (!nothing || elapsed < 5000) &&
                      (nothing || eta || elapsed < 10000);
    if (hold) {
        _holding = true;
        return false;
    }
    _shown = true;
    return true;
}

QString transferCaption(const TransferProgress& progress, std::optional<std::chrono::milliseconds> eta) {
    if (progress.done < 1)
        return L::connecting2();
    QString text = transferBytes(progress.done);
    if (progress.total >= 1)
        text = L::gotOfTransferBytesStTotal(text, transferBytes(progress.total));
    if (eta)
        text = L::headTransferEtaEtaLeft(text, transferEta(*eta));
    return text;
}

// The checks are in order of precedence: a failed send hides the network state, and being offline
// hides the upload's progress.
QString pendingUploadText(const std::optional<TransferProgress>& upload, bool online, bool sendFailed) {
    if (sendFailed)
        return L::notSent();
    if (!online)
        return L::uploadWaitingForNetwork();
    if (upload && upload->phase == TransferPhase::running) {
        // Rounded down, so 0.999 still reads 99 percent.
        if (const auto fraction = upload->fraction())
            return L::uploadPercent(int(std::floor(*fraction * 100)));
        return L::sending();
    }
    if (upload && upload->phase == TransferPhase::done)
        return L::sending();
    return L::uploadQueued();
}

void paintTransferOverlay(QPainter& p, const QRectF& rect, const TransferProgress& progress,
                          std::optional<std::chrono::milliseconds> eta, const OverlayStyle& style,
                          const kit::Theme& theme) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QString caption = transferCaption(progress, eta);
    // Before the first byte the ring spins even when the total is known, to match the caption,
    // which then says it is connecting.
    const std::optional<double> fraction = progress.done < 1 ? std::nullopt : progress.fraction();
    QFont captionFont = theme.font(kit::TextStyle::labelSmall);
    captionFont.setPixelSize(12);
    captionFont.setWeight(QFont::DemiBold);
    if (style.compact) {
        // Opaque: through any veil the tile's name and size showed under the caption.
        const QColor strip = theme.color(kit::ColorRole::surfaceContainerHighest);
        QPainterPath clip;
        clip.addRoundedRect(rect, 8, 8);
        p.fillPath(clip, strip);
        const QRectF ring(rect.left() + 8, rect.center().y() - 9, 18, 18);
        paintRing(p, ring, 2, fraction, theme.color(kit::ColorRole::primary), std::nullopt, style.spinPhase);
        p.setFont(captionFont);
        p.setPen(theme.color(kit::ColorRole::onSurface));
        // The 16 is the gap after the ring plus the right margin. In a strip from 0 to 200 the
        // ring ends at 26 and the text runs from 34 to 192.
        const QRectF text(ring.right() + 8, rect.top(), std::max<qreal>(1, rect.right() - ring.right() - 16),
                          rect.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(caption, Qt::ElideRight, int(text.width())));
        p.restore();
        return;
    }
    // Set before the scrim is filled so that its corners are rounded too; the restore at the end
    // lifts the clip.
    if (style.radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect, style.radius, style.radius);
        p.setClipPath(clip);
    }
    if (style.onMedia)
        p.fillRect(rect, QColor(0, 0, 0, int(0.38 * 255)));
    const QColor mark = style.onMedia ? QColor(Qt::white) : theme.color(kit::ColorRole::primary);
    const QRectF ring(rect.center() - QPointF(22, 22), QSizeF(44, 44));
    std::optional<QColor> track;
    if (style.onMedia)
        track = QColor(255, 255, 255, int(0.24 * 255));
    paintRing(p, ring, 3, fraction, mark, track, style.spinPhase);
    if (fraction) {
        QFont percent = captionFont;
        percent.setPixelSize(11);
        percent.setWeight(QFont::Bold);
        p.setFont(percent);
        p.setPen(mark);
        p.drawText(ring, Qt::AlignCenter, QString::number(std::lround(*fraction * 100)) + u'%');
    }
    // The ring takes the middle 44 px. At a height of 80 it ends at 62 and the caption has to end
    // at 72, which leaves too little room for a line of text.
    if (!caption.isEmpty() && rect.height() > 80) {
        p.setFont(captionFont);
        const QFontMetricsF fm(captionFont);
        const QRectF text(rect.left() + 8, rect.bottom() - 8 - fm.height() * 1.25, rect.width() - 16,
                          fm.height() * 1.25);
        const QString elided = fm.elidedText(caption, Qt::ElideRight, text.width());
        // A dark copy one pixel lower goes under the white text to set it off from the picture.
        if (style.onMedia) {
            p.setPen(QColor(0, 0, 0, int(0.54 * 255)));
            p.drawText(text.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, elided);
        }
        p.setPen(style.onMedia ? QColor(Qt::white) : theme.color(kit::ColorRole::onSurfaceVariant));
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, elided);
    }
    p.restore();
}

} // namespace zuno
