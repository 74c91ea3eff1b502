/*
 * Fetches one URL with a GET and passes the body on, into a byte array or into a file. Both public
 * functions supply a sink and await the same coroutine, which makes a network manager for the one
 * request, waits for the head, checks status and announced size, then reads chunks until the reply
 * is finished and its buffer empty. Signal handlers only set flags and kick a wake-up; reading,
 * limits and errors are handled in the coroutine. Failures leave as exceptions, so no partial
 * result is returned.
 */
#include "media/media_download.h"

#include "media/media_http_io.h"

#include "core/errors.h"
#include "core/media_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>

namespace zuno {

namespace {

using namespace downloadlimits;

// Keeps the network side from running far ahead of the reader; no further
// than just past the size allowed for a small blob.
constexpr qint64 kReadBuffer = 1024 * 1024;
constexpr qint64 kSmallestReadBuffer = 64 * 1024;

QString truncated() { return QStringLiteral("скачивание из хранилища: ответ оборвался"); }

// Runs one GET and hands every body chunk to `sink` as it arrives.
QCoro::Task<qint64> pump(const QString& url, const std::function<void(const QByteArray&)>& sink,
                         const DownloadProgress& onProgress, qint64 maxBytes) {
    auto nam = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(url)};
    QPointer<QNetworkReply> reply = nam->get(request);
    reply->setParent(nam.get());
    // The buffer follows the caller's limit between two bounds: a limit of 200000 gives 200001
    // bytes, a limit of 1000 gives 64 KiB, and the default limit gives 1 MiB.
    reply->setReadBufferSize(qBound(kSmallestReadBuffer, maxBytes + 1, kReadBuffer));
    mediahttp::Wake wake(nam.get());
    bool finished = false;
    bool headSeen = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, nam.get(), [&] {
        headSeen = true;
        wake.kick();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, nam.get(), [&] { wake.kick(); });
    QObject::connect(reply, &QNetworkReply::finished, nam.get(), [&] {
        finished = true;
        wake.kick();
    });
    // Runs on return and on throw. The handlers refer to locals of this frame, so they are
    // disconnected before abort(), which emits finished. The reply goes with the manager, its
    // parent.
    auto cleanup = qScopeGuard([&] {
        if (reply) {
            QObject::disconnect(reply, nullptr, nam.get(), nullptr);
            if (!finished && reply->isRunning())
                reply->abort();
        }
        nam.release()->deleteLater();
    });
    auto timeout = [] { return std::make_exception_ptr(TimeoutError()); };

    while (!headSeen && !finished) {
        wake.arm();
        if (headSeen || finished)
            break;
        co_await wake.wait(std::chrono::milliseconds(kHeadLimitMs), timeout);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means no HTTP response came; waiting for the end lets error() tell the cause.
    if (status == 0) {
        while (!finished) {
            wake.arm();
            co_await wake.wait(std::chrono::milliseconds(kHeadLimitMs), timeout);
        }
        throw TransportError(int(reply->error()), reply->errorString());
    }
    if (status != 200)
        throw StateError(QStringLiteral("скачивание из хранилища: HTTP ") + QString::number(status));

    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = lengthHeader.isValid() ? lengthHeader.toLongLong() : 0;
    if (total > maxBytes)
        throw DownloadTooLargeError();
    const qint64 cap = total > 0 ? total : maxBytes;
    qint64 received = 0;
    while (true) {
        // Armed before looking at the buffer, so a signal that comes after the look still ends the
        // wait below.
        wake.arm();
        const qint64 available = reply->bytesAvailable();
        if (available > 0) {
            // One byte past the cap is enough to know; more is never taken in.
            const QByteArray chunk = reply->read(std::min({available, kReadBuffer, cap - received + 1}));
            // With a cap of 10 and 10 bytes received, the read asks for 1 more; if it arrives,
            // received is 11 and the chunk is refused before the sink sees it.
            received += chunk.size();
            if (received > cap)
                throw DownloadTooLargeError();
            sink(chunk);
            if (onProgress)
                onProgress(received, total);
            continue;
        }
        // Checked only once the buffer is empty, because the last bytes can still be unread when
        // finished fires.
        if (finished)
            break;
        co_await wake.wait(std::chrono::milliseconds(kIdleLimitMs), timeout);
    }
    if (reply->error() != QNetworkReply::NoError)
        throw TransportError(int(reply->error()), reply->errorString());
    if (total > 0 && received != total)
        throw StateError(truncated());
    co_return received;
}

} // namespace

QCoro::Task<QByteArray> mediaGetBytes(QString url, DownloadProgress onProgress, qint64 maxBytes) {
    QByteArray body;
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    const std::function<void(const QByteArray&)> sink = [&body](const QByteArray& chunk) { body += chunk; };
    // pump takes these by reference; they live in this frame, which stays until the awaited task
    // is done.
    auto pumping = pump(url, sink, onProgress, maxBytes);
    co_await std::move(pumping);
    co_return body;
}

QCoro::Task<qint64> mediaGetToFile(QString url, QString path, DownloadProgress onProgress, qint64 maxBytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("Cannot write the download"));
    bool writeFailed = false;
    const std::function<void(const QByteArray&)> sink = [&](const QByteArray& chunk) {
        if (file.write(chunk) != chunk.size())
            writeFailed = true;
    };
    auto pumping = pump(url, sink, onProgress, maxBytes);
    const qint64 bytes = co_await std::move(pumping);
    // The sink only notes a short write; it is reported here, after the body ended. Without
    // commit() QSaveFile drops its temporary file and leaves the target path as it was.
    if (writeFailed || !file.commit())
        throw StateError(QStringLiteral("Cannot write the download"));
    co_return bytes;
}

} // namespace zuno
