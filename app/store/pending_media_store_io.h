#pragma once

#include "store/pending_media_store.h"

#include <QIODevice>

#include <memory>

namespace zuno {

// In-memory bytes are written in pieces of this size.
inline constexpr qint64 kPendingWriteChunk = 262'144;

// The store on the local file system. Every file is written under a temporary name
// and renamed into place, so a handle never names a half-written file.
class _IoPendingStore final : public PendingMediaStoreBackend {
public:
    explicit _IoPendingStore(QString directory);

    QCoro::Task<PersistedMedia> persist(PendingMediaFile file, QString key, QString name) override;
    QCoro::Task<QByteArray> read(QString handle) override;
    QCoro::Task<> remove(QString handle) override;

    const QString& directory() const { return _directory; }

private:
    QString _directory;
};

// The store in the application-support directory's "pending_media".
std::unique_ptr<PendingMediaStoreBackend> createPendingStoreBackend();

// "<key>-<base name of name>"; a key outside [a-zA-Z0-9_-] is replaced by its SHA-256 hex.
QString pendingMediaFileName(const QString& key, const QString& name);

// Writes all of `bytes` in chunks of `chunk` bytes; false at the first short write.
bool writeInChunks(QIODevice& out, const QByteArray& bytes, qint64 chunk = kPendingWriteChunk);

} // namespace zuno
