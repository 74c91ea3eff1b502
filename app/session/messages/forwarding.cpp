/*
 * Forwards a cached message by building one attributed text and queueing it in the outbox for each
 * target chat. forwardToChats takes the targets one after another: text alone goes straight to the
 * outbox, while an attachment is downloaded once through the relay and then uploaded anew for each
 * chat. After these waits it checks that the object, the account and the session generation are
 * still the same before it touches the outbox. It returns without waiting for the outbox to store
 * or send anything.
 */
#include "session/messages/forwarding.h"

#include "core/errors.h"
#include "domain/message_links.h"
#include "l10n/texts_session.h"
#include "session/messages/outbox.h"
#include "session/read_model.h"
#include "session/session_context.h"

namespace zuno {

namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Same words as the outbox's: the signed-in account or the session changed under the call.
QString sessionChanged() { return QStringLiteral("Session changed"); }

// The preview stays unset when the source has no thumbnail, so the relay can tell none from an
// empty one. The chat id is the target's, not the source's.
MediaUpload uploadOf(qint64 chatId, QByteArray bytes, const v1::Attachment& source) {
    MediaUpload upload;
    upload.chatId = chatId;
    upload.bytes = std::move(bytes);
    upload.mime = qs(source.mime());
    upload.name = qs(source.name());
    upload.width = source.width();
    upload.height = source.height();
    upload.durationMs = source.duration_ms();
    upload.waveform.assign(source.waveform().begin(), source.waveform().end());
    if (!source.thumb().empty())
        upload.preview = QByteArray::fromStdString(source.thumb());
    return upload;
}

} // namespace

// A chat without a title shows as the favourites or the generic chat name, and a username such as
// news adds " (@news)" to the attribution. A source without text gets the attribution line alone.
QString Forwarding::forwardedText(qint64 sourceChatId, const v1::Message& source) const {
    QString title = _model.chatTitle(sourceChatId).value_or(QString());
    if (title.isEmpty())
        title = _model.chatTypeOf(sourceChatId) == v1::CHAT_TYPE_FAVORITES ? L::favorites() : L::chat2();
    QString handle;
    if (const auto* chat = _model.chatOf(sourceChatId); chat && !chat->username().empty())
        handle = QStringLiteral(" (@") + qs(chat->username()) + u')';
    const QString text = qs(source.text());
    if (text.isEmpty())
        return L::forwardedFromSourceTitleSourceUsername(title, handle);
    // A forwarded message forwarded again keeps its one attribution.
    if (forwardAttribution(text))
        return text;
    return L::forwardedFromSourceTitleSourceUsernameNOriginal(title, handle, text);
}

QCoro::Task<QList<QString>> Forwarding::forwardToChats(QList<qint64> targets, qint64 sourceChatId, qint64 seq) {
    QList<QString> ids;
    if (targets.isEmpty())
        co_return ids;
    const v1::Message* cached = _model.cachedMessage(sourceChatId, seq);
    if (!cached || cached->deleted())
        throw StateError(L::messageUnavailable());
    // A copy: the model may drop or replace the message while a transfer runs.
    const v1::Message source = *cached;
    const QString text = forwardedText(sourceChatId, source);
    const std::optional<qint64> account = _scope.myAccountId();
    const qint64 generation = _scope.generation();
    const auto alive = _life.watch();

    // Unset means not fetched yet, which an empty byte array could not tell from an empty file.
    // The first target fills it and later ones reuse it.
    std::optional<QByteArray> bytes;
    for (const qint64 target : targets) {
        std::optional<v1::Attachment> attachment;
        if (source.has_attachment()) {
            if (!_relay)
                throw StateError(L::errPlatformUnsupported());
            AttachmentRelay& relay = *_relay;
            if (!bytes) {
                auto download = relay.attachmentBytes(source.attachment());
                bytes = co_await std::move(download);
            }
            // Nothing is queued for an account that has gone meanwhile.
            if (!alive || _scope.generation() != generation || _scope.myAccountId() != account)
                throw StateError(sessionChanged());
            auto upload = relay.uploadMedia(uploadOf(target, *bytes, source.attachment()));
            attachment = co_await std::move(upload);
            if (!alive || _scope.generation() != generation || _scope.myAccountId() != account)
                throw StateError(sessionChanged());
        }
        auto [id, firstWrite] = _outbox.enqueue(target, text, std::nullopt, source.kind(), std::move(attachment), {});
        Q_UNUSED(firstWrite) // runs on by itself; a failed write moves the item to the failed list
        ids.append(id);
    }
    co_return ids;
}

} // namespace zuno
