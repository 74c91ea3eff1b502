/*
 * Defines the abstract interface through which cached media files are stored, looked up, counted
 * and removed. Files are addressed by file id, except in dropCorrupt, which takes a path. Apart
 * from folder(), the operations are coroutines, and a lookup that finds nothing gives an empty
 * optional.
 */
#pragma once

#include "domain/media_kind.h"
#include "media/media_ref.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>

namespace zuno {

// Both counts start at zero, so stats code can create a kind's entry with `out[kind]` and add to
// it straight away.
struct CacheKindStats {
    qint64 bytes = 0;
    qint64 files = 0;
    bool operator==(const CacheKindStats&) const = default;
};
using CacheStats = std::map<MediaKind, CacheKindStats>; // kinds without files are absent

// Where the media cache keeps its files; see MediaCache for the meaning of each call.
class MediaCacheBackend {
public:
    virtual ~MediaCacheBackend() = default;

    virtual QCoro::Task<MediaRef> put(QString fileId, QByteArray bytes, MediaKind kind) = 0;
    virtual QCoro::Task<MediaRef> putFile(QString fileId, QString sourcePath, MediaKind kind) = 0;
    virtual QCoro::Task<std::optional<MediaRef>> get(QString fileId) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> getBytes(QString fileId) = 0;
    virtual QCoro::Task<bool> hasOriginal(QString fileId, qint64 size) = 0;
    virtual QCoro::Task<qint64> totalBytes() = 0;
    virtual QCoro::Task<CacheStats> stats() = 0;
    virtual QCoro::Task<qint64> purge(QSet<MediaKind> kinds) = 0;

    virtual QCoro::Task<> dropCorrupt(QString path) = 0;
    virtual QCoro::Task<> flush() = 0;
    virtual QString folder() const = 0;
};

} // namespace zuno
