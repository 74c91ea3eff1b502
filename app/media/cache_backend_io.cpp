/*
 * Stores media files in one folder and keeps their kind, size and time in a JSON index held in
 * memory. A put checks its input, waits for an earlier put of the same id, fills "<id>.part",
 * renames it to the final name, updates the index and trims the folder to its byte limit. Reads
 * first wait for the put registered for their id, then compare the file with the index. File
 * contents and index text are written on worker threads, while the maps and the index are changed
 * by the calling coroutines. Call flush() when the index has to be settled on disk before going
 * on.
 */
#include "media/cache_backend_io.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "store/diag_events.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zuno {

namespace {

const QString kIndexName = QStringLiteral("index.json");
const QString kPartSuffix = QStringLiteral(".part");

QString invalidIdText() { return QStringLiteral("недопустимый file_id для кэша"); }

struct FileEntry {
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

// Takes a snapshot of the folder, so callers can remove files while they loop over the result.
// Names come without the folder, and a folder that does not exist gives an empty list.
std::vector<FileEntry> listFiles(const QString& folder) {
    std::vector<FileEntry> out;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    out.reserve(size_t(infos.size()));
    for (const QFileInfo& info : infos)
        out.push_back({info.fileName(), info.size(), info.lastModified()});
    return out;
}

// Writes `bytes` to `part` and flushes it to disk; "" or the failure's text.
QString writePart(const QString& part, const QByteArray& bytes) {
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("media cache file cannot be created");
    // A short write counts as a failure, and flush() brings out errors that buffering would
    // otherwise hide until the file closes.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return QStringLiteral("media cache file write failed");
    return {};
}

// Copies `source` to `part` in chunks, for a file on another file system.
QString copyPart(const QString& source, const QString& part) {
    QFile in(source);
    QFile out(part);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("media file cannot be opened");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("media cache file cannot be created");
    // The buffer holds 1 MiB and needs no initial contents, because just the `n` bytes read are
    // written out. With full reads, a 2.5 MiB file arrives as 1, 1 and 0.5 MiB, and then a read of
    // 0 ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return QStringLiteral("media file read failed");
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return QStringLiteral("media cache file write failed");
    }
    return out.flush() ? QString() : QStringLiteral("media cache file write failed");
}

// Replaces `to` in one step, as rename(2) does; QFile::rename refuses an existing target.
bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// JSON numbers arrive as doubles, so a whole number is recognised by surviving the trip through
// qint64: 1024 passes, while 10.5, 0, -3, a string or a missing value do not.
bool isIntegerAboveZero(const QJsonValue& v) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d > 0 && d == double(qint64(d));
}

} // namespace

// Bytes to store, or a file on disk whose contents become the cached file.
struct IoMediaCache::Source {
    QByteArray bytes;
    QString path;
};

// One writer for the index: the newest text waits in `pending`; a running
// write picks it up when done, so writes never overlap and the last one wins.
struct IoMediaCache::IndexWriter {
    QString file;
    std::optional<QByteArray> pending;
    bool running = false;
    std::vector<core::Completer<bool>> idleWaiters;

    // The coroutine holds its own shared pointer, so a write under way can finish after the cache
    // object is gone. It starts running at the call, which sets `running` before _saveIndex
    // returns and keeps a second writer from starting.
    static QCoro::Task<> run(std::shared_ptr<IndexWriter> self) {
        self->running = true;
        while (self->pending) {
            // `pending` is emptied before the await. A save made during the write fills it again,
            // and the loop then takes another round; clearing it afterwards would drop that newer
            // text.
            const QByteArray text = *std::exchange(self->pending, std::nullopt);
            const QString file = self->file;
            QFuture<bool> job = QtConcurrent::run([file, text] {
                // QSaveFile writes to a temporary file and replaces the index in commit(), so a
                // write that fails midway leaves the previous index readable.
                QSaveFile out(file);
                return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
            });
            if (!co_await job)
                qCWarning(lcMedia).noquote() << "cache index not written; the old one stays";
        }
        self->running = false;
        // The list is swapped out first, so a flush() called by a resumed waiter adds itself to a
        // fresh list and not to the one being walked.
        for (auto& waiter : std::exchange(self->idleWaiters, {}))
            waiter.complete(true);
    }
};

IoMediaCache::IoMediaCache(QString folder, qint64 maxBytes)
    : _folder(std::move(folder)), _maxBytes(maxBytes), _writer(std::make_shared<IndexWriter>()) {
    // The writer keeps its own copy of the path because it may outlive this object.
    _writer->file = _indexFile();
}

// Does not wait for an index write still under way. An owner that needs the index on disk awaits
// flush() first.
IoMediaCache::~IoMediaCache() = default;

