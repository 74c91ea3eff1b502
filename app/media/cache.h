#pragma once

#include "media/cache_backend.h"

#include <memory>

namespace zuno {

// Decrypted attachments kept on disk under their server file id, so they open
// without another download. Files live in the per-user application-data folder
// "media_cache" with "index.json"; the cache trims itself to 200 MiB (oldest
// first) after every put and checks a file's health before handing it out.
//
// File ids must match ^[A-Za-z0-9_-]{1,128}$; an invalid id is never turned
// into a path (put fails with ArgumentError "недопустимый file_id для кэша",
// the lookups answer none/false). Puts of one id run one after the other, and
// lookups of an id wait for its running put. All calls are made on the UI thread.
class MediaCache {
public:
    explicit MediaCache(std::unique_ptr<MediaCacheBackend> backend);

    // The process-wide cache, made on first use over the app-data folder.
    static MediaCache& I();
    // Replaces it (tests); nullptr goes back to the process-wide one.
    static void setInstance(MediaCache* cache);

    // Stores `bytes` (not empty: ArgumentError "empty media bytes") as `fileId`,
    // replacing an older copy, and returns the stored file.
    QCoro::Task<MediaRef> put(QString fileId, QByteArray bytes, MediaKind kind) { return _b->put(fileId, bytes, kind); }
    // The same for a large file already on disk (a streamed decryption): the
    // file is moved into the cache (copied, then removed, across file systems).
    QCoro::Task<MediaRef> putFile(QString fileId, QString sourcePath, MediaKind kind) {
        return _b->putFile(fileId, sourcePath, kind);
    }
    // The cached file, or none when absent or unhealthy (an unhealthy one is deleted).
    QCoro::Task<std::optional<MediaRef>> get(QString fileId) { return _b->get(fileId); }
    QCoro::Task<std::optional<QByteArray>> getBytes(QString fileId) { return _b->getBytes(fileId); }
    // Whether the cache holds a healthy copy of exactly `size` bytes; deletes nothing.
    QCoro::Task<bool> hasOriginal(QString fileId, qint64 size) { return _b->hasOriginal(fileId, size); }
    // Bytes of every file in the folder, unfinished ones included.
    QCoro::Task<qint64> totalBytes() { return _b->totalBytes(); }
    QCoro::Task<CacheStats> stats() { return _b->stats(); }
    // Deletes the files of these kinds and every unfinished file; the bytes freed.
    QCoro::Task<qint64> purge(QSet<MediaKind> kinds) { return _b->purge(kinds); }
    // A file that failed to decode: deleted with its index entry, but only when
    // it is a file of this cache; any other path is left alone.
    QCoro::Task<> dropCorrupt(QString path) { return _b->dropCorrupt(path); }
    // Waits until the index on disk holds every change made so far.
    QCoro::Task<> flush() { return _b->flush(); }
    QString folder() const { return _b->folder(); }

    MediaCacheBackend& backend() { return *_b; }

private:
    std::unique_ptr<MediaCacheBackend> _b;
};

// The backend for this platform over "media_cache" in the per-user
// application-data folder (a private temporary folder when there is none).
std::unique_ptr<MediaCacheBackend> createCacheBackend();
// Where media keeps its files: the per-user application-data folder. Decrypted
// media and keys are the user's alone, so without one it is a folder of its own
// in the temporary folder that only this user may enter, never that folder itself.
QString mediaDataFolder();

} // namespace zuno
