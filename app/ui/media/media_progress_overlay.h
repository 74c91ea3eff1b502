#pragma once

#include "media/media_transfers.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// When a transfer's progress becomes worth showing: a transfer of 1 MiB or
// more at once when bytes flow (after 300 ms while it connects); a smaller one
// (or one without a total) only when its eta is 3 s or more, when nothing
// arrived after 5 s, or when no eta formed after 10 s. Once shown it stays
// until the transfer ends.
class TransferOverlayGate {
public:
    // The decision for the key's progress now; holding() says whether a
    // re-check is due (every 500 ms) while it is held back.
    bool resolveShown(const std::optional<TransferProgress>& progress,
                      std::optional<std::chrono::milliseconds> eta, const QDateTime& now);
    bool shown() const { return _shown; }
    bool holding() const { return _holding; }

    static constexpr qint64 kRecheckMs = 500;

private:
    bool _shown = false;
    bool _holding = false;
};

// "connecting…", or the bytes done, " of " the total when there is one, and "· … left" with an eta.
QString transferCaption(const TransferProgress& progress, std::optional<std::chrono::milliseconds> eta);

// The status line under an own message whose attachment is still uploading.
QString pendingUploadText(const std::optional<TransferProgress>& upload, bool online, bool sendFailed);

// How the overlay is drawn over its content.
struct OverlayStyle {
    bool onMedia = true;   // white marks and a dark scrim over a picture
    bool compact = false;  // a strip with a small ring and the caption
    qreal radius = 0;      // clips the full form
    qreal spinPhase = 0;   // 0 … 1 of a turn, for a ring without a fraction
};
void paintTransferOverlay(QPainter& p, const QRectF& rect, const TransferProgress& progress,
                          std::optional<std::chrono::milliseconds> eta, const OverlayStyle& style,
                          const kit::Theme& theme);

} // namespace zuno
