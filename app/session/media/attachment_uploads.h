#pragma once

#include "core/completer.h"
#include "core/life_token.h"
#include "session/media/attachment_uploader.h"
#include "session/messages/outbox.h"
#include "store/pending_media_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class Notifier;
class PrefsZunoStore;
class ReadModel;

// A picked file to send as a media message.
struct PendingMediaSend {
    qint64 chatId = 0;
    PendingMediaFile file;
    v1::MessageKind kind = v1::MESSAGE_KIND_DOCUMENT;
    QString mime;
    QString name;
    QByteArray thumb;
    QString text;
    int width = 0;
    int height = 0;
    int durationMs = 0;
    QList<int> waveform;
    std::vector<v1::Entity> entities;
    std::optional<qint64> replyTo;
    // A resend of expired media: the size the stored copy must have, and
    // whether the resend is still allowed (asked again after every await).
    std::optional<qint64> resendSize;
    std::function<bool()> resendAllowed;
};

// Media messages from the picked file to the uploaded attachment: the pending
// file is stored with its outbox item, uploaded before the item is sent (in
// memory below 10 MiB, through the resumable spool from there), and a cancel
// is written down as an abort record first and worked off until the server
// has dropped the upload.
class AttachmentUploads final : public PendingUploads {
public:
    AttachmentUploads(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ReadModel& model,
                      PrefsZunoStore& store, Outbox& outbox);

    // The media pipeline; not owned. Without one, items wait for their upload.
    void setUploader(AttachmentUploader* uploader) { _uploader = uploader; }
    AttachmentUploader* uploader() const { return _uploader; }

    // Stores the file and queues its message; the new client message id.
    QCoro::Task<QString> enqueuePendingMedia(PendingMediaSend send);
    // Uploads bytes in memory at once (online only) and returns the attachment.
    QCoro::Task<v1::Attachment> uploadMedia(BytesUpload upload, std::shared_ptr<UploadCancel> cancel = {});
    // Cancels the queued media send; with nothing to cancel it works off the records.
    QCoro::Task<> cancelPendingMedia(QString clientMsgId);
    // The session reset: every running attempt stops.
    void cancelAll();

    // ---- PendingUploads ----
    QCoro::Task<std::optional<OutboxItem>> upload(OutboxItem item) override;
    QCoro::Task<> uploaded(OutboxItem before) override;
    QCoro::Task<> recover() override;
    bool abortsPending() const override { return _abortsPending; }

    bool uploading(const QString& clientMsgId) const { return _controls.contains(clientMsgId); }
    int deferStreak(const QString& clientMsgId) const;

    static QString spoolKey(const StoreScope& account, const QString& clientMsgId);
    static QString progressKey(const QString& clientMsgId) { return QStringLiteral("up:") + clientMsgId; }
    // The record written before a cancel: "media-v1:" + [operation id, local path]
    // when the item had an operation id, else the bare local path.
    static QString abortRecordOf(const OutboxItem& item);
    // (local path, operation id) of a record.
    static std::pair<QString, QString> abortRecord(const QString& clientMsgId, const QString& record);

    static constexpr qint64 kSpoolFrom = 10485760;
    static constexpr int kStuckEvery = 20;

private:
    QCoro::Task<v1::Attachment> _uploadPending(ZunoConnection& connection, StoreScope account, OutboxItem item,
                                               std::shared_ptr<UploadCancel> cancel);
    void _failed(const OutboxItem& item, std::exception_ptr failure);
    void _bumpStreak(const QString& clientMsgId, const QString& errorType);
    QCoro::Task<> _awaitInFlight(QString clientMsgId);
    QCoro::Task<> _clean(StoreScope account, QString clientMsgId, QString record);
    QCoro::Task<> _saveLists();
    bool _sendValid(qint64 generation, const StoreScope& account, const PendingMediaSend& send) const;

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ReadModel& _model;
    PrefsZunoStore& _store;
    Outbox& _outbox;
    AttachmentUploader* _uploader = nullptr;
    std::map<QString, std::shared_ptr<UploadCancel>> _controls;
    std::map<QString, std::shared_ptr<core::Completer<bool>>> _inFlight;
    std::map<QString, std::pair<int, QString>> _streaks; // deferred attempts in a row, last error type
    bool _abortsPending = false;
    core::LifeToken _life;
};

} // namespace zuno
