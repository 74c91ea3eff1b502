#pragma once

#include "core/completer.h"
#include "media/cache_backend.h"

#include <QHash>
#include <QJsonObject>

#include <memory>

namespace zuno {

// The media cache on the local file system: one file per file id in `folder`,
// "<id>.part" while it is being written, and "index.json" with the kind, size
// and time of each file. The index lives in memory once read; every change is
// written by one serialised writer (QSaveFile, newest state wins), so changes
// made while a write runs are never lost.
class IoMediaCache final : public MediaCacheBackend {
public:
    static constexpr qint64 kMaxBytes = 200 * 1024 * 1024;
    static constexpr qint64 kStalePartSecs = 24 * 60 * 60;

    // `maxBytes`: the trimming bound, smaller only in tests.
    explicit IoMediaCache(QString folder, qint64 maxBytes = kMaxBytes);
    ~IoMediaCache() override;

    QCoro::Task<MediaRef> put(QString fileId, QByteArray bytes, MediaKind kind) override;
    QCoro::Task<MediaRef> putFile(QString fileId, QString sourcePath, MediaKind kind) override;
    QCoro::Task<std::optional<MediaRef>> get(QString fileId) override;
    QCoro::Task<std::optional<QByteArray>> getBytes(QString fileId) override;
    QCoro::Task<bool> hasOriginal(QString fileId, qint64 size) override;
    QCoro::Task<qint64> totalBytes() override;
    QCoro::Task<CacheStats> stats() override;
    QCoro::Task<qint64> purge(QSet<MediaKind> kinds) override;
    QCoro::Task<> dropCorrupt(QString path) override;
    QCoro::Task<> flush() override;
    QString folder() const override { return _folder; }

    static bool _validId(const QString& fileId);

private:
    struct Source; // bytes in memory or a file to take over
    struct IndexWriter;
    using Lock = std::shared_ptr<core::Completer<bool>>;

    QCoro::Task<MediaRef> _lockedPut(QString fileId, Source source, MediaKind kind);
    QCoro::Task<MediaRef> _putUnlocked(QString fileId, Source source, MediaKind kind);
    QCoro::Task<> _waitForPut(const QString& fileId);
    void _trim(const QString& justStored);
    bool _isCacheFile(const QString& name) const;
    static bool _isPartFile(const QString& name);
    void _saveIndex();
    QJsonObject& _loadIndex();
    QString _indexFile() const;
    QString _path(const QString& fileId) const;
    bool _checkId(const QString& fileId) const;
    void _dropUnhealthy(const QString& fileId);
    bool _healthy(const QString& fileId, std::optional<qint64> expected);
    void _ensureFolder() const;

    QString _folder;
    qint64 _maxBytes;
    QHash<QString, Lock> _locks; // the running put of each file id
    std::optional<QJsonObject> _index;
    std::shared_ptr<IndexWriter> _writer;
};

} // namespace zuno
