/*
 * Decides what a tap on a message's media opens: a sheet for expired files, the player for videos
 * or the viewer for photos. openFeedMedia checks the entry and answers at once, while the actual
 * opening runs on in a coroutine that nobody awaits.
 */
#include "screens/media/feed_media_open.h"

#include "kit/navigator.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "screens/conversation/message_context_menu.h"
#include "screens/media/expired_attachment.h"
#include "screens/media/media_viewer.h"
#include "session/chat_entry.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Takes its arguments by value because the caller has returned long before it ends; only the
// session is a reference and must live on. The entry needs an attachment, which openFeedMedia has
// checked.
QCoro::Task<> open(QPointer<QWidget> context, ZunoSession& session, ChatEntry entry,
                   std::function<void(qint64)> onReply) {
    // Over a viewer, a reply closes the viewer first and there is no selection to offer.
    MediaContextMenu menu = [&session, entry, onReply](QWidget* over, QPoint at) {
        MessageMenuOptions options;
        // Without a callback or a sequence number no reply is offered, so the fallback 0 below
        // never reaches onReply.
        options.allowReply = bool(onReply) && entry.seq;
        const QPointer<QWidget> page(over);
        options.onReply = [page, onReply, seq = entry.seq.value_or(0)] {
            if (page)
                if (auto* nav = kit::Navigator::of(page))
                    nav->popPage(page);
            onReply(seq);
        };
        showMessageContextMenu(over, entry, at, session, std::move(options));
    };
    try {
        if (entry.kind == v1::MESSAGE_KIND_VIDEO) {
            auto opening = openAttachmentVideo(context, session, *entry.attachment);
            co_await std::move(opening);
        } else {
            MediaViewerArgs args{&session, entry.attachment, std::nullopt, std::move(menu)};
            auto opening = openMediaViewer(context, std::move(args));
            co_await std::move(opening);
        }
    } catch (const std::exception& e) {
        // Errors end here, as no caller awaits them. The widget may have gone during the wait, and
        // then nothing is shown.
        if (context)
            if (auto* host = kit::SnackBarHost::of(context))
                host->post(friendlyError(e));
    }
}

} // namespace

// True means that opening has begun, not that it succeeded; false means nothing was opened.
bool openFeedMedia(QWidget* context, ZunoSession& session, const ChatEntry& entry,
                   std::function<void(qint64 seq)> onReply) {
    if (!entry.attachment || entry.deleted)
        return false;
    // Tested before the kind, so an expired document gets the sheet and returns true, while one
    // that has not expired falls through to false.
    if (session.mediaExpired(*entry.attachment)) {
        // What is left of the file, and its local copy when this device kept one.
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("expiredMediaSheet"));
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(24, 20, 24, 24);
        column->addWidget(new ExpiredAttachment(entry, session, std::nullopt, std::nullopt, sheet));
        kit::openBottomSheet(context, sheet); // not awaited: the sheet closes on its own
        return true;
    }
    const bool photo = entry.kind == v1::MESSAGE_KIND_PHOTO, video = entry.kind == v1::MESSAGE_KIND_VIDEO;
    if ((!photo && !video) || entry.attachment->file_id().empty())
        return false;
    open(context, session, entry, std::move(onReply)); // not awaited: the viewer lives on its own page
    return true;
}

} // namespace zuno
