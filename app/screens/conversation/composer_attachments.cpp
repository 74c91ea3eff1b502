/*
 * Takes an attachment from the user's choice to the session's queue of pending media. A file from
 * the dialog or a shot from the camera becomes a PickedFile, passes through the media composer,
 * where it may be edited and captioned, and is then queued with its preview. Each step is a
 * coroutine, and after a wait the code checks that this object still exists and, on the way to the
 * queue, that the session still uses the drafts store the step began with. Errors thrown while
 * picking, composing or queueing are caught in the two entry methods, which show them in the
 * composer area and end its busy state. Polls, task lists and locations leave this path early and
 * open pages of their own.
 */
#include "screens/conversation/composer_attachments.h"

#include "screens/compose/location_send_screen.h"
#include "screens/compose/poll_create_screen.h"
#include "screens/compose/task_list_create_screen.h"
#include "screens/conversation/attach_platform.h"
#include "screens/conversation/attach_sheet.h"
#include "screens/conversation/composer_area.h"
#include "session/media/attachment_uploads.h"
#include "session/messages/composer_drafts.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "session/session_errors.h"
#include "store/pending_media_store.h"
#include "ui/composer_input.h"

#include <QFile>
#include <QFileInfo>

namespace zuno {

namespace {

// Called for the four file entries only; the document entry takes the default branch.
attach::PickedKind fileKindOf(AttachEntry entry) {
    switch (entry) {
    case AttachEntry::photo:
        return attach::PickedKind::photo;
    case AttachEntry::video:
        return attach::PickedKind::video;
    case AttachEntry::audio:
        return attach::PickedKind::audio;
    default:
        break;
    }
    return attach::PickedKind::document;
}

} // namespace

// The composer area is also the QObject parent, so this object is destroyed with it. That is why a
// live `self` after a wait is enough to go on using _area.
ComposerAttachments::ComposerAttachments(ZunoSession& session, qint64 chatId, ComposerArea& area)
    : QObject(&area), _session(session), _chatId(chatId), _area(area) {}

// Takes the store remembered before a wait and compares it with the session's present one. A
// destroyed store and a replaced one both give false.
bool ComposerAttachments::_stillOn(const QPointer<ComposerDrafts>& drafts) const {
    return drafts && drafts.data() == &_session.composerDrafts();
}

QCoro::Task<> ComposerAttachments::showAttachSheet() {
    const QPointer<ComposerAttachments> self(this);
    const bool discussion = _session.isDiscussionOfChannel(_chatId);
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function that opens the sheet.
    auto opening = zuno::showAttachSheet(&_area, discussion);
    const std::optional<AttachEntry> entry = co_await std::move(opening);
    if (!self || !entry)
        co_return;
    switch (*entry) {
    case AttachEntry::camera: {
        auto road = openCameraAttach();
        co_await std::move(road);
        break;
    }
    case AttachEntry::photo:
    case AttachEntry::video:
    case AttachEntry::audio:
    case AttachEntry::document: {
        auto road = pickAndSend(fileKindOf(*entry));
        co_await std::move(road);
        break;
    }
    case AttachEntry::poll:
        // The page sends by itself; nothing comes back to the composer.
        openPollCreateScreen(&_area, _session, _chatId); // not awaited: it ends when the page closes
        break;
    case AttachEntry::taskList:
        openTaskListCreateScreen(&_area, _session, _chatId); // not awaited, as the poll's
        break;
    case AttachEntry::location:
    case AttachEntry::liveLocation:
        openLocationSendScreen(&_area, _session, _chatId, *entry == AttachEntry::liveLocation); // not awaited, as above
        break;
    }
}

QCoro::Task<> ComposerAttachments::pickAndSend(attach::PickedKind kind) {
    const QPointer<ComposerAttachments> self(this);
    _area.setSending(true);
    _area.showError({});
    // The exception is kept and handled after the try block, so that success, cancelling and
    // failure share one ending that lifts the busy state.
    std::exception_ptr failure;
    try {
        const attach::PickRoute route = attach::pickRouteOf(kind);
        auto picking = pickFile(route.type, route.source);
        const PickedFile picked = co_await std::move(picking);
        if (self && picked.picked()) {
            // The kind is settled anew from the MIME type of the file, so it can differ from the
            // entry the user tapped.
            auto composing = openComposerAndSend(attach::kindForPicked(kind, picked.mime), picked);
            co_await std::move(composing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With this object gone the composer area is gone as well, so neither the error nor the busy
    // state may be touched.
    if (!self)
        co_return;
    if (failure)
        _area.showError(friendlyError(failure));
    _area.setSending(false);
    // The dialog is gone: typing goes on where it was.
    _area.focusInput();
}

QCoro::Task<> ComposerAttachments::openCameraAttach() {
    const QPointer<ComposerAttachments> self(this);
    auto capturing = AttachPlatform::I().takePhoto(&_area);
    const std::optional<CameraShot> shot = co_await std::move(capturing);
    if (!self || !shot)
        co_return;
    // Busy only from here: until the shot came back the user could still leave.
    _area.setSending(true);
    std::exception_ptr failure;
    try {
        // A shot exists in memory only: the path stays unset, which makes the later steps use the
        // bytes.
        PickedFile picked;
        picked.bytes = shot->bytes;
        picked.name = shot->name;
        picked.mime = QStringLiteral("image/jpeg");
        picked.size = shot->bytes.size();
        auto composing = openComposerAndSend(attach::PickedKind::photo, std::move(picked));
        co_await std::move(composing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _area.showError(friendlyError(failure));
    _area.setSending(false);
    _area.focusInput();
}

QCoro::Task<PickedFile> ComposerAttachments::pickFile(attach::FileType type, attach::PickSource source) {
    AttachPlatform& platform = AttachPlatform::I();
    const std::optional<QString> folder = platform.initialDirectory(source);
    auto asking = platform.pickFile(&_area, type, folder);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path)
        co_return PickedFile{};
    const QFileInfo info(*path);
    const qint64 size = info.size();
    // QFileInfo reports size 0 for a missing file too. The isFile() test keeps that case out of
    // the "empty" error and lets it fall through to the missing-file error below; a directory ends
    // there as well.
    if (info.isFile() && size == 0)
        throw AttachmentTooLargeError(0, /*empty=*/true);
    // A file of exactly the limit passes.
    if (size > kAttachmentLimitBytes)
        throw AttachmentTooLargeError(size);
    // Refused here, before the composer shows a file that cannot be read.
    if (QFile file(*path); !info.isFile() || !file.open(QIODevice::ReadOnly))
        throw MissingPendingMediaException(*path);
    PickedFile picked;
    picked.name = info.fileName();
    picked.mime = attach::mimeOfName(picked.name);
    // Only the path is carried on; the content is not read here, and the file opened for the test
    // is closed again at the end of that statement.
    picked.path = info.absoluteFilePath();
    picked.size = size;
    co_return picked;
}

QCoro::Task<bool> ComposerAttachments::openComposerAndSend(attach::PickedKind kind, PickedFile picked) {
    if (!picked.picked())
        co_return false;
    const QPointer<ComposerAttachments> self(this);
    AttachPlatform& platform = AttachPlatform::I();
    // The store is remembered before the first wait. If the session switches to another one while
    // the preview is made or the media composer is open, the attachment is dropped and not queued
    // there.
    const QPointer<ComposerDrafts> drafts(&_session.composerDrafts());
    const v1::MessageKind messageKind = attach::messageKindOf(kind);

    std::optional<QByteArray> thumb;
    // A video needs its preview already for the media composer; the same picture later serves as
    // the cover if the user chooses none. Other kinds get theirs in _sendPicked().
    if (kind == attach::PickedKind::video) {
        auto previewing = picked.path ? platform.previewFromFile(*picked.path, picked.mime)
                                      : platform.previewFromBytes(picked.bytes, picked.mime);
        const AttachPreview preview = co_await std::move(previewing);
        thumb = preview.thumb;
    }
    if (!self || !_stillOn(drafts))
        co_return false;

    // The revision is taken before the media composer opens. If the draft changes while it is up,
    // clearIfCurrent() is later given the older number and the newer text is kept.
    const ComposerDraftState state = drafts->state(_chatId);
    const bool consumable = attach::draftConsumable(state.draft);
    const QString offered = _area.input()->text().trimmed();

    MediaComposerPayload payload;
    payload.kind = messageKind;
    payload.name = picked.name;
    payload.mime = picked.mime;
    payload.bytes = picked.bytes;
    payload.path = picked.path;
    payload.thumb = thumb;
    // Bytes in memory are measured directly; the size field is used for files on disk.
    payload.size = picked.path ? picked.size : picked.bytes.size();
    auto composing = platform.composeMedia(&_area, offered, std::move(payload));
    const std::optional<MediaComposerResult> result = co_await std::move(composing);
    if (!result || !self || !_stillOn(drafts))
        co_return false;

    // Edited bytes replace the file. The path has to be reset, because _sendPicked() prefers a
    // path over bytes and would otherwise queue the unedited picture. The name is built after the
    // MIME type is updated, since it depends on it.
    if (result->editedBytes) {
        picked.bytes = *result->editedBytes;
        picked.mime = result->editedMime.value_or(picked.mime);
        picked.name = attach::photoFileName(picked.name, picked.mime);
        picked.path.reset();
        picked.size = picked.bytes.size();
    }
    std::optional<QByteArray> cover = result->cover;
    if (!cover && kind == attach::PickedKind::video)
        cover = thumb;
    // The composer's text goes only when it went along as the caption.
    const bool clearDraft = consumable && !result->caption.isEmpty();
    // Without a revision the draft is left alone, for instance when the user emptied the caption
    // before sending.
    auto sending = _sendPicked(kind, std::move(picked), result->caption,
                               clearDraft ? std::optional(state.revision) : std::nullopt, drafts, cover);
    co_await std::move(sending);
    co_return true;
}

// The arguments are taken by value, so they live in the coroutine's frame and stay valid across
// its waits.
QCoro::Task<> ComposerAttachments::_sendPicked(attach::PickedKind kind, PickedFile picked, QString caption,
                                               std::optional<qint64> revision, QPointer<ComposerDrafts> drafts,
                                               std::optional<QByteArray> thumb) {
    if (!picked.picked())
        co_return;
    const QPointer<ComposerAttachments> self(this);
    AttachPlatform& platform = AttachPlatform::I();
    ZunoSession& session = _session;
    const qint64 chat = _chatId;

    AttachPreview preview;
    // Photos are always previewed, because their dimensions come from the preview. Another kind is
    // previewed only when it has no picture yet: a video that brings a cover skips this step.
    if (!thumb || kind == attach::PickedKind::photo) {
        auto previewing = picked.path ? platform.previewFromFile(*picked.path, picked.mime)
                                      : platform.previewFromBytes(picked.bytes, picked.mime);
        preview = co_await std::move(previewing);
        // A cover that was passed in wins over the fresh preview.
        if (!thumb)
            thumb = preview.thumb;
    }
    if (!self || !_stillOn(drafts))
        co_return;

    PendingMediaSend send;
    send.chatId = chat;
    send.file = picked.path ? PendingMediaFile::fromPath(*picked.path) : PendingMediaFile::fromBytes(picked.bytes);
    send.kind = attach::messageKindOf(kind);
    send.mime = picked.mime;
    send.name = picked.name;
    send.thumb = thumb.value_or(QByteArray());
    send.text = caption;
    // Dimensions are filled in for photos with a valid preview size; otherwise the fields keep
    // their defaults.
    if (kind == attach::PickedKind::photo && preview.size.isValid()) {
        send.width = preview.size.width();
        send.height = preview.size.height();
    }
    auto queueing = session.enqueuePendingMedia(std::move(send));
    co_await std::move(queueing);
    // The draft is cleared only after queueing has succeeded, so an exception leaves the text in
    // place. This depends on the store and not on `self`: the caption has gone out even if the
    // composer was closed meanwhile.
    if (revision && drafts)
        drafts->clearIfCurrent(chat, *revision);
    // The signal is left out when the composer is gone or shows another account's store.
    if (self && _stillOn(drafts))
        Q_EMIT queued();
}

} // namespace zuno
