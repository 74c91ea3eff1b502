#pragma once

#include "ui/feed_tap.h"

#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

struct EntryRowLayout;

inline constexpr const char* kUploadRetryTap = "upload.retry";
inline constexpr const char* kUploadCancelTap = "upload.cancel";
inline constexpr qreal kPendingUploadLineHeight = 28;

// The buttons at the end of a pending upload's status line: retry (only once
// the send failed) before cancel.
struct PendingUploadButtons {
    std::optional<QRectF> retry;
    QRectF cancel;
};
PendingUploadButtons pendingUploadButtons(const QRectF& line, bool sendFailed);

// The status text at the start of the line, the buttons at its end.
void paintPendingUploadStatus(QPainter& p, const QRectF& line, const QString& text, bool sendFailed,
                              const kit::Theme& theme);

// A press on one of the row's buttons: "upload.retry" or "upload.cancel" with the row's client message id.
std::optional<FeedTap> pendingUploadTapAt(const EntryRowLayout& row, QPointF point);
// The tooltip of the button under the point: "Retry" or "Cancel upload"; empty elsewhere.
QString pendingUploadToolTipAt(const EntryRowLayout& row, QPointF point);

} // namespace zuno
