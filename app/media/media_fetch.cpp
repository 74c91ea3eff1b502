#include "media/media_fetch.h"

#include "media/cache.h"
#include "media/crypto.h"
#include "media/media_download.h"
#include "media/media_transfers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace zuno {

namespace {

constexpr qint64 kInMemoryBelow = 10 * 1024 * 1024;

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

} // namespace

QCoro::Task<FetchedAttachment> fetchAttachment(QString url, QString fileId, QString keyB64, MediaKind kind,
                                               qint64 expectedBlobBytes, QString cacheKey) {
    if (cacheKey.isEmpty())
        cacheKey = fileId;
    MediaTransfers::I().begin(fileId, qMax<qint64>(expectedBlobBytes, 0));
    auto progress = [fileId](qint64 received, qint64 total) { MediaTransfers::I().update(fileId, received, total); };
    if (expectedBlobBytes > 0 && expectedBlobBytes < kInMemoryBelow) {
        QByteArray blob;
        try {
            blob = co_await mediaGetBytes(url, progress);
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
        const MediaRef ref = co_await MediaCache::I().put(cacheKey, plain, kind);
        co_return FetchedAttachment{ref, std::move(plain), blobBytes};
    }

    const QString blobPath = scratchPath(QStringLiteral("blob"));
    const QString plainPath = scratchPath(QStringLiteral("plain"));
    std::exception_ptr failure;
    std::optional<MediaRef> ref;
    bool downloaded = false;
    qint64 blobBytes = 0;
    try {
        blobBytes = co_await mediaGetToFile(url, blobPath, progress);
        downloaded = true;
        MediaTransfers::I().finish(fileId);
        if (keyB64.isEmpty()) {
            ref = co_await MediaCache::I().putFile(cacheKey, blobPath, kind);
        } else {
            co_await MediaCrypto::decryptFile(blobPath, keyB64, plainPath);
            ref = co_await MediaCache::I().putFile(cacheKey, plainPath, kind);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!downloaded)
        MediaTransfers::I().fail(fileId);
    QFile::remove(blobPath);
    QFile::remove(plainPath);
    if (failure)
        std::rethrow_exception(failure);
    co_return FetchedAttachment{*ref, std::nullopt, blobBytes};
}

} // namespace zuno
