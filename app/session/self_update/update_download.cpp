/*
 * Fetches one URL into a file, as a coroutine that sleeps while signals do the work. The reply's
 * handlers and a periodic watchdog write the chunks, enforce the limits and record the first
 * failure in a shared Transfer; the end of the reply then completes its `done`. Once awake, the
 * coroutine judges the outcome: it either commits the file under its final name or drops the
 * temporary one and throws. The handlers run as callbacks, so they report trouble through Transfer
 * instead of throwing.
 */
#include "session/self_update/update_download.h"

#include "core/clock.h"
#include "core/completer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <memory>

namespace zuno {

namespace {

constexpr qint64 kWatchEveryMs = 500;

// What the reply's signals and the watchdog share with the waiting coroutine.
struct Transfer {
    explicit Transfer(const QString& path) : file(path) {}
    QSaveFile file;
    qint64 count = 0;
    std::optional<qint64> total;
    bool headSeen = false;
    qint64 lastActivityMs = 0;
    std::optional<QString> failure;
    UpdateDownloadError::Reason reason = UpdateDownloadError::Reason::other;
    int status = 0;
    core::Completer<bool> done;
};

// Gives 0 when the reply holds no HTTP status, since an invalid QVariant converts to 0.
int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

} // namespace

UpdateDownloadError UpdateDownloadError::badStatus(int status) {
    UpdateDownloadError e(QStringLiteral("HTTP ") + QString::number(status), Reason::status);
    e._status = status;
    return e;
}

UpdateDownloadError UpdateDownloadError::shortRead(qint64 received, qint64 total) {
    UpdateDownloadError e(QStringLiteral("short read: %1 of %2").arg(received).arg(total), Reason::shortRead);
    e._received = received;
    e._total = total;
    return e;
}

QCoro::Task<> downloadUpdate(QUrl url, QString path, UpdateProgress progress, UpdateDownloadOptions options) {
    const QFileInfo existing(path);
    // Only the size is looked at here, not the content. Progress is called once with received
    // equal to total, so a caller's display still reaches its end.
    if (options.reuse && existing.isFile() && existing.size() > 0) {
        if (progress)
            progress(existing.size(), existing.size());
        co_return;
    }
    // QSaveFile leaves an existing target alone until commit, so an old file would survive a
    // failed download if it were not removed first.
    QFile::remove(path);
    if (!QDir().mkpath(existing.absolutePath()))
        throw UpdateDownloadError(QStringLiteral("cannot create the folder"));

    // Shared, because a completion queued by `finish` can still run after this coroutine has
    // returned and its frame is gone.
    auto transfer = std::make_shared<Transfer>(path);
    if (!transfer->file.open(QIODevice::WriteOnly))
        throw UpdateDownloadError(QStringLiteral("cannot write: ") + transfer->file.errorString());

    auto http = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    QPointer<QNetworkReply> reply(http->get(request));
    core::Clock& clock = core::Clock::I();
    transfer->lastActivityMs = clock.monotonicMs();

    // Keeps the first reason: abort() raises further signals, and what they report must not
    // replace the real cause. Aborting also makes the reply emit finished, which wakes the waiter.
    auto fail = [transfer, reply](QString reason, UpdateDownloadError::Reason kind = UpdateDownloadError::Reason::other) {
        if (!transfer->failure) {
            transfer->failure = std::move(reason);
            transfer->reason = kind;
        }
        if (reply)
            reply->abort();
    };
    // The head of the final answer (after redirects): its status and its length.
    auto checkHead = [transfer, reply, fail, max = options.maxBytes]() -> bool {
        if (transfer->failure)
            return false;
        // Several handlers call this, and the coroutine calls it once more at the end; the flag
        // lets the head be judged a single time.
        if (transfer->headSeen)
            return true;
        const int status = statusOf(reply);
        if (status >= 300 && status < 400)
            return false; // a redirect on its way
        transfer->headSeen = true;
        if (status != 200) {
            transfer->status = status;
            fail(QStringLiteral("HTTP ") + QString::number(status), UpdateDownloadError::Reason::status);
            return false;
        }
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0)
            transfer->total = length;
        // With the default limit of 1073741824 bytes, a stated length of 2000000000 ends the
        // transfer here.
        if (transfer->total && *transfer->total > max) {
            fail(QStringLiteral("too large: ") + QString::number(*transfer->total), UpdateDownloadError::Reason::tooLarge);
            return false;
        }
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply, fail, checkHead, progress, &clock,
                                                               max = options.maxBytes, cancelled = options.cancelled] {
        if (!checkHead())
            return;
        if (cancelled && cancelled())
            return fail(QStringLiteral("cancelled"), UpdateDownloadError::Reason::cancelled);
        const QByteArray chunk = reply->readAll();
        // Needed even after the head was accepted, since the server may state no length. With a
        // limit of 100, 90 bytes counted and a chunk of 20, 110 is over and the chunk is not
        // written.
        if (transfer->count + chunk.size() > max)
            return fail(QStringLiteral("too large: over ") + QString::number(max), UpdateDownloadError::Reason::tooLarge);
        if (transfer->file.write(chunk) != chunk.size())
            return fail(QStringLiteral("cannot write: ") + transfer->file.errorString());
        transfer->count += chunk.size();
        transfer->lastActivityMs = clock.monotonicMs();
        if (progress)
            progress(transfer->count, transfer->total);
    });
    // The head alone may break a limit: a stated length over it ends the transfer before any body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [checkHead] { checkHead(); });
    // On a later turn of the loop: the waiter deletes the reply and its manager,
    // which must not happen inside the reply's own signal.
    auto finish = [transfer](bool whole) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [transfer, whole] { transfer->done.complete(whole); }, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, [finish] { finish(true); });
    // Covers a reply that is deleted without finishing; without it the coroutine would wait
    // forever.
    QObject::connect(reply, &QObject::destroyed, [finish] { finish(false); });
    const core::TimerHandle watchdog = clock.periodic(kWatchEveryMs, [transfer, fail, &clock, options] {
        // Activity is stamped at the request and after each written chunk, so until the first
        // chunk both limits count from the request.
        const qint64 quiet = clock.monotonicMs() - transfer->lastActivityMs;
        if (!transfer->headSeen && quiet >= options.connectLimit.count())
            fail(QStringLiteral("no answer in time"));
        else if (transfer->headSeen && quiet >= options.stallLimit.count())
            fail(QStringLiteral("the transfer stalled"));
    });

    co_await transfer->done.wait();

    // A body that ends before its stated length is a short read, however the connection ended.
    bool short_ = false;
    if (reply) {
        // An answer may finish without any handler having judged its head, so that is made up for
        // before the counts are compared.
        checkHead();
        // Tested ahead of the reply's own error, so a connection cut after 10 of 20 bytes is
        // reported as a short read and not as a general network error.
        short_ = !transfer->failure && transfer->total && transfer->count != *transfer->total;
        if (!short_ && !transfer->failure && reply->error() != QNetworkReply::NoError)
            transfer->failure = reply->errorString();
        reply->deleteLater();
    } else if (!transfer->failure) {
        transfer->failure = QStringLiteral("the connection went away");
    }
    // commit() renames the temporary file to `path`, so it comes after every other check has
    // passed.
    if (!short_ && !transfer->failure && !transfer->file.commit())
        transfer->failure = QStringLiteral("cannot write: ") + transfer->file.errorString();
    if (short_ || transfer->failure) {
        transfer->file.cancelWriting();
        if (transfer->file.isOpen())
            transfer->file.commit(); // cancelled: drops the temporary file and keeps `path` free
        if (short_)
            throw UpdateDownloadError::shortRead(transfer->count, *transfer->total);
        if (transfer->reason == UpdateDownloadError::Reason::status)
            throw UpdateDownloadError::badStatus(transfer->status);
        throw UpdateDownloadError(*transfer->failure, transfer->reason);
    }
}

} // namespace zuno