// Accepts 1 to 128 letters, digits, underscores or hyphens. A slash or a dot fails the match,
// which keeps ids from naming another folder and from colliding with "index.json" or a ".part"
// name.
bool IoMediaCache::_validId(const QString& fileId) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return re.match(fileId).hasMatch();
}

bool IoMediaCache::_checkId(const QString& fileId) const {
    if (_validId(fileId))
        return true;
    DiagEvents::record(QStringLiteral("cache.invalid_file_id"), QStringLiteral("io"),
                       QStringLiteral("id=%1:%2").arg(fileId.size()).arg(fileId));
    return false;
}

QString IoMediaCache::_path(const QString& fileId) const { return _folder + u'/' + fileId; }

QString IoMediaCache::_indexFile() const { return _folder + u'/' + kIndexName; }

// Strips the suffix and checks the rest as an id: "abc.part" leaves "abc" and counts, ".part"
// leaves an empty name and does not, and neither does "a.b.part".
bool IoMediaCache::_isPartFile(const QString& name) {
    return name.endsWith(kPartSuffix) && _validId(name.chopped(kPartSuffix.size()));
}

// Only names this cache makes count: a file id, so never "index.json", a
// ".part" file or anything the index writer leaves behind.
bool IoMediaCache::_isCacheFile(const QString& name) const { return _validId(name); }

void IoMediaCache::_ensureFolder() const {
    QDir dir(_folder);
    if (dir.exists())
        return;
    if (!QDir().mkpath(_folder))
        throw StateError(QStringLiteral("media cache folder cannot be created"));
    // Reached just for a folder created by this call; one that already existed keeps the
    // permissions it has.
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Reads the index file on first use and works from memory afterwards. A missing or unparsable file
// gives an empty index, and a value that is no object becomes an empty entry, so lookups can chain
// toObject() without checks.
QJsonObject& IoMediaCache::_loadIndex() {
    if (!_index) {
        QJsonObject loaded;
        QFile f(_indexFile());
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            const QJsonObject top = doc.object(); // empty when the top level is no object
            for (auto it = top.begin(); it != top.end(); ++it)
                loaded.insert(it.key(), it.value().toObject());
        }
        _index = loaded;
    }
    return *_index;
}

void IoMediaCache::_saveIndex() {
    // Replaces any text still waiting. If three saves arrive during one write, a single further
    // write follows, carrying the third state.
    _writer->pending = QJsonDocument(_loadIndex()).toJson(QJsonDocument::Compact);
    if (!_writer->running)
        IndexWriter::run(_writer); // not awaited: the writer carries on by itself and flush() waits for it
}

QCoro::Task<> IoMediaCache::flush() {
    if (!_writer->running && !_writer->pending)
        co_return;
    core::Completer<bool> idle;
    _writer->idleWaiters.push_back(idle);
    co_await idle.wait();
}

// Tells whether the cached file can be served: it must exist, hold at least one byte, and match
// both `expected`, if given, and the size in the index. With 5000 in the index and 4096 bytes on
// disk the answer is false.
bool IoMediaCache::_healthy(const QString& fileId, std::optional<qint64> expected) {
    try {
        const QFileInfo info(_path(fileId));
        if (!info.exists() || !info.isFile() || info.size() <= 0)
            return false;
        if (expected && info.size() != *expected)
            return false;
        const QJsonValue size = _loadIndex().value(fileId).toObject().value(QStringLiteral("size"));
        // A missing or odd size in the index is no reason to reject the file, so files stay usable
        // after the index was lost.
        if (isIntegerAboveZero(size) && info.size() != qint64(size.toDouble()))
            return false;
        return true;
    } catch (...) {
        return false;
    }
}

void IoMediaCache::_dropUnhealthy(const QString& fileId) {
    QFile::remove(_path(fileId));
    _loadIndex().remove(fileId);
    _saveIndex();
    DiagEvents::record(QStringLiteral("cache.drop_unhealthy"), QStringLiteral("size"), QStringLiteral("file=") + fileId);
}

QCoro::Task<> IoMediaCache::_waitForPut(const QString& fileId) {
    // The local copy keeps the lock alive after the put has taken it out of `_locks`. A put that
    // registers later is not waited for.
    const Lock running = _locks.value(fileId);
    if (running)
        co_await running->wait(); // puts always complete their lock, failed or not
}

QCoro::Task<MediaRef> IoMediaCache::put(QString fileId, QByteArray bytes, MediaKind kind) {
    if (!_checkId(fileId))
        throw ArgumentError(invalidIdText());
    // Input is checked before a lock is registered, so a refused call leaves `_locks` untouched.
    if (bytes.isEmpty())
        throw ArgumentError(QStringLiteral("empty media bytes"));
    Source source{bytes, {}};
    co_return co_await _lockedPut(fileId, std::move(source), kind);
}

