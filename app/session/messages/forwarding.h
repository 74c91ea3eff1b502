#pragma once

#include "core/life_token.h"

#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zuno {

class AccountScope;
class Outbox;
class ReadModel;

// One file to upload into a chat as a new attachment, with the facts of the
// attachment it copies.
struct MediaUpload {
    qint64 chatId = 0;
    QByteArray bytes;
    QString mime;
    QString name;
    qint32 width = 0;
    qint32 height = 0;
    qint32 durationMs = 0;
    std::vector<quint32> waveform;
    std::optional<QByteArray> preview;
};

// What forwarding needs of the media transfer: the plain bytes of a received
// attachment (cached or downloaded) and a fresh upload of bytes into a chat.
class AttachmentRelay {
public:
    virtual ~AttachmentRelay() = default;
    virtual QCoro::Task<QByteArray> attachmentBytes(v1::Attachment attachment) = 0;
    virtual QCoro::Task<v1::Attachment> uploadMedia(MediaUpload upload) = 0;
};

// Forwarding a cached message to other chats: each target gets a new outbox
// item whose text starts with an attribution line, with the source's kind and
// a fresh upload of its attachment. Entities and the reply target stay behind.
class Forwarding {
public:
    Forwarding(AccountScope& scope, const ReadModel& model, Outbox& outbox)
        : _scope(scope), _model(model), _outbox(outbox) {}

    // Null until the media transfer is there; a source with an attachment then
    // cannot be forwarded.
    void setRelay(AttachmentRelay* relay) { _relay = relay; }

    // The new client message ids, one per target in order. Fails before queueing
    // anything when the source is not cached or deleted; a failed download or
    // upload ends the call and leaves the items for earlier targets queued.
    QCoro::Task<QList<QString>> forwardToChats(QList<qint64> targets, qint64 sourceChatId, qint64 seq);

    // The text a forwarded copy of `source` (from `sourceChatId`) carries.
    QString forwardedText(qint64 sourceChatId, const v1::Message& source) const;

private:
    AccountScope& _scope;
    const ReadModel& _model;
    Outbox& _outbox;
    AttachmentRelay* _relay = nullptr;
    core::LifeToken _life;
};

} // namespace zuno
