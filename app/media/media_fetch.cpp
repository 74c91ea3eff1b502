#include "media/media_fetch.h"

#include "media/cache.h"
#include "media/crypto.h"
#include "media/media_download.h"
#include "media/media_transfers.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

// Blobs stated up to this size are held in memory; larger or unstated ones go
// through files, so memory stays small whatever the server sends.
constexpr qint64 kInMemoryUpTo = 1024 * 1024;

// A fresh private name in the temporary folder; the file itself is made by the writer.
QString scratchPath(const QString& what) {
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/zuno-") + what + QStringLiteral("-XXXXXX"));
    f.setAutoRemove(false);
    if (!f.open())
        throw StateError(QStringLiteral("Cannot write the download"));
    const QString path = f.fileName();
    f.close();
    return path;
}

// A whole verified plaintext file, read off the UI thread.
QCoro::Task<QByteArray> readWhole(QString path) {
    QFuture<std::optional<QByteArray>> job = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = f.readAll();
        if (bytes.size() != f.size())
            return std::nullopt;
        return bytes;
    });
    std::optional<QByteArray> bytes = co_await job;
    if (!bytes)
        throw StateError(QStringLiteral("Cannot read the download"));
    co_return std::move(*bytes);
}

// The cache write of a caller that holds the bytes: losing the cached copy
// loses nothing it asked for.
QCoro::Task<MediaRef> putBesideBytes(QCoro::Task<MediaRef> put, bool tolerate) {
    if (!tolerate)
        co_return co_await std::move(put);
    try {
        co_return co_await std::move(put);
    } catch (const std::exception& e) {
        qCInfo(lcMedia) << "downloaded media not cached:" << e.what();
    }
    co_return MediaRef(QString());
}

} // namespace

QCoro::Task<FetchedAttachment> fetchAttachment(QString url, QString fileId, QString keyB64, MediaKind kind,
                                               qint64 expectedBlobBytes, QString cacheKey, bool wantBytes) {
    if (cacheKey.isEmpty())
        cacheKey = fileId;
    MediaTransfers::I().begin(fileId, qMax<qint64>(expectedBlobBytes, 0));
    auto progress = [fileId](qint64 received, qint64 total) { MediaTransfers::I().update(fileId, received, total); };
    // The message states the size: a body past it is refused as it arrives.
    const qint64 maxBytes = expectedBlobBytes > 0 ? qMin(expectedBlobBytes, downloadlimits::kMaxBodyBytes)
                                                  : downloadlimits::kMaxBodyBytes;
    if (expectedBlobBytes > 0 && expectedBlobBytes <= kInMemoryUpTo) {
        QByteArray blob;
        try {
            blob = co_await mediaGetBytes(url, progress, maxBytes);
        } catch (...) {
            MediaTransfers::I().fail(fileId);
            throw;
        }
        MediaTransfers::I().finish(fileId);
        const qint64 blobBytes = blob.size();
        QByteArray plain;
        if (keyB64.isEmpty())
            plain = std::move(blob);
        else
            plain = co_await MediaCrypto::decrypt(std::move(blob), keyB64);
        auto putting = putBesideBytes(MediaCache::I().put(cacheKey, plain, kind), wantBytes);
        const MediaRef ref = co_await std::move(putting);
        co_return FetchedAttachment{ref, std::move(plain), blobBytes};
    }

    const QString blobPath = scratchPath(QStringLiteral("blob"));
    const QString plainPath = scratchPath(QStringLiteral("plain"));
    std::exception_ptr failure;
    std::optional<MediaRef> ref;
    std::optional<QByteArray> bytes;
    bool downloaded = false;
    qint64 blobBytes = 0;
    try {
        blobBytes = co_await mediaGetToFile(url, blobPath, progress, maxBytes);
        downloaded = true;
        MediaTransfers::I().finish(fileId);
        if (!keyB64.isEmpty())
            co_await MediaCrypto::decryptFile(blobPath, keyB64, plainPath);
        const QString plainFile = keyB64.isEmpty() ? blobPath : plainPath;
        // Read before the cache takes the file over, and maybe trims it at once.
        if (wantBytes)
            bytes = co_await readWhole(plainFile);
        auto putting = putBesideBytes(MediaCache::I().putFile(cacheKey, plainFile, kind), wantBytes);
        ref = co_await std::move(putting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!downloaded)
        MediaTransfers::I().fail(fileId);
    QFile::remove(blobPath);
    QFile::remove(plainPath);
    if (failure)
        std::rethrow_exception(failure);
    co_return FetchedAttachment{*ref, std::move(bytes), blobBytes};
}

} // namespace zuno