QCoro::Task<MediaRef> IoMediaCache::putFile(QString fileId, QString sourcePath, MediaKind kind) {
    if (!_checkId(fileId))
        throw ArgumentError(invalidIdText());
    // QFileInfo reports size 0 for a file that does not exist, so a missing source is refused here
    // as well.
    if (QFileInfo(sourcePath).size() <= 0)
        throw ArgumentError(QStringLiteral("empty media bytes"));
    Source source{{}, sourcePath};
    co_return co_await _lockedPut(fileId, std::move(source), kind);
}

QCoro::Task<MediaRef> IoMediaCache::_lockedPut(QString fileId, Source source, MediaKind kind) {
    // Reading the previous lock and inserting the new one happen without an await between them, so
    // puts of one id run in call order. With A, B and C queued, B waits for A's lock and C for
    // B's.
    const Lock previous = _locks.value(fileId);
    const Lock mine = std::make_shared<core::Completer<bool>>();
    _locks.insert(fileId, mine);
    const auto release = [this, fileId, mine] {
        mine->complete(true);
        // A later put may have replaced the entry by now. Removing it regardless would let readers
        // and further puts pass that put without waiting.
        if (_locks.value(fileId) == mine)
            _locks.remove(fileId);
    };
    try {
        if (previous)
            co_await previous->wait();
        MediaRef ref = co_await _putUnlocked(fileId, source, kind);
        release();
        co_return ref;
    } catch (...) {
        release();
        throw;
    }
}

// The caller must hold the id's lock, since two puts of one id would share the same ".part" file.
// Throws StateError when the file cannot be written or stored, after removing the part.
QCoro::Task<MediaRef> IoMediaCache::_putUnlocked(QString fileId, Source source, MediaKind kind) {
    _ensureFolder();
    const QString path = _path(fileId);
    const QString part = path + kPartSuffix;
    const bool takeOver = !source.path.isEmpty();
    qint64 size = source.bytes.size();
    bool moved = false;
    if (takeOver) {
        // Measured before the rename, because afterwards nothing is left at the source path.
        size = QFileInfo(source.path).size();
        // A rename is enough on the same file system; the final name appears below.
        moved = replaceFile(source.path, part);
    }
    if (!moved) {
        const QByteArray bytes = source.bytes;
        const QString from = source.path;
        // The job captures copies and not `this`, so the worker thread touches no member of the
        // cache.
        QFuture<QString> job = QtConcurrent::run([part, bytes, from] {
            return from.isEmpty() ? writePart(part, bytes) : copyPart(from, part);
        });
        const QString failure = co_await job;
        if (!failure.isEmpty()) {
            QFile::remove(part);
            throw StateError(failure);
        }
    }
    // Renamed here on the UI thread, so trimming never sees a half-finished swap.
    if (!replaceFile(part, path)) {
        QFile::remove(part);
        throw StateError(QStringLiteral("media cache file cannot be stored"));
    }
    // Taking over a file consumes the source on both routes: the rename has moved it already, and
    // after a copy it is deleted here, once the cached file is in place.
    if (takeOver && !moved)
        QFile::remove(source.path);

    QJsonObject entry;
    entry.insert(QStringLiteral("kind"), mediaKindKey(kind));
    entry.insert(QStringLiteral("size"), double(size));
    entry.insert(QStringLiteral("ts"), double(core::Clock::I().nowMs()));
    _loadIndex().insert(fileId, entry);
    _saveIndex();
    _trim(fileId);
    co_return MediaRef(path);
}

// Deletes the oldest files until the total fits the limit, and clears out part files older than
// kStalePartSecs. With a limit of 100 and files A 60 (oldest), B 30 and the new C 40, the sum is
// 130; removing A brings it to 70 and the loop stops.
void IoMediaCache::_trim(const QString& justStored) {
    const QDateTime now = core::Clock::I().now();
    std::vector<FileEntry> files;
    qint64 sum = 0;
    for (FileEntry& f : listFiles(_folder)) {
        if (_isPartFile(f.name)) {
            if (f.modified.secsTo(now) > kStalePartSecs)
                QFile::remove(_folder + u'/' + f.name);
            continue;
        }
        if (!_isCacheFile(f.name))
            continue;
        sum += f.size;
        files.push_back(std::move(f));
    }
    if (sum <= _maxBytes)
        return;
    // Oldest first; the file just stored always goes last.
    std::stable_sort(files.begin(), files.end(), [&](const FileEntry& a, const FileEntry& b) {
        const bool aLast = a.name == justStored, bLast = b.name == justStored;
        if (aLast != bLast)
            return bLast;
        return a.modified < b.modified;
    });
    QJsonObject& index = _loadIndex();
    for (const FileEntry& f : files) {
        if (sum <= _maxBytes)
            break;
        // A file that cannot be removed keeps its index entry and its share of the sum, so the
        // loop goes on to the next one to make room.
        if (!QFile::remove(_folder + u'/' + f.name))
            continue;
        sum -= f.size;
        index.remove(f.name);
    }
    _saveIndex();
}

