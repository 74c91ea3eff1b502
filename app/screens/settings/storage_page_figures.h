#pragma once

#include "domain/media_kind.h"
#include "media/cache_backend.h"

#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

#include <vector>

namespace zuno {

// The size text of the storage page: 1 KB is 1,024 bytes, the decimal
// separator is always a point (1,536 → "2 KB", 157,286,400 → "150 MB").
QString formatBytes(qint64 bytes);

// One slice of the usage ring and one row of its legend.
struct StorageRingEntry {
    qint64 bytes = 0;
    QColor color;
    QString label;
};

// The kinds in the order the page lists them, each with its label.
const std::vector<MediaKind>& storageKindOrder();
QString storageKindLabel(MediaKind kind);

// The media kinds with bytes, then the local database and the other app data
// when they hold any. The theme's colours of the last ones are passed in.
std::vector<StorageRingEntry> storageRingEntries(const CacheStats& stats, qint64 databaseBytes, qint64 otherBytes,
                                                 QColor outline, QColor tertiary);

// round(part × 100 ÷ whole) and " %", or "0 %" when the whole is 0.
QString storageShare(qint64 part, qint64 whole);

// What the page measures of the application-data folder.
struct StorageFolderBytes {
    qint64 database = 0; // the "zuno-*.db" files directly in it
    qint64 all = 0;      // every file under it
};
// Both measurements run off the UI thread at the same time; each that fails or
// takes longer than `limitMs` counts as 0. An empty folder name measures 0.
QCoro::Task<StorageFolderBytes> measureStorageFolder(QString folder, qint64 limitMs = 3000);

} // namespace zuno
