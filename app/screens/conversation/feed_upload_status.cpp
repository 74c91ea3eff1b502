/*
 * Draws the status line of an attachment still waiting to be sent and carries out its retry and
 * cancel taps. It keeps no state: each paint reads the transfer and the connection anew, so the
 * owner has to repaint when either changes.
 */
#include "screens/conversation/feed_upload_status.h"

#include "core/logging.h"
#include "kit/theme.h"
#include "media/media_transfers.h"
#include "screens/conversation/feed_media.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/media/media_progress_overlay.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/media/pending_upload_status.h"

#include <QPointer>

namespace zuno {

namespace {

// The session is held by reference and must outlive the task; the feed may go while the cancel
// runs, and then a failure is only logged.
QCoro::Task<> cancelUpload(ZunoSession& session, QString clientMsgId, QPointer<FeedMedia> feed) {
    try {
        auto cancelling = session.cancelPendingMedia(clientMsgId);
        co_await std::move(cancelling);
    } catch (const std::exception& e) {
        qCWarning(lcScreens) << "feed: an upload could not be cancelled";
        if (feed)
            Q_EMIT feed->failed(friendlyError(e));
    }
}

} // namespace

void paintUploadStatus(QPainter& p, const EntryRowLayout& row, const ZunoSession& session) {
    const bool failed = row.status == SendStatus::failed;
    // Uploads are tracked under "up:" and the client id, so id a1 is looked up as up:a1.
    const auto upload = MediaTransfers::I().stateOf(QStringLiteral("up:") + row.clientMsgId.value_or(QString()));
    const QString text = pendingUploadText(upload, session.state() == SessionState::online, failed);
    paintPendingUploadStatus(p, row.uploadLine, text, failed, kit::theme());
}

bool handleUploadTap(const FeedTap& tap, ZunoSession& session, FeedMedia* feed) {
    if (tap.kind != FeedTap::Kind::special || tap.clientMsgId.isEmpty())
        return false;
    if (tap.value == QLatin1String(kUploadRetryTap)) {
        session.resend(tap.clientMsgId);
        return true;
    }
    if (tap.value == QLatin1String(kUploadCancelTap)) {
        cancelUpload(session, tap.clientMsgId, feed); // not awaited: the row goes when the item does
        return true;
    }
    // False lets FeedMedia::handleTap offer the tap to the circles and the documents.
    return false;
}

} // namespace zuno
