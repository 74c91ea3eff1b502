/*
 * Sends an expired attachment again from the original kept on this device. A context is a snapshot
 * of the message and its media, and it is compared with the live session and read model each time
 * it is used, so a sign-out, a deletion or an edit makes it invalid. A resend repeats that
 * comparison after its waits and then queues a normal media send, which carries the same test
 * along as a callback.
 */
#include "session/media/expired_media.h"

#include "core/errors.h"
#include "session/media/attachment_uploads.h"
#include "session/model_state.h"
#include "session/read_model.h"
#include "session/session_context.h"
#include "session/session_errors.h"

#include <algorithm>

namespace zuno {

namespace {

QString unavailable() { return QStringLiteral("Local original is unavailable"); }
QString noLongerAvailable() { return QStringLiteral("Media send is no longer available"); }
QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Only the part before the slash decides: "image/png" gives a photo, while "application/pdf" or an
// empty type gives a document.
v1::MessageKind kindOfMime(const QString& mime) {
    const QString family = mime.section(u'/', 0, 0);
    if (family == QStringLiteral("image"))
        return v1::MESSAGE_KIND_PHOTO;
    if (family == QStringLiteral("video"))
        return v1::MESSAGE_KIND_VIDEO;
    if (family == QStringLiteral("audio"))
        return v1::MESSAGE_KIND_AUDIO;
    return v1::MESSAGE_KIND_DOCUMENT;
}

} // namespace

// The channel and post must be given together or not at all. The finished context goes through
// message() before it is returned, so a caller gets one only if it held at that moment.
std::optional<ExpiredMediaContext> ExpiredMedia::contextFor(const ChatEntry& row, std::optional<qint64> channelChatId,
                                                            std::optional<qint64> postSeq) const {
    const auto account = _scope.myAccountId();
    const auto token = _state.token();
    if (!account || !token || !row.seq || *row.seq <= 0 || row.deleted || !row.attachment ||
        channelChatId.has_value() != postSeq.has_value())
        return std::nullopt;
    ExpiredMediaContext context;
    context.accountId = *account;
    context.channelChatId = channelChatId;
    context.postSeq = postSeq;
    context.chatId = row.chatId;
    context.seq = *row.seq;
    context.fileId = qs(row.attachment->file_id());
    context.key = qs(row.attachment->key());
    context.size = row.attachment->size();
    context.scope = *token;
    if (!message(context))
        return std::nullopt;
    return context;
}

// The result points into the read model's cache and should not be kept across a co_await; resend
// fetches it again for that reason. Null means that the context no longer holds.
const v1::Message* ExpiredMedia::message(const ExpiredMediaContext& context) const {
    if (_scope.disposed() || _connection.state() == SessionState::authRequired || _state.token() != context.scope)
        return nullptr;
    if (_scope.myAccountId() != context.accountId || _state.modelAccountId() != context.accountId)
        return nullptr;
    const ReadModel& model = _state.model();
    const v1::Message* message = model.cachedMessage(context.chatId, context.seq);
    if (!message || message->deleted() || !message->has_attachment())
        return nullptr;
    const v1::Attachment& attachment = message->attachment();
    const QString fileId = qs(attachment.file_id());
    if (fileId.isEmpty() || attachment.key().empty())
        return nullptr;
    // Media counts as expired through its own flag or through the session's list of expired file
    // ids; either is enough.
    const auto& expiredIds = _state.expiredFileIds();
    if (!attachment.expired() && std::find(expiredIds.begin(), expiredIds.end(), fileId) == expiredIds.end())
        return nullptr;
    // An edit that replaced the media ends the context.
    if (fileId != context.fileId || qs(attachment.key()) != context.key || context.size <= 0 ||
        attachment.size() != context.size)
        return nullptr;
    // Outside a thread the chat itself must be loaded. With a channel, the message has to be shown
    // to belong to the discussion of that post.
    if (!context.channelChatId)
        return model.chatOf(context.chatId) ? message : nullptr;
    return _inThread(context, *message) ? message : nullptr;
}

bool ExpiredMedia::_inThread(const ExpiredMediaContext& context, const v1::Message& message) const {
    const ReadModel& model = _state.model();
    // Needs a context with a channel, which message() makes sure of before calling.
    const qint64 channelId = *context.channelChatId;
    const qint64 postSeq = context.postSeq.value_or(0);
    const v1::Chat* channel = model.chatOf(channelId);
    if (!channel || channel->type() != v1::CHAT_TYPE_CHANNEL)
        return false;
    const v1::Message* post = model.cachedMessage(channelId, postSeq);
    if (!post || post->deleted())
        return false;
    // In the channel itself only the post qualifies; any other message must lie in the linked
    // discussion chat.
    if (context.chatId == channelId)
        return context.seq == postSeq;
    const v1::ChannelPostMeta* meta = model.postMeta(channelId, postSeq);
    if (!meta || meta->thread_seq() <= 0 || meta->thread_chat_id() <= 0 ||
        meta->thread_chat_id() != channel->discussion_chat_id() || message.chat_id() != meta->thread_chat_id())
        return false;
    // Up the reply chain to the thread's root, through loaded messages only.
    const qint64 threadSeq = meta->thread_seq();
    qint64 upper = context.seq;
    qint64 current = message.reply_to_seq();
    // Each step must go to a lower number that is still above the root, so the walk ends even if
    // replies form a loop. With root 10, message 25 replying to 18 and 18 replying to 10, current
    // goes from 18 to 10 and matches. If 18 isn't loaded, current becomes 0 and the check fails.
    while (threadSeq < current && current < upper) {
        upper = current;
        const v1::Message* parent = model.cachedMessage(meta->thread_chat_id(), current);
        current = parent ? parent->reply_to_seq() : 0;
    }
    // The second condition rules out the root itself and anything older, such as message 8
    // replying to root 10.
    return current == threadSeq && threadSeq < context.seq;
}

bool ExpiredMedia::canResend(const ExpiredMediaContext& context) const {
    return message(context) && context.size <= kAttachmentLimitBytes && _mayResendTo(context.chatId);
}

QCoro::Task<bool> ExpiredMedia::hasLocalOriginal(ExpiredMediaContext context) {
    AttachmentUploader* uploader = _uploads.uploader();
    if (!uploader || !message(context))
        co_return false;
    auto asking = uploader->hasOriginal(context.fileId, context.size);
    const bool has = co_await std::move(asking);
    // The context is checked again because the message may have changed while the uploader was
    // looking.
    co_return has && message(context);
}

QCoro::Task<QString> ExpiredMedia::resend(ExpiredMediaContext context) {
    if (!canResend(context))
        throw StateError(unavailable());
    auto checking = hasLocalOriginal(context);
    if (!co_await std::move(checking))
        throw StateError(unavailable());
    if (!canResend(context))
        throw StateError(noLongerAvailable());
    // Fetched again after the wait, since the uploader can be replaced or unset meanwhile.
    AttachmentUploader* uploader = _uploads.uploader();
    if (!uploader)
        throw StateError(unavailable());
    auto reading = uploader->cachedBytes(context.fileId);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // The cached bytes must match the attachment's size exactly; a partial or different copy is
    // refused.
    if (!bytes || bytes->size() != context.size)
        throw StateError(unavailable());
    // Taken after the last wait before the send is filled in, so the references into the message
    // stay valid while its fields are copied.
    const v1::Message* current = message(context);
    if (!current || !canResend(context))
        throw StateError(noLongerAvailable());

    const v1::Attachment& attachment = current->attachment();
    PendingMediaSend send;
    send.chatId = context.chatId;
    send.file = PendingMediaFile::fromBytes(*bytes);
    // A message of kind text can carry an attachment, and its kind is then derived from the media
    // type.
    send.kind = current->kind() == v1::MESSAGE_KIND_TEXT ? kindOfMime(qs(attachment.mime())) : current->kind();
    send.mime = qs(attachment.mime());
    send.name = qs(attachment.name());
    send.thumb = QByteArray::fromStdString(attachment.thumb());
    send.text = qs(current->text());
    send.width = attachment.width();
    send.height = attachment.height();
    send.durationMs = attachment.duration_ms();
    for (quint32 sample : attachment.waveform())
        send.waveform.append(int(sample));
    if (current->has_reply_to_seq() && current->reply_to_seq() > 0)
        send.replyTo = current->reply_to_seq();
    send.entities.assign(current->entities().begin(), current->entities().end());
    send.resendSize = context.size;
    // enqueuePendingMedia asks this after each of its stages and withdraws the send if the answer
    // turns to no. The context is copied into the callback, but this object is not and has to
    // outlive the queueing.
    send.resendAllowed = [this, context] { return canResend(context); };
    auto queueing = _uploads.enqueuePendingMedia(std::move(send));
    co_return co_await std::move(queueing);
}

} // namespace zuno
