/*
 * Keeps pending media files on local disk and hands them back whole or in chunks. The blocking
 * work of persisting and reading runs in free functions on a worker thread, which take copies of
 * what they need and report failure in an outcome value that the awaiting coroutine turns into an
 * exception. Removal runs directly on the calling thread. The path that persist returns is the
 * handle the other operations take, and remove relies on each file lying directly in the store's
 * directory, which pendingMediaFileName arranges by keeping path separators out of the name.
 */
#include "store/pending_media_store_io.h"

#include "core/logging.h"

#include <QLoggingCategory>

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include "core/clock.h"


namespace zuno {

namespace {
// Results cross the thread boundary as values; failures become exceptions back on
// the event loop.
struct PersistOutcome {
    PersistedMedia media;
    QString error;
};

struct ReadOutcome {
    QByteArray bytes;
    bool missing = false;
    QString error;
};

bool copyInChunks(QIODevice& in, QIODevice& out) {
    while (true) {
        const QByteArray chunk = in.read(kPendingWriteChunk);
        // read() gives an empty array both at the end and on an error, so atEnd() decides which of
        // the two it was.
        if (chunk.isEmpty())
            return in.atEnd();
        if (out.write(chunk) != chunk.size())
            return false;
    }
}

PersistOutcome persistBlocking(const QString& directory, const PendingMediaFile& file, const QString& key,
                               const QString& name, const QDateTime& now) {
    if (directory.isEmpty())
        return {{}, QStringLiteral("pending media: application-support directory unavailable")};
    if (!QDir().mkpath(directory))
        return {{}, QStringLiteral("pending media: cannot create %1").arg(directory)};

    const QString target = directory + u'/' + pendingMediaFileName(key, name);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return {{}, QStringLiteral("pending media: cannot write %1: %2").arg(target, out.errorString())};

    // A path takes precedence: when it is set, file.bytes is ignored and the source is streamed,
    // so a large file is not held in memory whole.
    if (file.path) {
        QFile source(*file.path);
        if (!source.open(QIODevice::ReadOnly))
            return {{}, QStringLiteral("pending media: cannot read %1: %2").arg(*file.path, source.errorString())};
        if (!copyInChunks(source, out)) {
            // copyInChunks returns one bool for both sides; the source's error is reported if it
            // has one, otherwise the failure was in writing.
            const QString why = source.error() != QFileDevice::NoError ? source.errorString() : out.errorString();
            out.cancelWriting();
            return {{}, QStringLiteral("pending media: cannot copy to %1: %2").arg(target, why)};
        }
    } else if (!writeInChunks(out, file.bytes)) {
        const QString why = out.errorString();
        out.cancelWriting();
        return {{}, QStringLiteral("pending media: cannot write %1: %2").arg(target, why)};
    }
    // The rename into place happens only when every byte (and the flush) succeeded.
    if (!out.commit())
        return {{}, QStringLiteral("pending media: cannot write %1: %2").arg(target, out.errorString())};

    {
        // The stamp goes on the renamed file and uses the caller's clock value instead of the file
        // system's. If it fails, the file is already stored and persisting still succeeds.
        QFile stamped(target);
        if (stamped.open(QIODevice::ReadOnly))
            stamped.setFileTime(now, QFileDevice::FileModificationTime); // best effort
    }
    return {{target, QFileInfo(target).size()}, {}};
}

ReadOutcome readBlocking(const QString& handle) {
    QFile file(handle);
    // A missing file is reported apart from an unreadable one, because read() throws a different
    // exception for each.
    if (!file.exists())
        return {{}, true, {}};
    // The file may vanish between the check above and the open, so its existence is asked again.
    // Both missing and error are then set, and read() must test missing first.
    if (!file.open(QIODevice::ReadOnly))
        return {{}, !file.exists(), QStringLiteral("pending media: cannot read %1: %2").arg(handle, file.errorString())};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {{}, false, QStringLiteral("pending media: cannot read %1: %2").arg(handle, file.errorString())};
    return {std::move(bytes), false, {}};
}
} // namespace

QString pendingMediaFileName(const QString& key, const QString& name) {
    // Anchored to the very end: a bare "$" would also accept a key ending in a line break.
    static const QRegularExpression safeKey(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]+")));
    const QString stem = safeKey.match(key).hasMatch()
                             ? key
                             : QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
    // Both separators count, whatever the platform: "C:\pics\a.png" gives "a.png". With no
    // separator cut is -1, so mid(0) keeps the whole name. A name ending in a separator leaves
    // nothing after the dash.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return stem + u'-' + name.mid(cut + 1);
}

// With the default chunk, 600'000 bytes go out as 262'144, 262'144 and 75'712. Empty input writes
// nothing and counts as success. The chunk must be positive, since zero would never advance the
// loop.
bool writeInChunks(QIODevice& out, const QByteArray& bytes, qint64 chunk) {
    for (qint64 at = 0; at < bytes.size(); at += chunk) {
        const qint64 n = std::min<qint64>(chunk, bytes.size() - at);
        if (out.write(bytes.constData() + at, n) != n)
            return false;
    }
    return true;
}

_IoPendingStore::_IoPendingStore(QString directory) : _directory(std::move(directory)) {}

QCoro::Task<PersistedMedia> _IoPendingStore::persist(PendingMediaFile file, QString key, QString name) {
    // The time is taken here, before the worker starts. The job captures values and not the store,
    // so it does not depend on the store outliving it.
    const QDateTime now = core::Clock::I().now();
    // Jobs are built outside the co_await: GCC 12 destroys lambda temporaries inside
    // an await expression twice.
    QFuture<PersistOutcome> job = QtConcurrent::run(
        [dir = _directory, file = std::move(file), key, name, now] { return persistBlocking(dir, file, key, name, now); });
    PersistOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw Error(outcome.error);
    co_return outcome.media;
}

QCoro::Task<QByteArray> _IoPendingStore::read(QString handle) {
    QFuture<ReadOutcome> job = QtConcurrent::run([handle] { return readBlocking(handle); });
    ReadOutcome outcome = co_await job;
    if (outcome.missing)
        throw MissingPendingMediaException(handle);
    if (!outcome.error.isEmpty())
        throw Error(outcome.error);
    co_return std::move(outcome.bytes);
}

QCoro::Task<> _IoPendingStore::remove(QString handle) {
    // Handles come back from preferences: delete only what lies in our own folder,
    // so an altered stored list can never remove a file elsewhere.
    const QString dir = QFileInfo(_directory).canonicalFilePath();
    // canonicalFilePath() resolves links and ".." and is empty for a file that does not exist.
    // With the folder /d/pending_media, the handle /d/pending_media/../x resolves to /d/x, whose
    // parent is /d, so it is kept. Files in subfolders are kept too, as the parent must be the
    // folder itself.
    const QString target = QFileInfo(handle).canonicalFilePath();
    if (dir.isEmpty() || target.isEmpty() || QFileInfo(target).absolutePath() != dir) {
        // An empty target means the file is already gone, which needs no warning.
        if (!target.isEmpty())
            qCWarning(lcMedia).noquote() << "remove: handle outside the pending-media folder, kept";
        co_return;
    }
    QFile::remove(target); // any failure is fine: the file is only left behind
    co_return;
}

std::unique_ptr<PendingMediaStoreBackend> createPendingStoreBackend() {
    // An empty base is passed on as an empty directory, so that persist fails with a clear message
    // instead of trying "/pending_media".
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::make_unique<_IoPendingStore>(base.isEmpty() ? QString() : base + QStringLiteral("/pending_media"));
}

QCoro::AsyncGenerator<QByteArray> pendingPlainChunks(QString handle) {
    auto file = std::make_shared<QFile>(handle);
    if (!file->exists())
        throw MissingPendingMediaException(handle);
    if (!file->open(QIODevice::ReadOnly)) {
        // As in readBlocking, a file that vanished before the open is reported as missing.
        if (!file->exists())
            throw MissingPendingMediaException(handle);
        throw Error(QStringLiteral("pending media: cannot read %1: %2").arg(handle, file->errorString()));
    }
    while (true) {
        // The file object is shared with the worker, so an abandoned stream cannot free it mid-read.
        QFuture<QByteArray> job = QtConcurrent::run([file] { return file->read(kPendingWriteChunk); });
        QByteArray chunk = co_await qCoro(job).waitForFinished();
        // An empty chunk is either the end or a failed read; only the file's error state tells
        // them apart, and without this check a truncated stream would look complete.
        if (chunk.isEmpty()) {
            if (file->error() != QFileDevice::NoError)
                throw Error(QStringLiteral("pending media: cannot read %1: %2").arg(handle, file->errorString()));
            co_return;
        }
        co_yield chunk;
    }
}

} // namespace zuno
