/*
 * Supplies the figures of the storage page: how many bytes the data folder holds, and how byte
 * counts become slices, size texts and percentages. measureStorageFolder() runs two blocking
 * directory scans through withinLimit(), which moves each to a pooled thread and stops waiting
 * after a limit. storageRingEntries() joins those sums with the cache statistics in the order of
 * storageKindOrder(). The functions share no changing state, and the formatting ones also serve
 * the traffic card and the cleanup dialog.
 */
#include "screens/settings/storage_page_figures.h"

#include "core/completer.h"
#include "l10n/texts_settings_pages.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>
#include <functional>

namespace zuno {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
constexpr qint64 kGiB = kMiB * 1024;

QString decimals(double x, int digits) { return QString::number(x, 'f', digits); }

qint64 databaseBytesIn(const QString& folder) {
    qint64 sum = 0;
    // Looks only at the top level. The pattern must match the whole name, so a companion such as
    // zuno-1.db-wal is left out here and counted by allBytesIn() alone.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("zuno-*.db")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        sum += entry.size();
    return sum;
}

qint64 allBytesIn(const QString& folder) {
    qint64 sum = 0;
    // Symbolic links and what cannot be read are passed by.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

// The job's answer on a pooled thread, or 0 after `limitMs` of the app's clock.
QCoro::Task<qint64> withinLimit(std::function<qint64()> job, qint64 limitMs) {
    core::Completer<qint64> done;
    auto* watcher = new QFutureWatcher<qint64>;
    // Connected before the future is set, so a job that ends at once is not missed. The watcher
    // deletes itself here, even when the wait below has long given up.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done]() mutable {
        done.complete(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(job)));
    try {
        auto waiting = done.wait(std::chrono::milliseconds(limitMs));
        co_return co_await std::move(waiting);
    } catch (...) {
        // Giving up does not stop the job: it runs to its end on the pooled thread, and its late
        // answer goes unused.
        co_return 0;
    }
}

} // namespace

QString formatBytes(qint64 n) {
    if (n >= kGiB) {
        const double x = double(n) / double(kGiB);
        // One decimal below 10 GB and none from there: 1.5 stays 1.5, 12.4 becomes 12. Megabytes
        // make the same switch at 100.
        return decimals(x, x < 10 ? 1 : 0) + L::gb();
    }
    if (n >= kMiB) {
        const double x = double(n) / double(kMiB);
        return (x >= 100 ? QString::number(qint64(std::round(x))) : decimals(x, 1)) + L::mb();
    }
    if (n < 1)
        return QStringLiteral("0") + L::kb();
    // Rounds to the nearest KB, so 500 bytes (0.49) give 0 and 600 bytes (0.59) give 1.
    return QString::number(qint64(std::round(double(n) / double(kKiB)))) + L::kb();
}

const std::vector<MediaKind>& storageKindOrder() {
    // A kind missing here would show neither in the ring nor in the cleanup dialog, as both walk
    // this list.
    static const std::vector<MediaKind> order{MediaKind::photo, MediaKind::video, MediaKind::stickerEmoji,
                                              MediaKind::document, MediaKind::audio, MediaKind::voice,
                                              MediaKind::other};
    return order;
}

QString storageKindLabel(MediaKind kind) {
    switch (kind) {
    case MediaKind::photo: return L::catPhotos();
    case MediaKind::video: return L::catVideos();
    case MediaKind::stickerEmoji: return L::catStickers();
    case MediaKind::document: return L::catDocuments();
    case MediaKind::audio: return L::catAudio();
    case MediaKind::voice: return L::catVoice();
    case MediaKind::other: break;
    }
    return L::catOtherTemp();
}

namespace {

QColor kindColor(MediaKind kind, QColor outline) {
    switch (kind) {
    case MediaKind::photo: return QColor(0x4F, 0xA3, 0xE3);
    case MediaKind::video: return QColor(0x8B, 0x6C, 0xE7);
    case MediaKind::stickerEmoji: return QColor(0xF0, 0xA6, 0x4C);
    case MediaKind::document: return QColor(0x57, 0xB8, 0x7B);
    case MediaKind::audio: return QColor(0xE3, 0x6B, 0x9E);
    case MediaKind::voice: return QColor(0x53, 0xBF, 0xC7);
    case MediaKind::other: break;
    }
    return outline;
}

} // namespace

std::vector<StorageRingEntry> storageRingEntries(const CacheStats& stats, qint64 databaseBytes, qint64 otherBytes,
                                                 QColor outline, QColor tertiary) {
    std::vector<StorageRingEntry> out;
    for (MediaKind kind : storageKindOrder()) {
        const auto it = stats.find(kind);
        if (it != stats.end() && it->second.bytes > 0)
            out.push_back({it->second.bytes, kindColor(kind, outline), storageKindLabel(kind)});
    }
    if (databaseBytes > 0)
        out.push_back({databaseBytes, outline, L::catDatabase()});
    if (otherBytes > 0)
        out.push_back({otherBytes, tertiary, L::catOtherApp()});
    return out;
}

QString storageShare(qint64 part, qint64 whole) {
    if (whole <= 0)
        return QStringLiteral("0 %");
    // Each share is rounded by itself, so the shares need not add up to 100: three equal parts
    // show 33 % each.
    return QString::number(qint64(std::round(double(part) * 100.0 / double(whole)))) + QStringLiteral(" %");
}

QCoro::Task<StorageFolderBytes> measureStorageFolder(QString folder, qint64 limitMs) {
    // QDir takes an empty path for the current directory, so without this test an unrelated folder
    // would be measured.
    if (folder.isEmpty())
        co_return StorageFolderBytes{};
    // Both start before either is awaited.
    auto database = withinLimit([folder] { return databaseBytesIn(folder); }, limitMs);
    // The lambdas own copies of the name, since a scan can outlast this coroutine. The two waits
    // overlap, so together they take about limitMs at most, not twice that.
    auto all = withinLimit([folder] { return allBytesIn(folder); }, limitMs);
    StorageFolderBytes out;
    out.database = co_await std::move(database);
    out.all = co_await std::move(all);
    co_return out;
}

} // namespace zuno
