#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zuno {

// A handle names no file any more (the user or the system removed it).
class MissingPendingMediaException : public Error {
public:
    explicit MissingPendingMediaException(const QString& localPath)
        : Error(QStringLiteral("pending-вложение не найдено: ") + localPath), _localPath(localPath) {}
    const QString& localPath() const { return _localPath; }

private:
    QString _localPath;
};

// A picked or recorded file: a path on disk, or bytes held in memory.
struct PendingMediaFile {
    std::optional<QString> path;
    QByteArray bytes;

    static PendingMediaFile fromPath(const QString& path) { return {path, {}}; }
    static PendingMediaFile fromBytes(const QByteArray& bytes) { return {std::nullopt, bytes}; }
};

struct PersistedMedia {
    QString handle; // full path of the stored file
    qint64 size = 0;
};

class PendingMediaStoreBackend {
public:
    virtual ~PendingMediaStoreBackend() = default;
    virtual QCoro::Task<PersistedMedia> persist(PendingMediaFile file, QString key, QString name) = 0;
    virtual QCoro::Task<QByteArray> read(QString handle) = 0;
    virtual QCoro::Task<> remove(QString handle) = 0;
};

// Files of queued media messages, kept until they are uploaded or dropped. The
// handles inside the outbox are the only index.
class PendingMediaStore {
public:
    // Copies the file into the store; the source is never moved or changed.
    static QCoro::Task<PersistedMedia> persist(PendingMediaFile file, QString key, QString name);
    // Throws MissingPendingMediaException when the file has gone.
    static QCoro::Task<QByteArray> read(QString handle);
    // Deletes the file when it exists; never throws.
    static QCoro::Task<> remove(QString handle);

    static QCoro::Task<PendingMediaStoreBackend*> _get();
    // Replaces the process-wide backend (tests); nullptr goes back to the file system.
    static void setBackend(std::unique_ptr<PendingMediaStoreBackend> backend);
};

// Streams a stored file without loading it whole; ends with
// MissingPendingMediaException when the file has gone.
QCoro::AsyncGenerator<QByteArray> pendingPlainChunks(QString handle);

} // namespace zuno
