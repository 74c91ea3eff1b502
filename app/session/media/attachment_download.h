#pragma once

#include "core/completer.h"
#include "core/errors.h"
#include "core/life_token.h"
#include "domain/media_kind.h"

#include "zuno/v1/model.pb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;
class ModelState;
class Notifier;
class ZunoConnection;
namespace v1 {
class FileDownload;
}

// One received blob for the media pipeline to fetch and keep.
struct AttachmentFetch {
    QString url;
    QString progressKey; // the transfer registry's key
    QString cacheKey;
    QString keyB64; // empty: the blob is kept as it came
    MediaKind kind = MediaKind::other;
    qint64 expectedBlobBytes = 0; // 0: unknown
    bool wantBytes = false;       // hand the plaintext back too, whatever the cache keeps
};

// What a fetch left behind: the cached file (which the cache may already have
// trimmed away) and, when asked for, the plaintext itself.
struct FetchedMedia {
    QString path;
    std::optional<QByteArray> bytes;
};

// What the session needs of the media pipeline for received attachments. The
// pipeline sits above the session; start-up hands the session its implementation.
class AttachmentMedia {
public:
    virtual ~AttachmentMedia() = default;
    // The path of a healthy cached copy; none when the cache holds none.
    virtual QCoro::Task<std::optional<QString>> cachedFile(QString cacheKey) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> cachedBytes(QString cacheKey) = 0;
    // GET with progress, the blob counted in the traffic meter under its kind,
    // decrypted off the UI thread and put in the cache. Nothing reaches the
    // cache unless the whole blob arrived and verified; with `wantBytes` a
    // failed cache write is no failure, the bytes are the answer.
    virtual QCoro::Task<FetchedMedia> fetch(AttachmentFetch fetch) = 0;
    // Whether the failure is a blob whose authentication tag did not match.
    virtual bool isTagMismatch(std::exception_ptr failure) const = 0;
};

// Asked for media before start-up handed the session a media pipeline.
class NoMediaPipelineError : public StateError {
public:
    NoMediaPipelineError() : StateError(QStringLiteral("media is not available")) {}
};

// Received attachments as local files: the cache first, else one download per
// file id for every caller at once; files the server reports expired are marked
// in the read model and the local database; other people's new media downloads
// by itself when the automatic-download policy allows it.
class AttachmentDownloads {
public:
    AttachmentDownloads(ConnectionProvider& connection, AccountScope& scope, Notifier& notifier, ModelState& state)
        : _connection(connection), _scope(scope), _notifier(notifier), _state(state) {}

    void setMedia(AttachmentMedia* media) { _media = media; }

    bool mediaExpired(const v1::Attachment& attachment) const;
    // The path of the decrypted file in the media cache.
    QCoro::Task<QString> downloadAttachment(v1::Attachment attachment, std::optional<MediaKind> cacheKind = {});
    // downloadAttachment remembered per file id: a success for the session's life,
    // a failure not at all.
    QCoro::Task<QString> attachmentFile(v1::Attachment attachment, std::optional<MediaKind> cacheKind = {});
    // The plaintext: the cache's copy, else downloaded and handed over as it
    // was decrypted (the cache keeps a copy when it can).
    QCoro::Task<QByteArray> attachmentBytes(v1::Attachment attachment);
    // The server's loudness-normalised copy of an audio attachment, waited for
    // while the server prepares it (at most 600 s).
    QCoro::Task<QString> downloadNormalizedAudio(v1::Attachment attachment);
    // One get-file request; an expired-media answer marks the file expired.
    QCoro::Task<v1::FileDownload> getMedia(ZunoConnection& connection, QString fileId, bool normalize = false,
                                           std::optional<qint64> openedAtMs = std::nullopt);
    // A server message entered the model: maybe start its download.
    void maybeAutoDownload(const v1::Message& message);
    // The session reset: remembered files are forgotten.
    void reset() { _files.clear(); }

    // The reason word of the "media.download_failed" event for a failure.
    static QString failureReason(std::exception_ptr failure, bool tagMismatch);

    static constexpr qint64 kNormalizePollMs = 1200;
    static constexpr qint64 kNormalizeLimitMs = 600'000;

private:
    // One run shared by its callers. The path is kept beside the completion:
    // Completer::wait hands its value out by move, so only one waiter could have it.
    struct Run {
        core::Completer<bool> done;
        FetchedMedia got;
        bool keepsBytes = false; // the bytes stay beside the path for every waiter
    };
    using Shared = std::shared_ptr<Run>;
    static QCoro::Task<FetchedMedia> _waitFor(Shared run);
    static QCoro::Task<QString> _pathOf(Shared run);
    AttachmentMedia& _requireMedia() const;
    void _checkMedia(const v1::Attachment& attachment) const;
    QCoro::Task<> _run(Shared done, std::map<QString, Shared>* runs, QString key, QCoro::Task<FetchedMedia> work);
    QCoro::Task<FetchedMedia> _download(v1::Attachment attachment, std::optional<MediaKind> cacheKind,
                                        bool wantBytes);
    QCoro::Task<FetchedMedia> _downloadUncached(v1::Attachment attachment, std::optional<MediaKind> cacheKind,
                                                bool wantBytes);
    QCoro::Task<FetchedMedia> _fetchBlob(v1::FileDownload reply, v1::Attachment attachment, QString cacheKey,
                                         MediaKind kind, bool wantBytes);
    QCoro::Task<FetchedMedia> _downloadNormalizedUncached(v1::Attachment attachment);
    QCoro::Task<> _autoDownload(v1::Attachment attachment);
    void _markExpired(const QString& fileId);

    ConnectionProvider& _connection;
    AccountScope& _scope;
    Notifier& _notifier;
    ModelState& _state;
    AttachmentMedia* _media = nullptr; // not owned
    std::map<QString, Shared> _inFlight;   // by file id, while the download runs
    std::map<QString, Shared> _files;      // by file id, successes stay
    std::map<QString, Shared> _normalized; // by cache key, while the fetch runs
    core::LifeToken _life;
};

} // namespace zuno
