#pragma once

#include "domain/attachment_rules.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

class ComposerArea;
class ComposerDrafts;
class ZunoSession;

// A file the user chose: on disk at `path`, or bytes held only in memory (a
// camera shot, an edited photo). Nothing picked is the record with neither.
struct PickedFile {
    QByteArray bytes;
    QString name;
    QString mime;
    std::optional<QString> path;
    qint64 size = 0;

    bool picked() const { return path.has_value() || !bytes.isEmpty(); }
};

// The composer's road from the attach button to a queued media message: the
// sheet, the file dialog and its checks, the media composer, and the outbox.
// The composer shows its progress circle and keeps the attach button off
// while a road runs; a failure lands in its error line.
class ComposerAttachments : public QObject {
    Q_OBJECT
public:
    ComposerAttachments(ZunoSession& session, qint64 chatId, ComposerArea& area);

    // Opens the sheet and runs what its entry starts.
    QCoro::Task<> showAttachSheet();
    // A photo from the camera page, through the media composer into the outbox.
    QCoro::Task<> openCameraAttach();
    // Picks a file of the kind, lets the media composer see it and queues it.
    QCoro::Task<> pickAndSend(attach::PickedKind kind);
    // The dialog and the size checks; the empty record when nothing was picked.
    // AttachmentTooLargeError for an empty file or one over the limit.
    QCoro::Task<PickedFile> pickFile(attach::FileType type, attach::PickSource source);
    // The media composer, then the queue; true when a message was queued.
    QCoro::Task<bool> openComposerAndSend(attach::PickedKind kind, PickedFile picked);

Q_SIGNALS:
    // A media message went into the outbox: the feed settles at its end.
    void queued();

private:
    QCoro::Task<> _sendPicked(attach::PickedKind kind, PickedFile picked, QString caption,
                              std::optional<qint64> revision, QPointer<ComposerDrafts> drafts,
                              std::optional<QByteArray> thumb);
    // Still this chat's composer, bound to the session's current drafts store.
    bool _stillOn(const QPointer<ComposerDrafts>& drafts) const;

    ZunoSession& _session;
    qint64 _chatId;
    ComposerArea& _area;
};

} // namespace zuno