QCoro::Task<std::optional<MediaRef>> IoMediaCache::get(QString fileId) {
    if (!_checkId(fileId))
        co_return std::nullopt;
    co_await _waitForPut(fileId);
    if (_healthy(fileId, std::nullopt))
        co_return MediaRef(_path(fileId));
    // A file that exists but failed the check is removed, so a later put starts afresh. When there
    // is no file, nothing is deleted and the index is not written.
    if (QFileInfo::exists(_path(fileId)))
        _dropUnhealthy(fileId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> IoMediaCache::getBytes(QString fileId) {
    const std::optional<MediaRef> ref = co_await get(fileId);
    if (!ref)
        co_return std::nullopt;
    const QString path = ref->path();
    QFuture<std::optional<QByteArray>> job = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile f(path);
        // The file can disappear between the check in get() and this open, for instance through
        // trimming, so a failed open counts as a miss.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    });
    co_return co_await job;
}

// The file must have exactly `size` bytes. Unlike get(), a mismatch just answers false and deletes
// nothing.
QCoro::Task<bool> IoMediaCache::hasOriginal(QString fileId, qint64 size) {
    if (!_checkId(fileId) || size < 1)
        co_return false;
    co_await _waitForPut(fileId);
    co_return _healthy(fileId, size);
}

// Includes part files, which the sum in _trim leaves out: 100 bytes of cached files and a 20-byte
// part give 120 here and 100 there.
QCoro::Task<qint64> IoMediaCache::totalBytes() {
    qint64 sum = 0;
    for (const FileEntry& f : listFiles(_folder))
        if (_isCacheFile(f.name) || _isPartFile(f.name))
            sum += f.size;
    co_return sum;
}

QCoro::Task<CacheStats> IoMediaCache::stats() {
    CacheStats out;
    const QJsonObject& index = _loadIndex();
    // The folder decides what is counted and the index merely supplies the kind. An entry without
    // a file adds nothing, and a file without a recorded kind goes under MediaKind::other.
    for (const FileEntry& f : listFiles(_folder)) {
        if (!_isCacheFile(f.name))
            continue;
        const QJsonValue kind = index.value(f.name).toObject().value(QStringLiteral("kind"));
        CacheKindStats& s = out[kind.isString() ? mediaKindFromKey(kind.toString()) : MediaKind::other];
        s.bytes += f.size;
        s.files += 1;
    }
    co_return out;
}

QCoro::Task<qint64> IoMediaCache::purge(QSet<MediaKind> kinds) {
    if (kinds.isEmpty())
        co_return 0;
    QJsonObject& index = _loadIndex();
    qint64 freed = 0;
    for (const FileEntry& f : listFiles(_folder)) {
        bool drop = _isPartFile(f.name);
        if (!drop && _isCacheFile(f.name)) {
            const QJsonValue kind = index.value(f.name).toObject().value(QStringLiteral("kind"));
            drop = kinds.contains(kind.isString() ? mediaKindFromKey(kind.toString()) : MediaKind::other);
        }
        if (!drop || !QFile::remove(_folder + u'/' + f.name))
            continue;
        // Counted after a successful removal, so the result is the space really given back.
        freed += f.size;
        index.remove(f.name);
    }
    _saveIndex();
    // The total is returned after the writer has gone idle, so the changed index has been written,
    // or its write has failed, by then.
    co_await flush();
    co_return freed;
}

QCoro::Task<> IoMediaCache::dropCorrupt(QString path) {
    const QFileInfo info(path);
    const QString fileId = info.fileName();
    // Only a file directly in this cache's folder; never a user's own file elsewhere.
    const QString folder = QFileInfo(_folder).canonicalFilePath();
    // Canonical paths make two spellings of the same folder compare equal, for example through a
    // linked parent directory. They are empty for a missing folder, so the isEmpty() test keeps
    // two missing folders from matching.
    const bool inside = !folder.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == folder &&
                        _validId(fileId) && !info.isSymLink();
    if (!inside) {
        qCInfo(lcMedia).noquote() << "undecodable file outside the media cache left alone";
        co_return;
    }
    co_await _waitForPut(fileId);
    QFile::remove(_path(fileId));
    _loadIndex().remove(fileId);
    _saveIndex();
}

} // namespace zuno
