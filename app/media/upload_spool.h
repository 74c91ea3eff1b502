#pragma once

#include "media/media_upload.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// A large attachment encrypted once, by streaming, into a media blob on disk
// beside a small manifest, keyed by its message: every retry, also after a
// restart, sends the same bytes under the same key. Lives in
// "<app data>/resume_spool/<sha256 of the spool key>/" ("blob", "manifest").
// Folders are 0700 and files 0600; the content key is sealed with the vault in
// the manifest ("vault:" + sealed text), plain keys of older manifests are read.
// Preparations and deletions run one at a time in the process, and under an
// exclusive lock on "resume_spool/.lock" across processes.
class ResumeSpool {
public:
    qint64 size() const { return _size; }           // plaintext bytes
    const QString& sha256() const { return _sha256; } // of the plaintext, lower-case hex
    const QString& key() const { return _key; }       // base64 content key
    qint64 blobLength() const { return _size + 28; }
    const QString& blobPath() const { return _blobPath; }

    // Reuses a valid spool for `spoolKey` or builds a new one from `localPath`.
    // MissingPendingMediaException when it must be built and the file is gone;
    // ArgumentError "Missing client message ID" for an empty key.
    static QCoro::Task<ResumeSpool> prepare(QString localPath, QString spoolKey);
    // Removes the spool; nothing happens when there is none.
    static QCoro::Task<> remove(QString spoolKey);

    // The UUID-shaped name of the resumable upload for this spool and scope.
    QString operationId(const QString& scope) const;
    // Exactly end − start bytes of the blob; ArgumentError outside 0…blobLength,
    // StateError "Incomplete media spool" when the file is short.
    QCoro::Task<QByteArray> readRange(qint64 start, qint64 end) const;
    // The whole blob in chunks of at most 256 KiB, each read when asked for.
    ChunkStream openRead() const;
    // The upload's view of it.
    EncryptedSource source() const;

    static QString _id(const QString& spoolKey);
    // The spool root; tests point it elsewhere (empty: back to the app-data folder).
    static QString root();
    static void setRootForTests(const QString& path);
    static QString manifestText(const QString& source, qint64 size, const QString& sha256, const QString& keyField);

private:
    qint64 _size = 0;
    QString _sha256;
    QString _key;
    QString _blobPath;
};

} // namespace zuno
