/*
 * Shows what a message still carries of an expired file, and runs the open and resend actions on a
 * local copy. The constructor builds all widgets once; after that the actions change only the
 * flags and the status, and _refresh turns these into visibility, enabled state and text.
 * Availability is asked in the background, so the action row stays hidden until a positive answer
 * arrives. The coroutines can outlive the widget, so after each wait they check a QPointer before
 * touching members. The session is held by reference and has to outlive the widget.
 */
#include "screens/media/expired_attachment.h"

#include "core/errors.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/theme.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "media/attachment_upload.h"
#include "screens/media/media_viewer.h"
#include "screens/routes.h"
#include "ui/media/document_format.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

ExpiredAttachment::ExpiredAttachment(const ChatEntry& entry, ZunoSession& session, std::optional<qint64> channelChatId,
                                     std::optional<qint64> postSeq, QWidget* parent)
    : QWidget(parent), _entry(entry), _session(session),
      _context(session.expiredMediaContext(entry, channelChatId, postSeq)) {
    setObjectName(QStringLiteral("expiredAttachment"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const v1::Attachment a = entry.attachment.value_or(v1::Attachment());
    if (!a.thumb().empty()) {
        const QImage thumb = QImage::fromData(QByteArray::fromStdString(a.thumb()));
        // Bytes that do not decode give a null image, and the picture is then left out while the
        // other rows still appear.
        if (!thumb.isNull()) {
            auto* picture = new QLabel(this);
            picture->setObjectName(QStringLiteral("expiredThumb"));
            // Fits the picture into 240 by 160 with its proportions kept, enlarging small ones
            // too: 320 by 320 becomes 160 by 160, and 40 by 30 becomes 213 by 160.
            picture->setPixmap(QPixmap::fromImage(thumb.scaled(240, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            column->addWidget(picture);
        }
    }
    if (!a.name().empty()) {
        auto* name = kit::makeLabel(QString::fromStdString(a.name()), kit::TextStyle::bodyMedium,
                                    kit::ColorRole::onSurface, this);
        name->setObjectName(QStringLiteral("expiredName"));
        // The name comes with the message. Without this, QLabel would guess the format and could
        // render a name containing tags as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        column->addWidget(name);
    }
    if (a.has_size()) {
        auto* size = kit::makeLabel(formatDocumentSize(a.size()), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, this);
        size->setObjectName(QStringLiteral("expiredSize"));
        column->addWidget(size);
    }
    auto* gone = kit::makeLabel(L::expiredMedia(),
                                kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, this);
    gone->setObjectName(QStringLiteral("expiredText"));
    gone->setWordWrap(true);
    column->addWidget(gone);

    _actions = new QWidget(this);
    auto* row = new QHBoxLayout(_actions);
    row->setContentsMargins(0, 0, 0, 0);
    _openButton = new kit::Button(kit::ButtonVariant::text, L::openLocalCopy(), _actions);
    _openButton->setObjectName(QStringLiteral("expiredOpen"));
    connect(_openButton, &QPushButton::clicked, this, [this] { activate(false); });
    row->addWidget(_openButton);
    _resendButton = new kit::Button(kit::ButtonVariant::text, L::resendLocalCopy(), _actions);
    _resendButton->setObjectName(QStringLiteral("expiredResend"));
    connect(_resendButton, &QPushButton::clicked, this, [this] { activate(true); });
    row->addWidget(_resendButton);
    row->addStretch();
    column->addWidget(_actions);

    _statusLine = kit::makeLabel(QString(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, this);
    _statusLine->setObjectName(QStringLiteral("expiredStatus"));
    _statusLine->setAccessibleDescription(QStringLiteral("live"));
    column->addWidget(_statusLine);

    _refresh();
    if (_context)
        _askAvailable(); // not awaited: the buttons show once the answer comes
}

// Call only with _context set, since it is dereferenced unchecked. A failed check counts as no
// local copy, so the buttons stay hidden.
QCoro::Task<> ExpiredAttachment::_askAvailable() {
    const QPointer<ExpiredAttachment> self(this);
    bool available = false;
    try {
        auto asking = _session.hasExpiredLocalOriginal(*_context);
        available = co_await std::move(asking);
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "local original not checked:" << e.what();
    }
    if (!self)
        co_return;
    _available = available;
    _refresh();
}

void ExpiredAttachment::_refresh() {
    // The status line sits outside this row, so a message that the copy is gone stays readable
    // after the buttons disappear.
    _actions->setVisible(_available && !_gone && _context);
    _openButton->setEnabled(!_busy);
    _resendButton->setVisible(_context && _session.canResendExpiredMedia(*_context));
    _resendButton->setEnabled(!_busy && !_queued);
    const bool showStatus = _status || _queued;
    _statusLine->setVisible(showStatus);
    // An explicit status wins over the queued text. If a resend is queued and a later open fails,
    // the failure is shown; the next open clears it and the queued text returns. With neither set,
    // the line is hidden and its text does not matter.
    _statusLine->setText(_status.value_or(L::localCopyQueued()));
    Q_EMIT stateChanged();
}

// A call that is refused returns without changing state or emitting stateChanged. Otherwise the
// path is: mark busy, run the action, on failure check whether the copy still exists, then clear
// busy.
QCoro::Task<> ExpiredAttachment::activate(bool resend) {
    if (_busy || !_context || (resend && _queued))
        co_return;
    const QPointer<ExpiredAttachment> self(this);
    // Copied into the coroutine so that the context stays valid across the waits, whatever happens
    // to the widget.
    const ExpiredMediaContext context = *_context;
    // Set before the first wait, so a second click that arrives meanwhile is turned away by the
    // check above.
    _busy = true;
    _status.reset();
    _refresh();
    bool failed = false;
    try {
        if (resend) {
            auto sending = _session.resendExpiredMedia(context);
            co_await std::move(sending);
            // Recorded even if the user has moved to another page, because it blocks a second
            // resend of the same file.
            if (self)
                _queued = true;
        } else {
            auto finding = openExpiredLocalOriginal(_session, context);
            const std::optional<MediaRef> file = co_await std::move(finding);
            // If the user has left this page during the search, the result is dropped, so no
            // viewer opens over an unrelated page.
            if (self && onCurrentRoute(this)) {
                if (!file) {
                    _gone = true;
                    _status = L::localCopyUnavailable();
                } else {
                    auto opening = _open(*file);
                    co_await std::move(opening);
                }
            }
        }
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "expired media action failed:" << e.what();
        // Only noted here, because C++ does not allow co_await inside a catch handler and the
        // follow-up check has to wait.
        failed = true;
    }
    if (failed && self && onCurrentRoute(this)) {
        bool still = false;
        try {
            auto asking = _session.hasExpiredLocalOriginal(context);
            still = co_await std::move(asking);
        } catch (const std::exception&) {
            still = false;
        }
        if (self && onCurrentRoute(this)) {
            // Separates a lost copy from a failed action. If the file is still there, the buttons
            // stay for another try and the text depends on the action; if it is not, or the check
            // itself throws, the row is hidden.
            _gone = !still;
            _status = !still ? L::localCopyUnavailable() : resend ? L::localCopyResendFailed() : L::couldNotOpen();
        }
    }
    if (!self)
        co_return;
    // Reached after success, failure and page changes alike, otherwise the buttons would stay
    // disabled.
    _busy = false;
    _refresh();
}

// The ref is taken by value, so it lives in the coroutine while that is suspended. Nothing after
// the waits touches members, as the widget may be gone by then. Failures are thrown as StateError
// for activate to report.
QCoro::Task<> ExpiredAttachment::_open(MediaRef ref) {
    const v1::Attachment a = _entry.attachment.value_or(v1::Attachment());
    const QString mime = QString::fromStdString(a.mime());
    // The MIME type or the message kind is enough, and images are tested first. An image/png sent
    // as a document opens in the viewer, and a photo without a MIME type does too.
    if (mime.startsWith(u"image/") || _entry.kind == v1::MESSAGE_KIND_PHOTO) {
        // No session and no attachment are passed here, just the ref of the local file, and the
        // empty last argument leaves out the context menu.
        auto viewing = openMediaViewer(this, MediaViewerArgs{nullptr, std::nullopt, ref, {}});
        co_await std::move(viewing);
    } else if (mime.startsWith(u"video/") || _entry.kind == v1::MESSAGE_KIND_VIDEO ||
               _entry.kind == v1::MESSAGE_KIND_VIDEO_NOTE) {
        Routes* routes = Routes::of(this);
        if (!routes)
            throw StateError(QStringLiteral("no video player"));
        auto playing = routes->playVideo(this, ref.path());
        co_await std::move(playing);
    } else {
        Routes* routes = Routes::of(this);
        if (!routes)
            throw StateError(QStringLiteral("no document opener"));
        auto opening = routes->openWithSystem(this, ref.path());
        if (!co_await std::move(opening))
            throw StateError(QStringLiteral("not opened"));
    }
}

} // namespace zuno
